// Our own provider of context-menu entries in place of a desktop shell: the
// entries depend on what the items are (files, folders, Trash entries, the
// Trash itself) and on what their attributes allow; the verbs they run go
// through the launcher, the clipboard, the file-operation request door and
// the trash of the namespace.
#include "shellui/uShellContextMenu.h"

#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "shellui/TLPropertiesDialog.h"
#include "shellui/uAssocHandlers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSet>

#include <exception>
#include <memory>

namespace {

// The function-local static is built on first use, so the tracker can be set or read at any moment
// without depending on the order in which globals are initialised.
TCtxtMenuTracker &Tracker()
{
    static TCtxtMenuTracker tracker;
    return tracker;
}

// Command ids of the provider, all in 1..CtxtMenuLastShellId.
enum : int32_t
{
    // Numbering starts at 1 because 0 means "no command" both in CommandOfVerb and in Popup. Popup
    // runs only ids strictly below CtxtMenuLastShellId, so an id added here has to stay under that
    // limit.
    idOpen = 1,
    idOpenWith,
    idRestore,
    idCut,
    idCopy,
    idPaste,
    idLink,
    idRename,
    idDelete,
    idOpenContaining,
    idEmpty,
    idProperties,
};

// Pairs a command id with its verb. The table is read in both directions, by CommandOfVerb and by
// CtxtMenuCommandVerb, which keeps menu choices and verbs given by name in step.
struct TVerbDef
{
    int32_t Id;
    const char *Verb;
};
// A new command needs an id above, a row here and a case in RunVerb. Without the row its id yields
// an empty verb, and neither Popup nor ExecuteCommand can run it.
constexpr TVerbDef kVerbs[] = {
    {idOpen, "open"},       {idOpenWith, "openwith"},
    {idRestore, "restore"}, {idCut, "cut"},
    {idCopy, "copy"},       {idPaste, "paste"},
    {idLink, "link"},       {idRename, "rename"},
    {idDelete, "delete"},   {idOpenContaining, "opencontaining"},
    {idEmpty, "empty"},     {idProperties, "properties"},
};

// Case is ignored, so "Paste" and "paste" both give 6. An unknown or empty verb gives 0, which
// callers treat as no command.
int32_t CommandOfVerb(const QString &verb)
{
    for (const TVerbDef &v : kVerbs)
        if (verb.compare(QLatin1String(v.Verb), Qt::CaseInsensitive) == 0)
            return v.Id;
    return 0;
}

// The verbs the caller carries out its own way, and the results telling it which.
int32_t InterceptedResult(const QString &verb)
{
    // Popup asks this before running anything, so "delete" chosen in a menu is only reported to
    // the caller as CtxtMenuDelete. ExecuteCommand refuses rename and opencontaining but still
    // runs delete itself.
    static const struct
    {
        const char *Verb;
        int32_t Result;
    } kIntercepted[] = {{"rename", CtxtMenuRename},
                        {"find", CtxtMenuFind},
                        {"delete", CtxtMenuDelete},
                        {"opencontaining", CtxtMenuOpenContaining}};
    for (const auto &i : kIntercepted)
        if (verb.compare(QLatin1String(i.Verb), Qt::CaseInsensitive) == 0)
            return i.Result;
    return 0;
}


// Handler icons shared by every Open-with submenu of the process.
TImageCollection &OpenWithImages()
{
    // The manager behind the Open-with lists gets the address of this collection and remembers it,
    // so it has to outlive any single menu; a static does.
    static TImageCollection images;
    return images;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole string. "/home/a.txt" gives
// "a.txt", while "/" or a path ending in a slash gives an empty string, which callers must handle.
QString LastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Points at the manager made by GetShellCtxtMenuManager and is reset by that manager's destructor.
// GManagerExists also covers a manager constructed directly, which this pointer does not know
// about.
TShellCtxtMenuManager *GShellCtxtMenuManager = nullptr;
bool GManagerExists = false;

} // namespace

// An id outside the table, such as one of the caller's own entries, gives an empty string;
// InterceptedResult and RunVerb then find no match for it.
QString CtxtMenuCommandVerb(int32_t id)
{
    for (const TVerbDef &v : kVerbs)
        if (v.Id == id)
            return QString::fromLatin1(v.Verb);
    return {};
}

// The tracker stays in force for later menus until another is set. Popup tests it first, so one
// that tests false brings back the real menu.
void SetCtxtMenuTrackerForTests(TCtxtMenuTracker tracker)
{
    Tracker() = std::move(tracker);
}

// ---------------------------------------------------------------------------
// TShellContextMenu

TShellContextMenu::TShellContextMenu(QObject *owner, QWidget *parentWindow)
    : QObject(owner), FParentWindow(parentWindow)
{
}

TShellContextMenu::~TShellContextMenu()
{
    Reset();
}

// Every Init starts here, so a host can be used again for other items. The lists in PidlListArray
// are not freed one by one: they are either borrowed from the lists given to BindAll or are pidl
// itself, which is freed above.
void TShellContextMenu::Reset()
{
    PIDLFreeAndNil(pidl);
    PIDLFreeAndNil(ToDesktopPIDL);
    ILFreeArray(FAbsolute);
    PidlListArray.clear();
    FParentRep.reset();
    FParentPath.clear();
}

// Binds every list to its parent folder. Items of different folders cannot
// be asked from one folder: they are refused rather than asked from the
// wrong one.
bool TShellContextMenu::BindAll(const TIDListArray &absolute, bool copyChild)
{
    // Returning false midway leaves the lists gathered so far in the members. Both callers
    // therefore call Reset on failure, and a new caller has to do the same.
    TShellFolderPtr common;
    for (PItemIDList list : absolute) {
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        if (!list || FAILED(SHBindToParent(list, nullptr, &parent, &last)) || !parent || !last)
            return false;
        // Two files in one folder pass. One item from /a and one from /b fail here, which makes
        // the whole Init fail, so no menu is shown for a part of the selection.
        if (common && !ILIsEqual(common->GetCurFolder(), parent->GetCurFolder()))
            return false;
        common = parent;
        // This keeps the child list that SHBindToParent returned for the caller's list, not a
        // copy, so the lists passed in must stay alive while the host is in use. FAbsolute holds
        // clones of its own, which Reset frees.
        PidlListArray.push_back(const_cast<PItemIDList>(last));
        FAbsolute.push_back(ILClone(list));
    }
    if (copyChild) {
        // For a single item the child becomes a clone owned through pidl, and the array entry is
        // redirected to it. Reset frees it once, through pidl.
        pidl = ILClone(PidlListArray.front());
        PidlListArray.front() = pidl;
    }
    FParentRep = common;
    return FParentRep && !PidlListArray.empty() && PidlListArray.front();
}

bool TShellContextMenu::Init(const TIDListArray &pidls)
{
    // The extra captions are cleared here as well, so a caller has to set them after Init, as
    // ShowMenuAsApp does; captions set earlier would be lost.
    Reset();
    ItemStringToAdd0.clear();
    ItemStringToAdd1.clear();
    ItemStringToAdd2.clear();
    if (pidls.empty() || !pidls.front())
        return false;
    ToDesktopPIDL = ILClone(pidls.front());
    if (!BindAll(pidls, false)) {
        Reset();
        return false;
    }
    return true;
}

bool TShellContextMenu::Init(PCItemIDList absolute)
{
    Reset();
    if (!absolute)
        return false;
    // BindAll is given the host's own clone, so the caller may free its list as soon as this
    // returns. The overload taking a path relies on that.
    ToDesktopPIDL = ILClone(absolute);
    if (!BindAll({ToDesktopPIDL}, true)) {
        Reset();
        return false;
    }
    return true;
}

bool TShellContextMenu::Init(const QString &fileName)
{
    Reset();
    PItemIDList absolute = GetPIDLFromPath(fileName);
    if (!absolute)
        return false;
    const bool ok = Init(absolute);
    ILFree(absolute);
    // The parent path is set last because the nested Init calls Reset, which clears it. For
    // "/home/a.txt" it becomes "/home/", with the slash kept.
    if (ok)
        FParentPath = fileName.left(fileName.lastIndexOf(u'/') + 1);
    return ok;
}

bool TShellContextMenu::IsTrashEntryHost() const
{
    return FParentRep && ShellFolderKind(FParentRep) == sfkTrash;
}

// True only when the Trash itself is the one selected item: a single absolute list with a single
// element carrying its GUID. Entries inside the Trash are recognised by IsTrashEntryHost from
// their parent folder.
bool TShellContextMenu::IsTrashFolderHost() const
{
    return FAbsolute.size() == 1 && ILGetCount(FAbsolute.front()) == 1 &&
           ILElementGuid(FAbsolute.front()) == CLSID_RecycleBin;
}

// Works out the entries from the current state of items, clipboard and Trash on each call. Entries
// that make no sense for the items are left out, while those that are only impossible now are
// added disabled. The group numbers tell Popup where separators go.
std::vector<TShellContextMenu::TMenuEntry> TShellContextMenu::ProviderEntries(bool canRename) const
{
    std::vector<TMenuEntry> out;
    if (!FParentRep || PidlListArray.empty())
        return out;
    auto add = [&out](int32_t id, const char *caption, int group, bool enabled = true) {
        out.push_back({id, TLText(caption), enabled, group});
    };
    if (IsTrashFolderHost()) {
        add(idOpen, "TLCtxtOpen", 0);
        add(idEmpty, "TLCtxtEmptyTrash", 1, !TrashIsEmpty(ShellTrashTopDirs()));
        add(idProperties, "TLCtxtProperties", 5);
        return out;
    }

    std::vector<PCItemIDList> items(PidlListArray.begin(), PidlListArray.end());
    // The mask goes in as the question and comes back as the answer. If the call fails it is set
    // to 0: Cut, Copy, Delete and the link entry are then disabled and Rename is left out, while
    // Open and Properties remain.
    uint32_t attrs = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE |
                     SFGAO_DROPTARGET | SFGAO_FOLDER | SFGAO_FILESYSTEM;
    if (FAILED(FParentRep->GetAttributesOf(uint32_t(items.size()), items.data(), &attrs)))
        attrs = 0;
    const bool trashEntries = IsTrashEntryHost();
    const bool single = FAbsolute.size() == 1;
    const QString singlePath = single ? GetPathNameFromAbsoluteID(FAbsolute.front()) : QString();
    // Open with and Paste both need one item with a real path. The leading slash is checked
    // besides the attribute, because the name of an item need not be a file path.
    const bool singleFsPath = single && (attrs & SFGAO_FILESYSTEM) && singlePath.startsWith(u'/');

    if (trashEntries) {
        add(idRestore, "TLCtxtRestore", 0);
    } else {
        add(idOpen, "TLCtxtOpen", 0);
        if (singleFsPath && !(attrs & SFGAO_FOLDER))
            add(idOpenWith, "TLCtxtOpenWith", 0);
    }
    add(idCut, "TLCtxtCut", 2, attrs & SFGAO_CANMOVE);
    add(idCopy, "TLCtxtCopy", 2, attrs & SFGAO_CANCOPY);
    // Offered for exactly one folder, which matches RunPaste taking the single selected item as
    // the target. It is disabled while the clipboard holds no files.
    if (!trashEntries && singleFsPath && (attrs & SFGAO_FOLDER))
        add(idPaste, "TLCtxtPaste", 2, ClipboardHasFiles());
    // Needs a parent folder with a path on disk, since RunLink creates the link beside the item
    // and gives up when that path is empty.
    if (!trashEntries)
        add(idLink, "TLCtxtCreateLink", 3, (attrs & SFGAO_CANLINK) && !FParentRep->FileSystemPath().isEmpty());
    if (canRename && (attrs & SFGAO_CANRENAME))
        add(idRename, "TLCtxtRename", 3);
    // The two captions match what RunDelete does: entries already in the Trash are destroyed,
    // other items are moved to it.
    add(idDelete, trashEntries ? "TLCtxtDelete" : "TLCtxtMoveToTrash", 3, attrs & SFGAO_CANDELETE);
    if (OpenContainingInMenu)
        add(idOpenContaining, "TLCtxtOpenContaining", 4);
    add(idProperties, "TLCtxtProperties", 5);
    return out;
}

void TShellContextMenu::FillOpenWith(QMenu *submenu) const
{
    const QString path = GetPathNameFromAbsoluteID(FAbsolute.front());
    // Only a dot after the first character starts an extension. "report.tar.gz" gives ".gz", while
    // ".bashrc" has its dot at 0 and "README" has -1, so both give an empty extension.
    const qsizetype dot = LastComponent(path).lastIndexOf(u'.');
    const QString ext = dot > 0 ? LastComponent(path).mid(dot) : QString();
    // Passing true waits for the load, so the list is in the cache when PopulateSubMenuItem reads
    // it below; hence the ready event has nothing to do. The wait keeps serving events, so other
    // code of the thread may run meanwhile.
    TAssocHandlerManager::Instance()->LoadHandlersAsync(
        ext, [](QObject *, const QString &, const PAssocHandlerList &) {}, &OpenWithImages(), true);
    // The helper lives with the submenu: its entries start the handler on the file themselves.
    auto *helper = new TAssocHandlerSpTBXHelper(
        [path](QObject *, QString &filePath, bool &abort) {
            // The path is captured by value because this runs when an entry is clicked, after
            // FillOpenWith has returned.
            filePath = path;
            abort = false;
        },
        submenu);
    helper->PopulateSubMenuItem(submenu, ext, &OpenWithImages(), 16, true, true);
}

// Shows the menu and returns what was chosen: CtxtMenuNothing, one of the caller's own entries, an
// intercepted result the caller must act on, or the id of a command. An id does not tell whether
// its verb succeeded, since the result of RunVerb is not passed on.
int32_t TShellContextMenu::Popup(int x, int y, bool noRename)
{
    if (!FParentRep || PidlListArray.empty() || FAbsolute.empty())
        return CtxtMenuNothing;

    QMenu menu(FParentWindow.data());
    QSet<QAction *> ours;
    const QString own[3] = {ItemStringToAdd0, ItemStringToAdd1, ItemStringToAdd2};
    bool anyOwn = false;
    for (int k = 0; k < 3; ++k) {
        if (own[k].isEmpty())
            continue;
        QAction *a = menu.addAction(own[k]);
        // The id follows the slot, not the position in the menu. With only ItemStringToAdd2 set,
        // its entry is the first one shown but still carries CtxtMenuOwnEntry0 + 2.
        a->setData(CtxtMenuOwnEntry0 + k);
        ours << a;
        anyOwn = true;
    }
    if (anyOwn)
        menu.addSeparator();

    const std::vector<TMenuEntry> entries = ProviderEntries(!noRename);
    QMenu *openWith = nullptr;
    int lastGroup = -1;
    for (const TMenuEntry &e : entries) {
        // A separator goes in wherever the group changes. Groups 0, 0, 2, 2, 3, 5 give three of
        // them, before the first 2, the 3 and the 5; starting from -1 keeps one from appearing
        // before the first entry.
        if (lastGroup >= 0 && e.Group != lastGroup)
            menu.addSeparator();
        lastGroup = e.Group;
        QAction *a;
        if (e.Id == idOpenWith) {
            openWith = menu.addMenu(e.Caption);
            a = openWith->menuAction();
            FillOpenWith(openWith);
        } else {
            a = menu.addAction(e.Caption);
        }
        a->setData(e.Id);
        a->setEnabled(e.Enabled);
        ours << a;
    }

    int32_t chosen = 0;
    // A tracker replaces the modal menu and answers with an id directly, so the code below handles
    // its answer the same way as a real choice.
    if (Tracker()) {
        chosen = Tracker()(menu, QPoint(x, y));
    } else if (QAction *a = menu.exec(QPoint(x, y))) {
        // Only actions added in this method carry our ids. An action of the submenu was put there
        // by the helper, so its data must not be read as a command. A dismissed menu returns null
        // and leaves chosen at 0.
        if (ours.contains(a))
            chosen = a->data().toInt();
        else if (openWith)
            chosen = idOpenWith; // an application of the submenu, already started by it
    }

    if (chosen >= CtxtMenuOwnEntry0 && chosen <= CtxtMenuOwnEntry2)
        return chosen;
    if (chosen <= 0)
        return CtxtMenuNothing;
    const QString verb = CtxtMenuCommandVerb(chosen);
    // For example, choosing Rename gives 8, then "rename", then CtxtMenuRename, and nothing is run
    // here.
    if (const int32_t intercepted = InterceptedResult(verb))
        return intercepted;
    if (chosen < CtxtMenuLastShellId && chosen != idOpenWith) {
        // Runs the verb only if it was offered and enabled when the menu was built. If a tracker
        // answers 6 (paste) for a plain file, no entry matches and nothing runs, though 6 is still
        // returned.
        for (const TMenuEntry &e : entries)
            if (e.Id == chosen && e.Enabled)
                RunVerb(verb);
    }
    return chosen;
}

// Runs a verb without showing a menu, under the same conditions as the menu: the entries are
// worked out afresh, and a verb that is absent or disabled returns false.
bool TShellContextMenu::ExecuteCommand(const QString &verb)
{
    const int32_t id = CommandOfVerb(verb);
    if (!id || id == idOpenWith || InterceptedResult(verb) == CtxtMenuRename ||
        InterceptedResult(verb) == CtxtMenuOpenContaining)
        return false; // these need the user or the caller's view
    for (const TMenuEntry &e : ProviderEntries(true))
        if (e.Id == id)
            return e.Enabled && RunVerb(CtxtMenuCommandVerb(id));
    return false;
}

bool TShellContextMenu::RunVerb(const QString &verb)
{
    // Openwith, rename and opencontaining have no case here and return false, as they are carried
    // out elsewhere.
    switch (CommandOfVerb(verb)) {
    case idOpen:
        return RunOpen();
    case idCut:
        return RunClipboard(true);
    case idCopy:
        return RunClipboard(false);
    case idPaste:
        return RunPaste();
    case idDelete:
        return RunDelete();
    case idLink:
        return RunLink();
    case idProperties:
        return RunProperties();
    case idRestore:
        return RunRestore();
    case idEmpty:
        return EmptyTrash(ShellTrashTopDirs());
    default:
        return false;
    }
}

bool TShellContextMenu::RunOpen()
{
    bool all = true;
    // The call stands before "&& all" so that every item is opened even after one has failed; the
    // other order would stop at the first failure. Results above 32 mean success, as with
    // ShellExecute.
    for (PCItemIDList p : FAbsolute)
        all = ExecuteFromPIDL(FParentWindow.data(), p, QStringLiteral("open"), SW_SHOWNORMAL) > 32 && all;
    return all;
}

bool TShellContextMenu::RunClipboard(bool cut)
{
    // Qt's clipboard needs a QGuiApplication. In a process running only a QCoreApplication the
    // verb fails instead of touching it.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(MakeFilesMimeData(FAbsolute, cut));
    return true;
}

// The one item is the folder to paste into.
bool TShellContextMenu::RunPaste()
{
    if (FAbsolute.size() != 1 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // This object still belongs to the clipboard: it is only read, and not used again after the
    // clipboard may have changed.
    const QMimeData *data = clipboard->mimeData();
    if (!data)
        return false;
    TIDListArray sources;
    bool cut = false;
    if (!ReadFilesMimeData(*data, sources, &cut))
        return false;
    TFileOperationRequest request;
    request.Operation = cut ? opMoveRename : opCopy;
    request.Sources = sources;
    request.Target = FAbsolute.front();
    const bool done = RequestFileOperation(request);
    // Freed only after the request has returned, because the request works from these lists.
    ILFreeArray(sources);
    // What was cut is gone from where it was: a second paste would find nothing.
    if (done && cut)
        clipboard->clear();
    return done;
}

bool TShellContextMenu::RunDelete()
{
    TFileOperationRequest request;
    // The same verb means two operations: an entry of the Trash is removed for good, anything else
    // is recycled.
    request.Operation = IsTrashEntryHost() ? opKill : opRecycle;
    request.Sources = FAbsolute;
    return RequestFileOperation(request);
}

// A link next to each item, under the first free name: the link is made
// exclusively, so a name taken meanwhile moves on to the next number.
bool TShellContextMenu::RunLink()
{
    const QString folder = FParentRep ? FParentRep->FileSystemPath() : QString();
    if (folder.isEmpty())
        return false;
    // The root already ends in a slash and stays "/", while "/home" becomes "/home/".
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    bool all = true;
    for (PCItemIDList p : FAbsolute) {
        QString name = LastComponent(GetPathNameFromAbsoluteID(p));
        // The path of a root has no last component, so the display name stands in for it.
        if (name.isEmpty())
            name = GetDisplayNameFromAbsoluteID(p);
        bool made = false;
        // For "a.txt" the names tried are "a.txt (link)", "a.txt (link 2)", "a.txt (link 3)" and
        // so on up to 9999. If all are taken, this item counts as failed and the loop goes on to
        // the next.
        for (int n = 1; n < 10000 && !made; ++n) {
            const QString candidate =
                dir + name + (n == 1 ? QStringLiteral(" (link)") : QStringLiteral(" (link %1)").arg(n));
            if (NativePathExists(candidate))
                continue;
            made = CreateShellLink(p, name, candidate);
            // If creation failed but the name exists now, something else took it after the check
            // above, so the next number is tried. If it still does not exist, other numbers would
            // fail too.
            if (!made && !NativePathExists(candidate))
                break; // a real failure, not a name taken meanwhile
        }
        all = made && all;
    }
    return all;
}

bool TShellContextMenu::RunProperties()
{
    bool all = true;
    for (PCItemIDList p : FAbsolute)
        all = ShowItemProperties(FParentWindow.data(), p) != nullptr && all;
    return all;
}

bool TShellContextMenu::RunRestore()
{
    bool all = true;
    for (PCItemIDList p : FAbsolute) {
        TTrashEntry entry;
        // An item whose Trash entry cannot be found is not restored and makes the result false,
        // but the remaining items are still tried.
        all = ShellTrashEntryOf(p, &entry) && RestoreFromTrash(entry) && all;
    }
    return all;
}

// ---------------------------------------------------------------------------
// Verbs without a menu

bool ExecuteVerbFromCtxtMenu(QObject *owner, QWidget *parentWindow, const QString &verb, const TIDListArray &pidls)
{
    if (pidls.empty())
        return false;
    // The host lives for this one verb only: no owner keeps it.
    Q_UNUSED(owner)
    TShellContextMenu host(nullptr, parentWindow);
    return host.Init(pidls) && host.ExecuteCommand(verb);
}

bool ExecuteVerbFromCtxtMenu(QObject *owner, QWidget *parentWindow, const QString &verb, PCItemIDList pidl)
{
    if (!pidl)
        return false;
    Q_UNUSED(owner)
    TShellContextMenu host(nullptr, parentWindow);
    return host.Init(pidl) && host.ExecuteCommand(verb);
}

// Takes children relative to one folder, whereas the host expects absolute lists. Each child is
// therefore joined to the folder's own list first, and the joined lists are freed here.
bool ExecuteVerbFromICM(const TShellFolderPtr &folder, const TIDListArray &pidls, const QByteArray &verb)
{
    if (!folder || pidls.empty())
        return false;
    TIDListArray absolute;
    for (PCItemIDList child : pidls)
        absolute.push_back(ILCombine(folder->GetCurFolder(), child));
    bool ok = false;
    {
        // The inner block destroys the host before the lists are freed, because its child pointers
        // may refer into them.
        TShellContextMenu host(nullptr, nullptr);
        ok = host.Init(absolute) && host.ExecuteCommand(QString::fromLocal8Bit(verb));
    }
    ILFreeArray(absolute);
    return ok;
}

// ---------------------------------------------------------------------------
// TShellCtxtMenuManager

TShellCtxtMenuManager::TShellCtxtMenuManager()
{
    // Throws before setting the flag. As the destructor does not run for an object whose
    // constructor threw, the flag of the manager already alive stays set.
    if (GManagerExists)
        throw EAssertionFailed(QStringLiteral("Cannot create multiple ShellCtxtManager"));
    GManagerExists = true;
}

TShellCtxtMenuManager::~TShellCtxtMenuManager()
{
    ILFreeArray(PidlArray);
    GManagerExists = false;
    if (GShellCtxtMenuManager == this)
        GShellCtxtMenuManager = nullptr;
}

// Makes the manager ready for the next selection. NoRenameInMenu, ParentHandle and the return
// event are not touched, so they carry over from one menu to the next.
void TShellCtxtMenuManager::Clear()
{
    LastResult = CtxtMenuNothing;
    StringToAdd0.clear();
    StringToAdd1.clear();
    StringToAdd2.clear();
    OpenContainingInMenu = false;
    ILFreeArray(PidlArray);
}

// Stores a clone, so the caller keeps and frees its own list. Null is ignored, which lets
// AddFullPath and AddCSIDL pass on a failed lookup without checking it.
void TShellCtxtMenuManager::AddFullPidl(PCItemIDList pidl)
{
    if (pidl)
        PidlArray.push_back(ILClone(pidl));
}

void TShellCtxtMenuManager::AddFullPath(const QString &path)
{
    PItemIDList p = GetPIDLFromPath(ParentHandle.data(), path);
    AddFullPidl(p);
    ILFree(p);
}

void TShellCtxtMenuManager::AddCSIDL(int csidl)
{
    PItemIDList p = nullptr;
    GetPIDLFromCSIDL(p, csidl);
    AddFullPidl(p);
    ILFree(p);
}

void TShellCtxtMenuManager::ShowMenu(int x, int y)
{
    ShowMenuAsApp(x, y);
}

// Shows the menu for the collected items, then calls the return event, then clears. LastResult
// must be read inside that event, because Clear resets it before this returns. With no items it
// returns at once and the event is not called.
void TShellCtxtMenuManager::ShowMenuAsApp(int x, int y)
{
    LastResult = CtxtMenuNothing;
    if (PidlArray.empty())
        return;
    std::exception_ptr failure;
    try {
        TShellContextMenu host(nullptr, ParentHandle.data());
        // Items from different folders make Init fail. No menu appears then, but the event below
        // still runs, with LastResult at CtxtMenuNothing.
        if (host.Init(PidlArray)) {
            host.ItemStringToAdd0 = StringToAdd0;
            host.ItemStringToAdd1 = StringToAdd1;
            host.ItemStringToAdd2 = StringToAdd2;
            host.OpenContainingInMenu = OpenContainingInMenu;
            LastResult = host.Popup(x, y, NoRenameInMenu);
        }
    } catch (...) {
        // The exception is held back so that the event can run first. The assignment to LastResult
        // did not happen, so the event sees CtxtMenuNothing.
        failure = std::current_exception();
    }
    // The caller's follow-up runs once per menu, whatever happened; the items
    // are gone afterwards even when the follow-up itself fails.
    struct TClearOnExit
    {
        TShellCtxtMenuManager *M;
        ~TClearOnExit() { M->Clear(); }
    } clearOnExit{this};
    if (OnShellCtxtMenuReturned)
        OnShellCtxtMenuReturned(this);
    // If the event itself throws, this line is not reached and its exception goes out instead of
    // the held one. The guard clears the items either way.
    if (failure)
        std::rethrow_exception(failure);
}

// Returns the one shared manager, creating it on first use. Creation throws if a manager
// constructed directly is still alive. The parent window is replaced on each call, so menus belong
// to the window of the latest caller.
TShellCtxtMenuManager *GetShellCtxtMenuManager(QObject *, QWidget *parentWindow)
{
    static std::unique_ptr<TShellCtxtMenuManager> manager; // freed when the process ends
    if (!GShellCtxtMenuManager) {
        manager = std::make_unique<TShellCtxtMenuManager>();
        GShellCtxtMenuManager = manager.get();
    }
    GShellCtxtMenuManager->ParentHandle = parentWindow;
    return GShellCtxtMenuManager;
}
