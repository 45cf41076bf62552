// Opening and listing a folder of the namespace. Real folders are read
// straight from the file system (one readdir + statx per entry, each child's
// list built from the folder's list and the raw name, so no entry is parsed);
// virtual folders are listed through their enumeration. Relative texts are
// resolved against the folder shown: the process's current folder is never
// touched, since the search thread resolves paths concurrently.
#include "models/frmLVShellModel.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "imaging/clsTLImageList.h"
#include "models/clsTLColumnHeader.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QImage>

#include <utility>
#include <vector>

namespace {


// Begin/EndUpdate of the list layer in pairs, also when finishing throws.
struct TUpdateGuard
{
    TfrmLVSyncsServices *Sync = nullptr;
    explicit TUpdateGuard(TfrmLVSyncsServices *sync) : Sync(sync)
    {
        if (Sync)
            Sync->BeginUpdate();
    }
    ~TUpdateGuard() { End(); }
    void End()
    {
        if (Sync)
            Sync->EndUpdate();
        Sync = nullptr;
    }
};

// The parent of a text path ("/a/b/" -> "/a/"); the text itself at a root.
QString ParentText(const QString &text)
{
    QString t = text;
    while (t.size() > 1 && t.endsWith(QLatin1Char('/')))
        t.chop(1);
    const int slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return text;
    return t.left(slash + 1);
}

} // namespace

QString GetNameSpaceLabelFromReg(const QString &classId)
{
    // Our namespace knows its class identifiers; the label is the folder's name.
    if (classId.isEmpty() || !classId.startsWith(QLatin1Char('{')))
        return {};
    PItemIDList pidl = ShellParseAbsoluteName(QStringLiteral("::") + classId.left(256));
    if (!pidl)
        return {};
    const QString label = GetDisplayNameFromAbsoluteID(pidl);
    ILFree(pidl);
    return label;
}

TIShellFolderList::TIShellFolderList() = default;

TIShellFolderList::~TIShellFolderList()
{
    CancelListing();
    // Records ClearIDList left (none normally) are ours to free.
    ClearIDList();
    FreeModelItems(FItems);
}

void TIShellFolderList::InitFS(TfrmLVSyncsServices *lvSyncsManager, QObject *threadCallbackDestinator)
{
    TCommonFrmLVModel::InitFS(lvSyncsManager, threadCallbackDestinator);
    LVSync = lvSyncsManager;
    FThreadCallbackDestinator = threadCallbackDestinator;
    OnlineStorageFolder = false;
}

void TIShellFolderList::CloseFS()
{
    TCommonFrmLVModel::CloseFS();
}

// -- Opening by item-ID list --------------------------------------------------

bool TIShellFolderList::SetPath(PCItemIDList aFullID, PCItemIDList preselectedPIDL, int32_t selectPosition)
{
    InitGlobalVariables();
    FSelectsPreselection = std::exchange(SelectNextPreselection, false);
    // Every folder is tried once: the one asked for, then its parents up to
    // the Desktop root, then the folder shown before, then Computer. When all
    // of them fail the listing stays empty and the user is told.
    std::vector<PItemIDList> tried;
    const auto alreadyTried = [&tried](PCItemIDList l) {
        for (PItemIDList t : tried)
            if (ILIsEqual(t, l))
                return true;
        return false;
    };
    const auto cleanup = [&tried] {
        for (PItemIDList t : tried)
            ILFree(t);
    };

    const QString asked = aFullID ? GetDisplayNameFromAbsoluteID(aFullID) : QString();
    PItemIDList previous = ILClone(FullPIDL);
    TPidlGuard previousGuard(previous);

    std::vector<PItemIDList> queue; // owned candidates still to try
    queue.push_back(ILClone(aFullID ? aFullID : TLMyComputerPIDL));
    PCItemIDList pre = preselectedPIDL;
    int32_t select = selectPosition;
    bool shown = false;
    bool first = true;

    while (!queue.empty()) {
        PItemIDList candidate = queue.front();
        queue.erase(queue.begin());
        if (!candidate || alreadyTried(candidate)) {
            ILFree(candidate);
            continue;
        }
        tried.push_back(candidate);
        TOpenResult result;
        try {
            result = OpenOnce(candidate, first ? pre : nullptr, first ? select : 0);
        } catch (...) {
            result = TOpenResult::ListFailed;
        }
        // A folder that cannot be bound keeps the previous listing; once a
        // listing failed there is none left, so the chain goes on instead.
        const bool keepPrevious = result == TOpenResult::BindFailed && first;
        first = false;
        if (result == TOpenResult::Shown || keepPrevious) {
            shown = true;
            break;
        }
        for (PItemIDList q : queue)
            ILFree(q);
        queue.clear();
        if (result == TOpenResult::DriveNotReady) {
            queue.push_back(ILClone(TLMyComputerPIDL));
            continue;
        }
        // Listing failed: the parents one by one, then the folder shown
        // before, then Computer.
        PItemIDList parent = ILClone(candidate);
        while (ILRemoveLastID(parent))
            queue.push_back(ILClone(parent));
        ILFree(parent);
        if (previous)
            queue.push_back(ILClone(previous));
        queue.push_back(ILClone(TLMyComputerPIDL));
    }
    for (PItemIDList q : queue)
        ILFree(q);
    cleanup();
    if (!FPendingPreselect)
        FSelectsPreselection = false;

    if (!shown) {
        if (LVSync)
            LVSync->SetItemsCount(0);
        if (!FSilentOpen) {
            QString text = TLText("TLListNoFolderCanBeShown");
            text.replace(QLatin1String("%s"), asked);
            ShowMessage(text, true);
        }
        IDListPopulated();
    }
    return true;
}

