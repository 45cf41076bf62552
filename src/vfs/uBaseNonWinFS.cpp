/*
 * Keeps a container's whole listing in memory as one set of records reached three ways: a full
 * list that owns them, a path index, and the list of those directly inside the current folder. A
 * subclass feeds records through AddListedItem, then OpenNonWinFS adds the folders the paths
 * imply, and SetPath picks what the panel shows. For an extraction, CreateFilesAndFoldersLists
 * expands the chosen paths through the index and CreateDestPath turns each folder into a local
 * path. ClearAllData must run before another listing is read, and it makes every record pointer
 * handed out for an owned record invalid.
 */
#include "vfs/uBaseNonWinFS.h"

#include "foundation/ImageExtract.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "vfs/uArcPathSafety.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Reads the attribute bit, not the record's IsFolder field, so a record without
// kNonFSAttrDirectory is treated as a file throughout this code.
bool IsFolderRecord(const TFSItem &item)
{
    return (item.FileData.dwFileAttributes & kNonFSAttrDirectory) != 0;
}

// Leading and trailing blanks and control characters.
QString TrimPath(const QString &path)
{
    qsizetype first = 0;
    qsizetype last = path.size();
    while (first < last && path.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && path.at(last - 1).unicode() <= 0x20)
        --last;
    return path.mid(first, last - first);
}

} // namespace

std::function<void()> TArcBaseNonWinFS::BeepHook;

// Capability word 1 (PK_CAPS_NEW alone) grants nwcCanPut and nwcCanCreate but not nwcCanModify,
// because putting files needs either of two bits.
bool CompareCapsToNonFSCaps(int32_t HandlerCaps, TNonWinFSCaps CapsToMatch)
{
    switch (CapsToMatch) {
    case nwcCanGet:
        return true;
    case nwcCanPut:
        return (HandlerCaps & (PK_CAPS_NEW | PK_CAPS_MODIFY)) != 0;
    case nwcCanPutMultiple:
        return (HandlerCaps & PK_CAPS_MULTIPLE) != 0;
    case nwcCanModify:
        return (HandlerCaps & PK_CAPS_MODIFY) != 0;
    // The one inverted test: PK_CAPS_HIDE takes this capability away, so a word of 0 grants it.
    case nwcPriorToSystem:
        return (HandlerCaps & PK_CAPS_HIDE) == 0;
    case nwcCanCreate:
        return (HandlerCaps & PK_CAPS_NEW) != 0;
    case nwcHasOptions:
        return (HandlerCaps & PK_CAPS_OPTIONS) != 0;
    case nwcCanDetect:
        return (HandlerCaps & PK_CAPS_BY_CONTENT) != 0;
    case nwcCanSearchContent:
        return (HandlerCaps & PK_CAPS_SEARCHTEXT) != 0;
    case nwcCanEncrypt:
        return (HandlerCaps & PK_CAPS_ENCRYPT) != 0;
    }
    // Reached only by a value outside the enumeration, which grants nothing.
    return false;
}

TBaseNonWinFS::TBaseNonWinFS() = default;
TBaseNonWinFS::~TBaseNonWinFS() = default;

TArcBaseNonWinFS::TArcBaseNonWinFS()
{
    FRefreshNeedsReopening = true;
}

TArcBaseNonWinFS::~TArcBaseNonWinFS()
{
    // ClearAllData is not virtual, so it can run here, when the subclass part of the object is
    // already gone.
    ClearAllData();
}

// The caller owns the record until it passes it to AddListedItem. Its attributes start at 0, so it
// counts as a file until the directory bit is set.
PFSItem TArcBaseNonWinFS::NewArcItem()
{
    auto *item = new TFSItem;
    item->FileData = WIN32_FIND_DATAW{};
    item->LVSize = -1;
    item->Empty = true;
    item->IsFileSystem = true;
    item->TextColor = kTextColorNone;
    item->ImageIndex = -1;
    item->OpenImageIndex = -1;
    item->ClosedImageIndex = -1;
    item->OverlayIndex = -1;
    item->SetThumbRqstFrmt(std::make_shared<TThumbRequestFormats>());
    item->DirSizeComputed = false;
    item->SelfManaged = true;
    return item;
}

