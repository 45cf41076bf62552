// Panel commands on a real folder: header sort rules, list settings, filters,
// the item menu's own commands, the folder menu, the archive/FTP item menu,
// menu positions and the clipboard.
#include "test_frame_fixture.h"

#include "foundation/clsTLShellItem.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmFilter.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "shellui/uShellContextMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

// Drives one real TFrame2 through its command entry points and checks what comes out: its fields,
// its callbacks, its posted messages and the clipboard. CommandsTest builds a small folder and a
// frame showing it; MenuReturns then hands the frame a chosen menu result as if a shell menu had
// just closed. Two hooks, the shell menu tracker and the frame's menu exec function, stand in for
// menus on screen, so the tests don't wait for a click. Some effects go through the event queue,
// so those tests run the queue before they look. This struct reaches the frame state that the
// tests cannot set through its public members.
struct TFrame2CommandsTestAccess
{
    static void SetSearchMode(TFrame2 &f, bool v) { f.FSearchMode = v; }
    static void SetMenuExec(TFrame2 &f, std::function<void(QMenu &, QPoint)> exec)
    {
        f.FMenuExecForTests = std::move(exec);
    }
    static void SetForParentFolder(TFrame2 &f, bool v) { f.FContextMenuReturnsForParentFolder = v; }
    static void ShowNonFSMenu(TFrame2 &f, int32_t result) { f.ShowNonFSMenu(QPoint(5, 5), result); }
};

using namespace testsupport;

namespace {

// Each test starts with the folder W open in the frame, holding one folder and three files. Tests
// that add entries later must have the folder listed again before they can find them.
class CommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeDir(QStringLiteral("d1"));
        MakeFile(QStringLiteral("a.txt"));
        MakeFile(QStringLiteral("b.txt"));
        MakeFile(QStringLiteral("c.txt"));
        MakeFrame();
        // The lambda reads Keys at each call, so a test can change the modifiers halfway through
        // without touching the frame again.
        Frame->QueryKeyboardModifiers = [this] { return Keys; };
        Frame->ChangePath(W);
        // The four entries made above plus the ".." row. A wrong count stops the set-up here
        // rather than letting tests work on wrong rows.
        ASSERT_EQ(Ctl().Count(), 5);
    }
    void TearDown() override
    {
        // The tracker and the clipboard outlive the fixture. A tracker set by a test captures that
        // test's local variables by reference, so it must not stay installed once the test body
        // has ended.
        SetCtxtMenuTrackerForTests(nullptr);
        QApplication::clipboard()->clear();
        FrameTest::TearDown();
    }
    // The focused index is set both in the list layer and in Ctl(), so that the two agree before a
    // menu command asks for the focused item.
    void Focus(int i)
    {
        Frame->ListLayer()->SetFocusedItemIndex(i);
        Ctl().SetFocusedItem(i);
    }
    // Runs the menu command as the menu manager reports it.
    void MenuReturns(int32_t result, const QString &thirdEntry = QString())
    {
        // The process's one manager, as the menu leaves it.
        TShellCtxtMenuManager *m = GetShellCtxtMenuManager(nullptr, nullptr);
        // Being shared, the manager is emptied before and after the call, and its result goes back
        // to CtxtMenuNothing, so that no later call starts from this one's choice.
        m->Clear();
        m->LastResult = result;
        m->StringToAdd2 = thirdEntry;
        Frame->OnShellCtxtMenuReturned(m);
        m->Clear();
        m->LastResult = CtxtMenuNothing;
    }
    // Shift held here turns the menu's delete into the other delete message.
    Qt::KeyboardModifiers Keys = Qt::NoModifier;
};

