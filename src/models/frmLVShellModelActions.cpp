// Item actions of the shell folder model: opening items, going up, names,
// hints, renaming, new items and folders, the context menu and verbs, the
// clipboard, starting a drag, folder sizes and capabilities.
#include "models/frmLVShellModel.h"

#include "foundation/uUiThreadPost.h"

#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libShellNew.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libWindowsOSFunctions.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uOpenWithImageViewer.h"
#include "models/clsTLColumnHeader.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"
#include "shellui/TLLinkDialog.h"
#include "shellui/uShellContextMenu.h"
#include "ui/SynTaskDialogExt.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDrag>
#include <QMimeData>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QWidget *AppWindow()
{
    return GetMainHandleOfPID(::getpid());
}

QString LastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WithArg(const QString &text, const QString &arg)
{
    QString out = text;
    out.replace(QLatin1String("%s"), arg);
    return out;
}

// Why a rename did not happen, told once: a name that names no item, or the
// system's reason (a "/" in the name moves the item into a folder that must
// exist).
void ReportRenameFailure(const QString &newName, int error)
{
    const QString text = error ? newName + QLatin1String("\r\n") + SystemErrorMessage(error)
                               : WithArg(TLText("TLLinkDlgInvalidName"), newName);
    MessageBox(text, MB_OK | MB_ICONERROR);
}

// The dedicated image application; answers whether it took the file.
bool OpenWithImageStoreApp(const QString &filePath)
{
    bool byURI = false;
    bool byStarter = false;
    if (!OpenWithImageViewer_IsSupported(filePath, byURI, byStarter))
        return false;
    return OpenWithImageViewer_Invoke(filePath);
}

struct TLinkState
{
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool IsDir = false; // following a link
};

// The item at the path itself (a symlink is not followed), plus whether it
// is or leads to a folder.
TLinkState ItemAt(const QString &path)
{
    TLinkState s;
    struct stat st;
    if (::lstat(ToNativePath(path).constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.IsDir = NativeDirectoryExists(path);
    return s;
}

// Volumes whose names ignore letter case: there a case-only rename finds the
// item itself under the new name.
bool FsTypeIgnoresCase(const QString &fsType)
{
    static const QStringList kTypes{QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("exfat"),
                                    QStringLiteral("cifs"), QStringLiteral("smb3"),  QStringLiteral("ntfs"),
                                    QStringLiteral("ntfs3")};
    return kTypes.contains(fsType);
}

bool VolumeIgnoresCase(const QString &path)
{
    const QList<TMountEntry> all = TMountTable::Instance().All();
    const TMountEntry *volume = VolumeForPath(all, path);
    return volume && FsTypeIgnoresCase(volume->FsType);
}

// A rename that never replaces what is at the target. File systems without
// the kernel's no-replace flag get a check right before a plain rename.
bool RenameNoReplace(const QString &from, const QString &to)
{
    if (NativeRename(from, to, true))
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (NativePathExists(to)) {
        errno = EEXIST;
        return false;
    }
    return NativeRename(from, to, false);
}

// A case-only rename on a volume that ignores case: through a temporary
// name in the same folder, so the volume sees two different names.
bool RenameThroughTemporary(const QString &from, const QString &to)
{
    const QString folder = from.left(from.lastIndexOf(QLatin1Char('/')) + 1);
    const QString base = QStringLiteral(".") + LastComponent(from) + QStringLiteral(".tlrename");
    for (int i = 0; i < 1000; ++i) {
        const QString temporary = folder + base + QString::number(i);
        if (!RenameNoReplace(from, temporary)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (RenameNoReplace(temporary, to))
            return true;
        const int err = errno;
        NativeRename(temporary, from, true);
        errno = err;
        return false;
    }
    return false;
}

// A new name the rename accepts: text, no NUL, and a last component that
// names an item.
bool IsValidNewName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)) || name.endsWith(QLatin1Char('/')))
        return false;
    const QString last = LastComponent(name);
    return !last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..");
}

