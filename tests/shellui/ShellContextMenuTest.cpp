/*
 * Runs the shell context menu, its shared manager and the verb functions on real files, in a
 * temporary home with a trash of its own. The fixture installs a tracker in place of the
 * interactive menu: it counts the call in Shown, records the entries in Seen, and returns the id
 * that Choose picks, or 0. Tests then check layouts, result codes, clipboard contents, requests
 * sent to the file operation handler, and the effect on disk and trash. Tracker, request handler,
 * clipboard and manager outlive a test, so TearDown resets them.
 */
#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "shellui/uShellContextMenu.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

// A plain copy of one menu action, so Seen can be examined after the popup has returned.
struct TSeenEntry
{
    QString Text;
    int32_t Id = 0;
    bool Separator = false;
    bool Enabled = true;
};

std::vector<TSeenEntry> LayoutOf(QMenu &menu)
{
    std::vector<TSeenEntry> out;
    for (QAction *a : menu.actions())
        out.push_back({a->text(), a->data().toInt(), a->isSeparator(), a->isEnabled()});
    return out;
}

// Gives 0 for an absent verb, the same value the tracker uses for a dismissed menu. A test that
// picks an entry which is not offered therefore gets the result of a dismissal.
int32_t IdOfVerb(QMenu &menu, const QString &verb)
{
    for (QAction *a : menu.actions())
        if (!a->isSeparator() && CtxtMenuCommandVerb(a->data().toInt()) == verb)
            return a->data().toInt();
    return 0;
}

// The result points into layout, so a pointer taken from Seen is invalid after the next popup
// replaces that vector.
const TSeenEntry *FindVerb(const std::vector<TSeenEntry> &layout, const QString &verb)
{
    for (const TSeenEntry &e : layout)
        if (!e.Separator && CtxtMenuCommandVerb(e.Id) == verb)
            return &e;
    return nullptr;
}

// Real files in a fixture home (with its own trash); the menu is "tracked"
// by a function that records what it was shown and picks an entry.
class ContextMenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Home = std::make_unique<TScopedXdgHome>(Tmp.path() + QStringLiteral("/fixture"));
        Work = Tmp.path() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(Work + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(Tmp.path() + QStringLiteral("/other")));
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            ASSERT_TRUE(WriteFile(Work + u'/' + name, "data of " + name.toUtf8()));
        ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/other/c.txt"), "c"));
        SetCtxtMenuTrackerForTests([this](QMenu &menu, QPoint) {
            ++Shown;
            // The layout is taken before Choose runs, so it is recorded even when Choose throws.
            Seen = LayoutOf(menu);
            return Choose ? Choose(menu) : 0;
        });
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        SetCtxtMenuTrackerForTests({});
        SetFileOperationRequestHandler({});
        QGuiApplication::clipboard()->clear();
        for (PItemIDList p : Owned)
            ILFree(p);
        // The manager is one object for the process. Clear leaves the event and the rename choice
        // as they are, so both are reset separately or the next test would inherit them.
        if (TShellCtxtMenuManager *m = GetShellCtxtMenuManager(nullptr, nullptr)) {
            m->Clear();
            m->OnShellCtxtMenuReturned = nullptr;
            m->NoRenameInMenu = false;
        }
        Home.reset();
    }

    // The fixture owns the list and frees it in TearDown, so tests must not free it. A path
    // without a list records a failure and gives null, which is not stored.
    PItemIDList Pidl(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        EXPECT_NE(p, nullptr) << path.toStdString();
        if (p)
            Owned.push_back(p);
        return p;
    }

    // The Trash entry that came from originalPath, as an absolute list.
    PItemIDList TrashEntryPidl(const QString &originalPath)
    {
        PItemIDList trash = ILCreateVirtualFolder(CLSID_RecycleBin);
        Owned.push_back(trash);
        TShellFolderPtr folder;
        if (FAILED(SHGetDesktopFolder()->BindToObject(trash, &folder)) || !folder)
            return nullptr;
        std::unique_ptr<IEnumIDList> e;
        if (FAILED(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &e)))
            return nullptr;
        PItemIDList child = nullptr;
        // Each child is relative to the Trash, so it is joined to the Trash's own list and then
        // freed. A joined list that does not match is freed too, while the match passes to Owned.
        // Entries are compared by original path, and the first one found wins if a path was
        // trashed twice.
        while (e->Next(&child, nullptr)) {
            PItemIDList abs = ILCombine(trash, child);
            ILFree(child);
            TTrashEntry entry;
            if (ShellTrashEntryOf(abs, &entry) && entry.OriginalPath == originalPath) {
                Owned.push_back(abs);
                return abs;
            }
            ILFree(abs);
        }
        return nullptr;
    }

    // Lines of trash-list (run in the fixture's environment) about our files.
    QStringList TrashListed()
    {
        const TRunResult r = testsupport::Run(QStringLiteral("trash-list"), {});
        QStringList out;
        // A line reads date, time, path; section drops the first two fields and keeps the rest,
        // blanks in the path included. Lines without Work can come from other trashes on the
        // machine and are skipped.
        for (const QString &line : QString::fromUtf8(r.StdOut).split(u'\n', Qt::SkipEmptyParts))
            if (line.contains(Work))
                out << line.section(u' ', 2, -1);
        return out;
    }

    // The result -100 marks items that Init refused, before any menu was shown. value gives an
    // empty string past the end of own, and an empty string adds no entry, so callers pass as few
    // as they need.
    int32_t PopupOn(const TIDListArray &items, const QStringList &own = {}, bool noRename = false,
                    bool openContaining = false)
    {
        TShellContextMenu host(nullptr, nullptr);
        if (!host.Init(items))
            return -100;
        host.ItemStringToAdd0 = own.value(0);
        host.ItemStringToAdd1 = own.value(1);
        host.ItemStringToAdd2 = own.value(2);
        host.OpenContainingInMenu = openContaining;
        return host.Popup(10, 20, noRename);
    }

    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    QString Work;
    TIDListArray Owned;
    int Shown = 0;
    std::vector<TSeenEntry> Seen;
    std::function<int32_t(QMenu &)> Choose;
};