void TArcBaseNonWinFS::AddListedItem(PFSItem Item)
{
    if (!Item)
        return;
    FullArcTLNonWinFSList.append(Item);
    // The key is taken from the path at this moment. The path must be set before the call, and
    // changing it later would leave the record indexed under its old name.
    lItemsListSorted.emplace(Item->FullPath(), Item);
}

// The index and the displayed list are emptied before the records are freed, so neither is left
// holding dangling pointers. FPath is kept, so nothing is displayed again until SetPath runs.
void TArcBaseNonWinFS::ClearAllData()
{
    lFolderList.clear();
    lFileList.clear();
    lItemsListSorted.clear();
    DisplayedArcTLNonWinFSList.clear();
    for (qsizetype i = FullArcTLNonWinFSList.size() - 1; i >= 0; --i) {
        PFSItem item = FullArcTLNonWinFSList.at(i);
        if (item && item->SelfManaged)
            FreeFSItem(item);
    }
    FullArcTLNonWinFSList.clear();
    FItemCount = 0;
}

// With Folder "a/", "a/b" qualifies because no delimiter follows position 2, while "a/b/c" has one
// at position 3 and does not. With an empty Folder, "a" qualifies.
bool TArcBaseNonWinFS::IsDirectlyInside(const TFSItem &Item, const QString &Folder) const
{
    if (!Item.FullPath().startsWith(Folder))
        return false;
    if (Item.FullPath().size() == Folder.size())
        return false;
    return Item.FullPath().indexOf(FDelimiter, Folder.size()) < 0;
}

// If only "a" is indexed, "a/b/c" is cut to "a/b" and then to "a", which is found. An empty path
// or a lone delimiter means the root and succeeds without a lookup. The index holds files too, so
// the entry found need not be a folder.
bool TArcBaseNonWinFS::NormaliseToExistingPath(const QString &NewPath, QString &Found) const
{
    QString path = NewPath;
    if (!path.isEmpty() && path.startsWith(FDelimiter))
        path = path.mid(FDelimiter.size());
    if (path.isEmpty()) {
        Found.clear();
        return true;
    }
    while (lItemsListSorted.find(path) == lItemsListSorted.end()) {
        const qsizetype cut = path.lastIndexOf(FDelimiter);
        const QString parent = cut < 0 ? QString() : path.left(cut);
        // Once no delimiter is left the parent is empty, and the parent of an empty path is empty
        // again. This test ends the loop there, so an unknown top-level name fails instead of
        // falling back to the root.
        if (parent == path)
            return false;
        path = parent;
    }
    Found = path;
    return true;
}

// When no ancestor exists the current path and the displayed records stay as they were, and only
// the beep tells the user.
void TArcBaseNonWinFS::SetPath(const QString &NewPath)
{
    QString found;
    if (!NormaliseToExistingPath(NewPath, found)) {
        if (BeepHook)
            BeepHook();
        else
            QApplication::beep();
        return;
    }
    // The root is handled apart because AddEndPathDelim turns an empty path into the delimiter,
    // and no record path would start with that.
    FPath = found.isEmpty() ? QString() : AddEndPathDelim(found);
    DisplayedArcTLNonWinFSList.clear();
    // Selection marks live in the shared records, so they are reset on all of them. Otherwise a
    // folder visited earlier would come back with its old selection.
    for (PFSItem item : std::as_const(FullArcTLNonWinFSList)) {
        item->Selected = false;
        item->Focused = false;
        item->Bolded = false;
        if (IsDirectlyInside(*item, FPath))
            DisplayedArcTLNonWinFSList.append(item);
    }
    // Counts the displayed records, not the whole listing.
    FItemCount = int32_t(DisplayedArcTLNonWinFSList.size());
}

