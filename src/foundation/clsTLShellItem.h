// One entry of a file pane: a namespace item, the ".." entry, a search hit or
// an archive entry. Models hold ordered lists of PFSItem; views, navigation,
// statistics and the background request engine read and update the same
// record. Records are created, changed and freed in the user-interface thread.
#pragma once

#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <memory>

class TThumbRequestFormats;
class QImage;

enum TThumbExtractionStatus : int
{
    tesNothing,
    tesExtracting,
    tesExtractedIfAny
};

// The key and mouse-button state a drop effect was computed for.
struct TShiftState
{
    Qt::KeyboardModifiers Keys;
    Qt::MouseButtons Buttons;
    bool IsEmpty() const { return Keys == Qt::NoModifier && Buttons == Qt::NoButton; }
    bool operator==(const TShiftState &o) const { return Keys == o.Keys && Buttons == o.Buttons; }
};

constexpr int32_t kTextColorNone = 0x1FFFFFFF;
constexpr int64_t kLVSizeNotComputed = -10;
constexpr uint8_t kOnlineStatusNotFetched = 255;

// What a record shows in detail columns, tips and archive views: texts
// computed for the rows painted and the fields of archive and FTP entries.
// A large folder's records mostly never need it, so it is made on first use.
struct TFSItemDetails
{
    QString TypeName;
    QString sInfoTip;
    QString LVModifDate;
    QString LVCreatDate;
    QString LVAccessDate;
    QString LVAttrs;
    QStringList VirtColDetails;
    // Archive entries
    QString HostOS;
    QString Method;
    int64_t PackSize = 0;
    int64_t UnpSize = 0;
    int64_t UnpVer = 0;
    int64_t FileCRC = 0;
    FILETIME FileTime;
};

// What the entries of one listed folder share: the folder's absolute list,
// its path and its namespace object. Made once per listing and referenced by every entry that
// lies directly below it; the count is atomic because a listing worker
// makes entries while the interface thread frees older ones.
class TFSItemFolderRef
{
public:
    TFSItemFolderRef() = default;
    // A block holding a copy of list (may be nil), path and folder.
    static TFSItemFolderRef Make(PCItemIDList list, const QString &path, const TShellFolderPtr &folder = {});
    TFSItemFolderRef(const TFSItemFolderRef &o) noexcept : P(o.P) { AddRef(); }
    TFSItemFolderRef(TFSItemFolderRef &&o) noexcept : P(o.P) { o.P = nullptr; }
    TFSItemFolderRef &operator=(const TFSItemFolderRef &o) noexcept;
    TFSItemFolderRef &operator=(TFSItemFolderRef &&o) noexcept;
    ~TFSItemFolderRef() { Release(); }
    explicit operator bool() const { return P != nullptr; }
    bool operator==(const TFSItemFolderRef &o) const { return P == o.P; }
    PCItemIDList List() const;
    const QString &Path() const;
    const TShellFolderPtr &Folder() const;

private:
    struct TBlock;
    void AddRef() noexcept;
    void Release() noexcept;
    TBlock *P = nullptr;
};

// An item's absolute list as a read site gets it: the record's own list, or
// a list built for the caller and freed with the holder. Valid while both
// the holder and the record live; never keep the pointer beyond the holder.
class TFullIDList
{
public:
    TFullIDList() = default;
    static TFullIDList Borrowed(PItemIDList list);
    static TFullIDList Owned(PItemIDList list);
    TFullIDList(TFullIDList &&o) noexcept : FList(o.FList), FOwned(o.FOwned) { o.FList = o.FOwned = nullptr; }
    TFullIDList &operator=(TFullIDList &&o) noexcept;
    TFullIDList(const TFullIDList &) = delete;
    TFullIDList &operator=(const TFullIDList &) = delete;
    ~TFullIDList() { ILFree(FOwned); }
    PCItemIDList Get() const { return FList; }
    operator PCItemIDList() const { return FList; }
    // For the arrays of lists the namespace routines take (they never
    // change the lists they are given).
    PItemIDList ForArray() const { return FList; }

private:
    PItemIDList FList = nullptr;
    PItemIDList FOwned = nullptr;
};

// Fields ordered by size so the record carries no padding: a folder of a
// million entries holds a million of them. What few records need (detail
// texts, the thumbnail holder, the drop state, a path or list that is not
// the listed folder's) lives in a part made on first use.
struct TFSItem
{
    TFSItem();
    ~TFSItem();
    TFSItem(const TFSItem &) = delete;
    TFSItem &operator=(const TFSItem &) = delete;