TEST_F(ContextMenuFixture, OwnEntriesComeFirstWithoutGapsThenOneSeparator)
{
    const TIDListArray items = {Pidl(Work + QStringLiteral("/a.txt"))};
    // Ids belong to the slot and not to the position: with only the second string set,
    // CtxtMenuOwnEntry1 is the first line of the menu, and nothing is left blank for the empty
    // slot.
    struct
    {
        QStringList Own;
        std::vector<int32_t> ExpectedIds;
    } cases[] = {
        {{}, {}},
        {{QString(), QStringLiteral("second")}, {CtxtMenuOwnEntry1}},
        {{QStringLiteral("first"), QString(), QStringLiteral("third")}, {CtxtMenuOwnEntry0, CtxtMenuOwnEntry2}},
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         {CtxtMenuOwnEntry0, CtxtMenuOwnEntry1, CtxtMenuOwnEntry2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Own.join(u'|').toStdString());
        EXPECT_EQ(PopupOn(items, c.Own), CtxtMenuNothing);
        ASSERT_GT(Seen.size(), c.ExpectedIds.size());
        size_t i = 0;
        for (; i < c.ExpectedIds.size(); ++i) {
            EXPECT_FALSE(Seen[i].Separator);
            EXPECT_EQ(Seen[i].Id, c.ExpectedIds[i]);
        }
        // Without own entries there is no separator to skip, and i already stands on the first
        // entry of the provider.
        if (!c.ExpectedIds.empty()) {
            EXPECT_TRUE(Seen[i].Separator);
            ++i;
        }
        // Then the provider's entries, starting with Open, all in the shell's id range.
        EXPECT_EQ(CtxtMenuCommandVerb(Seen[i].Id), QStringLiteral("open"));
        for (; i < Seen.size(); ++i) {
            if (!Seen[i].Separator) {
                EXPECT_GE(Seen[i].Id, 1);
                EXPECT_LE(Seen[i].Id, CtxtMenuLastShellId);
            }
        }
    }
}

