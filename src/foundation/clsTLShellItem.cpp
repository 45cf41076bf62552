/*
 * Keeps the record of a listed entry small by moving out what entries share or seldom need.
 * Entries of one folder refer to a counted block holding the folder's ID list, path and shell
 * folder, while seldom used values go into a TExtra made on demand. The flags FIDBelow,
 * FPathBelow, FPathFromFolder and FShellFromFolder tell the getters where a value lives, so each
 * setter must change flag and storage together. NewFSItem and NewUpDirItem build the records;
 * FreeFSItem and FreeModelItems destroy them.
 */
#include "foundation/clsTLShellItem.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"

#include <QImage>

#include <atomic>
#include <cstring>

// -- Folder blocks ---------------------------------------------------------------

struct TFSItemFolderRef::TBlock
{
    // Starts at 1 for the reference that Make returns, which is why Make doesn't call AddRef.
    std::atomic<int> Refs{1};
    PItemIDList List = nullptr;
    QString Path;
    TShellFolderPtr Folder;
    ~TBlock() { ILFree(List); }
};

TFSItemFolderRef TFSItemFolderRef::Make(PCItemIDList list, const QString &path, const TShellFolderPtr &folder)
{
    TFSItemFolderRef ref;
    ref.P = new TBlock;
    ref.P->List = ILClone(list);
    ref.P->Path = path;
    ref.P->Folder = folder;
    return ref;
}

TFSItemFolderRef &TFSItemFolderRef::operator=(const TFSItemFolderRef &o) noexcept
{
    // Without this test, assigning a reference to itself could delete the block in Release before
    // AddRef runs.
    if (P != o.P) {
        Release();
        P = o.P;
        AddRef();
    }
    return *this;
}

TFSItemFolderRef &TFSItemFolderRef::operator=(TFSItemFolderRef &&o) noexcept
{
    if (this != &o) {
        // The count held by o moves over unchanged, so o must be emptied or the block would be
        // released twice.
        Release();
        P = o.P;
        o.P = nullptr;
    }
    return *this;
}

void TFSItemFolderRef::AddRef() noexcept
{
    if (P)
        P->Refs.fetch_add(1, std::memory_order_relaxed);
}