    // The item's last element: a pointer into its whole list, or its own
    // one-element list when the folder part is shared. Set through
    // SetFullID; never freed by a read site.
    PItemIDList ID = nullptr;
    WIN32_FIND_DATAW FileData; // attributes 0: no find data
    QString DisplayName;
    int64_t LVSize = kLVSizeNotComputed;

private:
    TFSItemFolderRef FFolder;
    struct TExtra;
    std::unique_ptr<TExtra> FExtra;

public:
    int32_t ImageIndex = -1;
    int32_t OpenImageIndex = -1;
    int32_t ClosedImageIndex = -1;
    int32_t IndexInList = 0;
    int32_t OverlayIndex = -1;
    int32_t TextColor = kTextColorNone;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    uint8_t OnlineStorageStatus = kOnlineStatusNotFetched;
    // Bits: records are only changed in the interface thread.
    bool IsUpDir : 1;
    bool Empty : 1;
    bool Selected : 1;
    bool Focused : 1;
    bool Bolded : 1;
    bool GotTypeName : 1;
    bool IsFolder : 1;
    bool IsShared : 1;
    bool IsLink : 1;
    bool IsFileSystem : 1;
    bool IsGhosted : 1;
    bool IsNTFSCompressed : 1;
    bool IconIsExtracting : 1;
    bool OnlineStatusIsExtracting : 1;
    bool ThumbIsForViewOnly : 1;
    bool sInfoTipOnlyForToolTip : 1;
    bool DirSizeComputed : 1;
    bool SelfManaged : 1;

private:
    bool FIDBelow : 1;         // ID is owned; the absolute list is FFolder's plus ID
    bool FPathBelow : 1;       // the path is a folder's path, a delimiter and the name
    bool FPathFromFolder : 1;  // that folder is FFolder's (else the extra part's path)
    bool FShellFromFolder : 1; // ShellFolder is FFolder's (else the extra part's)

public:
    // The parent folder in which ID is relative (nil when none).
    const TShellFolderPtr &ShellFolder() const;
    void SetShellFolder(const TShellFolderPtr &folder);

    // The absolute list (nil when the record has none). Entries of a folder
    // listing share their folder's list and have it built when asked.
    TFullIDList FullID() const;
    // A copy of the absolute list for the caller to free; nil when none.
    PItemIDList CloneFullID() const;
    bool HasFullID() const;
    // The absolute list equals list (both nil counts as equal), compared
    // without building it.
    bool FullIDIs(PCItemIDList list) const;
    // The record takes list (may be nil) as its whole absolute list; ID
    // becomes its last element.
    void SetFullID(PItemIDList list);

    // The item's path: a file-system path, or its path inside an archive or
    // on an FTP server. The entries of a folder listing share their folder's
    // path and add their own name when asked (a million paths kept whole
    // would cost more than the rest of their records).
    QString FullPath() const;
    void SetFullPath(const QString &path);
    // The path is folder, a delimiter and the find data's name.
    void SetFullPathBelow(const QString &folder);

    // The thumbnail holder: nil until the record is first asked for a
    // thumbnail. Shared so a background request can keep it alive after the
    // record is freed.
    const std::shared_ptr<TThumbRequestFormats> &ThumbRqstFrmt() const;
    void SetThumbRqstFrmt(std::shared_ptr<TThumbRequestFormats> holder);
    // The holder, made on first use.
    TThumbRequestFormats &ThumbFormats();

    // The drop effect last computed for this record and the key and button
    // state it was computed for (-1: none).
    int32_t LastDropEffect() const;
    TShiftState LastShiftState() const;
    void SetLastDrop(int32_t effect, const TShiftState &shiftState);

    // The detail part, made on first use (for writing, or reading where an
    // empty part would be made anyway).
    TFSItemDetails &Details();
    // Reading without making it: a record without one shows empty details.
    const TFSItemDetails &Details() const;
    bool HasDetails() const;

    // Makes the record's list the folder's plus the last element of absolute
    // when absolute lies directly below folder's list; false (nothing
    // changed) otherwise.
    bool SetFullIDBelow(const TFSItemFolderRef &folder, PCItemIDList absolute);

private:
    TExtra &Extra();
    static const TFSItemDetails &NoDetails();
};
using PFSItem = TFSItem *;

// The absolute lists of several records gathered for one call: Lists points
// into Keep, so both live as long as this.
struct TFullIDLists
{
    std::vector<TFullIDList> Keep;
    TIDListArray Lists;
    void Add(const TFSItem &item)
    {
        Keep.push_back(item.FullID());
        Lists.push_back(Keep.back().ForArray());
    }
    bool Empty() const { return Lists.empty(); }
};

// folder, a delimiter unless it ends with one, and name.
QString PathBelowFolder(const QString &folder, const QString &name);

// A record for a namespace item: FullID is a clone of absolute, ID its last
// element, the folder flags from the item's attributes.
// Given a folder block that absolute lies directly below, the record shares
// the block's list.
PFSItem NewFSItem(const TShellFolderPtr &parent, PCItemIDList absolute, const WIN32_FIND_DATAW &fd,
                  const QString &displayName, const QString &fullPath, const TFSItemFolderRef &folder = {});
// The ".." record of a folder with a parent: FullID the parent's list.
PFSItem NewUpDirItem(PCItemIDList parentAbsolute, const QString &parentDisplayName, const QImage *upFolderPicture);
// Frees a record (its lists, its thumbnail holder reference) and nils the pointer.
// Deleting a record frees the same.
void FreeFSItem(PFSItem &item);
// Frees the records a model owns and clears the list; SelfManaged records
// belong to someone else and are left alone.
void FreeModelItems(QList<PFSItem> &items);

// A background answer is for this record only while the record is still
// listed and still has the list the request was made with.
bool FSItemAnswerApplies(const QList<PFSItem> &listed, PFSItem item, PCItemIDList requestList);
// The record may be asked for a thumbnail ("..", and records that had their
// answer, never are).
bool FSItemWantsThumbnail(const TFSItem &item);