TEST_F(ContextMenuFixture, ProviderEntriesFollowTheItems)
{
    // A file: the whole set, rename only when allowed.
    const TIDListArray file = {Pidl(Work + QStringLiteral("/a.txt"))};
    PopupOn(file);
    for (const char *verb : {"open", "openwith", "cut", "copy", "link", "rename", "delete", "properties"})
        EXPECT_NE(FindVerb(Seen, QLatin1String(verb)), nullptr) << verb;
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("paste")), nullptr);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("opencontaining")), nullptr);
    // The verb delete covers two actions, told apart by the label: a file moves to the trash,
    // while the Trash entry further down is deleted for good. Both labels are compared through
    // TLText, so the test does not depend on the language.
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("delete"))->Text, TLText("TLCtxtMoveToTrash"));
    PopupOn(file, {}, true, true);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("rename")), nullptr);
    EXPECT_NE(FindVerb(Seen, QStringLiteral("opencontaining")), nullptr);

    // A folder takes a paste, enabled only with files on the clipboard.
    const TIDListArray folder = {Pidl(Work + QStringLiteral("/sub"))};
    PopupOn(folder);
    ASSERT_NE(FindVerb(Seen, QStringLiteral("paste")), nullptr);
    EXPECT_FALSE(FindVerb(Seen, QStringLiteral("paste"))->Enabled);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("openwith")), nullptr);
    // Puts a file on the clipboard, which SetUp had emptied; the folder's paste entry turns from
    // disabled to enabled on that alone.
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("copy"), file));
    PopupOn(folder);
    EXPECT_TRUE(FindVerb(Seen, QStringLiteral("paste"))->Enabled);

    // A Trash entry: Restore and a final Delete, no Open or link.
    ASSERT_TRUE(MoveToTrash(Work + QStringLiteral("/b.txt")));
    PItemIDList entry = TrashEntryPidl(Work + QStringLiteral("/b.txt"));
    ASSERT_NE(entry, nullptr);
    PopupOn({entry});
    EXPECT_NE(FindVerb(Seen, QStringLiteral("restore")), nullptr);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("delete"))->Text, TLText("TLCtxtDelete"));
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("open")), nullptr);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("link")), nullptr);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("rename")), nullptr);

    // The Trash itself offers to empty it.
    PItemIDList trash = ILCreateVirtualFolder(CLSID_RecycleBin);
    Owned.push_back(trash);
    PopupOn({trash});
    ASSERT_NE(FindVerb(Seen, QStringLiteral("empty")), nullptr);
    EXPECT_TRUE(FindVerb(Seen, QStringLiteral("empty"))->Enabled);
    EXPECT_EQ(FindVerb(Seen, QStringLiteral("delete")), nullptr);
}

TEST_F(ContextMenuFixture, ResultCodes)
{
    const QString a = Work + QStringLiteral("/a.txt");
    const TIDListArray items = {Pidl(a)};
    const QStringList own = {QStringLiteral("mine 0"), QStringLiteral("mine 1")};
    // Rename, delete and open containing are handed back to the caller as codes of their own. That
    // lets the cases share one file: no case alters it, so the next starts from the same state.
    struct
    {
        const char *What;
        std::function<int32_t(QMenu &)> Pick;
        int32_t Expected;
    } cases[] = {
        {"dismissed", [](QMenu &) { return 0; }, CtxtMenuNothing},
        {"own entry 1", [](QMenu &) { return CtxtMenuOwnEntry1; }, CtxtMenuOwnEntry1},
        {"rename", [](QMenu &m) { return IdOfVerb(m, QStringLiteral("rename")); }, CtxtMenuRename},
        {"delete", [](QMenu &m) { return IdOfVerb(m, QStringLiteral("delete")); }, CtxtMenuDelete},
        {"open containing", [](QMenu &m) { return IdOfVerb(m, QStringLiteral("opencontaining")); },
         CtxtMenuOpenContaining},
    };
    bool anyRequest = false;
    // The assignment sets the flag, and its value true is also the answer, so a request made by
    // mistake would count as accepted and be noticed afterwards.
    SetFileOperationRequestHandler([&](const TFileOperationRequest &) { return anyRequest = true; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        Choose = c.Pick;
        EXPECT_EQ(PopupOn(items, own, false, true), c.Expected);
    }
    // The intercepted entries ran nothing: the file is where it was, no request was made.
    EXPECT_TRUE(NativeFileExists(a));
    EXPECT_FALSE(anyRequest);
    EXPECT_TRUE(TrashListed().isEmpty());
    EXPECT_FALSE(ClipboardHasFiles());

    // Any other entry runs and answers its own id.
    int32_t copyId = 0;
    Choose = [&copyId](QMenu &m) { return copyId = IdOfVerb(m, QStringLiteral("copy")); };
    // EXPECT_EQ takes copyId by reference, so the comparison sees the id stored while the popup
    // ran. The check after it rules out 0, which would mean that copy was not in the menu.
    EXPECT_EQ(PopupOn(items), copyId);
    EXPECT_GE(copyId, 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QString::fromLatin1(kTLPIDLListMimeType)));
}