// Depth-first over the folder tree by native names. The total is the sum of
// the apparent sizes (st_size) of every entry below the folder that is not a
// folder itself: files, links as their own length (never followed, so a link
// back up cannot loop), pipes and devices as they report. A file with several
// names counts once per name, as the list shows each name. Folders are told
// by the directory's own entry type and never stat'ed; every other entry is
// looked at once, relative to its folder's descriptor.
int64_t CountFolderSize(const QString &root, const std::atomic<bool> &keepOn,
                        const std::function<void(int64_t, int64_t)> &hook)
{
    int64_t total = 0;
    int64_t entries = 0;
    std::vector<std::string> pending{ToNativePath(root).toStdString()};
    bool first = true;
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        // The folder asked for may be a link to one; below it nothing is followed.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (first ? 0 : O_NOFOLLOW);
        first = false;
        const int dfd = ::open(folder.c_str(), flags);
        if (dfd < 0)
            continue;
        DIR *dir = ::fdopendir(dfd);
        if (!dir) {
            ::close(dfd);
            continue;
        }
        if (folder.back() != '/')
            folder.push_back('/');
        while (const struct dirent *e = ::readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (hook)
                hook(entries, total);
            if (!keepOn.load(std::memory_order_relaxed)) {
                ::closedir(dir);
                return total;
            }
            ++entries;
            bool isFolder = e->d_type == DT_DIR;
            if (!isFolder) {
                struct stat st;
                if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                    continue; // gone meanwhile
                isFolder = S_ISDIR(st.st_mode);
                if (!isFolder)
                    total += std::max<int64_t>(0, st.st_size);
            }
            if (isFolder)
                pending.push_back(folder + n);
        }
        ::closedir(dir);
    }
    return total;
}

} // namespace

// -- Names ------------------------------------------------------------------------

QString TIShellFolderList::GetItemName(bool fullPath)
{
    PFSItem item = GetFSItemFocused();
    if (!item)
        return {};
    if (fullPath) {
        const QString parsing = GetDisplayName(item->ShellFolder(), item->ID, SHGDN_FORPARSING);
        return parsing.isEmpty() ? item->FullPath() : parsing;
    }
    return item->FileData.cFileName;
}

QString TIShellFolderList::GetItemName(int32_t index, bool fullPath)
{
    return GetItemName(Items(index), fullPath);
}

QString TIShellFolderList::GetItemName(PFSItem item, bool fullPath)
{
    if (!item)
        return {};
    if (fullPath)
        return GetDisplayName(item->ShellFolder(), item->ID, SHGDN_FORPARSING);
    return item->FileData.cFileName;
}

QList<PFSItem> TIShellFolderList::ActionItems()
{
    QList<PFSItem> items;
    for (PFSItem item : std::as_const(FItems))
        if (item && item->Selected && !item->IsUpDir)
            items << item;
    PFSItem focused = GetFSItemFocused();
    if (focused && !focused->Selected && !focused->IsUpDir)
        items << focused;
    return items;
}

// -- Opening --------------------------------------------------------------------

void TIShellFolderList::ListViewDblClick()
{
    PFSItem item = GetFSItemFocused();
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (item->IsFolder) {
        TPidlGuard target(item->CloneFullID());
        SetPath(target.P, nullptr, 0);
        return;
    }
    const bool isLink = item->IsLink || (item->IsFileSystem && IsDesktopLinkFile(item->FullPath()));
    if (isLink) {
        const QString parsing = GetItemName(item, true);
        TPidlGuard target(GetLinkPIDL(parsing.isEmpty() ? item->FullPath() : parsing));
        if (target.P && ILIsExisting(target.P)) {
            if (IsFolder(static_cast<PCItemIDList>(target.P))) {
                // SetPath answers true for whatever folder it ended on; a
                // target that cannot be bound keeps the folder shown.
                if (SetPath(target.P, nullptr, 0) && Count() > 0)
                    SetFocusedItem(0, true);
            } else {
                ExecuteFromPIDL(AppWindow(), item->FullID(), QString(), SW_SHOWNORMAL);
            }
            return;
        }
    }
    // Relative names resolve against the item's own folder, which the
    // launcher takes from the full path: the current folder stays untouched.
    if (item->IsFileSystem && OpenWithImageStoreApp(item->FullPath()))
        return;
    ExecuteFromPIDL(AppWindow(), item->FullID(), QString(), SW_SHOWNORMAL);
}

void TIShellFolderList::ListViewKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // The modifiers change nothing. Virtual-key numbers (8, 13) and Qt's
    // key codes both arrive here.
    Q_UNUSED(shift);
    if (key == 8 || key == Qt::Key_Backspace)
        Back();
    else if (key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter)
        ListViewDblClick();
}

void TIShellFolderList::Back()
{
    if (!FullPIDL || ILIsEmpty(FullPIDL)) {
        QApplication::beep();
        return;
    }
    TPidlGuard cameFrom(ILClone(FullPIDL));
    TPidlGuard parent(ILClone(FullPIDL));
    ILRemoveLastID(parent.P);
    SetPath(parent.P, cameFrom.P, 0);
}

