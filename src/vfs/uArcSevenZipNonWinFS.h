// The archive handler that reads archives through the 7-Zip library: it
// names the format from the file's content, opens the archive (asking for a
// password when the library needs one), turns every entry into a record of
// the listing base, and extracts entries to a folder on disk in a worker
// (TTrdNonFS) that owns a second handler opened on the same archive.
//
// The panel's handler lives in the user-interface thread; GetFiles starts
// the worker and, unless in the background, waits for it with a local event
// loop. Everything named Do... and the Seven... routines run in the worker.
#pragma once

#include "vfs/uBaseNonWinFS.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

enum TArchiveType : int;
enum TBtnType : int;
enum TDlgType : int;
class I7zInArchive;
class I7zOutArchive;
class T7zArchiveFile;
class TSafeFileWriter;
class THandleStream;
class TFileSystem;
class TTrdNonFS;
struct T7zBatchItem;
struct GUID;
struct ISequentialInStream;
struct TCompressionInfo;
struct ISequentialOutStream;
struct PROPVARIANT;

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS
{
public:
    TArcSevenZipNonWinFS();
    ~TArcSevenZipNonWinFS() override;

    void ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                      const QString &dstFullPath, const QString &NonFSRootDir) override;
    // Worker side of creating and changing archives.
    void InsertFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                     const QString &dstFullPath) override;
    void AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir) override;
    void RenameItemFocused(TTrdNonFS *Sender, const QString &OldPathName, const QString &NewPathName) override;
    void DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths) override;
    // User-interface side: each starts a worker on a handler of its own.
    bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    void OnThreadTerminates(TTrdNonFS *Sender) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    bool IsOperationThreadRunning() override;
    bool CanYouHandleThis(const QString &FilePath) override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;

    // The format of the file from its content; sets FPluginName to
    // "7zdll-" and the format's name, and remembers path and answer so the
    // open that follows does not read the file again.
    TArchiveType DetectArchiveType(const QString &ArcPath);
    // The library file. The format's class id is handed to each binding
    // object as it is made, so concurrent opens of other types never mix.
    void GetPlugin(TArchiveType ArcType);
    // The capability word of the format.
    void GetPluginCaps(TArchiveType ArcType);
    // Reads one property of entry Idx into propVariant (which the caller
    // clears) and answers its text; numbers also land in NumVal.
    QString PropToWString(PROPVARIANT &propVariant, uint32_t Idx, uint32_t aProperty, TArchiveType ArcType,
                          int64_t &NumVal);

    // Worker side (Sender is the worker running the operation).
    int32_t DoGetStreamForIndex(TTrdNonFS *Sender, uint32_t index, ISequentialOutStream **OutStream);
    int32_t DoGetStreamForPath(TTrdNonFS *Sender, const QString &aPath, uint64_t Size, uint32_t Attr,
                               const FILETIME &Date, ISequentialOutStream **OutStream);
    // Makes the folder "*name" stands for (below the destination with
    // CompleteWithDestFolder); a file name is refused (S_FALSE, no stream).
    int32_t DoGetDestStream(TTrdNonFS *Sender, QString FileName, bool CompleteWithDestFolder,
                            THandleStream *&OutStream);
    int32_t DoProgress(TTrdNonFS *Sender, bool Total, int64_t Value);
    // The files the library packs: a stream the library owns, or one the
    // caller owns (the FTP upload).
    int32_t DoGetSrcStream(TTrdNonFS *Sender, const QString &FileName, ISequentialInStream **InStream);
    int32_t DoGetSrcClassicStream(TTrdNonFS *Sender, const QString &FileName, THandleStream **InStream);

    // The archive index of a position in FullArcTLNonWinFSList; -1 for
    // folders the listing only implies (and positions past the end).
    int64_t ArchiveIndexOfPosition(qsizetype Position) const;
    // The position of an archive index, -1 when the listing skipped it.
    qsizetype PositionOfArchiveIndex(uint32_t Index) const;

    // The name an entry without a stored name is listed under, and the
    // time of entries without one (the archive file's own).
    const QString &DefaultName() const { return FDefaultName; }
    TArchiveType LastCheckedArcType() const { return bLastCheckedArcType; }
    const QString &Plugin() const { return FPlugin; }

    int32_t ThreadRunningCount = 0;
    QString FDstExtractDirectory;
    uint64_t FLastFilePosTaken = 0;

protected:
    // A handler that lists through the binding in its own way (a server
    // session) fills these itself.
    I7zInArchive *InArchive = nullptr; // one reference while open
    TArchiveType bLastCheckedArcType;
    std::vector<int64_t> FArchiveIndexOfPosition;
    std::vector<qsizetype> FPositionOfArchiveIndex;

