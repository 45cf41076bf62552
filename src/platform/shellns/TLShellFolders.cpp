/*
 * Builds the tree of folder objects that the panes browse. A desktop root holds virtual folders,
 * named by GUID, beside the files of the desktop directory; path-list folders hold whole paths as
 * children; real directories hold single names. An absolute item-ID list is resolved from the
 * root: a folder binds the first element and hands the rest to the child it made. Volumes come
 * from the process-wide mount table and trash entries from the trash. Drops go through one effect
 * rule and then to the trash, to a restore, or to the transfer handler, which must be installed
 * first for real files to be copied or moved.
 */
#include "platform/shellns/TLShellFolders.h"

#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLTrash.h"
#include "platform/xdg/TLXdg.h"
#include "platform/xdg/TLXdgUserDirs.h"

#include <QHash>
#include <QLocale>
#include <QMutex>

#include <iterator>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>

// These identifiers go into the "::{GUID}" names that the desktop root gives out and
// ShellParseAbsoluteName reads back, and into the elements of item-ID lists. Changing one makes
// names and lists written down earlier unresolvable.
const QUuid CLSID_MyComputer(QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
const QUuid CLSID_RecycleBin(QStringLiteral("{645FF040-5081-101B-9F08-00AA002F954E}"));
const QUuid CLSID_NetworkPlaces(QStringLiteral("{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"));
const QUuid CLSID_Libraries(QStringLiteral("{031E4825-7B94-4DC3-B131-E946B44C8DD5}"));
const QUuid CLSID_UserFiles(QStringLiteral("{59031A47-3F72-44A7-89C5-5595FE6B30EE}"));

// ---------------------------------------------------------------------------
// Defaults of the interface

HRESULT IShellFolder::GetDropTarget(PCItemIDList, std::shared_ptr<IDropTarget> *target)
{
    // Clearing the target means a caller that reuses its pointer does not go on using the target
    // of the item asked before.
    if (target)
        target->reset();
    return E_NOINTERFACE;
}

HRESULT IDropTarget::Drop(const std::vector<PCItemIDList> &, uint32_t, uint32_t *effect)
{
    // On entry *effect holds what the source allows. Left untouched, the source would read those
    // bits as the effect carried out.
    if (effect)
        *effect = DROPEFFECT_NONE;
    return E_NOTIMPL;
}

namespace {

// Guards the handler kept in TransferHandler(); both the installer and HandOverTransfer take it.
QMutex gTransferLock;

// Hands out a reference to the one handler, so the caller must hold gTransferLock while using it.
// The function-local static is built on first use, which lets a handler be installed even while
// other static objects are still being set up.
TShellTransferHandler &TransferHandler()
{
    static TShellTransferHandler handler;
    return handler;
}

// Copies the handler under the lock and calls the copy after releasing it. A handler that runs for
// long, or that itself calls SetShellTransferHandler, would otherwise block or deadlock on
// gTransferLock. False without a handler, which DropIntoFolder reports as a failed drop.
bool HandOverTransfer(uint32_t effect, const std::vector<PCItemIDList> &items, PCItemIDList target)
{
    TShellTransferHandler handler;
    {
        QMutexLocker lock(&gTransferLock);
        handler = TransferHandler();
    }
    return handler && handler(effect, items, target);
}

} // namespace

// The old handler comes back so that the caller can put it in place again later. An empty handler
// uninstalls; a transfer already under way keeps running on its own copy.
TShellTransferHandler SetShellTransferHandler(TShellTransferHandler handler)
{
    QMutexLocker lock(&gTransferLock);
    return std::exchange(TransferHandler(), std::move(handler));
}

HRESULT IShellFolder::GetDetailsOf(PCItemIDList, uint32_t, SHELLDETAILS *)
{
    return E_NOTIMPL;
}

HRESULT IShellFolder::GetDefaultColumnState(uint32_t, uint32_t *flags)
{
    // The states are cleared although the call fails, so a caller that ignores the result sees no
    // bits rather than stale ones.
    if (flags)
        *flags = 0;
    return E_NOTIMPL;
}

bool IShellFolder::GetFindData(PCItemIDList, WIN32_FIND_DATAW *)
{
    return false;
}

bool IShellFolder::GetAttributesFromFindData(PCItemIDList, const WIN32_FIND_DATAW &, uint32_t *)
{
    return false;
}

bool IShellFolder::GetIconOf(PCItemIDList, uint32_t, int *)
{
    return false;
}

// S_FALSE is a success code: SUCCEEDED is true for an item without an overlay, so callers have to
// look at the index or compare with S_OK.
HRESULT IShellFolder::GetOverlayIndex(PCItemIDList, int *oneBasedIndex)
{
    if (oneBasedIndex)
        *oneBasedIndex = 0;
    return S_FALSE;
}

namespace {

constexpr int kLinkOverlayOneBased = 2; // zero-based overlay 1: link

// Decodes the payload without looking at the element's kind: for ikName it is one name, for
// ikFolderPath a whole path. Callers check the kind first, or a path would be joined to a folder
// as if it were a name.
QString ElementName(PCItemIDList element)
{
    return FromNativePath(ILElementPayload(element));
}

// The new element belongs to the caller, who frees it with ILFree or passes it on to an owner such
// as TListEnum.
PItemIDList NameElement(const QString &name)
{
    return ILCreateElement(ikName, ToNativePath(name));
}

// Stores the whole path in a single element, so the volume "/mnt/data" is one step below Computer,
// not two.
PItemIDList PathElement(const QString &path)
{
    return ILCreateElement(ikFolderPath, ToNativePath(path));
}

// The root already ends in a slash: "/" and "etc" must give "/etc", not "//etc", because paths are
// compared as plain strings elsewhere here.
QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The text after the last slash: "/mnt/data" gives "data". For "/" that would be empty, hence the
// special case.
QString LastComponent(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.section(u'/', -1);
}

// Uses stat, so a symbolic link counts as being on its target's device. The answer 0 means failure
// and must be tested by the caller: two failed lookups would otherwise look like the same file
// system.
uint64_t DeviceOf(const QString &path)
{
    struct stat st;
    if (::stat(ToNativePath(path).constData(), &st) != 0)
        return 0;
    return uint64_t(st.st_dev);
}

// A folder that is gone still binds, so the names of a stored list can be
// told; listing it fails later. A file never binds.
HRESULT BindFileSystemChild(const QString &path, PItemIDList absolute, TShellFolderPtr *folder);

// Looks at the name alone, so a directory called "x.desktop" passes as well; callers sort out
// directories before they read the entry.
bool IsDesktopFile(const QString &name)
{
    return name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

// An entry that cannot be read yields an empty type, which matches neither "Link" nor
// "Application" in FileSystemAttributes.
QString DesktopEntryType(const QString &path)
{
    TXdgDesktopEntry e;
    return XdgReadDesktopEntry(path, e) ? e.Type : QString();
}

// True when any of the owner, group or other execute bits is set: 0755 & 0111 is non-zero, 0644 &
// 0111 is 0. It does not ask whether this user may run the file. S_ISREG keeps out sockets, pipes
// and devices that carry such bits.
bool IsExecutableFile(const WIN32_FIND_DATAW &fd)
{
    return !fd.IsDirectory() && (fd.Mode & 0111) && S_ISREG(fd.Mode);
}

// Prints the date and time as dt holds them, in the default locale's short form, without
// converting the zone; a caller with a UTC value converts it first. An invalid date gives empty
// text, so its cell stays blank.
QString DateText(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    const QLocale loc;
    return loc.toString(dt.date(), QLocale::ShortFormat) + u' ' + loc.toString(dt.time(), QLocale::ShortFormat);
}

// Column states: value type in the low four bits, 0x10 shown by default.
constexpr uint32_t kColText = 0x1 | 0x10;
constexpr uint32_t kColNumber = 0x2 | 0x10;
constexpr uint32_t kColDate = 0x3 | 0x10;

// One row of a column table. A row's position is its column number, and the GetDetailsOf switches
// and CompareChildren use those numbers as literals, so rows can only be moved or inserted
// together with that code.
struct TColumnDef
{
    const char *TextConst;
    int Format; // 0 left, 1 right
    int CharWidth;
    uint32_t State;
};

// N is deduced from the table itself, so a row added to a table is accepted here without another
// limit to adjust.
template <size_t N>
HRESULT ColumnState(const TColumnDef (&columns)[N], uint32_t column, uint32_t *flags)
{
    if (!flags)
        return E_POINTER;
    *flags = 0;
    if (column >= N)
        return E_INVALIDARG;
    *flags = columns[column].State;
    return S_OK;
}

// A size as the panes write it everywhere: grouped, at most one decimal, in
// the largest unit of 1024 that keeps it at 1 or more, with the language's
// unit names ("7 B", "1.5 KB").
QString SizeText(uint64_t bytes)
{
    static const char *const units[] = {"TLUnitByte", "TLUnitKB", "TLUnitMB", "TLUnitGB", "TLUnitTB", "TLUnitPB"};
    double v = double(bytes);
    size_t unit = 0;
    // 1536 is divided once, to 1.5, and stops at the second unit. The test on unit stops the walk
    // at the last entry, so larger values just keep growing in that unit: 2048 of them stay 2048.
    while (unit + 1 < std::size(units) && v >= 1024.0) {
        v /= 1024.0;
        ++unit;
    }
    QLocale loc;
    // Clearing the omit flag turns digit grouping on even when the default locale has been set up
    // without it.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = loc.toString(v, 'f', 1);
    // The suffix is built from the locale's own decimal point and zero, since these differ between
    // languages. With a decimal point, 2048 bytes format as "2.0" and are cut to "2". The text has
    // exactly one decimal here, so a group of zeros before the point is never cut.
    const QString zeroDecimal = loc.decimalPoint() + loc.zeroDigit();
    if (text.endsWith(zeroDecimal))
        text.chop(zeroDecimal.size());
    return text + u' ' + TLText(units[unit]);
}

// The header of a detail column: S_OK and the header text when pidl is nil,
// S_FALSE for an item's row, E_INVALIDARG past the last column.
template <size_t N>
HRESULT ColumnHeader(const TColumnDef (&columns)[N], PCItemIDList pidl, uint32_t column, SHELLDETAILS *details)
{
    // The range is tested before pidl, so an item's row past the last column is refused too. After
    // S_FALSE the caller therefore knows that column is below N, and the default branch of its
    // switch stands only for the columns left over.
    if (column >= N)
        return E_INVALIDARG;
    // S_FALSE asks the caller to fill in the item's row itself; details has not been touched.
    if (pidl)
        return S_FALSE;
    details->Text = TLText(columns[column].TextConst);
    details->Format = columns[column].Format;
    details->CharWidth = columns[column].CharWidth;
    return S_OK;
}

// Attributes of a file-system item from its find data and name.
uint32_t FileSystemAttributes(const QString &path, const WIN32_FIND_DATAW &fd, uint32_t asked)
{
    // These bits are given to any file-system item without looking at permissions, so an operation
    // they announce can still fail. The result may hold bits that were not asked for; callers mask
    // it with their request.
    uint32_t a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_CANRENAME | SFGAO_CANLINK;
    // A directory is said to have subfolders without being opened: looking would cost a directory
    // read for each one listed.
    if (fd.IsDirectory())
        a |= SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET | SFGAO_FILESYSANCESTOR;
    if (fd.IsSymlink())
        a |= SFGAO_LINK;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
        a |= SFGAO_GHOSTED | SFGAO_HIDDEN;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        a |= SFGAO_READONLY;
    // An executable takes drops because TFileSystemFolder::GetDropTarget gives it a program
    // target; the two follow the same bit.
    if (IsExecutableFile(fd))
        a |= SFGAO_DROPTARGET;
    // Reading a desktop entry costs a file read: only when its bits are asked.
    if (!fd.IsDirectory() && IsDesktopFile(path) && (asked & (SFGAO_LINK | SFGAO_DROPTARGET))) {
        // A "Link" entry gets the same bit as a symbolic link, and an "Application" entry the same
        // as an executable. When neither bit was asked for, their absence does not matter, since
        // the caller masks them away.
        const QString type = DesktopEntryType(path);
        if (type == QLatin1String("Link"))
            a |= SFGAO_LINK;
        else if (type == QLatin1String("Application"))
            a |= SFGAO_DROPTARGET;
    }
    return a;
}

// Tries the special folders before the plain one and a desktop entry's own icon before the icon of
// the file type. Paths are compared as strings, so path must come without a trailing slash, the
// form JoinPath and ShellHomeDirectory produce.
int FileSystemIcon(const QString &path, const WIN32_FIND_DATAW &fd, bool open)
{
    TTLIconRegistry &icons = TTLIconRegistry::Instance();
    if (fd.IsDirectory()) {
        // Home is tested before the user directories: if one of them is set to home itself, the
        // home folder would otherwise get that directory's icon.
        const QString home = ShellHomeDirectory();
        if (path == home)
            return icons.IndexOfThemeIcon(QStringLiteral("user-home"), {QStringLiteral("folder")});
        // One read of the user's folders per icon: folders are asked one by one.
        const QHash<QString, QString> userDirs = XdgUserDirMap();
        if (path == userDirs.value(QStringLiteral("DESKTOP")))
            return icons.IndexOfThemeIcon(QStringLiteral("user-desktop"), {QStringLiteral("folder")});
        static const std::pair<const char *, const char *> userDirIcons[] = {
            {"DOCUMENTS", "folder-documents"}, {"DOWNLOAD", "folder-download"},   {"MUSIC", "folder-music"},
            {"PICTURES", "folder-pictures"},   {"VIDEOS", "folder-videos"},       {"TEMPLATES", "folder-templates"},
            {"PUBLICSHARE", "folder-publicshare"},
        };
        // A directory missing from the map gives an empty string, which equals no real path, so it
        // is passed over without a test of its own.
        for (const auto &u : userDirIcons)
            if (userDirs.value(QString::fromLatin1(u.first)) == path)
                return icons.IndexOfThemeIcon(QString::fromLatin1(u.second), {QStringLiteral("folder")});
        // Only the plain folder has an open form; the special folders above look the same whether
        // open or not.
        return icons.IndexOfThemeIcon(open ? QStringLiteral("folder-open") : QStringLiteral("folder"));
    }
    // An entry that cannot be read or names no icon falls through to the icon for its file name's
    // type.
    if (IsDesktopFile(path)) {
        TXdgDesktopEntry e;
        if (XdgReadDesktopEntry(path, e) && !e.Icon.isEmpty())
            return icons.IndexForDesktopIcon(e.Icon);
    }
    return icons.IndexForMimeType(XdgMimeTypeForFileName(LastComponent(path)));
}

// ---------------------------------------------------------------------------
// Drop targets

class TFolderDropTarget : public IDropTarget
{
public:
    // Clones the list, so callers free theirs right after the constructor, and the target can
    // outlive the folder object that made it.
    TFolderDropTarget(PCItemIDList folderAbsolute, QString path, bool isTrash)
        : FFolder(ILClone(folderAbsolute)), FPath(std::move(path)), FIsTrash(isTrash)
    {
    }
    ~TFolderDropTarget() override { ILFree(FFolder); }

    // The first item stands for the whole drag: its parent and its device decide the effect, and
    // the others are not looked at. This keeps the work per call the same however many items are
    // dragged. An empty drag counts as coming from the same file system.
    uint32_t DragOver(const std::vector<PCItemIDList> &items, uint32_t keyState, uint32_t allowed) override
    {
        bool sameFolder = false, sameFs = true;
        if (!items.empty()) {
            // The last argument asks for a direct child only. Items dropped on the folder they
            // already lie in have no effect, while items from deeper below it can still be moved
            // up.
            sameFolder = ILIsParent(FFolder, items.front(), true);
            if (!FIsTrash) {
                const QString src = ShellParsingNameOfAbsolute(items.front());
                // A source that has no path or cannot be stat-ed counts as being on another file
                // system, so a plain drag copies it and leaves the original in place. The test
                // against 0 keeps two failed lookups from passing as a match.
                sameFs = !src.isEmpty() && DeviceOf(src) != 0 && DeviceOf(src) == DeviceOf(FPath);
            }
        }
        return ShellDropEffectRule(true, sameFolder, FIsTrash, sameFs, keyState, allowed);
    }

    HRESULT Drop(const std::vector<PCItemIDList> &items, uint32_t keyState, uint32_t *effect) override
    {
        if (!effect)
            return E_POINTER;
        // Asks DragOver again, so the drop follows the rule that the drag feedback showed. This
        // has to happen before *effect is cleared, as it still holds the effects the source
        // allows.
        const uint32_t done = items.empty() ? DROPEFFECT_NONE : DragOver(items, keyState, *effect);
        *effect = DROPEFFECT_NONE;
        // Only copy and move go further; another effect ends here with none carried out. S_FALSE
        // passes SUCCEEDED, so the caller must compare with S_OK to learn that the drop was done.
        if (done != DROPEFFECT_COPY && done != DROPEFFECT_MOVE)
            return S_FALSE;
        // One item that fails makes the whole drop report no effect, though items handled before
        // or after it have been dealt with and stay so.
        const bool ok = FIsTrash ? DropIntoTrash(items) : DropIntoFolder(items, done);
        *effect = ok ? done : DROPEFFECT_NONE;
        return ok ? S_OK : S_FALSE;
    }

    static QString ShellParsingNameOfAbsolute(PCItemIDList absolute);

private:
    // Recycling: every item must be a real file or folder, and a volume's
    // own top folder is never recycled.
    static bool DropIntoTrash(const std::vector<PCItemIDList> &items)
    {
        // Read once for the whole drop, as the list is rebuilt from the mount table on each call.
        const QStringList tops = ShellVolumeTopDirs();
        bool all = true;
        for (PCItemIDList item : items) {
            const QString path = ShellParsingNameOfAbsolute(item);
            // A virtual folder's name starts with "::{", so the first test turns it away.
            // MoveToTrash comes last and runs only when both tests before it have passed. A
            // refused item does not stop the loop; the remaining ones are still recycled.
            if (!path.startsWith(u'/') || tops.contains(path) || !MoveToTrash(path))
                all = false;
        }
        return all;
    }

    // A trash entry moved out is restored into this folder under its
    // original name (never replacing anything there), so its .trashinfo goes
    // with it; a copied one is a copy of its file in the trash. Everything
    // else with a real path goes to the copy engine.
    bool DropIntoFolder(const std::vector<PCItemIDList> &items, uint32_t effect)
    {
        // The trash target is built with an empty path; there is no directory here to restore or
        // copy into.
        if (FPath.isEmpty())
            return false;
        bool all = true;
        std::vector<PCItemIDList> transfer;
        // Lists parsed in this call and owned by it. transfer also holds lists borrowed from the
        // caller, so it cannot be used to tell what has to be freed.
        std::vector<PItemIDList> made;
        for (PCItemIDList item : items) {
            TTrashEntry entry;
            if (ShellTrashEntryOf(item, &entry)) {
                if (effect == DROPEFFECT_MOVE) {
                    // Restoring goes to the entry's original path, so a copy of the entry is given
                    // a new one: "/home/u/a.txt" dropped on "/mnt/data" is restored as
                    // "/mnt/data/a.txt". When the original path is unknown, the name in the trash
                    // is used.
                    TTrashEntry here = entry;
                    here.OriginalPath =
                        JoinPath(FPath, entry.OriginalPath.isEmpty() ? entry.Name : LastComponent(entry.OriginalPath));
                    if (!RestoreFromTrash(here, false))
                        all = false;
                    // A restored entry never reaches the engine. A drop made up only of such
                    // entries leaves transfer empty and works without a handler.
                    continue;
                }
                // The engine expects lists of real files, not trash entries, so the entry's file
                // is parsed into a list of its own. Null means the file can no longer be found;
                // the other items go on.
                PItemIDList file = ShellParseAbsoluteName(entry.FilePath());
                if (!file) {
                    all = false;
                    continue;
                }
                made.push_back(file);
                transfer.push_back(file);
                continue;
            }
            if (!ShellParsingNameOfAbsolute(item).startsWith(u'/')) {
                all = false; // a virtual item has nothing to copy
                continue;
            }
            transfer.push_back(item);
        }
        // The engine works on file-system folders: a virtual folder with a
        // folder behind it (the desktop, home) hands over that folder.
        PItemIDList real = ShellParseAbsoluteName(FPath);
        // The engine is called once with everything collected, not once per item. If the folder's
        // path no longer parses, the target's own list is passed instead.
        if (!transfer.empty() && !HandOverTransfer(effect, transfer, real ? real : FFolder))
            all = false;
        // The lists are freed as soon as the handler returns, so a handler that works on in the
        // background has to clone what it needs.
        ILFree(real);
        for (PItemIDList p : made)
            ILFree(p);
        return all;
    }

    // Owned: cloned in the constructor, freed in the destructor.
    PItemIDList FFolder;
    // Empty for the trash target, whose drops never use it.
    QString FPath;
    bool FIsTrash;
};

// Dropping files onto a program starts it with them: a copy as far as the
// drag source is concerned.
class TProgramDropTarget : public IDropTarget
{
public:
    uint32_t DragOver(const std::vector<PCItemIDList> &, uint32_t, uint32_t allowed) override
    {
        return allowed & DROPEFFECT_COPY;
    }
};

// ---------------------------------------------------------------------------
// Folders

class TBaseFolder : public IShellFolder
{
public:
    // Takes over the list and frees it with the folder. The class deals with lists of several
    // elements by binding down to the last one's parent; derived classes only answer for a single
    // child, through the protected hooks.
    explicit TBaseFolder(PItemIDList absolute) : FAbsolute(absolute) {}
    ~TBaseFolder() override { ILFree(FAbsolute); }

    // The pointer is valid only as long as the folder object lives; keep a clone to use it longer.
    PCItemIDList GetCurFolder() const override { return FAbsolute; }

    HRESULT BindToObject(PCItemIDList pidl, TShellFolderPtr *folder) override
    {
        if (!folder)
            return E_POINTER;
        folder->reset();
        if (ILIsEmpty(pidl))
            return E_INVALIDARG;
        // Only the first element is this folder's business. For Computer, "/mnt/data", x the root
        // binds Computer, Computer binds the volume, and the volume's folder binds x.
        PItemIDList first = ILCloneFirst(pidl);
        TShellFolderPtr child;
        const HRESULT hr = BindChild(first, &child);
        ILFree(first);
        // A hook that reports success without an object is turned into E_FAIL, since the code
        // below calls through child.
        if (FAILED(hr) || !child)
            return FAILED(hr) ? hr : E_FAIL;
        PCItemIDList rest = ILGetNext(pidl);
        if (ILIsEmpty(rest)) {
            *folder = child;
            return S_OK;
        }
        // The folders on the way are released once this returns. The folder found does not need
        // them, as it carries its own absolute list.
        return child->BindToObject(rest, folder);
    }

    HRESULT GetDisplayNameOf(PCItemIDList pidl, uint32_t flags, QString *name) override
    {
        if (!name)
            return E_POINTER;
        name->clear();
        if (!pidl)
            return E_INVALIDARG;
        // The name of a deeper item is told by its direct parent. The list is cloned first because
        // ILRemoveLastID shortens it in place and pidl belongs to the caller. An empty list goes
        // on to the hook, which lets the desktop root name itself.
        if (ILGetCount(pidl) > 1) {
            TShellFolderPtr parent;
            PItemIDList head = ILClone(pidl);
            ILRemoveLastID(head);
            const HRESULT hr = BindToObject(head, &parent);
            ILFree(head);
            return FAILED(hr) ? hr : parent->GetDisplayNameOf(ILFindLastID(pidl), flags, name);
        }
        return ChildDisplayName(pidl, flags, name);
    }

    HRESULT GetAttributesOf(uint32_t count, const PCItemIDList *items, uint32_t *inOut) override
    {
        if (!inOut)
            return E_POINTER;
        // Kept aside because *inOut is replaced by the answer, and because the hooks may set bits
        // that were not asked for.
        const uint32_t asked = *inOut;
        // Starts with all bits set so that the first AND leaves the first item's own bits. Asked
        // for folder and copy, a folder with both and a file with copy only give copy.
        uint32_t all = 0xFFFFFFFF;
        HRESULT result = S_OK;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t a = 0;
            if (ILGetCount(items[i]) > 1) {
                TShellFolderPtr parent;
                PItemIDList head = ILClone(items[i]);
                ILRemoveLastID(head);
                PCItemIDList last = ILFindLastID(items[i]);
                if (SUCCEEDED(BindToObject(head, &parent))) {
                    // The nested call reads its request from a and writes its answer there, so a
                    // has to hold the asked bits first.
                    a = asked;
                    parent->GetAttributesOf(1, &last, &a);
                } else {
                    // Here a stays 0, so an item that cannot be reached clears the common bits,
                    // while the loop still visits the items after it.
                    result = E_FAIL;
                }
                ILFree(head);
            } else if (!ChildAttributes(items[i], asked, &a)) {
                result = E_FAIL;
            }
            all &= a;
        }
        *inOut = count == 0 ? 0 : (asked & all);
        return result;
    }

    HRESULT CompareIDs(intptr_t lParam, PCItemIDList a, PCItemIDList b) override
    {
        const int column = int(lParam & 0xFFFF);
        PCItemIDList ea = a, eb = b;
        // Compare element by element; the first difference decides.
        while (!ILIsEmpty(ea) && !ILIsEmpty(eb)) {
            const int order = CompareChildren(column, ea, eb);
            if (order != 0)
                return MakeCompareResult(order);
            ea = ILGetNext(ea);
            eb = ILGetNext(eb);
        }
        // One list ran out without a difference: the shorter one sorts first, so a folder comes
        // before what lies in it. Both at their end means equal.
        return MakeCompareResult(ILIsEmpty(ea) ? (ILIsEmpty(eb) ? 0 : -1) : 1);
    }

protected:
    // Gets a list of one element that stays the caller's. The hook builds the absolute list of the
    // new folder itself and gives it away to that folder.
    virtual HRESULT BindChild(PCItemIDList element, TShellFolderPtr *folder) = 0;
    // The element may also be an empty list, which means the folder itself; only the desktop root
    // has an answer for that.
    virtual HRESULT ChildDisplayName(PCItemIDList element, uint32_t flags, QString *name) = 0;
    // Returns false with *attributes set to 0 for an item it cannot tell about. Bits beyond those
    // asked are allowed, as GetAttributesOf masks them.
    virtual bool ChildAttributes(PCItemIDList element, uint32_t asked, uint32_t *attributes) = 0;
    virtual int CompareChildren(int column, PCItemIDList a, PCItemIDList b)
    {
        Q_UNUSED(column);
        const QByteArray pa = ILElementPayload(a), pb = ILElementPayload(b);
        // Names that differ only in case are equal to the first comparison, so the raw bytes
        // decide: "A.txt" comes before "a.txt". The result is 0 only for identical payloads, so
        // two different items are never taken for one.
        const int c = QString::compare(FromNativePath(pa), FromNativePath(pb), Qt::CaseInsensitive);
        return c != 0 ? c : (pa < pb ? -1 : pa > pb ? 1 : 0);
    }

    PItemIDList FAbsolute;
};

// Enumerates a real folder: one stat per item, in directory order.
class TFileSystemEnum : public IEnumIDList
{
public:
    // Opens the directory at once; the reader reports failure through IsOpen(), which a caller
    // checks before handing the enumerator out.
    TFileSystemEnum(const QString &path, uint32_t flags) : FReader(path), FFlags(flags) {}
    bool IsOpen() const { return FReader.IsOpen(); }
    bool Next(PItemIDList *pidl, WIN32_FIND_DATAW *fd) override
    {
        WIN32_FIND_DATAW f;
        while (FReader.Next(f)) {
            if ((f.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(FFlags & SHCONTF_INCLUDEHIDDEN))
                continue;
            // Folders and other items each need their own flag; with neither one set the
            // enumeration comes out empty.
            if (f.IsDirectory() ? !(FFlags & SHCONTF_FOLDERS) : !(FFlags & SHCONTF_NONFOLDERS))
                continue;
            // The element is made before f is moved into *fd below, because the move takes the
            // name with it. Without pidl the item is stepped over and nothing is allocated.
            if (pidl)
                *pidl = NameElement(f.cFileName);
            if (fd)
                *fd = std::move(f);
            return true;
        }
        return false;
    }

private:
    TNativeDirReader FReader;
    uint32_t FFlags;
};

// A fixed list of children, made when the enumeration starts.
class TListEnum : public IEnumIDList
{
public:
    struct TChild
    {
        PItemIDList Pidl;
        WIN32_FIND_DATAW FindData;
    };
    // Frees only the lists from FNext on. Those before it were handed to the caller, who owns
    // them.
    ~TListEnum() override
    {
        for (; FNext < FChildren.size(); ++FNext)
            ILFree(FChildren[FNext].Pidl);
    }
    // Takes over pidl; the default find data, with attributes 0, marks a child that has none.
    void Add(PItemIDList pidl, const WIN32_FIND_DATAW &fd = {}) { FChildren.push_back({pidl, fd}); }
    bool Next(PItemIDList *pidl, WIN32_FIND_DATAW *fd) override
    {
        if (FNext >= FChildren.size())
            return false;
        TChild &c = FChildren[FNext++];
        // A caller that does not want the list still moves FNext past it, and the destructor frees
        // nothing before FNext, so it has to be freed here.
        if (pidl)
            *pidl = c.Pidl;
        else
            ILFree(c.Pidl);
        if (fd)
            *fd = c.FindData;
        return true;
    }

private:
    std::vector<TChild> FChildren;
    // Splits the list by owner: children before it belong to whoever called Next, the rest to the
    // enumerator.
    size_t FNext = 0;
};

class TFileSystemFolder : public TBaseFolder
{
public:
    // The path is given beside the list because the list does not always spell it: a folder inside
    // the trash has the list Recycle Bin plus entry, while its path leads into the trash
    // directory.
    TFileSystemFolder(QString path, PItemIDList absolute) : TBaseFolder(absolute), FPath(std::move(path)) {}

    QString FileSystemPath() const override { return FPath; }

    HRESULT ParseDisplayName(const QString &name, PItemIDList *pidl, uint32_t *attributes) override
    {
        if (!pidl)
            return E_POINTER;
        *pidl = nullptr;
        PItemIDList out = ILCreateEmpty();
        QString path = FPath;
        // Empty parts are skipped, so "a//b/" is read as "a/b". The list and the path grow
        // together, and one existence test at the end covers the whole of it.
        for (const QString &c : name.split(u'/', Qt::SkipEmptyParts)) {
            if (c == QLatin1String("."))
                continue;
            if (c == QLatin1String("..")) {
                ILFree(out);
                return E_INVALIDARG; // names below this folder only
            }
            path = JoinPath(path, c);
            PItemIDList e = NameElement(c);
            // ILCombine makes a new list and leaves both inputs alone, so the old list and the
            // element are freed at each step.
            PItemIDList combined = ILCombine(out, e);
            ILFree(out);
            ILFree(e);
            out = combined;
        }
        // A name that is empty or only "." leaves the list empty and counts as not found: the
        // folder itself is no child of its own.
        if (ILIsEmpty(out) || !NativePathExists(path)) {
            ILFree(out);
            return E_FILE_NOT_FOUND;
        }
        if (attributes) {
            const PCItemIDList items[1] = {out};
            GetAttributesOf(1, items, attributes);
        }
        *pidl = out;
        return S_OK;
    }

    HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) override
    {
        // Any failure to open gives E_ACCESSDENIED, also for a folder that is gone, which can
        // still be bound and reaches this point.
        auto e = std::make_unique<TFileSystemEnum>(FPath, flags);
        if (!e->IsOpen())
            return E_ACCESSDENIED;
        *enumerator = std::move(e);
        return S_OK;
    }

    bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd) override
    {
        if (ILElementKind(pidl) != ikName || !fd)
            return false;
        // Looks at the item afresh on each call, so the answer may differ from what an earlier
        // enumeration gave.
        return NativeFindFirst(ChildPath(pidl), *fd);
    }

    // The enumeration's statx is the one look at an item a listing makes.
    bool GetAttributesFromFindData(PCItemIDList pidl, const WIN32_FIND_DATAW &fd, uint32_t *inOut) override
    {
        // Attributes 0 mark find data that was never filled in. False then sends the caller to
        // GetAttributesOf, which looks the item up itself.
        if (!inOut || ILElementKind(pidl) != ikName || fd.dwFileAttributes == 0)
            return false;
        *inOut &= FileSystemAttributes(ChildPath(pidl), fd, *inOut);
        return true;
    }

    bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index) override
    {
        WIN32_FIND_DATAW fd;
        if (!GetFindData(pidl, &fd) || !index)
            return false;
        *index = FileSystemIcon(ChildPath(pidl), fd, gilFlags & GIL_OPENICON);
        return true;
    }

    HRESULT GetOverlayIndex(PCItemIDList pidl, int *oneBasedIndex) override
    {
        if (!oneBasedIndex)
            return E_POINTER;
        *oneBasedIndex = 0;
        if (ILElementKind(pidl) != ikName)
            return E_INVALIDARG;
        // Only symbolic links get the overlay. A desktop entry of type "Link" has the link
        // attribute but no overlay here.
        if (NativeIsSymlink(ChildPath(pidl))) {
            *oneBasedIndex = kLinkOverlayOneBased;
            return S_OK;
        }
        return S_FALSE;
    }

    HRESULT GetDropTarget(PCItemIDList pidl, std::shared_ptr<IDropTarget> *target) override
    {
        if (!target)
            return E_POINTER;
        target->reset();
        WIN32_FIND_DATAW fd;
        if (!GetFindData(pidl, &fd))
            return E_FILE_NOT_FOUND;
        const QString path = ChildPath(pidl);
        if (fd.IsDirectory()) {
            // The target clones this list, so it is freed again right after.
            PItemIDList abs = ILCombine(FAbsolute, pidl);
            *target = std::make_shared<TFolderDropTarget>(abs, path, false);
            ILFree(abs);
            return S_OK;
        }
        // Passing the drop bit as the request is what makes FileSystemAttributes read a desktop
        // entry; without it, an application entry that is not executable would be refused.
        if (FileSystemAttributes(path, fd, SFGAO_DROPTARGET) & SFGAO_DROPTARGET) {
            *target = std::make_shared<TProgramDropTarget>();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT GetDetailsOf(PCItemIDList pidl, uint32_t column, SHELLDETAILS *details) override
    {
        if (!details)
            return E_POINTER;
        if (const HRESULT hr = ColumnHeader(kColumns, pidl, column, details); hr != S_FALSE)
            return hr;
        WIN32_FIND_DATAW fd;
        if (!GetFindData(pidl, &fd))
            return E_FILE_NOT_FOUND;
        switch (column) {
        case 0: details->Text = fd.cFileName; break;
        // The size is written as the exact number of bytes, unlike the rounded form the trash
        // shows: 1536 appears as "1,536" in an English locale. Folders leave the cell empty.
        case 1: details->Text = fd.IsDirectory() ? QString() : QLocale().toString(fd.FileSize()); break;
        case 2:
            details->Text = fd.IsDirectory() ? XdgFolderTypeName()
                                             : XdgMimeTypeComment(XdgMimeTypeForFileName(fd.cFileName));
            break;
        // Stands for column 3, as ColumnHeader has refused higher ones. DateText does not convert,
        // so the time is made local here.
        default: details->Text = DateText(FileTimeToQDateTime(fd.ftLastWriteTime).toLocalTime()); break;
        }
        return S_OK;
    }

    HRESULT GetDefaultColumnState(uint32_t column, uint32_t *flags) override
    {
        return ColumnState(kColumns, column, flags);
    }

protected:
    static constexpr TColumnDef kColumns[] = {{"TLShellColName", 0, 30, kColText},
                                              {"TLShellColSize", 1, 15, kColNumber},
                                              {"TLShellColType", 0, 15, kColText},
                                              {"TLShellColModified", 0, 15, kColDate}};

    // Valid only for an ikName element; the callers check the kind.
    QString ChildPath(PCItemIDList element) const { return JoinPath(FPath, ElementName(element)); }

    HRESULT BindChild(PCItemIDList element, TShellFolderPtr *folder) override
    {
        if (ILElementKind(element) != ikName)
            return E_INVALIDARG;
        // The combined list is given away: BindFileSystemChild passes it to the new folder or
        // frees it when it refuses.
        return BindFileSystemChild(ChildPath(element), ILCombine(FAbsolute, element), folder);
    }

    HRESULT ChildDisplayName(PCItemIDList element, uint32_t flags, QString *name) override
    {
        if (ILElementKind(element) != ikName)
            return E_INVALIDARG;
        // SHGDN_INFOLDER wins over the parsing flags. For a.txt in "/home/u", SHGDN_FORPARSING
        // gives "/home/u/a.txt", and together with SHGDN_INFOLDER just "a.txt".
        const bool parsing = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) && !(flags & SHGDN_INFOLDER);
        *name = parsing ? ChildPath(element) : ElementName(element);
        return S_OK;
    }

    bool ChildAttributes(PCItemIDList element, uint32_t asked, uint32_t *attributes) override
    {
        WIN32_FIND_DATAW fd;
        // The element may name something deleted since the list was made; this lookup is what
        // finds out.
        if (ILElementKind(element) != ikName || !NativeFindFirst(ChildPath(element), fd)) {
            *attributes = 0;
            return false;
        }
        *attributes = FileSystemAttributes(ChildPath(element), fd, asked);
        return true;
    }

    int CompareChildren(int column, PCItemIDList a, PCItemIDList b) override
    {
        // Folders before files, then the column, then the name.
        WIN32_FIND_DATAW fa, fb;
        // Each comparison looks both items up again, so sorting costs two lookups per step. An
        // item that is gone has no find data and sorts among the files.
        const bool ha = GetFindData(a, &fa), hb = GetFindData(b, &fb);
        const bool da = ha && fa.IsDirectory(), db = hb && fb.IsDirectory();
        if (da != db)
            return da ? -1 : 1;
        // Sizes and times are used only when both items were found; otherwise, and for the name
        // and type columns, the name alone decides.
        if (ha && hb) {
            if (column == 1 && fa.FileSize() != fb.FileSize())
                return fa.FileSize() < fb.FileSize() ? -1 : 1;
            if (column == 3) {
                const uint64_t ta = FileTimeToUInt64(fa.ftLastWriteTime), tb = FileTimeToUInt64(fb.ftLastWriteTime);
                if (ta != tb)
                    return ta < tb ? -1 : 1;
            }
        }
        // Equal sizes or times fall back to the name, which keeps the order of different items
        // definite.
        return TBaseFolder::CompareChildren(0, a, b);
    }

    QString FPath;
};

// Folders whose children are whole folder paths (volumes, user folders).
class TPathListFolder : public TBaseFolder
{
public:
    using TBaseFolder::TBaseFolder;

    // The name has to equal one of the paths exactly: with "/mnt/data" in the list, neither "data"
    // nor "/mnt/data/" is found.
    HRESULT ParseDisplayName(const QString &name, PItemIDList *pidl, uint32_t *) override
    {
        if (!pidl)
            return E_POINTER;
        *pidl = nullptr;
        for (const QString &p : Paths())
            if (p == name) {
                *pidl = PathElement(p);
                return S_OK;
            }
        return E_FILE_NOT_FOUND;
    }

    HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) override
    {
        // The children are directories by nature, so a request without SHCONTF_FOLDERS succeeds
        // with an empty enumeration.
        auto e = std::make_unique<TListEnum>();
        if (flags & SHCONTF_FOLDERS) {
            for (const QString &p : Paths()) {
                WIN32_FIND_DATAW fd;
                // The result is not tested on purpose of the loop: a path that cannot be looked up
                // at the moment is still listed.
                NativeFindFirst(p, fd);
                e->Add(PathElement(p), fd);
            }
        }
        *enumerator = std::move(e);
        return S_OK;
    }

    bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd) override
    {
        return ILElementKind(pidl) == ikFolderPath && fd && NativeFindFirst(ElementName(pidl), *fd);
    }

    bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index) override
    {
        WIN32_FIND_DATAW fd;
        if (!index || !GetFindData(pidl, &fd))
            return false;
        *index = FileSystemIcon(ElementName(pidl), fd, gilFlags & GIL_OPENICON);
        return true;
    }

    HRESULT GetDropTarget(PCItemIDList pidl, std::shared_ptr<IDropTarget> *target) override
    {
        if (!target)
            return E_POINTER;
        if (ILElementKind(pidl) != ikFolderPath)
            return E_INVALIDARG;
        // No lookup is made first, so a target is given out even if the path has gone; the drop
        // then fails.
        PItemIDList abs = ILCombine(FAbsolute, pidl);
        *target = std::make_shared<TFolderDropTarget>(abs, ElementName(pidl), false);
        ILFree(abs);
        return S_OK;
    }

