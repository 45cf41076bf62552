/*
 * Wraps the shell namespace for the rest of the program: an absolute item-ID list is split into a
 * parent folder and a last element, and the parent is then asked for the name, attribute, icon,
 * overlay or drop target of that element. BindAbsolute is the common way in for absolute lists,
 * and HasAttribute for the attribute tests. The Desktop folder and the special lists are
 * process-wide state that InitGlobalVariables must fill before they are read. Lists returned or
 * written to a reference parameter belong to the caller, who releases them with PIDLFreeAndNil.
 */
#include "foundation/libTLPIDLFcts.h"

#include "foundation/TLKnownFolders.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdgUserDirs.h"

#include <mutex>

// These stay nil until InitGlobalVariables has run, so a function that reads one directly has to
// call it first.
TShellFolderPtr TLDesktopFolder;
PItemIDList TLDesktopVirtPIDL = nullptr;
PItemIDList TLDesktopPIDL = nullptr;
PItemIDList TLMyComputerPIDL = nullptr;
PItemIDList TLNetWorkPIDL = nullptr;
PItemIDList TLRecyclePIDL = nullptr;
PItemIDList TLControlPanelPIDL = nullptr;
TShellFolderPtr TLControlPanelFolder;
PItemIDList TLControlPanelSimplePIDL = nullptr;
PItemIDList TLSys32PIDL = nullptr;
PItemIDList TLLibrariesPIDL = nullptr;

namespace {

std::once_flag gInitOnce;

// Compares addresses, not contents: a clone of a special list is not special and is freed like any
// other. The nil entries are skipped.
bool IsSpecial(PCItemIDList pidl)
{
    for (PCItemIDList s : {TLNetWorkPIDL, TLMyComputerPIDL, TLDesktopVirtPIDL, TLRecyclePIDL, TLDesktopPIDL,
                           TLLibrariesPIDL, TLControlPanelPIDL, TLControlPanelSimplePIDL, TLSys32PIDL})
        if (s && s == pidl)
            return true;
    return false;
}

bool HasAttribute(const TShellFolderPtr &folder, PCItemIDList element, uint32_t bit)
{
    if (!folder || !element)
        return false;
    // The mask goes in as the question and comes back as the answer, so the bit has to be tested
    // after the call.
    uint32_t mask = bit;
    folder->GetAttributesOf(1, &element, &mask);
    return mask & bit;
}

// Binds the parent of an absolute list from the Desktop; false when that fails.
bool BindAbsolute(PCItemIDList absolute, TShellFolderPtr *parent, PCItemIDList *last)
{
    // Has to come before TLDesktopFolder is passed on below, as the folder is nil until then.
    InitGlobalVariables();
    if (!absolute)
        return false;
    // The result code has to be tested and not just the parent, because SHBindToParent hands out
    // the Desktop folder as parent even when binding failed.
    return SUCCEEDED(SHBindToParent(absolute, TLDesktopFolder, parent, last)) && *parent;
}

} // namespace

void InitGlobalVariables()
{
    // Runs once per process, and other threads wait here until it is done. Nothing called inside
    // may come back to InitGlobalVariables, since entering the same once_flag again from within
    // would hang. That rules out GetPIDLFromPath here, which starts with that call; the paths are
    // parsed with ShellParseAbsoluteName instead.
    std::call_once(gInitOnce, [] {
        TLDesktopFolder = SHGetDesktopFolder();
        TLDesktopVirtPIDL = ILCreateEmpty();
        TLDesktopPIDL = ShellParseAbsoluteName(ShellDesktopDirectory());
        if (!TLDesktopPIDL) // no Desktop folder: the home folder stands in
            TLDesktopPIDL = ShellParseAbsoluteName(ShellHomeDirectory());
        TLMyComputerPIDL = ILCreateVirtualFolder(CLSID_MyComputer);
        TLNetWorkPIDL = ILCreateVirtualFolder(CLSID_NetworkPlaces);
        TLRecyclePIDL = ILCreateVirtualFolder(CLSID_RecycleBin);
        TLLibrariesPIDL = ILCreateVirtualFolder(CLSID_Libraries);
        // Control Panel and System32 have no counterpart here.
    });
}

// ---------------------------------------------------------------------------
// Binding and names