// Expects the listing to be loaded already. If it holds only "a/b/c.txt", this adds the folder
// records "a/b" and "a", so that browsing from the root can reach the file. The displayed list is
// not built here; SetPath does that.
void TArcBaseNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    Q_UNUSED(NonWinFSPath);
    CurrentFileDealingWith = FLongNonFSPath;
    // The walk inserts entries; a multimap's iterators stay valid and new
    // keys sorting after the current one are visited too.
    QString lastFolderPart;
    bool haveLast = false;
    for (auto it = lItemsListSorted.begin(); it != lItemsListSorted.end(); ++it) {
        const PFSItem walked = it->second;
        const QString key = it->first;
        QString folder;
        const qsizetype cut = key.lastIndexOf(FDelimiter);
        folder = cut < 0 ? QString() : key.left(cut);
        const bool isFolder = IsFolderRecord(*walked);
        if (!isFolder) {
            // Files of one folder come one after another: their folder part
            // needs checking once.
            if (haveLast && folder == lastFolderPart)
                continue;
            lastFolderPart = folder;
            haveLast = true;
        }
        QString f = folder;
        // Climbing can stop at the first ancestor found. An ancestor is a prefix of the key and
        // sorts before it, so it was either walked earlier, with its own parents completed then,
        // or added by such a climb.
        while (!f.isEmpty() && lItemsListSorted.find(f) == lItemsListSorted.end()) {
            PFSItem implied = NewArcItem();
            implied->SetFullPath(f);
            const qsizetype c = f.lastIndexOf(FDelimiter);
            implied->DisplayName = c < 0 ? f : f.mid(c + 1);
            // The bit is what IsFolderRecord tests; without it the implied folder would be listed
            // and extracted as a file.
            implied->FileData.dwFileAttributes = kNonFSAttrDirectory;
            implied->IsFolder = true;
            implied->Details().PackSize = 0;
            implied->Details().UnpSize = 0;
            implied->Details().FileCRC = 0;
            implied->LVSize = -1;
            // The container has no data for this folder, so these values are borrowed from the
            // entry whose path revealed it, the first in key order and not necessarily the newest.
            implied->Details().HostOS = walked->Details().HostOS;
            implied->Details().FileTime = walked->Details().FileTime;
            implied->FileData.ftLastWriteTime = walked->FileData.ftLastWriteTime;
            implied->Details().UnpVer = walked->Details().UnpVer;
            implied->Details().Method = walked->Details().Method;
            AddListedItem(implied);
            f = c < 0 ? QString() : f.left(c);
        }
    }
}

void TArcBaseNonWinFS::CloseNonWinFS() {}

// These worker operations do nothing by default and report no error; a subclass that supports one
// overrides it.
void TArcBaseNonWinFS::InsertFiles(TTrdNonFS *, const QStringList *, const QString &, const QString &) {}
void TArcBaseNonWinFS::RenameItemFocused(TTrdNonFS *, const QString &, const QString &) {}
void TArcBaseNonWinFS::AddItemsToExistingArc(TTrdNonFS *, const QStringList *, bool) {}
void TArcBaseNonWinFS::DeleteItemsFromArc(TTrdNonFS *, const QStringList *) {}

void TArcBaseNonWinFS::OnThreadTerminates(TTrdNonFS *Sender)
{
    if (Sender)
        FLastOperationOnError = Sender->LastOperOnError.load();
}