protected:
    // Asked anew for each parse and enumeration, so a volume mounted or a directory added shows up
    // without a new folder object, once the source of the list knows of it.
    virtual QStringList Paths() const = 0;

    HRESULT BindChild(PCItemIDList element, TShellFolderPtr *folder) override
    {
        if (ILElementKind(element) != ikFolderPath)
            return E_INVALIDARG;
        return BindFileSystemChild(ElementName(element), ILCombine(FAbsolute, element), folder);
    }

    HRESULT ChildDisplayName(PCItemIDList element, uint32_t flags, QString *name) override
    {
        if (ILElementKind(element) != ikFolderPath)
            return E_INVALIDARG;
        // Unlike in a real directory, SHGDN_INFOLDER changes nothing here: the element's own text
        // is the whole path, and ParseDisplayName accepts nothing shorter.
        const QString path = ElementName(element);
        *name = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) ? path : FriendlyName(path);
        return S_OK;
    }

    // Two paths may share this name, such as "/mnt/a/data" and "/mnt/b/data", so it is for display
    // only and cannot be parsed back.
    virtual QString FriendlyName(const QString &path) const { return LastComponent(path); }

    // Answers from the element's kind without touching the disk, so a network mount that does not
    // respond cannot hold it up. The move, delete and rename bits are left out, as these children
    // are mount points or the user's standard directories.
    bool ChildAttributes(PCItemIDList element, uint32_t, uint32_t *attributes) override
    {
        if (ILElementKind(element) != ikFolderPath) {
            *attributes = 0;
            return false;
        }
        *attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET |
                      SFGAO_FILESYSANCESTOR | SFGAO_CANLINK | SFGAO_CANCOPY;
        return true;
    }
};