HRESULT SHBindToParent(PCItemIDList pidl, const TShellFolderPtr &folder, TShellFolderPtr *parent,
                       PCItemIDList *last)
{
    InitGlobalVariables();
    if (!pidl)
        return E_POINTER;
    // A list of one element lies directly under the Desktop, and the empty list is the Desktop
    // itself. Neither has a head to bind, so the Desktop folder serves as parent and the list
    // itself as last element.
    if (ILGetCount(pidl) <= 1) {
        if (parent)
            *parent = TLDesktopFolder;
        if (last)
            *last = pidl;
        return S_OK;
    }
    // Only the copy is shortened; the caller's list stays whole. For a list A, B, C the head
    // becomes A, B and is bound, while last is set to C.
    PItemIDList head = ILClone(pidl);
    ILRemoveLastID(head);
    const TShellFolderPtr from = folder ? folder : TLDesktopFolder;
    TShellFolderPtr bound;
    const HRESULT hr = from->BindToObject(head, &bound);
    ILFree(head);
    // The result points into pidl and is not a copy: it must not be freed and is valid only as
    // long as pidl is.
    if (last)
        *last = ILFindLastID(pidl);
    // Callers get a usable folder even when binding fails; the failure shows only in the returned
    // code.
    if (parent)
        *parent = bound ? bound : TLDesktopFolder;
    return hr;
}

QString GetDisplayName(const TShellFolderPtr &folder, PCItemIDList pidl, uint32_t flags)
{
    if (!folder || !pidl)
        return {};
    QString name;
    if (FAILED(folder->GetDisplayNameOf(pidl, flags, &name)))
        return {};
    // Only names meant for parsing can hold a known-folder GUID that has to be turned into a path;
    // display names are returned as the folder gives them.
    if (flags & SHGDN_FORPARSING)
        name = ResolveKnowFolderGuidPath(name);
    return name;
}

QString GetDisplayNameFromAbsoluteID(PCItemIDList pidl)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!BindAbsolute(pidl, &parent, &last))
        return {};
    return GetDisplayName(parent, last, SHGDN_NORMAL);
}

QString GetDisplayNameFromAbsolutePath(const QString &path)
{
    // An empty path or one that can't be parsed gives nil here. Both calls below accept nil, so
    // the result is then an empty name.
    PItemIDList pidl = GetPIDLFromPath(path);
    const QString name = GetDisplayNameFromAbsoluteID(pidl);
    PIDLFreeAndNil(pidl);
    return name;
}

QString GetPathNameFromAbsoluteID(PCItemIDList pidl)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!BindAbsolute(pidl, &parent, &last))
        return {};
    return GetDisplayName(parent, last, SHGDN_FORPARSING);
}

QString GetPathNameFromCSIDL(int csidl)
{
    PItemIDList pidl = nullptr;
    GetPIDLFromCSIDL(pidl, csidl);
    const QString name = pidl ? GetPathNameFromAbsoluteID(pidl) : QString();
    PIDLFreeAndNil(pidl);
    return name;
}

QString GetPathNameFromFOLDERID(const QUuid &folderId)
{
    return KnownFolderPath(folderId);
}

// Prefers the list the known-folders manager holds, cloned so that the caller can free its own,
// and otherwise parses the folder's path. The old value of pidl is overwritten without being
// freed.
void GetPIDLFromFOLDERID(PItemIDList &pidl, const QUuid &folderId)
{
    TTLKnownFolder f;
    if (TTLKnownFoldersManager::Instance().Find(folderId, &f) && f.PIDL)
        pidl = ILClone(f.PIDL);
    else
        pidl = GetPIDLFromPath(KnownFolderPath(folderId));
}

// The widget is not used. Returns a new list for the caller to free, or nil for an empty path or a
// failed parse.
PItemIDList GetPIDLFromPath(QWidget *, const QString &path)
{
    InitGlobalVariables();
    PItemIDList pidl = nullptr;
    if (path.isEmpty() || FAILED(TLDesktopFolder->ParseDisplayName(path, &pidl, nullptr)))
        return nullptr;
    return pidl;
}

PItemIDList GetPIDLFromPath(const QString &path)
{
    return GetPIDLFromPath(nullptr, path);
}