// -- Hints ----------------------------------------------------------------------

void TIShellFolderList::GetHintText(uint32_t itemIndex, QString &myHintText)
{
    myHintText.clear();
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    if (!item)
        return;
    if (item->IsUpDir) {
        myHintText = TLText("TLListParentFolder") + QStringLiteral(" (") + item->Details().TypeName + QLatin1Char(')');
        return;
    }

    const auto compressedLine = [item, this]() -> QString {
        if (!item->Details().LVAttrs.contains(QLatin1Char('C')))
            return {};
        const QString parsing = GetItemName(item, true);
        if (parsing.isEmpty() || !NativeFileExists(parsing))
            return {};
        const int64_t onDisk = GetCompressedFileSize64(parsing);
        if (onDisk == kCompressedFileSizeFailed)
            return {};
        return kCrLf + WithArg(TLText("TLListCompressedHint"), GetFormattedSize(double(onDisk), sfDynamic));
    };

    if (!item->Details().sInfoTip.isEmpty()) {
        if (item->sInfoTipOnlyForToolTip)
            item->Details().sInfoTip.clear();
        myHintText = item->Details().sInfoTip;
    } else {
        const QString name = item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
        GetFileToolTip(item->ShellFolder() ? item->ShellFolder() : FIShellFolder, item->ID, myHintText, name);
        if (!myHintText.isEmpty())
            myHintText += compressedLine();
    }

    if (myHintText.isEmpty() && item->Details().sInfoTip.isEmpty()) {
        if (item->IsFileSystem && !item->IsFolder) {
            myHintText = item->FileData.cFileName + kCrLf + item->Details().TypeName + kCrLf +
                         GetFormattedSize(double(item->LVSize), sfDynamic) + compressedLine();
        } else if (PathIsVirtualFolder && LVSync && LVSync->GetTLColumnHeaders()) {
            TTLColumnHeader *columns = LVSync->GetTLColumnHeaders();
            QStringList lines;
            const int n = std::min(columns->Count(), int(item->Details().VirtColDetails.size()));
            for (int i = 0; i < n; ++i)
                lines << columns->ColumnItem(i)->Name + QStringLiteral(": ") + item->Details().VirtColDetails.at(i);
            myHintText = lines.join(kCrLf);
        }
    }
    item->Details().sInfoTip = myHintText;
}

// -- Renaming -------------------------------------------------------------------

bool TIShellFolderList::RenameItem(uint32_t itemIndex, const QString &newName)
{
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    // ".." stands for the parent folder: renaming it from here is no rename
    // of an item of this folder.
    if (!item || item->IsUpDir)
        return false;
    if (!IsValidNewName(newName)) {
        ReportRenameFailure(newName, 0);
        return false;
    }

    if (item->IsFileSystem && !item->FileData.cFileName.isEmpty()) {
        QString folder = Path;
        if (!IsPathAbsolute(folder) && IsPathAbsolute(item->FullPath()))
            folder = ExtractFilePath(item->FullPath());
        if (IsPathAbsolute(folder)) {
            const QString oldPath = IncludeTrailingPathDelimiter(folder) + item->FileData.cFileName;
            QString newPath = GetabsolutePath(IncludeTrailingPathDelimiter(folder) + newName);
            // Relative parts may move the item, but never make it the
            // folder itself or a root.
            if (newPath.isEmpty() || newPath == QLatin1String("/") || !IsValidNewName(newPath)) {
                ReportRenameFailure(newName, 0);
                return false;
            }
            return RenameNonVirtual(oldPath, newPath);
        }
    }
    // Our folders have no rename of their own for items they cannot rename
    // by path (virtual entries): the rename fails there.
    return false;
}