TIShellFolderList::TOpenResult TIShellFolderList::OpenOnce(PCItemIDList list, PCItemIDList preselectedPIDL,
                                                           int32_t selectPosition)
{
    BoldedListItem = nullptr;
    FocusedIndex = 0;

    TPidlGuard browse(ILClone(list));
    TPidlGuard ownedPre;
    PCItemIDList pre = preselectedPIDL;
    // A file opens its folder with the file preselected.
    if (!ILIsEmpty(browse.P)) {
        const QString parsing = GetPathNameFromAbsoluteID(browse.P);
        if (!parsing.isEmpty() && IsFileSystem(static_cast<PCItemIDList>(browse.P)) && NativeFileExists(parsing)) {
            ILRemoveLastID(browse.P);
            if (!pre) {
                ownedPre.Reset(ILClone(list));
                pre = ownedPre.P;
            }
        }
    }

    TShellFolderPtr folder;
    if (ILIsEmpty(browse.P)) {
        folder = TLDesktopFolder;
    } else if (FAILED(TLDesktopFolder->BindToObject(browse.P, &folder)) || !folder) {
        // The previous listing stays.
        if (LVSync)
            LVSync->SetItemsCount(Count());
        QApplication::beep();
        return TOpenResult::BindFailed;
    }

    if (!PopulateIDList(browse.P, folder, EnumFileSystemTroughShell))
        return TOpenResult::ListFailed;

    bool driveReady = true;
    try {
        driveReady = FinishListing(pre, selectPosition);
    } catch (...) {
        // The listing stays as far as it got.
    }
    if (!driveReady)
        return TOpenResult::DriveNotReady;
    IDListPopulated();
    return TOpenResult::Shown;
}