// Records the panel's posted menu messages and keeps them from running.
class TPostedLog : public QObject
{
public:
    explicit TPostedLog(std::vector<std::string> &log) : FLog(log) {}
    // Returning true ends the delivery, so the frame does not rename or delete anything on disk;
    // other events pass through untouched.
    bool eventFilter(QObject *, QEvent *e) override
    {
        for (int m : {WM_TLRENAMEFOCUSED, WM_TLRECYCLEFROMCTXMENU, WM_TLKILLFROMCTXMENU})
            if (e->type() == TLMessageEventType(m)) {
                // The logged number is the constant plus 1024: the expected "post 1580" stands for
                // a message constant of 556.
                FLog.push_back("post " + std::to_string(m + 1024));
                return true;
            }
        return false;
    }

private:
    // Held by reference, so the vector must outlive the filter. Sharing one vector with other
    // callbacks is what lets a test check the order between them.
    std::vector<std::string> &FLog;
};

TEST_F(CommandsTest, HeaderClickReversesTheSortColumnDatesNewestFirstOthersAscending)
{
    Frame->SortListItems(0);
    EXPECT_EQ(Frame->columntosort, 0);
    // Column 0 may already be the sort column, in which case the first call has reversed it. The
    // order is therefore read here instead of being assumed.
    const bool first = Frame->SortOrderAsc;
    Frame->SortListItems(0); // the same column again turns the order round
    EXPECT_EQ(Frame->SortOrderAsc, !first);
    EXPECT_EQ(Ctl().SortOrderAsc(), !first);

    // Moving to another column sets that column's own starting order, whatever the last one was:
    // dates start descending, and size then starts ascending.
    Frame->SortListItems(ctModifiedDate);
    EXPECT_EQ(Frame->columntosort, ctModifiedDate);
    EXPECT_FALSE(Frame->SortOrderAsc);
    Frame->SortListItems(ctSize);
    EXPECT_TRUE(Frame->SortOrderAsc);
    // "Sort by" goes the same way as a header click.
    Frame->MenuSort(ctSize);
    // Size was ascending after the header call, so choosing it again from the menu reverses it.
    EXPECT_FALSE(Frame->SortOrderAsc);
    EXPECT_EQ(Ctl().SortColumn(), ctSize);
}

TEST_F(CommandsTest, SettingsActOnlyOnChangeAndHiddenItemsReopenTheFolder)
{
    MakeFile(QStringLiteral(".hidden"));
    // Counting starts after the frame's first listing, so the numbers below cover only what the
    // setters cause.
    CountListings();
    Frame->SetShowSystemAndHidden(false); // already false: nothing happens
    EXPECT_EQ(Listings, 0);
    Frame->SetShowSystemAndHidden(true);
    EXPECT_EQ(Listings, 1);
    EXPECT_TRUE(Ctl().ShowHiddenAndSystem());
    EXPECT_GE(IndexOf(QStringLiteral(".hidden")), 0);
    Frame->SetShowSystemAndHidden(true);
    EXPECT_EQ(Listings, 1);

    // Both sort settings are flipped from their current value, so the test holds whatever their
    // defaults are and each call is a real change.
    Frame->SetbSortFolders(!Frame->bSortFolders());
    EXPECT_EQ(Ctl().FolderMustBeSorted(), Frame->bSortFolders());
    Frame->SetbSortWithLogicalOrder(!Frame->bSortWithLogicalOrder());
    EXPECT_EQ(Ctl().SortWithLogicalOrder(), Frame->bSortWithLogicalOrder());
    EXPECT_EQ(Listings, 1); // re-sorted, not re-listed
}