class TComputerFolder : public TPathListFolder
{
public:
    TComputerFolder() : TPathListFolder(ILCreateVirtualFolder(CLSID_MyComputer)) {}

    bool GetIconOf(PCItemIDList pidl, uint32_t, int *index) override
    {
        if (!index || ILElementKind(pidl) != ikFolderPath)
            return false;
        const QString path = ElementName(pidl);
        TTLIconRegistry &icons = TTLIconRegistry::Instance();
        // The mount table decides the icon, not a lookup of the mount point. The network test
        // comes first because a network share mounted below /media would also count as removable.
        // A path no longer in the table gets the hard disk icon after the loop.
        for (const TMountEntry &v : TMountTable::Instance().Volumes()) {
            if (v.MountPoint != path)
                continue;
            if (IsNetworkVolume(v))
                *index = icons.IndexOfThemeIcon(QStringLiteral("folder-remote"));
            else if (IsRemovableVolume(v))
                *index = icons.IndexOfThemeIcon(QStringLiteral("drive-removable-media"));
            else
                *index = icons.IndexOfThemeIcon(QStringLiteral("drive-harddisk"));
            return true;
        }
        *index = icons.IndexOfThemeIcon(QStringLiteral("drive-harddisk"));
        return true;
    }

    HRESULT GetDetailsOf(PCItemIDList pidl, uint32_t column, SHELLDETAILS *details) override
    {
        if (!details)
            return E_POINTER;
        if (const HRESULT hr = ColumnHeader(kColumns, pidl, column, details); hr != S_FALSE)
            return hr;
        if (ILElementKind(pidl) != ikFolderPath)
            return E_INVALIDARG;
        const QString path = ElementName(pidl);
        switch (column) {
        case 0: details->Text = FriendlyName(path); return S_OK;
        case 1:
        // The type and file system columns both need the volume's table entry. Without one, the
        // file system cell stays empty and the type is given as local.
        case 4: {
            TMountEntry volume;
            const bool known = VolumeOf(path, &volume);
            if (column == 4)
                details->Text = known ? volume.FsType : QString();
            else if (known && IsNetworkVolume(volume))
                details->Text = TLText("TLShellVolNetwork");
            else if (known && IsRemovableVolume(volume))
                details->Text = TLText("TLShellVolRemovable");
            else
                details->Text = TLText("TLShellVolLocal");
            return S_OK;
        }
        // Columns 2 and 3, the total and the free size.
        default: {
            // A volume that does not answer (a network mount gone) shows no sizes.
            struct statvfs sv;
            if (::statvfs(ToNativePath(path).constData(), &sv) != 0) {
                details->Text.clear();
                return S_OK;
            }
            // The block counts are in units of f_frsize; f_bsize stands in when a file system
            // reports 0 there.
            const uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
            // The count is widened to 64 bits before the multiplication, which could overflow a
            // narrower type: 262144 blocks of 4096 bytes make 1073741824, one unit of the GB step.
            // f_bavail is the space left to ordinary users, without the blocks reserved for root.
            details->Text = SizeText(uint64_t(column == 2 ? sv.f_blocks : sv.f_bavail) * unit);
            return S_OK;
        }
        }
    }