PItemIDList RealFolderChildList(PCItemIDList folderPIDL, const QString &folderPath, const WIN32_FIND_DATAW &child,
                                std::optional<uint64_t> folderDevice)
{
    // With a folder on device 8, a child directory on device 9 is parsed by its full path. A file,
    // a symbolic link or a directory on device 8 takes the short way below, as does everything
    // when the folder's device is not known.
    if (folderDevice && child.IsDirectory() && !child.IsSymlink() && child.Device != *folderDevice)
        return GetPIDLFromPath(folderPath + child.cFileName);
    PItemIDList element = ILCreateElement(ikName, ToNativePath(child.cFileName));
    if (!element)
        return nullptr;
    // The combined list is a new one, so the single element is freed here and folderPIDL stays
    // with the caller.
    PItemIDList combined = ILCombine(folderPIDL, element);
    ILFree(element);
    return combined;
}

// Hands out clones, so freeing the result never touches the special lists. The old value of pidl
// is overwritten without being freed, so it must not be the last pointer to a list. An unhandled
// CSIDL gives nil.
void GetPIDLFromCSIDL(PItemIDList &pidl, int csidl)
{
    InitGlobalVariables();
    switch (csidl) {
    case CSIDL_DESKTOP: pidl = ILClone(TLDesktopVirtPIDL); break;
    case CSIDL_DESKTOPDIRECTORY: pidl = ILClone(TLDesktopPIDL); break;
    case CSIDL_DRIVES: pidl = ILClone(TLMyComputerPIDL); break;
    case CSIDL_NETWORK: pidl = ILClone(TLNetWorkPIDL); break;
    case CSIDL_BITBUCKET: pidl = ILClone(TLRecyclePIDL); break;
    case CSIDL_PERSONAL: pidl = GetPIDLFromPath(XdgUserDir(QStringLiteral("DOCUMENTS"))); break;
    case CSIDL_PROFILE: pidl = GetPIDLFromPath(ShellHomeDirectory()); break;
    default: pidl = nullptr; break; // Control Panel, System32: none here
    }
}

PItemIDList GetParentPIDL(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    // The caller owns the shortened copy. The parent of a one-element list is the empty list,
    // which stands for the Desktop.
    PItemIDList parent = ILClone(pidl);
    ILRemoveLastID(parent);
    return parent;
}

void GetNetWorkPIDL(PItemIDList &pidl)
{
    GetPIDLFromCSIDL(pidl, CSIDL_NETWORK);
}

void GetMyComputerPIDL(PItemIDList &pidl)
{
    GetPIDLFromCSIDL(pidl, CSIDL_DRIVES);
}

void GetDesktopVirtPIDL(PItemIDList &pidl)
{
    GetPIDLFromCSIDL(pidl, CSIDL_DESKTOP);
}

void GetRecyclePIDL(PItemIDList &pidl)
{
    GetPIDLFromCSIDL(pidl, CSIDL_BITBUCKET);
}

void GetDesktopPIDL(PItemIDList &pidl)
{
    GetPIDLFromCSIDL(pidl, CSIDL_DESKTOPDIRECTORY);
}

void GetSys32PIDL(PItemIDList &pidl)
{
    pidl = nullptr;
}

void GetLibrariesW7PIDL(PItemIDList &pidl)
{
    InitGlobalVariables();
    pidl = ILClone(TLLibrariesPIDL);
}

PItemIDList GetControlPanelPIDL()
{
    return nullptr;
}

// ---------------------------------------------------------------------------
// Attribute tests

bool IsFolder(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_FOLDER);
}

bool IsLink(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_LINK);
}

bool IsGhosted(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_GHOSTED);
}

bool IsShare(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_SHARE);
}

bool IsFileSystem(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_FILESYSTEM);
}

bool IsRenamable(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_CANRENAME);
}

bool HasSubFolder(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_HASSUBFOLDER);
}

bool IsDropTarget(const TShellFolderPtr &folder, PCItemIDList element)
{
    InitGlobalVariables();
    // The Desktop root is an empty list and so no element a parent folder could be asked about. It
    // is answered here by content, so a clone of the special list matches too.
    if (element && ILIsEqual(element, TLDesktopVirtPIDL))
        return true;
    return HasAttribute(folder, element, SFGAO_DROPTARGET);
}

bool IsMovable(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_CANMOVE);
}