TEST_F(CommandsTest, FiltersIgnoreMasksOfStarsAndDots)
{
    // Filtered is the expected flag on the whole list, NameCriterion whether the name test
    // survives the cleaning. They differ for "*.*" with a date filter: the mask is dropped as
    // matching everything, yet the date criterion still filters. "a*" shows the reverse rule: a
    // real mask does nothing while its flag is off.
    const struct
    {
        const char *Masks;
        bool OnFN, OnDate, OnFolder;
        bool Filtered, NameCriterion;
    } cases[] = {
        {"*.*", true, false, false, false, false}, {"*", true, false, false, false, false},
        {" * ", true, false, false, false, false}, {"*.txt", true, false, false, true, true},
        {"*.*", true, true, false, true, false},   {"", false, false, true, false, false},
        {"a*", false, false, false, false, false},
    };
    for (const auto &c : cases) {
        TFilterAttributes f;
        f.CurFilterFN = QLatin1String(c.Masks);
        f.bFilterOnFN = c.OnFN;
        f.bFilterOnModDate = c.OnDate;
        f.bFilterOnFNIncFolder = c.OnFolder;
        Frame->ResetFilter(f);
        EXPECT_EQ(Frame->DirIsFiltered, c.Filtered) << c.Masks;
        EXPECT_EQ(Ctl().FilterAttrs().bFilterOnFN, c.NameCriterion) << c.Masks;
    }
    // The selection filter gets the same cleaning but leaves the list filter's flag alone.
    Frame->DirIsFiltered = true;
    // DirIsFiltered is set to true first because a "*.*" mask would turn it off if this call
    // treated it as the list filter does.
    TFilterAttributes sel;
    sel.CurFilterFN = QStringLiteral("*.*");
    sel.bFilterOnFN = true;
    Frame->ResetSelFilter(sel);
    EXPECT_TRUE(Frame->DirIsFiltered);
    EXPECT_FALSE(Ctl().SelectionAttrs().bFilterOnFN);
}

TEST_F(CommandsTest, MenuDeletePostsAfterTheBeforeDeleteNoticeShiftChoosesDelete)
{
    std::vector<std::string> log;
    TPostedLog posted(log);
    // The filter sits on the frame itself, as that is where the messages are posted.
    Frame->installEventFilter(&posted);
    Frame->OnPropertyChanged = [&](QObject *, TPropertyChanged p, bool v) {
        if (p == pcBeforeDelete && v)
            log.push_back("before delete");
    };
    Focus(IndexOf(QStringLiteral("a.txt")));

    MenuReturns(CtxtMenuDelete);
    // Posted messages reach the filter only when the queue runs. The notice comes from a direct
    // callback, so it is already in the log by then.
    QCoreApplication::processEvents();
    Keys = Qt::ShiftModifier;
    MenuReturns(CtxtMenuDelete);
    QCoreApplication::processEvents();
    // The first pair is the plain delete, the second the one with Shift held. The notice must come
    // before each message, so that a listener hears of the delete before it can start.
    EXPECT_EQ(log, (std::vector<std::string>{"before delete", "post 1580", "before delete", "post 1581"}));

    log.clear();
    MenuReturns(CtxtMenuRename);
    QCoreApplication::processEvents();
    // A rename posts its message alone, with no delete notice before it.
    EXPECT_EQ(log, (std::vector<std::string>{"post 1579"}));
    Frame->removeEventFilter(&posted);
}