bool TIShellFolderList::RenameNonVirtual(const QString &oldPath, QString &newPath)
{
    QString from = oldPath;
    const int nul = from.indexOf(QChar(0));
    if (nul >= 0)
        from.truncate(nul);
    if (from == newPath)
        return true;
    if (from.isEmpty() || newPath.isEmpty() || newPath.contains(QChar(0)))
        return false;

    const bool caseOnly = from.compare(newPath, Qt::CaseInsensitive) == 0;
    const bool volumeIgnoresCase =
        caseOnly && (CaseInsensitiveVolumeForTests ? CaseInsensitiveVolumeForTests(from) : VolumeIgnoresCase(from));
    if (volumeIgnoresCase) {
        if (RenameThroughTemporary(from, newPath))
            return true;
        ReportRenameFailure(newPath, errno);
        return false;
    }

    const TLinkState source = ItemAt(from);
    const TLinkState target = ItemAt(newPath);
    const bool sameItem =
        caseOnly && source.Exists && target.Exists && source.Device == target.Device && source.Inode == target.Inode;
    if (sameItem) {
        if (RenameThroughTemporary(from, newPath))
            return true;
        ReportRenameFailure(newPath, errno);
        return false;
    }

    if (target.Exists && !target.IsDir && NativeFileExists(newPath)) {
        const int answer =
            MessageBox(WithArg(TLText("TLOpsTrdErrCreateCollision"), newPath), MB_YESNO | MB_ICONWARNING);
        if (answer != mrYes) {
            newPath = from;
            return true;
        }
        // One rename replaces the file: there is no moment in which the
        // user's file is gone and the source not yet in its place.
        if (!NativeRename(from, newPath, false)) {
            MessageBox(WithArg(TLText("TLOpsTrdErrOverwrite"), from), MB_ICONERROR);
            return false;
        }
        // Two names of one file: the rename leaves both; the old one goes.
        const TLinkState left = ItemAt(from);
        if (left.Exists && left.Device == target.Device && left.Inode == target.Inode)
            NativeDeleteFile(from);
        return true;
    }
    // A folder (also an empty one) or anything else at the target stays.
    if (RenameNoReplace(from, newPath))
        return true;
    ReportRenameFailure(newPath, errno);
    return false;
}

bool TIShellFolderList::IsItemRenamable(uint32_t itemIndex)
{
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    if (!item || item->IsUpDir)
        return false;
    return IsRenamable(item->ShellFolder(), item->ID);
}

QString TIShellFolderList::GetDisplaynameForRenaming(uint32_t itemIndex)
{
    PFSItem item = itemIndex <= uint32_t(INT32_MAX) ? Items(int(itemIndex)) : nullptr;
    if (!item)
        return {};
    const uint32_t flags = (item->IsFolder || item->FileData.dwFileAttributes == 0)
                               ? (SHGDN_INFOLDER | SHGDN_FOREDITING)
                               : (SHGDN_INFOLDER | SHGDN_FORPARSING);
    return GetDisplayName(item->ShellFolder(), item->ID, flags);
}

// -- New items and folders --------------------------------------------------------