TEST_F(ContextMenuFixture, ItemsOfTwoFoldersAreRefused)
{
    const TIDListArray mixed = {Pidl(Work + QStringLiteral("/a.txt")),
                                Pidl(Tmp.path() + QStringLiteral("/other/c.txt"))};
    TShellContextMenu host(nullptr, nullptr);
    EXPECT_FALSE(host.Init(mixed));
    // After a refused Init the same object can still be asked to pop up; it answers as if
    // dismissed and the tracker is not reached.
    EXPECT_EQ(host.Popup(0, 0, false), CtxtMenuNothing);
    EXPECT_EQ(Shown, 0);
    EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("copy"), mixed));

    // One folder: the children point into the caller's lists; the path form
    // keeps the folder part.
    const TIDListArray same = {Pidl(Work + QStringLiteral("/a.txt")), Pidl(Work + QStringLiteral("/b.txt"))};
    ASSERT_TRUE(host.Init(same));
    // ILFindLastID gives an address inside same[1], so equal pointers show that the child is
    // borrowed and not copied. The caller's lists must therefore outlive the host.
    EXPECT_EQ(host.PidlListArray[1], ILFindLastID(same[1]));
    EXPECT_TRUE(ILIsEqual(host.ToDesktopPIDL, same[0]));
    EXPECT_EQ(host.ParentDirISF()->FileSystemPath(), Work);
    TShellContextMenu byPath(nullptr, nullptr);
    ASSERT_TRUE(byPath.Init(Work + QStringLiteral("/b.txt")));
    EXPECT_EQ(byPath.ParentDirPath(), Work + u'/');
    EXPECT_EQ(byPath.PidlListArray.size(), 1u);
    EXPECT_EQ(byPath.PidlListArray[0], byPath.pidl);
    EXPECT_FALSE(byPath.Init(Work + QStringLiteral("/missing.txt")));
}