TEST_F(CommandsTest, MenuOwnEntriesReachTheirTargets)
{
    // A verb the shell ran itself lets the watcher refresh; no choice does nothing.
    Frame->WatchCanRefresh = false;
    MenuReturns(CtxtMenuNothing);
    EXPECT_FALSE(Frame->WatchCanRefresh);
    MenuReturns(12);
    EXPECT_TRUE(Frame->WatchCanRefresh);

    // "Create item" from the folder's menu asks for the create dialog (-2).
    std::vector<int32_t> shellNew;
    int hashes = 0;
    Frame->OnQueryShellNew = [&](QObject *, int32_t i) { shellNew.push_back(i); };
    Frame->OnQueryHashVT = [&](QObject *) { ++hashes; };
    // CtxtMenuOwnEntry2 serves two different entries. The frame tells them apart by the entry's
    // text in the current language, which is why the translated string goes along with the result.
    MenuReturns(CtxtMenuOwnEntry2, TLText("TLListCreateItem"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shellNew, std::vector<int32_t>{-2});
    MenuReturns(CtxtMenuOwnEntry2, TLText("TLGetHashAndVT"));
    QCoreApplication::processEvents();
    EXPECT_EQ(hashes, 1);
    // Still the one request from before: the hash entry must not also open the create dialog.
    EXPECT_EQ(shellNew.size(), 1u);

    // Find: the focused item's path.
    QStringList searched;
    Frame->OnQuerySearch = [&](QObject *, QStringList &paths) { searched = paths; };
    Focus(IndexOf(QStringLiteral("b.txt")));
    MenuReturns(CtxtMenuFind);
    EXPECT_EQ(searched, QStringList{W + QStringLiteral("/b.txt")});

    // Favourites: the focused item, or the folder itself for its own menu.
    QString favName;
    Frame->OnQueryAddToFavorites = [&](QObject *, PCItemIDList, const QString &alias) { favName = alias; };
    Focus(IndexOf(QStringLiteral("d1")));
    MenuReturns(CtxtMenuOwnEntry1);
    EXPECT_EQ(favName, QStringLiteral("d1"));
    // d1 keeps the focus here, so getting the folder's own name proves that the flag, not the
    // focused item, decides the target.
    TFrame2CommandsTestAccess::SetForParentFolder(*Frame, true);
    MenuReturns(CtxtMenuOwnEntry1);
    EXPECT_EQ(favName, Ctl().DisplayName());
    TFrame2CommandsTestAccess::SetForParentFolder(*Frame, false);
}

TEST_F(CommandsTest, ViewWithTrovelanderGoesUpOpensFoldersOrAsksForQuickView)
{
    Focus(IndexOf(QStringLiteral("a.txt")));
    MenuReturns(CtxtMenuOwnEntry0);
    // A plain file leads to a quick view request. The count is still 1 at the end, which shows
    // that opening a folder and going up did not ask for one.
    EXPECT_EQ(Props.CountOf(pcQueryQuickView), 1);

    Focus(IndexOf(QStringLiteral("d1")));
    MenuReturns(CtxtMenuOwnEntry0);
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/d1"));

    // The frame now shows d1, whose first row leads back to W.
    ASSERT_TRUE(Ctl().ItemIsUpDirDotDot(0));
    Focus(0);
    MenuReturns(CtxtMenuOwnEntry0);
    EXPECT_EQ(Frame->Path(), W);
    EXPECT_EQ(Props.CountOf(pcQueryQuickView), 1);
}

TEST_F(CommandsTest, OpenContainingOfALinkOpensItsTargetAtTheNextIdle)
{
    ASSERT_TRUE(QFile::link(W + QStringLiteral("/d1"), W + QStringLiteral("/ln")));
    // The link was made after the folder was listed, so it has no row until this refresh.
    Frame->tbToolRefreshClick(Frame.get(), true);
    const int ln = IndexOf(QStringLiteral("ln"));
    ASSERT_GE(ln, 0);
    Focus(IndexOf(QStringLiteral("a.txt")));
    MenuReturns(CtxtMenuOpenContaining); // not a link: nothing
    EXPECT_EQ(Frame->FPIDLToBrowseOnIdle, nullptr);
    Focus(ln);
    MenuReturns(CtxtMenuOpenContaining);
    // Only the pending target is checked: the browse itself waits for idle, and the next line
    // needs a non-null ID list.
    ASSERT_NE(Frame->FPIDLToBrowseOnIdle, nullptr);
    EXPECT_EQ(GetPathNameFromAbsoluteID(Frame->FPIDLToBrowseOnIdle), W + QStringLiteral("/d1"));
}

TEST_F(CommandsTest, MenuPositionsFollowKeyboardOrMouse)
{
    Frame->show();
    std::vector<QPoint> at;
    // Stands in for showing the menu: it notes the position and returns at once, where a real
    // popup would wait for a choice.
    SetCtxtMenuTrackerForTests([&](QMenu &, QPoint p) {
        at.push_back(p);
        return 0;
    });
    TfrmLVSyncsManager *lv = Frame->ListLayer();
    const int a = IndexOf(QStringLiteral("a.txt"));
    Focus(a);
    Frame->ContextPopup(true, true);
    Frame->ContextPopup(true, false);
    ASSERT_EQ(at.size(), 2u);
    // With the first argument true, the second picks the anchor: true gives the list's top-left
    // corner, false the focused row.
    EXPECT_EQ(at[0], lv->LVClientToScreen(QPoint(1, 1)));
    const QRect r = lv->GetDisplayRect(a);
    // The menu opens just below the row. QRect::bottom() would be one pixel short: for top 40 and
    // height 20 it gives 59, while the sum gives 60.
    EXPECT_EQ(at[1], lv->LVClientToScreen(QPoint(r.left(), r.top() + r.height())));
    Frame->ContextPopup(false, false);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2], QCursor::pos());
}

