// The interface every handler of a container that is not a plain folder
// (an archive read through the 7-Zip library, later packer plug-ins and FTP
// sessions) offers to a panel model, and the archive base that keeps a whole
// listing in memory and shows the panel the items of one folder at a time.
//
// A handler is used by one thread only: the panel's instance by the
// user-interface thread, a worker's instance (TTrdNonFS) by that worker.
// Records are TFSItem with SelfManaged true: the handler frees them, the
// model that shows them never does.
//
// Names inside a container are "/"-separated and compared case-sensitively
// everywhere ("Foo/x" and "foo/y" are two folders); no length limit applies.
#pragma once

#include "foundation/clsTLShellItem.h"
#include "platform/core/TLExceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <functional>
#include <map>

class TTrdNonFS;

enum TNonWinFSType : int
{
    nwtNone = 0,   // no usable handler
    nwtARCWCX = 1, // archive through a packer plug-in
    nwtARCTLX = 2, // archive through the built-in 7-Zip handler
    nwtFTP = 3,    // FTP or FTPS session
};

// The capability word: the flags of the packer plug-in interface.
constexpr int32_t PK_CAPS_NEW = 1;
constexpr int32_t PK_CAPS_MODIFY = 2;
constexpr int32_t PK_CAPS_MULTIPLE = 4;
constexpr int32_t PK_CAPS_DELETE = 8;
constexpr int32_t PK_CAPS_OPTIONS = 16;
constexpr int32_t PK_CAPS_MEMPACK = 32;
constexpr int32_t PK_CAPS_BY_CONTENT = 64;
constexpr int32_t PK_CAPS_SEARCHTEXT = 128;
constexpr int32_t PK_CAPS_HIDE = 256;
constexpr int32_t PK_CAPS_ENCRYPT = 512;

enum TNonWinFSCaps : int
{
    nwcCanGet = 0,
    nwcCanPut = 1,
    nwcCanPutMultiple = 2,
    nwcCanModify = 3,
    nwcPriorToSystem = 4,
    nwcCanCreate = 5,
    nwcHasOptions = 6,
    nwcCanDetect = 7,
    nwcCanSearchContent = 8,
    nwcCanEncrypt = 9,
};

// Whether a capability word (a handler's FNonFSCaps or a packer registry
// entry's Capabilities) grants the capability asked for.
bool CompareCapsToNonFSCaps(int32_t HandlerCaps, TNonWinFSCaps CapsToMatch);

// The unit of the size texts.
enum TSizeDisp : int
{
    sdB = 0,
    sdKB = 1,
    sdMB = 2,
    sdGB = 3,
    sdDynamic = 4,
};

enum TSortType : int
{
    stString = 0,
    stNumeric = 1,
};

enum TFormatType : int
{
    ftNone = 0,
    ftNumeric = 1,
    ftFileTime = 2,
};

// The file search declares a column record of the same name with one more
// field; this one lives in its own namespace so both can be included together.
namespace nonwinfs {
struct THeaderDetails
{
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int32_t Width = 0;
};
using THeaderCol = QList<THeaderDetails>;
} // namespace nonwinfs

// Run in the user-interface thread when a worker ends (refreshes the panels).
using TNonFSActionToEnd = std::function<void()>;

// Raised out of a handler operation when an FTP connection is lost and not
// restored; the panel model leaves the container when it sees it.
class EFTPConnectionLost : public Exception
{
public:
    EFTPConnectionLost() : Exception(QString()) {}
    const char *ClassName() const override { return "EFTPConnectionLost"; }
};

// A failure of a handler operation; the message is the failure text.
TL_DECLARE_EXCEPTION(ENonWinFSError, Exception)