void TFSItemFolderRef::Release() noexcept
{
    // fetch_sub returns the old count, so 1 means this was the last reference. The acquire-release
    // order makes other threads' earlier use of the block finish before the delete.
    if (P && P->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete P;
    P = nullptr;
}

PCItemIDList TFSItemFolderRef::List() const
{
    return P ? P->List : nullptr;
}

const QString &TFSItemFolderRef::Path() const
{
    // Gives callers something to refer to when there is no block. A reference into a real block
    // lasts only as long as the block.
    static const QString none;
    return P ? P->Path : none;
}

const TShellFolderPtr &TFSItemFolderRef::Folder() const
{
    static const TShellFolderPtr none;
    return P ? P->Folder : none;
}

// -- Absolute list holders ------------------------------------------------------------

TFullIDList TFullIDList::Borrowed(PItemIDList list)
{
    TFullIDList l;
    // FOwned isn't set, so the list stays with its lender and must outlive the holder.
    l.FList = list;
    return l;
}

TFullIDList TFullIDList::Owned(PItemIDList list)
{
    TFullIDList l;
    l.FList = list;
    l.FOwned = list;
    return l;
}

TFullIDList &TFullIDList::operator=(TFullIDList &&o) noexcept
{
    if (this != &o) {
        // Frees FOwned rather than FList, because FList may be borrowed.
        ILFree(FOwned);
        FList = o.FList;
        FOwned = o.FOwned;
        o.FList = o.FOwned = nullptr;
    }
    return *this;
}

// -- Records ---------------------------------------------------------------------------

struct TFSItem::TExtra
{
    std::unique_ptr<TFSItemDetails> Details;
    PItemIDList WholeID = nullptr; // owned; ID points into it
    // The whole path, or (FPathBelow without FPathFromFolder) the folder's.
    QString Path;
    std::shared_ptr<TThumbRequestFormats> Thumb;
    TShellFolderPtr ShellFolder;
    TShiftState LastShiftState;
    int32_t LastDropEffect = -1;
    ~TExtra() { ILFree(WholeID); }
};

TFSItem::TFSItem()
    : IsUpDir(false), Empty(true), Selected(false), Focused(false), Bolded(false), GotTypeName(false), IsFolder(false),
      IsShared(false), IsLink(false), IsFileSystem(false), IsGhosted(false), IsNTFSCompressed(false),
      IconIsExtracting(false), OnlineStatusIsExtracting(false), ThumbIsForViewOnly(false),
      sInfoTipOnlyForToolTip(false), DirSizeComputed(false), SelfManaged(false), FIDBelow(false), FPathBelow(false),
      FPathFromFolder(false), FShellFromFolder(false)
{
}

TFSItem::~TFSItem()
{
    // With FIDBelow the record owns ID as a separate list. Otherwise ID points into WholeID, which
    // TExtra frees, and freeing it here would hit the middle of that list.
    if (FIDBelow)
        ILFree(ID);
}

TFSItem::TExtra &TFSItem::Extra()
{
    if (!FExtra)
        FExtra = std::make_unique<TExtra>();
    return *FExtra;
}

const TFSItemDetails &TFSItem::NoDetails()
{
    static const TFSItemDetails none;
    return none;
}

TFSItemDetails &TFSItem::Details()
{
    // Calling this on a non-const item allocates the details even for a mere read; HasDetails asks
    // without doing so.
    TExtra &extra = Extra();
    if (!extra.Details)
        extra.Details = std::make_unique<TFSItemDetails>();
    return *extra.Details;
}

const TFSItemDetails &TFSItem::Details() const
{
    return FExtra && FExtra->Details ? *FExtra->Details : NoDetails();
}

bool TFSItem::HasDetails() const
{
    return FExtra && FExtra->Details;
}

const TShellFolderPtr &TFSItem::ShellFolder() const
{
    static const TShellFolderPtr none;
    if (FShellFromFolder)
        return FFolder.Folder();
    return FExtra ? FExtra->ShellFolder : none;
}

void TFSItem::SetShellFolder(const TShellFolderPtr &folder)
{
    // When the block already holds this folder, a flag replaces the record's own pointer. The
    // block must therefore be set first, as NewFSItem does.
    if (FFolder && folder && FFolder.Folder() == folder) {
        FShellFromFolder = true;
        if (FExtra)
            FExtra->ShellFolder.reset();
        return;
    }
    FShellFromFolder = false;
    if (folder || FExtra)
        Extra().ShellFolder = folder;
}

TFullIDList TFSItem::FullID() const
{
    // A combined list is built anew and belongs to the returned holder. The borrowed one is valid
    // only until SetFullID replaces it or the item is destroyed.
    if (FIDBelow)
        return TFullIDList::Owned(ILCombine(FFolder.List(), ID));
    return TFullIDList::Borrowed(FExtra ? FExtra->WholeID : nullptr);
}

PItemIDList TFSItem::CloneFullID() const
{
    if (FIDBelow)
        return ILCombine(FFolder.List(), ID);
    return FExtra ? ILClone(FExtra->WholeID) : nullptr;
}

bool TFSItem::HasFullID() const
{
    return FIDBelow || (FExtra && FExtra->WholeID);
}

bool TFSItem::FullIDIs(PCItemIDList list) const
{
    if (!FIDBelow)
        return ILIsEqual(FExtra ? FExtra->WholeID : nullptr, list);
    if (!list)
        return false;
    // The folder's elements without its terminator, then ID with its own.
    const uint32_t folderSize = ILGetSize(FFolder.List());
    // Compares in place, without building the combined list. The terminator takes 2 bytes: a
    // folder list of 22 bytes and an ID of 12 give head 20 and a total of 32. Checking the total
    // first keeps memcmp within the given list.
    const uint32_t head = folderSize >= 2 ? folderSize - 2 : 0;
    const uint32_t tail = ILGetSize(ID);
    if (ILGetSize(list) != head + tail)
        return false;
    const auto *bytes = reinterpret_cast<const char *>(list);
    return std::memcmp(bytes, FFolder.List(), head) == 0 && std::memcmp(bytes + head, ID, tail) == 0;
}

// Takes ownership of the list, and ID then points to the last element inside it. Clearing a record
// that has no TExtra allocates nothing.
void TFSItem::SetFullID(PItemIDList list)
{
    // The block stays referenced while the path or folder may use it.
    if (FIDBelow) {
        ILFree(ID);
        FIDBelow = false;
    }
    ID = nullptr;
    if (!list && !FExtra)
        return;
    TExtra &extra = Extra();
    // Setting the same pointer again must not free the list that is about to be kept.
    if (extra.WholeID != list)
        ILFree(extra.WholeID);
    extra.WholeID = list;
    ID = ILFindLastID(list);
}

bool TFSItem::SetFullIDBelow(const TFSItemFolderRef &folder, PCItemIDList absolute)
{
    if (!folder || !ILIsParent(folder.List(), absolute, true))
        return false;
    // Cloned before SetFullID(nullptr), since absolute may lie in the very list which that call
    // frees. Up to here a false return leaves the record unchanged.
    PItemIDList own = ILClone(ILFindLastID(absolute));
    if (!own)
        return false;
    SetFullID(nullptr);
    if (!(FFolder == folder)) {
        // The path and the parent folder keep what they were set to.
        if (FPathFromFolder) {
            // Path and shell folder may still be read from the old block, so they are copied into
            // TExtra before the block is replaced.
            Extra().Path = FFolder.Path();
            FPathFromFolder = false;
        }
        if (FShellFromFolder) {
            Extra().ShellFolder = FFolder.Folder();
            FShellFromFolder = false;
        }
        FFolder = folder;
    }
    ID = own;
    FIDBelow = true;
    return true;
}

QString PathBelowFolder(const QString &folder, const QString &name)
{
    // The root already ends in a slash: "/" and "etc" give "/etc", while "/home" and "a" give
    // "/home/a".
    const bool slash = folder.endsWith(QLatin1Char('/'));
    QString path;
    path.reserve(folder.size() + (slash ? 0 : 1) + name.size());
    path += folder;
    if (!slash)
        path += QLatin1Char('/');
    path += name;
    return path;
}

QString TFSItem::FullPath() const
{
    if (!FPathBelow)
        return FExtra ? FExtra->Path : QString();
    // The name is read from FileData at each call, so changing cFileName changes the path too.
    return PathBelowFolder(FPathFromFolder ? FFolder.Path() : (FExtra ? FExtra->Path : QString()), FileData.cFileName);
}

void TFSItem::SetFullPath(const QString &path)
{
    FPathBelow = false;
    FPathFromFolder = false;
    if (FExtra || !path.isEmpty())
        Extra().Path = path;
}

void TFSItem::SetFullPathBelow(const QString &folder)
{
    FPathBelow = true;
    // A path equal to the block's is dropped from the record and read through the block; any other
    // folder is stored in TExtra.
    if (FFolder && FFolder.Path() == folder) {
        FPathFromFolder = true;
        if (FExtra)
            FExtra->Path = QString();
        return;
    }
    FPathFromFolder = false;
    Extra().Path = folder;
}

const std::shared_ptr<TThumbRequestFormats> &TFSItem::ThumbRqstFrmt() const
{
    static const std::shared_ptr<TThumbRequestFormats> none;
    return FExtra ? FExtra->Thumb : none;
}

void TFSItem::SetThumbRqstFrmt(std::shared_ptr<TThumbRequestFormats> holder)
{
    if (holder || FExtra)
        Extra().Thumb = std::move(holder);
}

TThumbRequestFormats &TFSItem::ThumbFormats()
{
    TExtra &extra = Extra();
    if (!extra.Thumb)
        extra.Thumb = std::make_shared<TThumbRequestFormats>();
    return *extra.Thumb;
}

int32_t TFSItem::LastDropEffect() const
{
    return FExtra ? FExtra->LastDropEffect : -1;
}

TShiftState TFSItem::LastShiftState() const
{
    return FExtra ? FExtra->LastShiftState : TShiftState();
}

void TFSItem::SetLastDrop(int32_t effect, const TShiftState &shiftState)
{
    // These are the values the getters report without a TExtra, so storing them would allocate for
    // nothing.
    if (!FExtra && effect == -1 && shiftState.IsEmpty())
        return;
    TExtra &extra = Extra();
    extra.LastDropEffect = effect;
    extra.LastShiftState = shiftState;
}

PFSItem NewFSItem(const TShellFolderPtr &parent, PCItemIDList absolute, const WIN32_FIND_DATAW &fd,
                  const QString &displayName, const QString &fullPath, const TFSItemFolderRef &folder)
{
    auto *item = new TFSItem;
    // When folder is empty or not the direct parent, the record keeps its own clone of the whole
    // list.
    if (!item->SetFullIDBelow(folder, absolute))
        item->SetFullID(ILClone(absolute));
    item->SetShellFolder(parent);
    item->FileData = fd;
    item->DisplayName = displayName;
    item->SetFullPath(fullPath);
    if (parent && item->ID && !ILIsEmpty(item->ID)) {
        // The mask goes in as the attributes asked for and comes back with those that apply.
        // Without a parent or an element the flags stay false.
        uint32_t attributes = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK | SFGAO_FILESYSTEM;
        const PCItemIDList element = item->ID;
        parent->GetAttributesOf(1, &element, &attributes);
        // Items with find data are folders by their directory bit.
        item->IsFolder = fd.dwFileAttributes ? bool(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                             : bool(attributes & SFGAO_FOLDER);
        item->IsShared = attributes & SFGAO_SHARE;
        item->IsLink = attributes & SFGAO_LINK;
        item->IsFileSystem = attributes & SFGAO_FILESYSTEM;
    }
    return item;
}

PFSItem NewUpDirItem(PCItemIDList parentAbsolute, const QString &parentDisplayName, const QImage *upFolderPicture)
{
    auto *item = new TFSItem;
    item->IsUpDir = true;
    item->IsFolder = true;
    // The entry carries the parent folder's own list, so opening it leads there.
    item->SetFullID(ILClone(parentAbsolute));
    item->DisplayName = QStringLiteral("..");
    item->Details().TypeName = parentDisplayName;
    item->Details().sInfoTip = TLText("TLListParentFolder");
    item->LVSize = -2;
    item->OverlayIndex = -1;
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbIsForViewOnly = true;
    if (upFolderPicture && !upFolderPicture->isNull())
        item->ThumbFormats().StoreBitmap(*upFolderPicture);
    return item;
}

void FreeFSItem(PFSItem &item)
{
    if (!item)
        return;
    delete item;
    item = nullptr;
}

void FreeModelItems(QList<PFSItem> &items)
{
    // Self-managed items drop out of the list but stay alive, and whoever manages them must free
    // them.
    for (PFSItem &item : items)
        if (item && !item->SelfManaged)
            FreeFSItem(item);
    items.clear();
}

bool FSItemAnswerApplies(const QList<PFSItem> &listed, PFSItem item, PCItemIDList requestList)
{
    // An answer may arrive after its item was freed, so the pointer is looked up by value before
    // it is dereferenced. The list comparison then rejects a new item that was given the same
    // address.
    if (!item || !listed.contains(item))
        return false;
    return item->FullIDIs(requestList);
}

bool FSItemWantsThumbnail(const TFSItem &item)
{
    return !item.IsUpDir && item.ThumbExtractionStatus == tesNothing;
}

// Growth past the limit stops the build, which is why seldom used fields sit in TExtra.
static_assert(sizeof(TFSItem) <= 184, "a listed entry's record is kept within 184 bytes (a 192-byte heap block)");