TEST_F(CommandsTest, FolderMenuListsVisibleColumnsAndFollowsSearchMode)
{
    Frame->SortListItems(ctSize);
    Frame->PopupFolderPopup();
    QMenu *menu = Frame->PopupFolder;
    ASSERT_NE(menu, nullptr);
    auto *sortBy = menu->findChild<QMenu *>(QStringLiteral("Trier1SubMenu"));
    ASSERT_NE(sortBy, nullptr);
    TTLColumnHeader *cols = Frame->ListLayer()->TLColumnHeaders();
    // The online-status column is hidden outside cloud folders, so entry
    // positions and column indexes differ from the size column on: the check
    // mark must follow the column, not the entry's position.
    ASSERT_FALSE(cols->myLV->Column(ctOnlineStatus).Visible);
    // Each visible column adds 1, and the submenu must hold exactly that many entries.
    int visible = 0;
    for (int c = 0; c < cols->myLV->ColumnCount(); ++c)
        visible += cols->myLV->Column(c).Visible;
    ASSERT_EQ(sortBy->actions().size(), visible);
    int checked = 0;
    for (QAction *a : sortBy->actions())
        if (a->isChecked()) {
            ++checked;
            // An entry carries its column's Tag as data, so it can be matched to the column
            // without relying on its place in the menu.
            EXPECT_EQ(a->data().toInt(), cols->myLV->Column(ctSize).Tag);
        }
    EXPECT_EQ(checked, 1);
    // A "Sort by" entry sorts like a header click.
    sortBy->actions().first()->trigger();
    EXPECT_EQ(Frame->columntosort, sortBy->actions().first()->data().toInt());

    // Looks actions up by object name and uses the result directly, so renaming one of these
    // actions in the menu means changing it here too.
    auto act = [&](const char *name) { return menu->findChild<QAction *>(QLatin1String(name)); };
    EXPECT_TRUE(act("Nouveau2")->isVisible());
    EXPECT_FALSE(act("PasteL1")->isEnabled()); // nothing on the clipboard
    for (const char *n : {"Affichage1", "Nouveau2", "Rafraichir1", "proprits1"})
        EXPECT_TRUE(act(n)->isEnabled()) << n;

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(W + QStringLiteral("/a.txt"))});
    QApplication::clipboard()->setMimeData(data);
    // The states are worked out each time the popup handler runs, so it has to be called again
    // after every change to the clipboard or the mode.
    Frame->PopupFolderPopup();
    EXPECT_TRUE(act("PasteL1")->isEnabled());

    TFrame2CommandsTestAccess::SetSearchMode(*Frame, true);
    Frame->PopupFolderPopup();
    // The file URL is still on the clipboard, so it is search mode alone that disables pasting.
    EXPECT_FALSE(act("PasteL1")->isEnabled());
    for (const char *n : {"Affichage1", "Nouveau2", "Rafraichir1", "proprits1"})
        EXPECT_FALSE(act(n)->isEnabled()) << n;
    TFrame2CommandsTestAccess::SetSearchMode(*Frame, false);
}

TEST_F(CommandsTest, FolderMenuHidesNewInAVirtualFolder)
{
    Frame->ChangePath(TLMyComputerPIDL, nullptr);
    // The checks below mean something only if this really is a virtual folder; in a real one
    // Nouveau2 is visible.
    ASSERT_TRUE(Ctl().PathIsVirtualFolder());
    Frame->PopupFolderPopup();
    EXPECT_FALSE(Frame->PopupFolder->findChild<QAction *>(QStringLiteral("Nouveau2"))->isVisible());
    EXPECT_FALSE(Frame->PopupFolder->findChild<QAction *>(QStringLiteral("Nouveau1"))->isVisible());
}