bool TIShellFolderList::FinishListing(PCItemIDList preselectedPIDL, int32_t selectPosition)
{
    DisplayName = GetDisplayName(FIParentFolder, SimplePIDL, SHGDN_NORMAL);
    Path = GetDisplayName(FIParentFolder, SimplePIDL, SHGDN_FORPARSING);
    if (TrovelanderSetting::AlternateNames) {
        const QString shortName = GetShortName(Path);
        if (!shortName.isEmpty())
            Path = shortName;
    }
    Address = GetDisplayName(FIParentFolder, SimplePIDL, SHGDN_FORADDRESSBAR);

    // A volume whose medium is gone cannot be shown: Computer instead.
    if (!ILIsEmpty(FullPIDL) && Path.startsWith(QLatin1Char('/')) && !Path.startsWith(QLatin1String("//")) &&
        !IsDriveReady(Path))
        return false;

    PItemIDList parent = ILClone(FullPIDL);
    if (ILRemoveLastID(parent)) {
        const QImage *picture = gIconUpBMP256 && gIconUpBMP256->Bitmap ? gIconUpBMP256->Bitmap.get() : nullptr;
        PFSItem up = NewUpDirItem(parent, GetDisplayNameFromAbsoluteID(parent), picture);
        TShellFolderPtr upParent;
        PCItemIDList upLast = nullptr;
        const TFullIDList upList = up->FullID();
        if (!ILIsEmpty(parent) && SUCCEEDED(SHBindToParent(upList, TLDesktopFolder, &upParent, &upLast)) && upParent) {
            up->SetShellFolder(upParent);
        } else {
            up->SetShellFolder(TLDesktopFolder);
        }
        up->IsFileSystem = IsFileSystem(static_cast<PCItemIDList>(parent));
        up->IsFolder = true;
        FItems.insert(0, up);
    }
    ILFree(parent);

    OnlineStorageFolder = IsOnlineFolderChild(Path) || IsOnlineFolder(Path);
    for (int i = 0; i < Count(); ++i)
        FItems[i]->IndexInList = i;

    TUpdateGuard update(LVSync);
    if (LVSync)
        LVSync->SetItemsCount(Count());
    PathIsVirtualFolder = ILIsVirtual(FullPIDL);
    if (TLLibrariesPIDL && ILIsEqual(FullPIDL, TLLibrariesPIDL))
        PathIsVirtualFolder = true;
    if (Count() > 0)
        SetFocusedItem(0, true);
    if (ILIsEmpty(FullPIDL))
        ContainsAtLeast1Virtual = false;
    UpdateColumns();
    if (Count() > 1)
        SortList(FSortColumnIndex);
    update.End();
    SetFocusedItem(selectPosition, true);
    if (preselectedPIDL) {
        if (SetFocusedByPidl(preselectedPIDL))
            SelectPreselected(GetFSItemFocused());
        else
            DeferPreselection(preselectedPIDL);
    }
    return true;
}

// -- Opening by text ------------------------------------------------------------

bool TIShellFolderList::OpenTextOnce(const QString &text, QString &error)
{
    PItemIDList list = GetPIDLFromPath(text);
    if (!list) {
        error = TLText("TLListFolderNotFound");
        error.replace(QLatin1String("%s"), text);
        return false;
    }
    TPidlGuard guard(list);
    if (ILFileIsExisting(list)) {
        TPidlGuard folder(ILClone(list));
        ILRemoveLastID(folder.P);
        SetPath(folder.P, list, 0);
        return true;
    }
    while (!ILFolderIsExisting(list) && ILRemoveLastID(list)) {
    }
    SetPath(list, nullptr, 0);
    return true;
}

bool TIShellFolderList::SetPath(const QString &value, bool silent)
{
    InitGlobalVariables();
    const bool wasSilent = FSilentOpen;
    FSilentOpen = silent;
    struct TRestore
    {
        bool &Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FSilentOpen, wasSilent};

    QString text = value;
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);

    // An empty text opens the folder shown again (Computer when none).
    if (text.trimmed().isEmpty())
        return SetPath(FullPIDL, nullptr, 0);

    // A relative text belongs to the folder shown.
    const bool special = text.startsWith(QLatin1Char(':')) || text.startsWith(QLatin1Char('/'));
    if (!special && !PathIsVirtualFolder && Path.startsWith(QLatin1Char('/')))
        text = IncludeTrailingPathDelimiter(Path) + text;
    if (text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1String("//")))
        text = LexicallyNormalAbsolutePath(text);
    if (text.startsWith(QLatin1Char('/')) && NativeDirectoryExists(text))
        text = IncludeTrailingPathDelimiter(text);

    const bool networkText = value.startsWith(QLatin1String("//"));
    int counter = 0;
    while (true) {
        QString error;
        if (OpenTextOnce(text, error))
            return true;
        if (counter == 0 && !silent) {
            MessageBox(error, MB_ICONERROR);
            counter = 1;
            continue;
        }
        if (counter >= 20) {
            SetPath(networkText ? TLNetWorkPIDL : TLDesktopVirtPIDL, nullptr, 0);
            return true;
        }
        if (text == QLatin1String("//")) {
            SetPath(TLNetWorkPIDL, nullptr, 0);
            return true;
        }
        const QString parentText = ParentText(text);
        QString bare = text;
        while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
            bare.chop(1);
        if (parentText == text || ExcludeTrailingPathDelimiter(parentText) == bare ||
            !text.contains(QLatin1Char('/'))) {
            SetPath(TLDesktopVirtPIDL, nullptr, 0);
            return true;
        }
        text = parentText;
        ++counter;
    }
}

// -- Listing --------------------------------------------------------------------