    HRESULT GetDefaultColumnState(uint32_t column, uint32_t *flags) override
    {
        return ColumnState(kColumns, column, flags);
    }

protected:
    static constexpr TColumnDef kColumns[] = {{"TLShellColName", 0, 25, kColText},
                                              {"TLShellColType", 0, 20, kColText},
                                              {"TLShellColTotalSize", 1, 15, kColNumber},
                                              {"TLShellColFreeSpace", 1, 15, kColNumber},
                                              {"TLShellColFileSystem", 0, 12, kColText}};

    // Copies the entry out because the list it is found in is a temporary that ends with the loop.
    // The mount point must match exactly; a path below it is not found.
    static bool VolumeOf(const QString &mountPoint, TMountEntry *volume)
    {
        for (const TMountEntry &v : TMountTable::Instance().Volumes())
            if (v.MountPoint == mountPoint) {
                *volume = v;
                return true;
            }
        return false;
    }

    QStringList Paths() const override { return ShellVolumeTopDirs(); }
    QString FriendlyName(const QString &path) const override
    {
        // The last component of "/" is "/" itself, so the root volume gets a worded name instead.
        return path == QLatin1String("/") ? TLText("TLShellRootVolume") : LastComponent(path);
    }
};

class TNetworkFolder : public TPathListFolder
{
public:
    TNetworkFolder() : TPathListFolder(ILCreateVirtualFolder(CLSID_NetworkPlaces)) {}

protected:
    // A network volume is listed here and under Computer too, since both read the same table. The
    // desktop root shows this folder only while the same test finds at least one.
    QStringList Paths() const override
    {
        QStringList out;
        for (const TMountEntry &v : TMountTable::Instance().Volumes())
            if (IsNetworkVolume(v))
                out << v.MountPoint;
        return out;
    }
};

