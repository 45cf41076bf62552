// The archive handler that reads an archive through a packer plug-in: an
// outside shared library serving the packer plug-in interface (uWcxHead.h).
// Read-only: it lists, probes a file's content and extracts; writing
// operations are refused by the base's defaults and the ones below.
//
// The plug-in's progress callback carries no context, so the worker that runs
// an extraction publishes itself in a thread-local pointer around its calls
// into the plug-in. A plug-in serves one extraction at a time: a second one
// asked while one runs is refused.
#pragma once

#include "vfs/uBaseNonWinFS.h"
#include "vfs/uWcxHead.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TTrdNonFS;

class TArcWCXNonWinFS : public TArcBaseNonWinFS
{
public:
    TArcWCXNonWinFS();
    ~TArcWCXNonWinFS() override;

    // Loads the library into ModuleHandle when it is null, then answers the
    // entry named EntryName (Index < 0) or null when missing. Index >= 0
    // (entries by ordinal) has no meaning for shared libraries here: null.
    static void *LierFonction(const QString &LibPath, void *&ModuleHandle, const char *EntryName, int Index);
    // Loads the library and the five required entries and reads the
    // capability word; false (library released, nwtNone) when one is missing.
    bool LinkFunctionsToLib();

    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool CanYouHandleThis(const QString &FilePath) override;
    bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    void ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                      const QString &dstFullPath, const QString &NonFSRootDir) override;
    bool IsOperationThreadRunning() override;
    void OnThreadTerminates(TTrdNonFS *Sender) override;

    bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    void InsertFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                     const QString &dstFullPath) override;
    void RenameItemFocused(TTrdNonFS *Sender, const QString &OldPathName, const QString &NewPathName) override;
    void AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir) override;
    void DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths) override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;

    // Whether an extraction through the plug-in library at LibPath runs now.
    static bool PluginIsBusy(const QString &LibPath);
    // Holds the library for one extraction that does not start through
    // GetFiles (a multi-archive run); false while another extraction holds it.
    static bool ClaimPluginForRun(const QString &LibPath);
    static void ReleasePluginForRun(const QString &LibPath);

    // Entry points (null until linked).
    TWcxOpenArchive OpenArchive = nullptr;
    TWcxReadHeader ReadHeader = nullptr;
    TWcxCloseArchive CloseArchive = nullptr;
    TWcxProcessFile ProcessFile = nullptr;
    TWcxSetProcessDataProc SetProcessDataProc = nullptr;
    TWcxGetPackerCaps GetPackerCaps = nullptr;
    TWcxCanYouHandleThisFile CanYouHandleThisFile = nullptr;
    void *WCXHandle = nullptr;
    void *hArcData = nullptr;
    tOpenArchiveData OAD{};

private:
    void ReleaseLibrary();
    void OpenForMode(int32_t Mode);

    QString FDefaultName;
    FILETIME FDefaultDate{};
    // Worker threads reach the handler that started them only while it lives.
    std::shared_ptr<TArcWCXNonWinFS *> FSelf;
};

// Makes Thread the worker the progress callback reports to in this thread
// for the scope's life (the worker's run wraps its plug-in calls in one).
class TWcxCallbackThreadScope
{
public:
    explicit TWcxCallbackThreadScope(TTrdNonFS *Thread);
    ~TWcxCallbackThreadScope();
    TWcxCallbackThreadScope(const TWcxCallbackThreadScope &) = delete;
    TWcxCallbackThreadScope &operator=(const TWcxCallbackThreadScope &) = delete;

private:
    TTrdNonFS *FSaved;
};

// The plug-in's progress callback (worker thread, inside ProcessFile).
extern "C" int32_t MyProcessDataProc(char *FileName, int32_t Size);

// Text of the plug-in's 8-bit names: UTF-8, bytes outside a valid sequence
// taken as Latin-1.
QString WcxTextToString(const char *Text);
// A packed DOS date and time read as local time; invalid when zero or bad.
QDateTime WcxDosDateTimeToLocal(uint32_t DosDateTime);