TEST_F(ContextMenuFixture, ManagerRaisesItsEventOnceAndClears)
{
    TShellCtxtMenuManager *m = GetShellCtxtMenuManager(nullptr, nullptr);
    ASSERT_EQ(m, GetShellCtxtMenuManager(nullptr, nullptr));
    EXPECT_THROW(TShellCtxtMenuManager second, EAssertionFailed);

    std::vector<int32_t> inEvent;
    QObject *sender = nullptr;
    // Clear keeps the event, so it is assigned anew for each part. The handler reads LastResult
    // itself, because the value holds the choice while the event runs; after ShowMenu it is back
    // to CtxtMenuNothing.
    auto prepare = [&]() {
        m->Clear();
        m->OnShellCtxtMenuReturned = [&](QObject *s) {
            sender = s;
            inEvent.push_back(m->LastResult);
        };
    };

    // No items: no menu, no event.
    prepare();
    m->ShowMenu(0, 0);
    EXPECT_EQ(Shown, 0);
    EXPECT_TRUE(inEvent.empty());

    struct
    {
        const char *What;
        int32_t Pick;
        int32_t InEvent;
    } cases[] = {{"dismissed", 0, CtxtMenuNothing}, {"own entry", CtxtMenuOwnEntry2, CtxtMenuOwnEntry2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        prepare();
        inEvent.clear();
        m->AddFullPath(Work + QStringLiteral("/a.txt"));
        m->StringToAdd2 = QStringLiteral("own");
        Choose = [&c](QMenu &) { return c.Pick; };
        m->ShowMenu(5, 5);
        // Comparing the whole vector checks both the value and that the event came exactly once.
        EXPECT_EQ(inEvent, std::vector<int32_t>{c.InEvent});
        EXPECT_EQ(sender, m);
        EXPECT_EQ(m->LastResult, CtxtMenuNothing);
        EXPECT_TRUE(m->PidlArray.empty());
        EXPECT_TRUE(m->StringToAdd2.isEmpty());
    }

    // Items the menu cannot take: still one event, with nothing chosen.
    prepare();
    inEvent.clear();
    // The files come from two folders, work and other. The caller still hears the outcome through
    // the event, although Shown does not move.
    m->AddFullPath(Work + QStringLiteral("/a.txt"));
    m->AddFullPath(Tmp.path() + QStringLiteral("/other/c.txt"));
    const int shownBefore = Shown;
    m->ShowMenu(0, 0);
    EXPECT_EQ(Shown, shownBefore);
    EXPECT_EQ(inEvent, std::vector<int32_t>{CtxtMenuNothing});

    // A failure while the menu is open: the event still runs once, the items go.
    prepare();
    inEvent.clear();
    m->AddCSIDL(CSIDL_BITBUCKET);
    m->NoRenameInMenu = true;
    // The exception passes from the tracker out through ShowMenu. The handler must have run once
    // on the way and the items must be gone, so a failed menu does not leave them for the next
    // one.
    Choose = [](QMenu &) -> int32_t { throw std::runtime_error("menu failed"); };
    EXPECT_THROW(m->ShowMenu(0, 0), std::runtime_error);
    EXPECT_EQ(inEvent.size(), 1u);
    EXPECT_TRUE(m->PidlArray.empty());

    // Clear keeps the rename choice and the event.
    m->Clear();
    EXPECT_TRUE(m->NoRenameInMenu);
    EXPECT_TRUE(bool(m->OnShellCtxtMenuReturned));
}

TEST_F(ContextMenuFixture, CopyAndCutPutTheClipboardFormats)
{
    const QString a = Work + QStringLiteral("/a.txt"), b = Work + QStringLiteral("/b.txt");
    const TIDListArray items = {Pidl(a), Pidl(b)};
    // The slash is excluded from percent encoding, as the path separators must stay as they are in
    // the URI; the encoding works on the native bytes of the path.
    const QByteArray uriA = "file://" + ToNativePath(a).toPercentEncoding("/");
    const QByteArray uriB = "file://" + ToNativePath(b).toPercentEncoding("/");
    for (const char *verb : {"copy", "cut"}) {
        SCOPED_TRACE(verb);
        ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QLatin1String(verb), items));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        // The two formats differ in framing. The URI list ends each line with CR LF, the last one
        // too; the other starts with the verb and parts its lines with a single LF, with none at
        // the end.
        EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), uriA + "\r\n" + uriB + "\r\n");
        EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
                  QByteArray(verb) + '\n' + uriA + '\n' + uriB);
        TIDListArray back;
        bool cut = false;
        ASSERT_TRUE(ReadFilesMimeData(*data, back, &cut));
        EXPECT_EQ(cut, QByteArray(verb) == "cut");
        ASSERT_EQ(back.size(), 2u);
        EXPECT_TRUE(ILIsEqual(back[0], items[0]));
        EXPECT_TRUE(ILIsEqual(back[1], items[1]));
        // ReadFilesMimeData hands over lists that the caller frees; they are not in Owned.
        for (PItemIDList p : back)
            ILFree(p);
    }
}