class TLibrariesFolder : public TPathListFolder
{
public:
    TLibrariesFolder() : TPathListFolder(ILCreateVirtualFolder(CLSID_Libraries)) {}

protected:
    QStringList Paths() const override
    {
        QStringList out;
        const QString home = ShellHomeDirectory();
        const QHash<QString, QString> userDirs = XdgUserDirMap();
        // The order follows XdgUserDirNames, not the hash, whose order is arbitrary. The desktop
        // is left out because it is the root of the tree already.
        for (const QString &n : XdgUserDirNames()) {
            if (n == QLatin1String("DESKTOP"))
                continue;
            const QString dir = userDirs.value(n);
            // A directory set to home would repeat the whole home folder as a library. If music
            // and videos both point to one directory, it is listed once, and the element stays
            // unique.
            if (!dir.isEmpty() && dir != home && !out.contains(dir) && NativeDirectoryExists(dir))
                out << dir;
        }
        return out;
    }
};

// Identifies an entry by its trash directory and its name there. A NUL cannot occur in a path, so
// the join is unambiguous: without it, "/t/a" with "bc" and "/t/ab" with "c" would give the same
// key.
QByteArray TrashPayload(const TTrashEntry &e)
{
    return ToNativePath(e.TrashDir) + '\0' + ToNativePath(e.Name);
}