// Attribute bits of the records (the Windows values the listings carry).
constexpr uint32_t kNonFSAttrReadOnly = 0x1;
constexpr uint32_t kNonFSAttrHidden = 0x2;
constexpr uint32_t kNonFSAttrSystem = 0x4;
constexpr uint32_t kNonFSAttrDirectory = 0x10;
constexpr uint32_t kNonFSAttrArchive = 0x20;
constexpr uint32_t kNonFSAttrCompressed = 0x800;

// Size text: the number with thousands grouped and at most one decimal (the
// system locale's separators), a blank, then the unit.
QString ConvertSizeToString(double Size, TSizeDisp SizeDisp);
// The same with the separators given (the formatter under the one above).
QString ConvertSizeToStringWith(double Size, TSizeDisp SizeDisp, QChar GroupSeparator, QChar DecimalPoint);
// "R", "H", "S", "A", "C" for the set bits, in that order.
QString ConvertAttributesToString(uint32_t Attributes);
// Text of a failure code of the packer plug-in interface (10..24); empty otherwise.
QString ArcErrorMessage(int CodeError);

// The abstract interface. The virtual operations are declared in their
// fixed order; the archive base below gives each its default.
class TBaseNonWinFS
{
public:
    TBaseNonWinFS();
    virtual ~TBaseNonWinFS();
    TBaseNonWinFS(const TBaseNonWinFS &) = delete;
    TBaseNonWinFS &operator=(const TBaseNonWinFS &) = delete;

    // 0
    virtual void SetPath(const QString &NewPath) = 0;
    // 1: srcFullPaths null means the whole container.
    virtual void CreateFilesAndFoldersLists(TTrdNonFS *Sender, bool CreateFoldersOnDisk,
                                            const QStringList *srcFullPaths, const QString &ContainerPath,
                                            const QString &dstFullPath, const QString &NonFSRootDir) = 0;
    // 2..6: run in the worker thread.
    virtual void ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                              const QString &dstFullPath, const QString &NonFSRootDir) = 0;
    virtual void InsertFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                             const QString &dstFullPath) = 0;
    virtual void RenameItemFocused(TTrdNonFS *Sender, const QString &OldPathName, const QString &NewPathName) = 0;
    virtual void AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir) = 0;
    virtual void DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths) = 0;
    // 7: user-interface thread, when a worker started by this handler ended.
    virtual void OnThreadTerminates(TTrdNonFS *Sender) = 0;
    // 8: the destination of a container path; empty when it would not stay
    // inside DestFolder.
    virtual QString CreateDestPath(const QString &ItemPath, const QString &DestFolder) = 0;
    // 9, 10
    virtual void OpenNonWinFS(const QString &NonWinFSPath) = 0;
    virtual void CloseNonWinFS() = 0;
    // 11..15: start a worker; answer whether it was started (in the
    // background) or whether the operation succeeded (in the foreground).
    virtual bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                          const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd,
                          bool BackGround, bool NoConfirmCollision) = 0;
    virtual bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                          const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) = 0;
    virtual bool RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd,
                            bool BackGround) = 0;
    virtual bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                             bool BackGround) = 0;
    virtual bool CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround) = 0;
    // 16..24: presentation.
    virtual void GetHeaders(nonwinfs::THeaderCol &HeaderCol) = 0;
    virtual void SortList(int ColumnIndex, bool Ascending) = 0;
    virtual QString GetItemText(PFSItem Item, int ColumnIndex) = 0;
    virtual PFSItem GetPArcTLItem(int ItemIndexInHandlerList) = 0;
    virtual QString GetLastErrorMsg() = 0;
    virtual TSortType ColumnSortType(int ColumnIndex) = 0;
    virtual TFormatType ColumnFormatType(int ColumnIndex) = 0;
    virtual QString GetHintText(PFSItem Item) = 0;
    virtual void CalcDirSize(PFSItem Item) = 0;
    // 25..31
    virtual bool IsOperationThreadRunning() = 0;
    virtual bool CompareCapsToNonFSCaps(int32_t HandlerCaps, TNonWinFSCaps CapsToMatch) = 0;
    virtual bool CanYouHandleThis(const QString &FilePath) = 0;
    virtual bool FolderIsSubfolderOfThisPath(const QString &RelativePath) = 0;
    virtual bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) = 0;
    virtual QString GetPluginName() = 0;
    virtual QString GetItemsProperties(bool FullArchive, PFSItem Item) = 0;
    // 32..34: delimiter operations.
    virtual QString AddEndPathDelim(const QString &aPath) = 0;
    virtual QString RemoveEndPathDelim(const QString &aPath) = 0;
    virtual QString AddRootDelimiter(const QString &aPath) = 0;
    // 35..38
    virtual bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                     QStringList &ItemList) = 0;
    virtual bool HasSubFolder(const QString &aFullPath) = 0;
    virtual bool FileExistsInArc(const QString &FileName) = 0;
    virtual bool FolderExistsInArc(const QString &FolderName) = 0;

    // Properties.
    TNonWinFSType NonWinFSType() const { return FNonWinFSType; }
    TSizeDisp SizeDisp() const { return FSizeDisp; }
    int32_t ItemCount() const { return FItemCount; }
    const QString &Path() const { return FPath; }
    const QString &NonFSPIPath() const { return FNonFSPIPath; }
    void SetNonFSPIPath(const QString &Value) { FNonFSPIPath = Value; }
    int32_t NonFSCaps() const { return FNonFSCaps; }
    bool RefreshNeedsReopening() const { return FRefreshNeedsReopening; }
    const QString &ShortNonFSPath() const { return FShortNonFSPath; }
    const QString &LongNonFSPath() const { return FLongNonFSPath; }

    // Password to use when the container asks for one (set by the creator).
    QString Password;
    // The file the handler is working on (the password question shows it).
    QString CurrentFileDealingWith;