TEST_F(ContextMenuFixture, PasteRequestsCopyOrMoveIntoTheFolder)
{
    const TIDListArray items = {Pidl(Work + QStringLiteral("/a.txt")), Pidl(Work + QStringLiteral("/b.txt"))};
    PItemIDList target = Pidl(Work + QStringLiteral("/sub"));
    struct TSeenRequest
    {
        TOperationBetweenFrames Operation;
        std::vector<QByteArray> Sources;
        QByteArray Target;
    };
    std::vector<TSeenRequest> requests;
    bool answer = true;
    SetFileOperationRequestHandler([&](const TFileOperationRequest &r) {
        // The lists are stored as bytes, so they are compared by content and do not depend on the
        // request after the handler returns.
        TSeenRequest s{r.Operation, {}, ILToBytes(r.Target)};
        for (PCItemIDList p : r.Sources)
            s.Sources.push_back(ILToBytes(p));
        requests.push_back(s);
        return answer;
    });
    const std::vector<QByteArray> expectedSources = {ILToBytes(items[0]), ILToBytes(items[1])};

    // Nothing on the clipboard: nothing to ask for.
    EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("paste"), target));
    EXPECT_TRUE(requests.empty());

    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("copy"), items));
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("paste"), target));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Operation, opCopy);
    EXPECT_EQ(requests[0].Sources, expectedSources);
    EXPECT_EQ(requests[0].Target, ILToBytes(target));
    EXPECT_TRUE(ClipboardHasFiles()); // a copy can be pasted again

    // A cut moves; a refused move leaves the clipboard for another try.
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("cut"), items));
    // The refused request is recorded as well: requests[0] is the copy, requests[1] the refused
    // move and requests[2] the accepted one, which makes three.
    answer = false;
    EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("paste"), target));
    EXPECT_TRUE(ClipboardHasFiles());
    answer = true;
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("paste"), target));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].Operation, opMoveRename);
    EXPECT_EQ(requests[2].Sources, expectedSources);
    // An accepted move empties the clipboard, since its entries name places the files were asked
    // to leave; the same cut cannot be pasted twice.
    EXPECT_FALSE(ClipboardHasFiles());

    // A file is no place to paste into.
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("copy"), items));
    EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("paste"), items[0]));
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ContextMenuFixture, DeleteRecyclesAndRestoreBringsBack)
{
    const QString a = Work + QStringLiteral("/a.txt"), b = Work + QStringLiteral("/b.txt");
    const TIDListArray items = {Pidl(a), Pidl(b)};
    ASSERT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("delete"), items));
    EXPECT_FALSE(NativePathExists(a));
    EXPECT_FALSE(NativePathExists(b));
    QStringList listed = TrashListed();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{a, b}));

    // Restore through the folder's children, as the Trash pane asks.
    PItemIDList entryA = TrashEntryPidl(a);
    ASSERT_NE(entryA, nullptr);
    TShellFolderPtr trash;
    PCItemIDList child = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHBindToParent(entryA, nullptr, &trash, &child)));
    // Here the verb gets a folder and a child relative to it, where the other calls pass absolute
    // lists. Bringing back a.txt must leave b.txt in the trash.
    EXPECT_TRUE(ExecuteVerbFromICM(trash, {const_cast<PItemIDList>(child)}, "restore"));
    EXPECT_EQ(ReadFile(a), "data of a.txt");
    EXPECT_EQ(TrashListed(), QStringList{b});

    // Deleting a Trash entry is for good.
    PItemIDList entryB = TrashEntryPidl(b);
    ASSERT_NE(entryB, nullptr);
    // The capitals check that verbs are matched without regard to case.
    EXPECT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("DELETE"), entryB));
    EXPECT_TRUE(TrashListed().isEmpty());
    EXPECT_FALSE(NativePathExists(b));
}

TEST_F(ContextMenuFixture, VerbsThatCannotRun)
{
    const TIDListArray none;
    PItemIDList a = Pidl(Work + QStringLiteral("/a.txt"));
    EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("copy"), none));
    EXPECT_FALSE(ExecuteVerbFromICM(SHGetDesktopFolder(), none, "copy"));
    // The list mixes an unknown verb, an empty one, and real ones that do not apply here: empty
    // belongs to the Trash and restore to its entries, while rename and opencontaining are choices
    // the menu hands back to its caller, with nothing to run.
    for (const char *verb : {"frobnicate", "", "rename", "find", "opencontaining", "empty", "restore"})
        EXPECT_FALSE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QLatin1String(verb), a)) << verb;
    EXPECT_TRUE(NativeFileExists(Work + QStringLiteral("/a.txt")));
}

TEST_F(ContextMenuFixture, EmptyTrashVerb)
{
    // Emptying reaches the trash of every volume: only where all of them are the fixture's.
    for (const QString &dir : TrashDirectories(ShellVolumeTopDirs()))
        if (!dir.startsWith(Tmp.path()))
            GTEST_SKIP() << "this machine has a trash of its own: " << dir.toStdString();
    // Nothing is trashed before the check above has passed, so a skipped run has not touched the
    // files.
    ASSERT_TRUE(MoveToTrash(Work + QStringLiteral("/a.txt")));
    ASSERT_EQ(TrashListed().size(), 1);
    PItemIDList trash = nullptr;
    GetPIDLFromCSIDL(trash, CSIDL_BITBUCKET);
    ASSERT_NE(trash, nullptr);
    Owned.push_back(trash);
    EXPECT_TRUE(ExecuteVerbFromCtxtMenu(nullptr, nullptr, QStringLiteral("empty"), trash));
    EXPECT_TRUE(TrashListed().isEmpty());
}

} // namespace