bool IsLinkable(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_CANLINK);
}

bool IsCopiable(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_CANCOPY);
}

bool IsDeletable(const TShellFolderPtr &folder, PCItemIDList element)
{
    return HasAttribute(folder, element, SFGAO_CANDELETE);
}

bool IsFolder(PCItemIDList absolute)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!absolute)
        return false;
    BindAbsolute(absolute, &parent, &last);
    return IsFolder(parent, last);
}

bool IsLink(PCItemIDList absolute)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    return BindAbsolute(absolute, &parent, &last) && IsLink(parent, last);
}

bool IsFileSystem(PCItemIDList absolute)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    return BindAbsolute(absolute, &parent, &last) && IsFileSystem(parent, last);
}

bool IsFolder(const WIN32_FIND_DATAW &fd)
{
    return fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

// ---------------------------------------------------------------------------
// Icons and overlays

int GetShellIconIndex(const TShellFolderPtr &folder, PCItemIDList relative, PCItemIDList absolute)
{
    int index = -1;
    if (folder && relative && folder->GetIconOf(relative, GIL_FORSHELL, &index) && index >= 0)
        return index;
    // The folder could not tell: ask the item's own parent.
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    // A second try makes sense only with another folder object; the one passed in has already been
    // asked.
    if (absolute && BindAbsolute(absolute, &parent, &last) && parent != folder &&
        parent->GetIconOf(last, GIL_FORSHELL, &index) && index >= 0)
        return index;
    // Returned as a constant because a failed GetIconOf may have left something else in index.
    return -1;
}

int GetShellIconIndex(PCItemIDList absolute)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!BindAbsolute(absolute, &parent, &last))
        return -1;
    return GetShellIconIndex(parent, last, absolute);
}

int GetShellIconIndex(const QString &path)
{
    PItemIDList pidl = GetPIDLFromPath(path);
    if (!pidl)
        return -1;
    const int index = GetShellIconIndex(pidl);
    PIDLFreeAndNil(pidl);
    return index;
}

int GetShellImageOverlay(PCItemIDList absolute, bool forceShared)
{
    int result = -1;
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (BindAbsolute(absolute, &parent, &last)) {
        int oneBased = 0;
        // The folder counts overlays from 1, with 0 for none, while callers count from 0 with -1
        // for none: 3 becomes 2, and 0 leaves -1.
        if (SUCCEEDED(parent->GetOverlayIndex(last, &oneBased)) && oneBased > 0)
            result = oneBased - 1;
    }
    // An overlay the folder reported wins; the forced index 0 only fills the gap when there is
    // none.
    if (forceShared && result == -1)
        result = 0;
    return result;
}

// ---------------------------------------------------------------------------
// Memory and text form

void PIDLFreeAndNil(PItemIDList &pidl)
{
    // Special lists are shared by the whole process and survive this call; just the caller's
    // variable is cleared.
    if (pidl && !IsSpecial(pidl))
        ILFree(pidl);
    pidl = nullptr;
}

QByteArray RawPidlToString(PCItemIDList pidl)
{
    return ILToBytes(pidl);
}

QByteArray PIDLToString(PCItemIDList pidl)
{
    QByteArray out;
    if (!pidl)
        return out;
    const QByteArray raw = ILToBytes(pidl);
    // A byte takes at most four characters: "#" and up to three digits.
    out.reserve(raw.size() * 4);
    for (char c : raw) {
        out.append('#');
        // The cast to unsigned keeps bytes above 127 from being written as negative numbers. The
        // bytes 20, 0, 255 become "#20#0#255", which StringToPIDL reads back.
        out.append(QByteArray::number(uint8_t(c)));
    }
    return out;
}

PItemIDList StringToPIDL(const QByteArray &text)
{
    const qsizetype first = text.indexOf('#');
    if (first < 0)
        return nullptr;
    QByteArray raw;
    raw.reserve(text.count('#'));
    // Starts after the first "#", as splitting from the mark itself would yield an empty first
    // field, and an empty field fails the conversion and rejects the whole text. So "#20#0" gives
    // the fields 20 and 0, while "#20#" gives nil.
    for (const QByteArray &field : text.mid(first + 1).split('#')) {
        bool ok = false;
        const int value = field.toInt(&ok, 10);
        if (!ok)
            return nullptr;
        raw.append(char(value & 0xFF));
    }
    // A stored value may be damaged or edited: only a well-formed list is taken.
    return ILFromBytes(raw);
}