class TTrashFolder : public TBaseFolder
{
public:
    TTrashFolder() : TBaseFolder(ILCreateVirtualFolder(CLSID_RecycleBin)) {}

    HRESULT ParseDisplayName(const QString &, PItemIDList *pidl, uint32_t *) override
    {
        if (pidl)
            *pidl = nullptr;
        return E_NOTIMPL;
    }

    HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) override
    {
        auto e = std::make_unique<TListEnum>();
        // The trash is read before the lock is taken, so a slow disk does not hold up other calls
        // that only need the cached entries.
        const QList<TTrashEntry> entries = ListTrash(ShellTrashTopDirs());
        QMutexLocker lock(&FLock);
        // Drops what earlier listings left behind; otherwise entries that have been restored or
        // deleted would still be answered from the cache.
        FEntries.clear();
        for (const TTrashEntry &t : entries) {
            const QByteArray payload = TrashPayload(t);
            // Cached before the filter, so that entries this enumeration leaves out can still be
            // looked up quickly.
            FEntries.insert(payload, t);
            const bool folder = t.FindData.IsDirectory();
            if (folder ? !(flags & SHCONTF_FOLDERS) : !(flags & SHCONTF_NONFOLDERS))
                continue;
            WIN32_FIND_DATAW fd = t.FindData;
            // The listing shows the name the item had before it was deleted; the name inside the
            // trash stays in the payload.
            fd.cFileName = DisplayNameOf(t);
            e->Add(ILCreateElement(ikTrashEntry, payload), fd);
        }
        *enumerator = std::move(e);
        return S_OK;
    }

    bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd) override
    {
        TTrashEntry t;
        if (!fd || !Entry(pidl, &t))
            return false;
        *fd = t.FindData;
        fd->cFileName = DisplayNameOf(t);
        return true;
    }

    bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index) override
    {
        TTrashEntry t;
        if (!index || !Entry(pidl, &t))
            return false;
        *index = FileSystemIcon(t.OriginalPath.isEmpty() ? t.FilePath() : t.OriginalPath, t.FindData,
                                gilFlags & GIL_OPENICON);
        return true;
    }

    HRESULT GetDetailsOf(PCItemIDList pidl, uint32_t column, SHELLDETAILS *details) override
    {
        if (!details)
            return E_POINTER;
        if (const HRESULT hr = ColumnHeader(kColumns, pidl, column, details); hr != S_FALSE)
            return hr;
        TTrashEntry t;
        if (!Entry(pidl, &t))
            return E_FILE_NOT_FOUND;
        switch (column) {
        case 0: details->Text = DisplayNameOf(t); break;
        case 1: {
            // "/home/u/a.txt" gives "/home/u". For "/a.txt" the slash is at 0 and the part left of
            // it would be empty, so "/" is written instead.
            const qsizetype slash = t.OriginalPath.lastIndexOf(u'/');
            details->Text = slash <= 0 ? QStringLiteral("/") : t.OriginalPath.left(slash);
            break;
        }
        case 2: details->Text = DateText(t.DeletionDate); break;
        default: details->Text = t.FindData.IsDirectory() ? QString() : SizeText(t.FindData.FileSize());
        }
        return S_OK;
    }

    HRESULT GetDefaultColumnState(uint32_t column, uint32_t *flags) override
    {
        return ColumnState(kColumns, column, flags);
    }

protected:
    static constexpr TColumnDef kColumns[] = {{"TLShellColName", 0, 20, kColText},
                                              {"TLShellColOriginalLocation", 0, 40, kColText},
                                              {"TLShellColDateDeleted", 0, 20, kColDate},
                                              {"TLShellColSize", 1, 20, kColNumber}};

    static QString DisplayNameOf(const TTrashEntry &t)
    {
        return t.OriginalPath.isEmpty() ? t.Name : LastComponent(t.OriginalPath);
    }

    // Looks in the cache of the last enumeration first, then reads the trash. The entry is copied
    // out, since a reference into the hash would not survive another thread's EnumObjects. A
    // cached entry may have left the trash in the meantime; the next enumeration clears it.
    bool Entry(PCItemIDList element, TTrashEntry *entry)
    {
        if (ILElementKind(element) != ikTrashEntry)
            return false;
        const QByteArray payload = ILElementPayload(element);
        {
            QMutexLocker lock(&FLock);
            auto it = FEntries.constFind(payload);
            if (it != FEntries.cend()) {
                *entry = *it;
                return true;
            }
        }
        // Not from the last enumeration of this object: look it up afresh.
        for (const TTrashEntry &t : ListTrash(ShellTrashTopDirs())) {
            if (TrashPayload(t) == payload) {
                // The lock is taken again only for the insert, not during the listing. Two threads
                // that both get here store the same entry under the same key, which does no harm.
                QMutexLocker lock(&FLock);
                FEntries.insert(payload, t);
                *entry = t;
                return true;
            }
        }
        return false;
    }

    HRESULT BindChild(PCItemIDList element, TShellFolderPtr *folder) override
    {
        TTrashEntry t;
        if (!Entry(element, &t))
            return E_FILE_NOT_FOUND;
        // Only a trashed folder binds. From there down everything is an ordinary directory, so
        // items inside it are plain files and not trash entries; ShellTrashEntryOf accepts only
        // lists of exactly two elements.
        if (!t.FindData.IsDirectory())
            return E_INVALIDARG;
        *folder = std::make_shared<TFileSystemFolder>(t.FilePath(), ILCombine(FAbsolute, element));
        return S_OK;
    }

    HRESULT ChildDisplayName(PCItemIDList element, uint32_t flags, QString *name) override
    {
        TTrashEntry t;
        if (!Entry(element, &t))
            return E_FILE_NOT_FOUND;
        const bool parsing = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) && !(flags & SHGDN_INFOLDER);
        *name = parsing ? t.FilePath() : DisplayNameOf(t);
        return S_OK;
    }

    bool ChildAttributes(PCItemIDList element, uint32_t, uint32_t *attributes) override
    {
        TTrashEntry t;
        if (!Entry(element, &t)) {
            *attributes = 0;
            return false;
        }
        // Renaming is not offered, and a folder in the trash is not given the drop target bit.
        uint32_t a = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_FILESYSTEM;
        if (t.FindData.IsDirectory())
            a |= SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        if (t.FindData.IsSymlink())
            a |= SFGAO_LINK;
        *attributes = a;
        return true;
    }

    // Guards FEntries and is never held while the trash is being read.
    QMutex FLock;
    // Entries by TrashPayload: those of the last enumeration plus the ones Entry() had to look up
    // since.
    QHash<QByteArray, TTrashEntry> FEntries;
};

class TDesktopRootFolder : public TBaseFolder
{
public:
    // The root's list is empty, so a child's relative list is at the same time its absolute one.
    // Several methods here rely on that.
    TDesktopRootFolder() : TBaseFolder(ILCreateEmpty()) {}

    // The root is a virtual folder with a real directory behind it; its ikName children are the
    // items of that directory.
    QString FileSystemPath() const override { return ShellDesktopDirectory(); }

    HRESULT ParseDisplayName(const QString &name, PItemIDList *pidl, uint32_t *attributes) override
    {
        if (!pidl)
            return E_POINTER;
        HRESULT hr = S_OK;
        *pidl = ShellParseAbsoluteName(name, &hr);
        if (*pidl && attributes) {
            TShellFolderPtr parent;
            PItemIDList head = ILClone(*pidl);
            ILRemoveLastID(head);
            PCItemIDList last = ILFindLastID(*pidl);
            // A "::{GUID}" name gives a single element, whose parent is this folder. A path gives
            // Computer and more, so the attributes come from the folder that holds the last
            // element.
            if (ILIsEmpty(head))
                GetAttributesOf(1, &last, attributes);
            else if (SUCCEEDED(BindToObject(head, &parent)))
                parent->GetAttributesOf(1, &last, attributes);
            ILFree(head);
        }
        return hr;
    }