TEST_F(CommandsTest, ArchiveItemMenuEnablesRenameDeleteCutOnlyFor65535)
{
    std::vector<std::vector<bool>> states;
    // The states are read while the menu would be open, after the frame has prepared it for the
    // given result.
    TFrame2CommandsTestAccess::SetMenuExec(*Frame, [&](QMenu &m, QPoint) {
        std::vector<bool> s;
        for (const char *n : {"NonFSRename", "NonFSDelete", "NonFSCutToClipBoard"})
            s.push_back(m.findChild<QAction *>(QLatin1String(n))->isEnabled());
        states.push_back(s);
    });
    TFrame2CommandsTestAccess::ShowNonFSMenu(*Frame, 65535);
    TFrame2CommandsTestAccess::ShowNonFSMenu(*Frame, 65533);
    // Both calls must have reached the hook before states[0] and states[1] can be read.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (std::vector<bool>{true, true, true}));
    EXPECT_EQ(states[1], (std::vector<bool>{false, false, false}));

    // Paste from clipboard only with something pastable, never in search mode.
    QAction *paste = Frame->PopupCtxtNonFS->findChild<QAction *>(QStringLiteral("NonFSPasteFromClipBoard"));
    Frame->PopupCtxtNonFSPopup();
    EXPECT_FALSE(paste->isVisible());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(W + QStringLiteral("/a.txt"))});
    QApplication::clipboard()->setMimeData(data);
    Frame->PopupCtxtNonFSPopup();
    EXPECT_TRUE(paste->isVisible());
    TFrame2CommandsTestAccess::SetSearchMode(*Frame, true);
    Frame->PopupCtxtNonFSPopup();
    EXPECT_FALSE(paste->isVisible());
    TFrame2CommandsTestAccess::SetSearchMode(*Frame, false);
}

TEST_F(CommandsTest, ClipboardCopyAndCutPutUriListAndGnomeFormats)
{
    Ctl().SetItemSelected(IndexOf(QStringLiteral("a.txt")), true);
    Ctl().SetItemSelected(IndexOf(QStringLiteral("b.txt")), true);
    // The expected list in row order, a.txt before b.txt, joined by a plain line feed.
    const QByteArray uris = QUrl::fromLocalFile(W + QStringLiteral("/a.txt")).toEncoded() + "\n" +
                            QUrl::fromLocalFile(W + QStringLiteral("/b.txt")).toEncoded();
    const struct
    {
        bool Cut;
        QByteArray FirstLine;
    } cases[] = {{false, "copy"}, {true, "cut"}};
    for (const auto &c : cases) {
        // Emptied each round, so that the cut case cannot pass on data left by the copy case.
        QApplication::clipboard()->clear();
        if (c.Cut)
            Frame->tbClipCutFileClick();
        else
            Frame->tbClipCopyFileClick();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr); // restored
        const QMimeData *md = QApplication::clipboard()->mimeData();
        ASSERT_NE(md, nullptr);
        ASSERT_TRUE(md->hasFormat(QStringLiteral("text/uri-list")));
        // A URI list ends its lines with CR LF, so the line ends are reduced to LF and the last
        // one trimmed before comparing.
        EXPECT_EQ(md->data(QStringLiteral("text/uri-list")).trimmed().replace("\r\n", "\n"), uris);
        // The first line names the operation and the URLs follow: "copy", a.txt, b.txt splits into
        // three parts. This line is how a paste can tell a move from a copy, as the URI list is
        // the same for both.
        const QList<QByteArray> gnome = md->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
        ASSERT_GE(gnome.size(), 3);
        EXPECT_EQ(gnome[0], c.FirstLine);
        EXPECT_EQ(gnome[1], QUrl::fromLocalFile(W + QStringLiteral("/a.txt")).toEncoded());
    }
    // A paste lets the watcher refresh, whatever it found.
    QApplication::clipboard()->clear();
    Frame->WatchCanRefresh = false;
    // The clipboard is empty, so nothing can be pasted, yet the refresh flag must still be set and
    // the busy cursor taken away.
    Frame->tbClipPasteFileClick();
    EXPECT_TRUE(Frame->WatchCanRefresh);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