protected:
    TNonWinFSType FNonWinFSType = nwtNone;
    TSizeDisp FSizeDisp = sdB;
    int32_t FItemCount = 0;
    QString FNonFSPIPath;
    QString FShortNonFSPath;
    QString FLongNonFSPath;
    int32_t FNonFSCaps = 0;
    bool FRefreshNeedsReopening = false;
    // Last progress report of the 7-Zip handler (it throttles with it).
    QDateTime FArcTickLastUpdate;
    // Current path inside the container: empty for the root, otherwise
    // ending with the delimiter.
    QString FPath;
};

// The path index: every record's FullPath, sorted case-sensitively,
// duplicates accepted; each key maps to its record.
using TNonFSPathIndex = std::multimap<QString, PFSItem>;

// The archive base: the whole listing in memory, implied folders added,
// the panel shown the records directly inside the current path.
class TArcBaseNonWinFS : public TBaseNonWinFS
{
public:
    TArcBaseNonWinFS();
    ~TArcBaseNonWinFS() override;

    void SetPath(const QString &NewPath) override;
    void CreateFilesAndFoldersLists(TTrdNonFS *Sender, bool CreateFoldersOnDisk, const QStringList *srcFullPaths,
                                    const QString &ContainerPath, const QString &dstFullPath,
                                    const QString &NonFSRootDir) override;
    void InsertFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                     const QString &dstFullPath) override;
    void RenameItemFocused(TTrdNonFS *Sender, const QString &OldPathName, const QString &NewPathName) override;
    void AddItemsToExistingArc(TTrdNonFS *Sender, const QStringList *srcFullPaths, bool NewDir) override;
    void DeleteItemsFromArc(TTrdNonFS *Sender, const QStringList *srcFullPaths) override;
    void OnThreadTerminates(TTrdNonFS *Sender) override;
    QString CreateDestPath(const QString &ItemPath, const QString &DestFolder) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    bool PutFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &Text, TNonFSActionToEnd ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, TNonFSActionToEnd ActionToEnd, bool BackGround) override;
    void GetHeaders(nonwinfs::THeaderCol &HeaderCol) override;
    void SortList(int ColumnIndex, bool Ascending) override;
    QString GetItemText(PFSItem Item, int ColumnIndex) override;
    PFSItem GetPArcTLItem(int ItemIndexInHandlerList) override;
    QString GetLastErrorMsg() override;
    TSortType ColumnSortType(int ColumnIndex) override;
    TFormatType ColumnFormatType(int ColumnIndex) override;
    QString GetHintText(PFSItem Item) override;
    void CalcDirSize(PFSItem Item) override;
    bool CompareCapsToNonFSCaps(int32_t HandlerCaps, TNonWinFSCaps CapsToMatch) override;
    bool CanYouHandleThis(const QString &FilePath) override;
    bool FolderIsSubfolderOfThisPath(const QString &RelativePath) override;
    bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) override;
    QString GetPluginName() override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;
    QString AddEndPathDelim(const QString &aPath) override;
    QString RemoveEndPathDelim(const QString &aPath) override;
    QString AddRootDelimiter(const QString &aPath) override;
    bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             QStringList &ItemList) override;
    bool HasSubFolder(const QString &aFullPath) override;
    bool FileExistsInArc(const QString &FileName) override;
    bool FolderExistsInArc(const QString &FolderName) override;

    // Empties the listing and frees the records the handler owns;
    // subclasses call it before reading a listing again.
    void ClearAllData();
    // Text of a failure code (10..24); empty for any other code.
    static QString ErrorMessage(int CodeError);

    // A fresh record with the defaults every handler record starts with
    // (SelfManaged, Empty, IsFileSystem, no colour, indexes -1, LVSize -1,
    // a thumbnail-request object of its own).
    static PFSItem NewArcItem();
    // Appends a record the subclass read from the container's listing to
    // the full list and the path index; the handler owns it from then on.
    void AddListedItem(PFSItem Item);

    bool LastOperationOnError() const { return FLastOperationOnError; }
    void SetLastOperationOnError(bool Value) { FLastOperationOnError = Value; }

    // The beep of a path that has no existing ancestor (tests replace it;
    // empty: the system beep).
    static std::function<void()> BeepHook;
    const QString &Delimiter() const { return FDelimiter; }

    // The folders and files chosen for an extraction (sorted,
    // case-sensitive); the folders list holds each path once.
    QStringList lFolderList;
    QStringList lFileList;
    QString FLastErrorMsg;
    // Every record, in listing order, implied folders appended.
    QList<PFSItem> FullArcTLNonWinFSList;
    // The records directly inside FPath (the same records, not copies).
    QList<PFSItem> DisplayedArcTLNonWinFSList;
    TNonFSPathIndex lItemsListSorted;
    // The container folder whose content an extraction reproduces.
    QString RootDirOfOrigin;
    // Short name of the engine (the ".." row's type column shows it).
    QString FPluginName;

protected:
    // Walks up from Path (one leading delimiter stripped) to the nearest
    // entry of the path index; false when none exists.
    bool NormaliseToExistingPath(const QString &NewPath, QString &Found) const;
    // Whether a record lies directly inside Folder ("" or ending with the
    // delimiter).
    bool IsDirectlyInside(const TFSItem &Item, const QString &Folder) const;
    // Paths that would land outside the destination; CreateDestPath refuses
    // them and the extraction skips them, counted as problems.
    void NoteRefusedPath(TTrdNonFS *Sender, const QString &ItemPath);

    bool FLastOperationOnError = false;
    QString FDelimiter = QStringLiteral("/");
};

// Unit-wide sort state, written by SortList and read by the comparer.
extern int32_t gSortColumnIndex;
extern bool gSortAsc;
// Negative, 0 or positive: folders first, then the key of gSortColumnIndex
// (aligned with the header columns), names breaking ties.
int ListCompareArcTL(PFSItem Item1, PFSItem Item2);