private:
    void BuildItem(uint32_t Index, uint32_t ItemCount, TArchiveType ArcType);
    // Links of the run, made once every file is written.
    void MakePendingLinks(TTrdNonFS *Sender);
    // The entry written since its stream was handed out gets its name (its
    // data came out whole) or goes.
    void FinishEntry(TTrdNonFS *Sender, bool Whole);
    // A line of the end report naming an entry not extracted as its path reads.
    void NoteEntry(TTrdNonFS *Sender, const QString &ItemPath, const QString &What);
    void ApplyFolderStamps();
    void ReleaseStreamPosition();

    I7zOutArchive *OutArchive = nullptr; // the writer of the last archive written
    QString FPlugin;
    QString FLastCheckedFilename;
    TArchiveType FOpenArcType;
    QString FDefaultName;
    FILETIME FDefaultDate;
    // The entry being written, its pending name, the links of the run.
    class TExtractRun;
    TExtractRun *FExtractRun = nullptr;
    // Folders the run made for folder entries: their times and modes are set
    // once everything inside is written, since writing inside changes the
    // time and a read-only mode would stop the writing.
    struct TFolderStamp
    {
        QString Path;
        FILETIME Time;
        uint32_t Attributes;
    };
    std::vector<TFolderStamp> FFolderStamps;
    // The position object the progress window reads for the current item.
    class TCurrentStreamPosition;
    TCurrentStreamPosition *FStreamPosition = nullptr;
    // Workers reach the handler that started them through this only while
    // it lives.
    std::shared_ptr<TArcSevenZipNonWinFS *> FSelf;

    // --- creating archives (uArcSevenZipNonWinFSCreate.cpp) ---
    // A new writer of the format in OutArchive, with the worker's routines.
    void ReplaceOutArchive(TArchiveType ArcType, TTrdNonFS *Sender);
    // A file or a whole folder tree under Name; nothing for a missing one.
    void AddSourceToBatch(const QString &Source, const QString &Name);
    void StartArchiveCounters(TTrdNonFS *Sender, const QString &ArcPath);
    void ThrowIfCancelled(TTrdNonFS *Sender);
    // Writes the batch as the archive ArcPath (asking first when a file has
    // the name) through a T7zArchiveFile: the archive gets its name only
    // once whole, and every failure or cancel leaves the old file as it was.
    void WriteOneArchive(TTrdNonFS *Sender, const QString &ArcPath);
    // Writes the batch as a tar into Tar, begun in the folder of TarPath and
    // never named (it goes with Tar), and answers a stream reading it back.
    THandleStream *WriteTemporaryTar(TTrdNonFS *Sender, const QString &TarPath, TSafeFileWriter &Tar);
    void SetCreationProperties(const TCompressionInfo &Info);
    void ReportUnreadableSource(TTrdNonFS *Sender, const QString &FileName, int Err);
    // Names what the batch left out (pipes, sockets, devices) once, in a
    // message and in the end report; the run then ends as failed.
    void ReportSkippedSources(TTrdNonFS *Sender);
    QStringList FReportedSkips;
    // Folders where this run swept what killed writers left.
    QStringList FSweptFolders;
    class TSourceStreamPosition;
    std::shared_ptr<TSourceStreamPosition> FSrcPosition;

    // --- changing an open archive (uArcSevenZipNonWinFSChange.cpp) ---
public:
    // The file system new and changed archives are written through (tests
    // inject failures); null means the real one.
    static TFileSystem *UpdateFileSystem;

private:
    enum class TUpdateKind
    {
        Add,
        Rename,
        Delete
    };
    // A worker set up for a change of this handler's archive, not started.
    TTrdNonFS *NewChangeWorker(int Operation, const char *OperationText, bool ShowDesktopAlert, bool SetWorkerPath);
    // Starts a worker; with Wait, answers whether it ended without error.
    // This handler may be gone when a waiting call returns.
    bool RunWorker(TTrdNonFS *Trd, bool Wait);
    void ReopenForWriting(TTrdNonFS *Sender);
    void MakeUpdater(TTrdNonFS *Sender);
    // Writes the batch into a new file beside the archive and puts it in the
    // archive's place; the batch's items are freed whatever happens.
    void WriteUpdate(TTrdNonFS *Sender, TUpdateKind Kind, QList<T7zBatchItem *> &Batch, int64_t FilesToHandle);
    void ReplaceArchive(TTrdNonFS *Sender, T7zArchiveFile &File, const QString &Target);
    // Archive index of every listed record; -1 for implied folders.
    std::vector<int64_t> ArchiveIndexOfItems(const QList<PFSItem> &Items) const;
    friend int32_t SevenGetSrcStreamOfUpdate(void *Sender, const QString &FileName, ISequentialInStream **InStream);
    // The source names of the folder entries the current update adds.
    QStringList FUpdateFolderSources;
};

// The library's class id of a format.
GUID ClassIdOf(TArchiveType type);

// The routines the binding calls back; the sender is the worker.
int32_t SevenProgressCallback(void *Sender, bool Total, int64_t Value);
int32_t SevenGetStreamCallBackForIndex(void *Sender, uint32_t index, ISequentialOutStream **OutStream);
void Seven7zStreamFreedCallback(void *Sender);
int32_t SevenGetSrcStream(void *Sender, const QString &FileName, ISequentialInStream **InStream);
int32_t SevenGetSrcClassicStream(void *Sender, const QString &FileName, THandleStream **InStream);
// Sorts A[iLo..iHi] ascending.
void QuickSort(std::vector<uint32_t> &A, int64_t iLo, int64_t iHi);
// The password question of an open in the user-interface thread (the
// sender is the handler) and of a worker's run (the sender is the worker).
int32_t SevenGetPasswordCallback(void *Sender, QString &Password);
int32_t SevenGetPasswordCallbackInWorker(void *Sender, QString &Password);
// A question of the FTP binding during a worker's run, asked in the
// user-interface thread; the answer is a TDlgMessModalResult.
unsigned SevenFTPConfirmActionCallback(void *Sender, const QList<TBtnType> &Buttons, TDlgType DialogType,
                                       const QString &Title, const QString &Text);