QString TIShellFolderList::CreateShortcut(int32_t senderTag, const QString &filePath, const QString &fileName)
{
    if (senderTag == ShellNewTagFolder) {
        CreateNewDir(filePath, fileName);
        return {};
    }
    QString result;
    if (PathIsVirtualFolder && filePath.isEmpty()) {
        QApplication::beep();
        return result;
    }
    const QString destination = filePath.isEmpty() ? Path : filePath;
    const QString made = senderTag == ShellNewTagShortcut ? ShowCreateLinkDialog(AppWindow(), destination)
                                                          : OnShellNewRequest(senderTag, destination, fileName);
    if (made.isEmpty())
        return result;
    result = made;
    if (!NativePathExists(made) && IsPathAbsolute(made)) {
        // Never over something that appeared meanwhile.
        // writer: a new empty file made exclusively; there is no data to lose
        const int fd = NativeOpen(made, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            ::close(fd);
    }
    TPidlGuard current(ILClone(FullPIDL));
    SetPath(current.P, nullptr, 0);
    SetFocusedByFileName(LastComponent(result));
    return result;
}

bool TIShellFolderList::CanCreateDir()
{
    return !PathIsVirtualFolder;
}

bool TIShellFolderList::CreateNewDir(const QString &newDirPath, const QString &newDirName)
{
    QString folder = newDirPath;
    if (IsPathAbsolute(newDirName))
        folder.clear();
    else if (folder.isEmpty())
        folder = IncludeTrailingPathDelimiter(Path);
    else
        folder = IncludeTrailingPathDelimiter(folder);
    const QString full = folder + newDirName;

    if (NativeDirectoryExists(full)) {
        MessageBox(TLText("TLOpsTrdConfirmDirExists"), MB_ICONWARNING);
        return false;
    }
    const bool valid = !newDirName.trimmed().isEmpty() && !newDirName.contains(QChar(0)) && IsPathAbsolute(full);
    if (!valid || TLForceDirectories(full) != cdrDone) {
        MessageBox(WithArg(TLText("TLOpsTrdErrCreateDir"), full), MB_ICONWARNING);
        return false;
    }
    TPidlGuard current(ILClone(FullPIDL));
    SetPath(current.P, nullptr, 0);
    TPidlGuard made(GetPIDLFromPath(full));
    if (!made.P || !SetFocusedByPidl(made.P))
        SetFocusedByFileName(newDirName.section(QLatin1Char('/'), 0, 0));
    return true;
}

// -- Context menu and verbs ---------------------------------------------------------

int32_t TIShellFolderList::ContextMenuPopup(QPoint topLeft, bool forParentFolder, TNotifyEvent callBackMethod)
{
    try {
        TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(FThreadCallbackDestinator, AppWindow());
        if (!manager)
            return -1;
        manager->Clear();
        manager->OnShellCtxtMenuReturned = callBackMethod;
        PFSItem focused = GetFSItemFocused();
        if (forParentFolder) {
            manager->AddFullPidl(FullPIDL);
        } else {
            for (PFSItem item : ActionItems()) {
                if (item->Selected)
                    qDebug().noquote() << QStringLiteral("frmLVShellModel::Info - ContextMenu request for ") +
                                              GetItemName(item, true);
                manager->AddFullPidl(item->FullID());
            }
            if (manager->PidlArray.empty() && focused && focused->IsUpDir)
                manager->AddFullPidl(focused->FullID());
        }
        // For a file the entry opens the viewer, which this version does not
        // have yet: offered where it goes somewhere (a folder, "..").
        if (manager->PidlArray.size() == 1 && !forParentFolder && focused && (focused->IsFolder || focused->IsUpDir))
            manager->StringToAdd0 = TLText("TLViewWithTL");
        if (forParentFolder || (focused && focused->IsFolder))
            manager->StringToAdd1 = TLText("TLListAddToTLFav");
        if (forParentFolder)
            manager->StringToAdd2 = TLText("TLListCreateItem");
        else if (focused && focused->IsFileSystem)
            manager->StringToAdd2 = TLText("TLGetHashAndVT");
        manager->NoRenameInMenu = forParentFolder;
        // The menu runs its own event loop; nothing of this model is used
        // after it.
        manager->ShowMenu(topLeft.x(), topLeft.y());
        return 0;
    } catch (...) {
        return -1;
    }
}

void TIShellFolderList::ExecuteVerbOnContextMenu(const QString &verb)
{
    const QByteArray ansiVerb = verb.toLocal8Bit();
    if (verb == QLatin1String("paste")) {
        if (!FIParentFolder || !SimplePIDL)
            return;
        TIDListArray self{const_cast<PItemIDList>(SimplePIDL)};
        ExecuteVerbFromICM(FIParentFolder, self, ansiVerb);
        return;
    }
    TIDListArray relative;
    for (PFSItem item : ActionItems())
        relative.push_back(item->ID);
    if (relative.empty()) {
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONWARNING);
        return;
    }
    ExecuteVerbFromICM(FIShellFolder, relative, ansiVerb);
}

void TIShellFolderList::PutItemsOnClipboard(bool cut)
{
    // Each item's own absolute list: the items of a results list live in
    // many folders, none of them the list's own, and one copy may take
    // items of several.
    TFullIDLists absolute;
    for (PFSItem item : ActionItems())
        if (item->HasFullID())
            absolute.Add(*item);
    if (absolute.Empty()) {
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONWARNING);
        return;
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setMimeData(MakeFilesMimeData(absolute.Lists, cut));
}

void TIShellFolderList::CutItemsToClipboard(TDropPIDLSource *ddSource)
{
    Q_UNUSED(ddSource);
    PutItemsOnClipboard(true);
}

void TIShellFolderList::CopyItemsToClipboard(TDropPIDLSource *ddSource)
{
    Q_UNUSED(ddSource);
    PutItemsOnClipboard(false);
}

void TIShellFolderList::PasteItemFromClipboard(TDropComboTarget *ddTarget)
{
    Q_UNUSED(ddTarget);
    if (ClipboardHasFiles())
        ExecuteVerbOnContextMenu(QStringLiteral("paste"));
}

void TIShellFolderList::ShowProperties(bool forParentFolder)
{
    PCItemIDList target = FullPIDL;
    TFullIDList focusedList;
    if (!forParentFolder) {
        PFSItem focused = GetFSItemFocused();
        if (!focused)
            return;
        focusedList = focused->FullID();
        target = focusedList;
    }
    ExecuteFromPIDL(AppWindow(), target, QStringLiteral("properties"), SW_SHOWNORMAL);
}