// ---------------------------------------------------------------------------
// Existence tests

namespace {

bool IsRealPathName(const QString &name)
{
    return name.startsWith(u'/');
}

// The item itself: a link whose target is gone still is an item (it can be
// copied, moved, trashed and deleted like any other).
bool ExistsAsFileOrFolder(const QString &name)
{
    return NativePathExists(name);
}

} // namespace

bool ILIsExisting(PCItemIDList pidl)
{
    if (!pidl)
        return false;
    const QString name = GetPathNameFromAbsoluteID(pidl);
    if (!IsRealPathName(name))
        return true; // virtual items ("::{...}") and the like
    return ExistsAsFileOrFolder(name);
}

// Judged by the disk and not by the form of the name: true whenever nothing exists natively at the
// item's path name. Nil gives false.
bool ILIsVirtual(PCItemIDList pidl)
{
    if (!pidl)
        return false;
    return !ExistsAsFileOrFolder(GetPathNameFromAbsoluteID(pidl));
}

// A plain file is excluded first, so an item that is a file on disk doesn't count as a folder here
// even if the namespace gives it the folder attribute.
bool ILFolderIsExisting(PCItemIDList pidl)
{
    const QString name = GetPathNameFromAbsoluteID(pidl);
    return !name.isEmpty() && !NativeFileExists(name) && IsFolder(pidl);
}

// For a non-empty name this is the exact opposite of ILFolderIsExisting, so a change to one test
// has to be made in the other. With an empty name both are false.
bool ILFileIsExisting(PCItemIDList pidl)
{
    const QString name = GetPathNameFromAbsoluteID(pidl);
    return !name.isEmpty() && (NativeFileExists(name) || !IsFolder(pidl));
}

// ---------------------------------------------------------------------------
// Times

QDateTime FileTimeToDateTime(const FILETIME &ft)
{
    const QDateTime utc = FileTimeToQDateTime(ft);
    return utc.isValid() ? utc.toLocalTime() : QDateTime();
}

FILETIME DateTimeToFileTime(const QDateTime &local)
{
    return QDateTimeToFileTime(local.toUTC());
}

// ---------------------------------------------------------------------------
// Drop effect

uint32_t KeyStateFromShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    uint32_t state = 0;
    // With no button reported, the left one is assumed. Right button and Ctrl give MK_CONTROL and
    // MK_RBUTTON without MK_LBUTTON; the separate left-button test below still adds it when left
    // and right are held together.
    if (!(buttons & (Qt::RightButton | Qt::MiddleButton)))
        state |= MK_LBUTTON;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    return state;
}

uint32_t DropPIDLTargetGetEffect(const std::vector<PCItemIDList> &dragged, PCItemIDList targetAbsolute,
                                 uint32_t keyState)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (!BindAbsolute(targetAbsolute, &parent, &last))
        return DROPEFFECT_NONE;
    return DropPIDLTargetGetEffect(dragged, parent, last, targetAbsolute, keyState);
}

uint32_t DropPIDLTargetGetEffect(const std::vector<PCItemIDList> &dragged, const TShellFolderPtr &targetParent,
                                 PCItemIDList targetRelative, PCItemIDList targetAbsolute, uint32_t keyState)
{
    if (!targetParent || !targetRelative)
        return DROPEFFECT_NONE;
    if (!dragged.empty()) {
        // Only the first dragged item is looked at, so the items are taken to come from one
        // folder. Dragging /home/a/x onto /home/a has no effect, because the target is already the
        // parent.
        PItemIDList source = GetParentPIDL(dragged.front());
        const bool sameFolder = ILIsEqual(source, targetAbsolute);
        ILFree(source);
        if (sameFolder || !IsDropTarget(targetParent, targetRelative))
            return DROPEFFECT_NONE;
    }
    std::shared_ptr<IDropTarget> target;
    if (FAILED(targetParent->GetDropTarget(targetRelative, &target)) || !target)
        return DROPEFFECT_NONE;
    // All three effects are offered; the target picks from them by the key state. An empty drag
    // list skips the checks above and is put to the target directly.
    return target->DragOver(dragged, keyState, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}