    HRESULT EnumObjects(uint32_t flags, std::unique_ptr<IEnumIDList> *enumerator) override
    {
        auto e = std::make_unique<TListEnum>();
        if (flags & SHCONTF_FOLDERS) {
            // Libraries is not listed, though it can be parsed and bound. The home folder gets
            // find data because it is a real directory; the other virtual folders have none.
            e->Add(ILCreateVirtualFolder(CLSID_UserFiles), HomeFindData());
            e->Add(ILCreateVirtualFolder(CLSID_MyComputer));
            e->Add(ILCreateVirtualFolder(CLSID_RecycleBin));
            // The first network volume is enough: the break keeps the Network folder from being
            // added once per share.
            for (const TMountEntry &v : TMountTable::Instance().Volumes())
                if (IsNetworkVolume(v)) {
                    e->Add(ILCreateVirtualFolder(CLSID_NetworkPlaces));
                    break;
                }
        }
        TFileSystemEnum files(ShellDesktopDirectory(), flags);
        PItemIDList child;
        WIN32_FIND_DATAW fd;
        while (files.Next(&child, &fd))
            e->Add(child, fd);
        *enumerator = std::move(e);
        return S_OK;
    }

    bool GetFindData(PCItemIDList pidl, WIN32_FIND_DATAW *fd) override
    {
        if (!fd)
            return false;
        if (ILElementKind(pidl) == ikName)
            return NativeFindFirst(JoinPath(ShellDesktopDirectory(), ElementName(pidl)), *fd);
        if (ILElementGuid(pidl) == CLSID_UserFiles) {
            *fd = HomeFindData();
            return true;
        }
        return false;
    }

    bool GetIconOf(PCItemIDList pidl, uint32_t gilFlags, int *index) override
    {
        if (!index)
            return false;
        TTLIconRegistry &icons = TTLIconRegistry::Instance();
        // An empty list asks for the root's own icon.
        if (ILIsEmpty(pidl)) {
            *index = icons.IndexOfThemeIcon(QStringLiteral("user-desktop"), {QStringLiteral("folder")});
            return true;
        }
        if (ILElementKind(pidl) == ikName) {
            WIN32_FIND_DATAW fd;
            const QString path = JoinPath(ShellDesktopDirectory(), ElementName(pidl));
            if (!NativeFindFirst(path, fd))
                return false;
            *index = FileSystemIcon(path, fd, gilFlags & GIL_OPENICON);
            return true;
        }
        // The trash icon depends on whether the trash is empty at this moment, so a kept index
        // goes out of date when something is recycled or restored, and has to be asked for again.
        const QUuid g = ILElementGuid(pidl);
        if (g == CLSID_UserFiles)
            *index = icons.IndexOfThemeIcon(QStringLiteral("user-home"), {QStringLiteral("folder")});
        else if (g == CLSID_MyComputer)
            *index = icons.IndexOfThemeIcon(QStringLiteral("computer"));
        else if (g == CLSID_RecycleBin)
            *index = icons.IndexOfThemeIcon(TrashIsEmpty(ShellTrashTopDirs()) ? QStringLiteral("user-trash")
                                                                               : QStringLiteral("user-trash-full"));
        else if (g == CLSID_NetworkPlaces)
            *index = icons.IndexOfThemeIcon(QStringLiteral("network-workgroup"));
        else if (g == CLSID_Libraries)
            *index = icons.IndexOfThemeIcon(QStringLiteral("folder"));
        else
            return false;
        return true;
    }

    HRESULT GetOverlayIndex(PCItemIDList pidl, int *oneBasedIndex) override
    {
        if (!oneBasedIndex)
            return E_POINTER;
        *oneBasedIndex = 0;
        if (ILElementKind(pidl) == ikName && NativeIsSymlink(JoinPath(ShellDesktopDirectory(), ElementName(pidl)))) {
            *oneBasedIndex = kLinkOverlayOneBased;
            return S_OK;
        }
        return S_FALSE;
    }

    HRESULT GetDropTarget(PCItemIDList pidl, std::shared_ptr<IDropTarget> *target) override
    {
        if (!target)
            return E_POINTER;
        target->reset();
        // An empty list means the desktop's background: items dropped there go to the desktop
        // directory.
        if (ILIsEmpty(pidl)) {
            *target = std::make_shared<TFolderDropTarget>(FAbsolute, ShellDesktopDirectory(), false);
            return S_OK;
        }
        const QUuid g = ILElementGuid(pidl);
        // pidl can serve as the target's absolute list, because the root adds nothing in front of
        // it.
        if (g == CLSID_RecycleBin) {
            *target = std::make_shared<TFolderDropTarget>(pidl, QString(), true);
            return S_OK;
        }
        if (g == CLSID_UserFiles) {
            *target = std::make_shared<TFolderDropTarget>(pidl, ShellHomeDirectory(), false);
            return S_OK;
        }
        if (ILElementKind(pidl) == ikName) {
            // A short-lived folder over the desktop directory applies the same rules as any other
            // directory. Its empty list makes the combined list equal to pidl, and the target
            // keeps a clone, so it does not need this object afterwards.
            TFileSystemFolder desktopDir(ShellDesktopDirectory(), ILCreateEmpty());
            return desktopDir.GetDropTarget(pidl, target);
        }
        return E_NOINTERFACE;
    }

protected:
    static WIN32_FIND_DATAW HomeFindData()
    {
        WIN32_FIND_DATAW fd;
        NativeFindFirst(ShellHomeDirectory(), fd);
        return fd;
    }

    HRESULT BindChild(PCItemIDList element, TShellFolderPtr *folder) override
    {
        if (ILElementKind(element) == ikName) {
            return BindFileSystemChild(JoinPath(ShellDesktopDirectory(), ElementName(element)), ILClone(element),
                                       folder);
        }
        const QUuid g = ILElementGuid(element);
        // Each call makes a new object, so what a trash folder has cached is not shared with one
        // bound later.
        if (g == CLSID_MyComputer)
            *folder = std::make_shared<TComputerFolder>();
        else if (g == CLSID_RecycleBin)
            *folder = std::make_shared<TTrashFolder>();
        else if (g == CLSID_NetworkPlaces)
            *folder = std::make_shared<TNetworkFolder>();
        else if (g == CLSID_Libraries)
            *folder = std::make_shared<TLibrariesFolder>();
        else if (g == CLSID_UserFiles)
            return BindFileSystemChild(ShellHomeDirectory(), ILClone(element), folder);
        else
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT ChildDisplayName(PCItemIDList element, uint32_t flags, QString *name) override
    {
        const bool parsing = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) && !(flags & SHGDN_INFOLDER);
        // An empty list asks for the desktop itself.
        if (ILIsEmpty(element)) {
            *name = parsing ? ShellDesktopDirectory() : TLText("TLShellDesktop");
            return S_OK;
        }
        if (ILElementKind(element) == ikName) {
            *name = parsing ? JoinPath(ShellDesktopDirectory(), ElementName(element)) : ElementName(element);
            return S_OK;
        }
        const QUuid g = ILElementGuid(element);
        if (g == CLSID_UserFiles) {
            *name = parsing ? ShellHomeDirectory() : TLText("TLShellHome");
            return S_OK;
        }
        const char *text = g == CLSID_MyComputer     ? "TLShellComputer"
                           : g == CLSID_RecycleBin   ? "TLShellTrash"
                           : g == CLSID_NetworkPlaces ? "TLShellNetwork"
                           : g == CLSID_Libraries    ? "TLShellLibraries"
                                                     : nullptr;
        // For the virtual folders SHGDN_FORPARSING alone decides: it gives the "::{GUID}" form
        // even with SHGDN_INFOLDER, while the address bar flag by itself gives the readable name.
        // QUuid writes lower case, hence the conversion.
        if (!text)
            return E_INVALIDARG;
        *name = (flags & SHGDN_FORPARSING) ? QStringLiteral("::") + g.toString(QUuid::WithBraces).toUpper()
                                           : TLText(text);
        return S_OK;
    }

    bool ChildAttributes(PCItemIDList element, uint32_t asked, uint32_t *attributes) override
    {
        if (ILIsEmpty(element)) {
            *attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET | SFGAO_FILESYSANCESTOR;
            return true;
        }
        if (ILElementKind(element) == ikName) {
            WIN32_FIND_DATAW fd;
            const QString path = JoinPath(ShellDesktopDirectory(), ElementName(element));
            if (!NativeFindFirst(path, fd)) {
                *attributes = 0;
                return false;
            }
            *attributes = FileSystemAttributes(path, fd, asked);
            return true;
        }
        const QUuid g = ILElementGuid(element);
        // Home is the only virtual folder with the file-system bit, as it has a path. The trash
        // takes drops but is not marked as holding file-system folders; Computer, Network and
        // Libraries take no drops, in line with GetDropTarget.
        if (g == CLSID_UserFiles)
            *attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET |
                          SFGAO_FILESYSANCESTOR | SFGAO_CANLINK | SFGAO_CANCOPY;
        else if (g == CLSID_RecycleBin)
            *attributes = SFGAO_FOLDER | SFGAO_DROPTARGET | SFGAO_CANLINK;
        else if (g == CLSID_MyComputer || g == CLSID_NetworkPlaces || g == CLSID_Libraries)
            *attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR | SFGAO_CANLINK;
        else {
            *attributes = 0;
            return false;
        }
        return true;
    }

    int CompareChildren(int column, PCItemIDList a, PCItemIDList b) override
    {
        // Virtual folders first, in their fixed order; then the Desktop items.
        auto rank = [](PCItemIDList e) {
            // Desktop items match none of the identifiers and get rank 5, behind the virtual
            // folders. Keep the order the same as in EnumObjects when a folder is added.
            const QUuid g = ILElementGuid(e);
            return g == CLSID_UserFiles ? 0 : g == CLSID_MyComputer ? 1 : g == CLSID_RecycleBin ? 2
                                       : g == CLSID_NetworkPlaces ? 3 : g == CLSID_Libraries ? 4 : 5;
        };
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        return TBaseFolder::CompareChildren(column, a, b);
    }
};