// Relies on RootDirOfOrigin, which CreateFilesAndFoldersLists sets. With root "docs",
// "docs/a/b.txt" becomes "a/b.txt" below DestFolder. The folder "docs" itself is shorter than
// "docs/", so the length is held at 0 and the relative path is empty.
QString TArcBaseNonWinFS::CreateDestPath(const QString &ItemPath, const QString &DestFolder)
{
    // The member itself is completed, so later calls find it ready. The closing delimiter keeps
    // "docs2/x" from matching the root "docs".
    if (!RootDirOfOrigin.isEmpty() && !RootDirOfOrigin.endsWith(FDelimiter))
        RootDirOfOrigin += FDelimiter;
    QString relative;
    if (ItemPath.startsWith(RootDirOfOrigin))
        relative = ItemPath.mid(RootDirOfOrigin.size());
    else
        relative = ItemPath.right(std::max<qsizetype>(0, ItemPath.size() - RootDirOfOrigin.size()));
    // Each name loses what a file name here cannot hold; the delimiter
    // between them stays.
    QStringList parts = relative.split(FDelimiter);
    for (QString &p : parts)
        p = RemoveInvalidCharFromName(p, u'_');
    // Joined with a plain slash whatever FDelimiter holds, since the result is a local path.
    relative = parts.join(u'/');
    // Whatever an archive names, its entry lands inside the destination or
    // nowhere.
    return MapArchivePathInside(DestFolder, relative);
}

// Records the refusal without throwing, so the caller goes on with the remaining entries. Without
// a worker only the last error text is set.
void TArcBaseNonWinFS::NoteRefusedPath(TTrdNonFS *Sender, const QString &ItemPath)
{
    const QString text = TLText("TLArcErrOutsideDest");
    FLastErrorMsg = ItemPath + QStringLiteral("\r\n") + text;
    if (!Sender)
        return;
    Sender->dmLog += ItemPath + QStringLiteral(" - ") + text + QStringLiteral("\r\n");
    Sender->LastOperOnError = true;
    Sender->NbProblems.fetch_add(1);
}

// Throws ENonWinFSError when a chosen path is not in the index or a folder cannot be made. Folders
// already created on disk are then left in place.
void TArcBaseNonWinFS::CreateFilesAndFoldersLists(TTrdNonFS *Sender, bool CreateFoldersOnDisk,
                                                  const QStringList *srcFullPaths, const QString &ContainerPath,
                                                  const QString &dstFullPath, const QString &NonFSRootDir)
{
    Q_UNUSED(ContainerPath);
    // Must precede the CreateDestPath calls below, which cut this root off each folder.
    RootDirOfOrigin = NonFSRootDir;
    QSet<QString> folders;
    lFileList.clear();
    // Adds to the worker's totals without resetting them; folders count neither as files nor as
    // bytes.
    auto takeFile = [&](PFSItem item) {
        if (Sender) {
            Sender->VolTotalToDo += item->Details().UnpSize;
            Sender->NbFilesToHandle += 1;
        }
        lFileList.append(item->FullPath());
    };
    if (srcFullPaths) {
        for (const QString &path : *srcFullPaths) {
            // The lookup is exact, so a chosen folder must be given without a closing delimiter.
            const auto found = lItemsListSorted.find(path);
            if (found == lItemsListSorted.end()) {
                FLastErrorMsg = path + QStringLiteral("\r\n") + TLText("TLErrItemNotFound");
                throw ENonWinFSError(FLastErrorMsg);
            }
            const PFSItem item = found->second;
            if (!IsFolderRecord(*item)) {
                takeFile(item);
                continue;
            }
            const QString prefix = path + FDelimiter;
            // Everything below sorts right after the folder's own key only in
            // part (other names may sort between), so the prefix range is
            // found from the lower bound and left when the prefix ends.
            folders.insert(path);
            // For "docs" the prefix is "docs/". The name "docs-old" sorts between "docs" and
            // "docs/a", because "-" comes before "/", and starting at the prefix skips it.
            for (auto it = lItemsListSorted.lower_bound(prefix);
                 it != lItemsListSorted.end() && it->first.startsWith(prefix); ++it) {
                if (IsFolderRecord(*it->second))
                    folders.insert(it->first);
                else
                    takeFile(it->second);
            }
        }
    } else {
        // The index also holds the implied folders, so they are included here once OpenNonWinFS
        // has run.
        for (auto it = lItemsListSorted.begin(); it != lItemsListSorted.end(); ++it) {
            if (IsFolderRecord(*it->second))
                folders.insert(it->first);
            else
                takeFile(it->second);
        }
    }
    lFolderList = QStringList(folders.begin(), folders.end());
    // The set has no order of its own. Sorting puts a parent before its children, as it is a
    // prefix of their paths.
    lFolderList.sort(Qt::CaseSensitive);
    lFileList.sort(Qt::CaseSensitive);

    if (!CreateFoldersOnDisk)
        return;
    // Through the native layer: a name that is not UTF-8 keeps its bytes.
    const auto madeFolder = [](const QString &path) {
        const TCreateDirResult r = TLForceDirectories(path);
        return r == cdrDone || r == cdrAlreadyExists;
    };
    // The destination is made first, even when no folder was chosen.
    if (!madeFolder(dstFullPath)) {
        FLastErrorMsg = TLFillPercentS(TLText("TLOpsTrdErrCreateDir"), {dstFullPath});
        throw ENonWinFSError(FLastErrorMsg);
    }
    const QString dest = dstFullPath.endsWith(u'/') ? dstFullPath : dstFullPath + u'/';
    for (const QString &folder : std::as_const(lFolderList)) {
        const QString mapped = CreateDestPath(folder, dest);
        if (mapped.isEmpty()) {
            // The folder itself is the origin root or lies outside: nothing
            // to create for the first, a refusal for the second.
            if (folder + FDelimiter != RootDirOfOrigin && folder != RootDirOfOrigin)
                NoteRefusedPath(Sender, folder);
            continue;
        }
        if (!madeFolder(mapped)) {
            FLastErrorMsg = TLFillPercentS(TLText("TLOpsTrdErrCreateDir"), {mapped});
            throw ENonWinFSError(FLastErrorMsg);
        }
    }
}