void TIShellFolderList::FlushPendingRequests()
{
    if (!FThreadCallbackDestinator)
        return;
    TCommonThreadManager *manager = GlobalThreadManager();
    manager->FlushMessageCache(FThreadCallbackDestinator, kThreadRequestIcon);
    manager->FlushMessageCache(FThreadCallbackDestinator, kThreadRequestThumbnail);
    manager->FlushMessageCache(FThreadCallbackDestinator, kThreadRequestOnlineStatus);
}

bool TIShellFolderList::PopulateIDList(PCItemIDList absolute, const TShellFolderPtr &folder, bool throughShell)
{
    CancelListing();
    FlushPendingRequests();
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearIDList();
    NbrOfFolders = 0;
    NbrOfFiles = 0;
    TotFileSize = 0;
    NbrOfSelectedItems = 0;
    TotSelectedItemSize = 0;
    ContainsAtLeast1Virtual = false;
    OnlineStorageFolder = false;

    if (!folder || (ListingFailsForTest && ListingFailsForTest(absolute)))
        return false;

    const QString folderPath = GetDisplayName(TLDesktopFolder, absolute, SHGDN_FORPARSING);
    const bool realFolder = !ILIsEmpty(absolute) && folderPath.startsWith(QLatin1Char('/')) &&
                            !folderPath.startsWith(QLatin1String("//")) && NativeDirectoryExists(folderPath);
    // A real folder is read on a worker on either road: through the
    // namespace its enumeration reads the folder just as the file system's.
    const bool onWorker = realFolder && (!throughShell || !folder->FileSystemPath().isEmpty());
    try {
        if (onWorker) {
            const std::shared_ptr<TShellListingJob> job =
                OpenListing(absolute, folder, folderPath, throughShell, false);
            if (!job)
                return false;
            RunListing(job);
        } else {
            uint32_t flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
            if (bShowHiddenSystem)
                flags |= 0x10080;
            std::unique_ptr<IEnumIDList> enumerator;
            if (folder->EnumObjects(flags, &enumerator) != S_OK || !enumerator)
                return false;
            PItemIDList relative = nullptr;
            WIN32_FIND_DATAW fd;
            while (enumerator->Next(&relative, &fd)) {
                TPidlGuard relGuard(relative);
                if (fd.dwFileAttributes == 0 && !folder->GetFindData(relative, &fd))
                    fd = WIN32_FIND_DATAW();
                if (!MayBeDisplayed(fd, FilterAttrs))
                    continue;
                TPidlGuard child(ILCombine(absolute, relative));
                if (!child.P)
                    continue;
                if (fd.dwFileAttributes == 0)
                    ContainsAtLeast1Virtual = true;
                AddShellItem(folder, child.P, throughShell, fd);
                fd = WIN32_FIND_DATAW();
            }
        }
    } catch (...) {
        CancelListing();
        return false;
    }

    PItemIDList newFull = ILClone(absolute);
    ILFree(FullPIDL);
    FullPIDL = newFull;
    SimplePIDL = ILFindLastID(FullPIDL);
    FIShellFolder = folder;
    FIParentFolder.reset();
    PItemIDList parent = ILClone(FullPIDL);
    if (ILRemoveLastID(parent) && !ILIsEmpty(parent)) {
        TShellFolderPtr bound;
        if (SUCCEEDED(TLDesktopFolder->BindToObject(parent, &bound)) && bound)
            FIParentFolder = bound;
    }
    ILFree(parent);
    if (!FIParentFolder)
        FIParentFolder = TLDesktopFolder;
    return true;
}