// -- Drag -------------------------------------------------------------------------

void TIShellFolderList::BeginDrag(TDropPIDLSource *ddSource)
{
    if (!ddSource)
        return;
    PFSItem focused = GetFSItemFocused();
    const bool markedForDrag = focused && !focused->IsUpDir && !focused->Selected;
    if (markedForDrag)
        focused->Selected = true;
    for (PFSItem item : std::as_const(FItems))
        if (item && item->Selected && !item->IsUpDir)
            ddSource->PIDLs.push_back(item->CloneFullID());

    if (!ddSource->PIDLs.empty()) {
        const std::weak_ptr<int> alive = FAliveToken;
        if (DragRunnerForTests) {
            DragRunnerForTests(ddSource);
        } else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
                   QGuiApplication::mouseButtons() != Qt::NoButton) {
            // A drag follows a pressed button; without one there is nothing
            // to drag with.
            QObject *source = AppWindow();
            auto *drag = new QDrag(source ? source : QCoreApplication::instance());
            drag->setMimeData(ddSource->MakeMimeData());
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
            drag->deleteLater();
        }
        // The drag ran an event loop: the model, or the record, may be gone.
        if (alive.expired())
            return;
    }
    if (markedForDrag && FItems.contains(focused))
        focused->Selected = false;
}

// -- Folder sizes -----------------------------------------------------------------

bool TIShellFolderList::DirSize(int32_t itemIndex)
{
    CalcDirSizeContinue = true;
    const std::function<void(bool)> done = OnDirSizeDone;
    // Nothing to count is told as a count that ended, after this call, as
    // every other answer is.
    auto nothingToCount = [&done] {
        if (done)
            PostToUiThread([done] { done(true); });
        return true;
    };
    PFSItem item = Items(itemIndex);
    // Only a folder's own record takes a total: a file keeps its size and
    // ".." is the parent, not an item of this folder.
    if (!item || !item->IsFolder || item->IsUpDir)
        return nothingToCount();
    QString root = GetItemName(item, true);
    if (root.isEmpty())
        root = item->FullPath();
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (!IsPathAbsolute(root))
        return nothingToCount();

    // The count runs on a worker: the panel stays responsive without
    // processing its events inside this call, and the record is touched
    // again only in this thread, once, if it is still listed.
    const std::shared_ptr<std::atomic<bool>> keepOn = CalcDirSizeContinue.NewCount();
    const std::weak_ptr<int> alive = FAliveToken;
    const std::shared_ptr<TPidlGuard> requestList = std::make_shared<TPidlGuard>(item->CloneFullID());
    const auto hook = DirSizeWorkerHookForTests;
    TIShellFolderList *self = this;
    const bool started = StartDetachedWorker([=] {
        const int64_t total = CountFolderSize(root, *keepOn, hook);
        const bool toTheEnd = keepOn->load();
        PostToUiThread([=] {
            const bool applied = !alive.expired() && self->ApplyDirSize(item, requestList->P, total);
            if (done)
                done(applied && toTheEnd);
        });
    });
    // No thread to be had: the size stays unknown rather than freezing the panel.
    if (!started && done)
        PostToUiThread([done] { done(false); });
    return true;
}

bool TIShellFolderList::ApplyDirSize(PFSItem item, PCItemIDList requestList, int64_t total)
{
    if (!FSItemAnswerApplies(FItems, item, requestList))
        return false;
    item->LVSize = total;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    return true;
}

// -- Capabilities ------------------------------------------------------------------

void TIShellFolderList::GetItemCapabilities(int32_t itemIndex, bool &renamable, bool &movable, bool &copiable,
                                            bool &recyclable, bool &deletable, bool &parentIsTarget)
{
    renamable = movable = copiable = recyclable = deletable = false;
    parentIsTarget = IsDropTarget(FIParentFolder, SimplePIDL);
    PFSItem item = Items(itemIndex);
    if (!item || (item->IsUpDir && NbrOfSelectedItems == 0) || Count() == 1)
        return;
    movable = IsMovable(item->ShellFolder(), item->ID);
    copiable = IsCopiable(item->ShellFolder(), item->ID);
    recyclable = deletable = IsDeletable(item->ShellFolder(), item->ID);
    renamable = IsRenamable(item->ShellFolder(), item->ID);
}