// Takes over absolute whatever the outcome: it is freed on refusal and otherwise belongs to the
// new folder, so callers never free it.
HRESULT BindFileSystemChild(const QString &path, PItemIDList absolute, TShellFolderPtr *folder)
{
    // Only something that exists and is no directory is refused; a missing path passes both tests.
    if (NativePathExists(path) && !NativeDirectoryExists(path)) {
        ILFree(absolute);
        return E_INVALIDARG;
    }
    *folder = std::make_shared<TFileSystemFolder>(path, absolute);
    return S_OK;
}

// Gives a path for an item that has one, the file inside the trash for a trash entry, "::{GUID}"
// for the other virtual folders, and an empty string when the list can no longer be bound. Callers
// tell a real path by its leading slash.
QString TFolderDropTarget::ShellParsingNameOfAbsolute(PCItemIDList absolute)
{
    QString name;
    SHGetDesktopFolder()->GetDisplayNameOf(absolute, SHGDN_FORPARSING, &name);
    return name;
}


} // namespace

// ---------------------------------------------------------------------------

TShellFolderPtr SHGetDesktopFolder()
{
    // Made on the first call, which C++ guards against threads racing, and kept until the program
    // ends. Absolute lists are resolved through this one object.
    static const TShellFolderPtr root = std::make_shared<TDesktopRootFolder>();
    return root;
}

QString ShellHomeDirectory()
{
    // Trailing slashes are cut because the result is compared with other paths as a string:
    // "/home/u//" becomes "/home/u". The size test leaves a lone "/" alone, and an unset HOME
    // gives "/".
    QString home = qEnvironmentVariable("HOME");
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home.isEmpty() ? QStringLiteral("/") : home;
}

QString ShellDesktopDirectory()
{
    return XdgUserDir(QStringLiteral("DESKTOP"));
}

QStringList ShellVolumeTopDirs()
{
    QStringList out;
    for (const TMountEntry &v : TMountTable::Instance().Volumes())
        out << v.MountPoint;
    // Keeps "/" in the answer whatever the table holds; DropIntoTrash uses this list to refuse a
    // volume's top folder.
    if (!out.contains(QStringLiteral("/")))
        out.prepend(QStringLiteral("/"));
    return out;
}

QStringList ShellTrashTopDirs()
{
    QStringList out{QStringLiteral("/")};
    // Goes through all mounts, not only the volumes: a mount left out of Computer, such as a tmpfs
    // or a bind mount, can have a trash of its own.
    for (const TMountEntry &m : TMountTable::Instance().All()) {
        const QString &top = m.MountPoint;
        // The kernel's own views hold no files of anyone's, and a look
        // inside an automount point would mount it.
        const bool kernelView = top == u"/proc" || top.startsWith(QLatin1String("/proc/")) || top == u"/sys" ||
                                top.startsWith(QLatin1String("/sys/"));
        // Several mounts may be stacked on one mount point, and "/" is in the list from the start;
        // the last test keeps each directory from being searched twice.
        if (!top.startsWith(u'/') || kernelView || m.FsType == QLatin1String("autofs") || out.contains(top))
            continue;
        out << top;
    }
    return out;
}

PItemIDList ShellParseAbsoluteName(const QString &name, HRESULT *result)
{
    HRESULT dummy;
    // Gives the code below something to write to when the caller passed no result.
    HRESULT &hr = result ? *result : dummy;
    QString n = name.trimmed();
    // The literal is the four characters of the Windows prefix for long paths; after the cut, the
    // rest is read like any other name.
    if (n.startsWith(QLatin1String("\\\\?\\")))
        n = n.mid(4);
    if (n.startsWith(QLatin1String("::{"))) {
        const QUuid g(QStringView(n).mid(2));
        // A braced GUID has 38 characters, 36 and two braces, so with the "::" the name must be
        // exactly 40 long. This refuses a GUID followed by more text, and an unknown GUID is
        // refused as well.
        for (const QUuid &known : {CLSID_MyComputer, CLSID_RecycleBin, CLSID_NetworkPlaces, CLSID_Libraries,
                                   CLSID_UserFiles})
            if (!g.isNull() && g == known && n.size() == 2 + 38) {
                hr = S_OK;
                return ILCreateVirtualFolder(g);
            }
        hr = E_INVALIDARG;
        return nullptr;
    }
    if (!n.startsWith(u'/')) {
        hr = E_INVALIDARG;
        return nullptr;
    }
    const QString path = LexicallyNormalAbsolutePath(n);
    if (!NativePathExists(path)) {
        hr = E_FILE_NOT_FOUND;
        return nullptr;
    }
    // The list must stay in a variable: VolumeForPath returns a pointer into it, which would
    // dangle if a temporary were passed.
    const QList<TMountEntry> volumes = TMountTable::Instance().Volumes();
    const TMountEntry *volume = VolumeForPath(volumes, path);
    const QString mount = volume ? volume->MountPoint : QStringLiteral("/");

    // A path becomes Computer, the volume, then one element per name below it. With a volume at
    // "/mnt/data", the path "/mnt/data/x/y" gives Computer, "/mnt/data", x, y.
    PItemIDList list = ILCreateVirtualFolder(CLSID_MyComputer);
    // Takes over the element and replaces list by the longer one, so exactly one list is left to
    // free at any point.
    auto append = [&list](PItemIDList element) {
        PItemIDList combined = ILCombine(list, element);
        ILFree(list);
        ILFree(element);
        list = combined;
    };
    append(PathElement(mount));
    // Skips the mount point and the slash after it: "/mnt/data" is 9 long, so the rest starts at
    // 10 with "x/y". The root's slash is part of the mount itself, hence the cut at 1. For the
    // mount point itself nothing is left and no name is added.
    const QString rest = mount == QLatin1String("/") ? path.mid(1) : path.mid(mount.size() + 1);
    for (const QString &c : rest.split(u'/', Qt::SkipEmptyParts)) {
        PItemIDList e = NameElement(c);
        // A name that cannot be made into an element ends the parse; a shortened list would point
        // to a parent folder instead of the item.
        if (!e) {
            ILFree(list);
            hr = E_INVALIDARG;
            return nullptr;
        }
        append(e);
    }
    hr = S_OK;
    return list;
}

// Decides from its arguments alone, without looking at any file. The wanted effect is chosen first
// and then checked against what the source allows.
uint32_t ShellDropEffectRule(bool isDropTarget, bool sameFolder, bool targetIsTrash, bool sameFileSystem,
                             uint32_t keyState, uint32_t allowed)
{
    if (!isDropTarget || sameFolder)
        return DROPEFFECT_NONE;
    uint32_t wanted;
    const bool ctrl = keyState & MK_CONTROL, shift = keyState & MK_SHIFT, alt = keyState & MK_ALT;
    // The trash always means a move, whatever keys are held. Otherwise Alt or Ctrl+Shift links,
    // Ctrl copies and Shift moves; the pair has to be tested before the single keys. Without keys,
    // items move within a file system and are copied to another.
    if (targetIsTrash)
        wanted = DROPEFFECT_MOVE;
    else if ((ctrl && shift) || alt)
        wanted = DROPEFFECT_LINK;
    else if (ctrl)
        wanted = DROPEFFECT_COPY;
    else if (shift)
        wanted = DROPEFFECT_MOVE;
    else
        wanted = sameFileSystem ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    if (allowed & wanted)
        return wanted;
    // The source does not allow it: a plain drag falls back to what it allows;
    // an effect the user asked for with a key is not replaced.
    if (targetIsTrash || keyState & (MK_CONTROL | MK_SHIFT | MK_ALT))
        return DROPEFFECT_NONE;
    // Copy is tried first because it leaves the source as it is. A plain drag within one file
    // system wants a move; if the source allows only a copy, it gets the copy, while with Shift
    // held it gets nothing.
    for (uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
        if (allowed & e)
            return e;
    return DROPEFFECT_NONE;
}

// The folder classes are local to this unit, so code elsewhere has to ask here. None of the
// classes tested derives from another, so the order of the tests is free. Whatever matches none, a
// null pointer included, is reported as a file-system folder.
TShellFolderKind ShellFolderKind(const TShellFolderPtr &folder)
{
    IShellFolder *f = folder.get();
    if (dynamic_cast<TDesktopRootFolder *>(f))
        return sfkDesktop;
    if (dynamic_cast<TComputerFolder *>(f))
        return sfkComputer;
    if (dynamic_cast<TTrashFolder *>(f))
        return sfkTrash;
    if (dynamic_cast<TNetworkFolder *>(f))
        return sfkNetwork;
    if (dynamic_cast<TLibrariesFolder *>(f))
        return sfkLibraries;
    return sfkFileSystem;
}

bool ShellTrashEntryOf(PCItemIDList absolute, TTrashEntry *entry)
{
    // An entry's absolute list is the trash folder and the entry, two elements. Longer lists lead
    // to items inside a trashed folder, which have no entry of their own.
    if (!absolute || !entry || ILGetCount(absolute) != 2)
        return false;
    if (ILElementGuid(absolute) != CLSID_RecycleBin)
        return false;
    PCItemIDList element = ILFindLastID(absolute);
    if (ILElementKind(element) != ikTrashEntry)
        return false;
    const QByteArray payload = ILElementPayload(element);
    // Reads the trash anew on each call instead of using a folder's cache, so an entry that has
    // gone is not returned. The price is one listing per call, also for each trash item of a drop.
    for (const TTrashEntry &t : ListTrash(ShellTrashTopDirs())) {
        if (TrashPayload(t) == payload) {
            *entry = t;
            return true;
        }
    }
    return false;
}