PFSItem TIShellFolderList::NewShellItem(const TShellFolderPtr &folder, PCItemIDList absolute, bool throughShell,
                                        const WIN32_FIND_DATAW &findData, const TFSItemFolderRef &shared)
{
    PFSItem item = nullptr;
    PCItemIDList last = ILFindLastID(absolute);
    const bool namedEntry = findData.dwFileAttributes != 0 && !findData.cFileName.isEmpty() && ILElementKind(last) == ikName;
    const QString folderPath = folder && namedEntry ? folder->FileSystemPath() : QString();
    uint32_t attributes = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK | SFGAO_FILESYSTEM;
    if (namedEntry && !throughShell) {
        // A file-system entry: what the namespace would tell follows from the
        // find data already read, so no second stat per entry.
        item = NewFSItem(nullptr, absolute, findData, findData.cFileName, QString(), shared);
        if (folderPath.isEmpty())
            item->SetFullPath(GetPathNameFromAbsoluteID(absolute));
        else
            item->SetFullPathBelow(folderPath);
        item->SetShellFolder(folder);
        item->IsFileSystem = true;
        item->IsFolder = findData.IsDirectory();
        item->IsLink = findData.IsSymlink();
        item->IsShared = false;
    } else if (namedEntry && !folderPath.isEmpty() && folder->GetAttributesFromFindData(last, findData, &attributes)) {
        // Through the namespace, the folder tells the attributes from the
        // enumeration's own find data: again one stat per entry. Its names
        // are the entry's name and the path below the folder's.
        item = NewFSItem(nullptr, absolute, findData, findData.cFileName, QString(), shared);
        if (folderPath.contains(u'{') || findData.cFileName.contains(u'{'))
            item->SetFullPath(GetDisplayName(folder, last, SHGDN_FORPARSING));
        else
            item->SetFullPathBelow(folderPath);
        item->SetShellFolder(folder);
        item->IsFileSystem = attributes & SFGAO_FILESYSTEM;
        item->IsFolder = findData.IsDirectory();
        item->IsLink = attributes & SFGAO_LINK;
        item->IsShared = attributes & SFGAO_SHARE;
    } else {
        QString fullPath = GetDisplayName(folder, last, SHGDN_FORPARSING);
        QString name;
        if (throughShell || findData.cFileName.isEmpty())
            name = GetDisplayName(folder, last, SHGDN_INFOLDER);
        else
            name = findData.cFileName;
        if (name.isEmpty() && !findData.cFileName.isEmpty())
            name = findData.cFileName;
        if (name.isEmpty() && fullPath.startsWith(QLatin1String("::{"))) {
            name = GetNameSpaceLabelFromReg(fullPath.mid(2, 256));
            if (name.isEmpty())
                name = fullPath;
        }
        item = NewFSItem(folder, absolute, findData, name, fullPath, shared);
        if (item->IsFileSystem && findData.dwFileAttributes != 0)
            item->IsFolder = findData.IsDirectory();
    }
    return item;
}

void TIShellFolderList::AddShellItem(const TShellFolderPtr &folder, PCItemIDList absolute, bool throughShell,
                                     const WIN32_FIND_DATAW &findData)
{
    PFSItem item = NewShellItem(folder, absolute, throughShell, findData);
    CountListedItem(item, 1);
    FItems.append(item);
}

void TIShellFolderList::UpdateColumns()
{
    if (!LVSync)
        return;
    TTLColumnHeader *header = LVSync->GetTLColumnHeaders();
    if (!header)
        return;
    header->SetIsOnlineStorageFolder(OnlineStorageFolder);
    const bool wasDefault = header->IsDefaultColumns;
    const bool desktopRoot = ILIsEmpty(FullPIDL);
    if ((!ContainsAtLeast1Virtual && !PathIsVirtualFolder) || desktopRoot ||
        header->GetColumnsTitles(FIShellFolder, FullPIDL) == -1) {
        header->InsertDefaultColumnHeaders();
        header->IsDefaultColumns = true;
    } else {
        header->ApplyColumnTitles(PathIsVirtualFolder);
        header->IsDefaultColumns = false;
    }
    if (wasDefault != header->IsDefaultColumns)
        LVSync->SetViewMode(LVSync->ViewMode());
}

void TIShellFolderList::ReReadSource()
{
    QString folderPath;
    bool throughShell = false;
    if (CanReReadInPlace(folderPath, throughShell)) {
        CancelListing();
        // Another model's rows were shown: this model's own come back now,
        // not when the reading ends.
        if (LVSync && LVSync->GetItemsCount() != Count()) {
            LVSync->SetItemsCount(Count());
            if (Count() > 0)
                SetFocusedItem(std::min(int32_t(FocusedIndex), Count() - 1), false);
        }
        try {
            if (const std::shared_ptr<TShellListingJob> job =
                    OpenListing(FullPIDL, FIShellFolder, folderPath, throughShell, true)) {
                RunListing(job);
                return;
            }
        } catch (...) {
            CancelListing();
        }
    }
    // Virtual folders, and a folder that cannot be read in place, are opened
    // anew (with their fallbacks).
    PFSItem focused = GetFSItemFocused();
    if (!focused && LVSync)
        focused = Items(LVSync->GetFocusedItemIndex());
    TPidlGuard pre(focused ? focused->CloneFullID() : nullptr);
    TPidlGuard current(ILClone(FullPIDL));
    SetPath(current.P, pre.P, 0);
}