// From here to CreateDir the defaults answer false: no worker was started and nothing was done.
bool TArcBaseNonWinFS::GetFiles(const QStringList *, const QString &, const QString &, const QString &, const QString &,
                                TNonFSActionToEnd, bool, bool)
{
    return false;
}

bool TArcBaseNonWinFS::PutFiles(const QStringList *, const QString &, const QString &, const QString &,
                                TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcBaseNonWinFS::RenameItem(PFSItem, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcBaseNonWinFS::DeleteItems(const QList<PFSItem> &, const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

bool TArcBaseNonWinFS::CreateDir(const QString &, TNonFSActionToEnd, bool)
{
    return false;
}

// The index refers to the displayed folder, not the full listing. The handler keeps ownership of
// the record, and an index that is out of range, as after a clear, gives null.
PFSItem TArcBaseNonWinFS::GetPArcTLItem(int ItemIndexInHandlerList)
{
    if (ItemIndexInHandlerList < 0 || ItemIndexInHandlerList >= DisplayedArcTLNonWinFSList.size())
        return nullptr;
    return DisplayedArcTLNonWinFSList.at(ItemIndexInHandlerList);
}

QString TArcBaseNonWinFS::GetLastErrorMsg()
{
    return FLastErrorMsg;
}

bool TArcBaseNonWinFS::CompareCapsToNonFSCaps(int32_t HandlerCaps, TNonWinFSCaps CapsToMatch)
{
    // The leading :: selects the free function; without it the method would call itself.
    return ::CompareCapsToNonFSCaps(HandlerCaps, CapsToMatch);
}

bool TArcBaseNonWinFS::CanYouHandleThis(const QString &)
{
    return false;
}

// FPath already ends with the delimiter, so with "a/" current, "b/" is looked up as "a/b".
bool TArcBaseNonWinFS::FolderIsSubfolderOfThisPath(const QString &RelativePath)
{
    QString path = RemoveEndPathDelim(RelativePath);
    if (!FPath.isEmpty())
        path = RemoveEndPathDelim(FPath + path);
    return FolderIsSubfolderOfThisArc(path);
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisArc(const QString &AbsolutePath)
{
    const QString path = GetabsolutePath(RemoveEndPathDelim(AbsolutePath));
    // An empty path answers false, so the root does not count as its own subfolder.
    return !path.isEmpty() && lItemsListSorted.find(path) != lItemsListSorted.end();
}

QString TArcBaseNonWinFS::GetPluginName()
{
    return QStringLiteral("Plugin/") + FPluginName;
}

QString TArcBaseNonWinFS::GetItemsProperties(bool, PFSItem)
{
    return {};
}

// " a/b " gives "a/b/" and "a/b/" stays as it is. A blank path gives the delimiter alone, so
// callers that mean the root must test for empty first.
QString TArcBaseNonWinFS::AddEndPathDelim(const QString &aPath)
{
    const QString p = TrimPath(aPath);
    if (p.isEmpty())
        return FDelimiter;
    return p.endsWith(FDelimiter) ? p : p + FDelimiter;
}

// Removes a single delimiter: "a/b/" gives "a/b", and "/" gives an empty path.
QString TArcBaseNonWinFS::RemoveEndPathDelim(const QString &aPath)
{
    const QString p = TrimPath(aPath);
    return p.endsWith(FDelimiter) ? p.left(p.size() - FDelimiter.size()) : p;
}

QString TArcBaseNonWinFS::AddRootDelimiter(const QString &aPath)
{
    const QString p = TrimPath(aPath);
    if (p.isEmpty())
        return FDelimiter;
    return p.startsWith(FDelimiter) ? p : FDelimiter + p;
}

// Lists another folder without moving the current path. A RootPath that does not exist is replaced
// by its nearest indexed ancestor; if there is none, the answer is false and ItemList is left
// untouched.
bool TArcBaseNonWinFS::EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                           QStringList &ItemList)
{
    QString root;
    if (!NormaliseToExistingPath(RootPath, root))
        return false;
    if (!root.isEmpty())
        root = AddEndPathDelim(root);
    ItemList.clear();
    for (PFSItem item : std::as_const(FullArcTLNonWinFSList)) {
        if (!IsDirectlyInside(*item, root))
            continue;
        if (OnlyFolder && !IsFolderRecord(*item))
            continue;
        if (item->IsGhosted && !ShowHidden)
            continue;
        ItemList.append(item->FullPath());
    }
    // Ignores case, unlike the index. Unsorted results keep listing order, with implied folders
    // last.
    if (Sorted)
        ItemList.sort(Qt::CaseInsensitive);
    return true;
}

// Looks at any depth. The added delimiter keeps "a" from counting itself or "ab/c"; an empty path
// matches every folder in the container.
bool TArcBaseNonWinFS::HasSubFolder(const QString &aFullPath)
{
    QString path = aFullPath;
    if (path.startsWith(FDelimiter))
        path = path.mid(FDelimiter.size());
    if (!path.isEmpty())
        path = AddEndPathDelim(path);
    for (PFSItem item : std::as_const(FullArcTLNonWinFSList))
        if (IsFolderRecord(*item) && item->FullPath().startsWith(path))
            return true;
    return false;
}

bool TArcBaseNonWinFS::FileExistsInArc(const QString &FileName)
{
    // A file and a folder may share one path in the index, so all records under the key are
    // checked rather than the first one found.
    const auto range = lItemsListSorted.equal_range(FileName);
    for (auto it = range.first; it != range.second; ++it)
        if (!IsFolderRecord(*it->second))
            return true;
    return false;
}

// Implied folders count as existing once OpenNonWinFS has added them. The name is matched as
// given, without trimming blanks or delimiters.
bool TArcBaseNonWinFS::FolderExistsInArc(const QString &FolderName)
{
    const auto range = lItemsListSorted.equal_range(FolderName);
    for (auto it = range.first; it != range.second; ++it)
        if (IsFolderRecord(*it->second))
            return true;
    return false;
}
