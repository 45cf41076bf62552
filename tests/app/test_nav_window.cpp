// The panes and the search page as a user meets them in the real window: the
// keyboard from the start, a typed address taken both ways into the crumb
// bar, a path that does not exist, Space in the status bar, the results'
// clipboard commands and mask box, a result's folder, a restore in the
// Trash and the disk gauge against df.
#include "../support/FtpTestServer.h"
#include "test_main_view_fixture.h"

#include "app/frmMainSearch.h"
#include "foundation/libVolumes.h"
#include "models/uNonFSModels.h"
#include "navigation/TLCrumbBar.h"
#include "navigation/clsTLHistorique.h"
#include "panel/frmLV.h"
#include "panel/frmLVSearch.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "shellui/uShellContextMenu.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/ftp/frmLVNonFSModelFTP.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUrl>

namespace {

using mainview::MainViewTest;

// Each test drives a real window: it builds folders, puts the panes on them, gives one list the
// keyboard, sends keys or clicks and then polls until the window has followed. Key events need
// FocusList first, and results arrive later, so checks on them wait with a time limit. Window, the
// recorded dialog calls and the folder helpers come from the base fixture. A failed ASSERT inside
// a void helper leaves only that helper, and the test calling it runs on.
class NavWindowTest : public MainViewTest
{
protected:
    void TearDown() override
    {
        // A test may have destroyed the window itself, as the FTP test does through its scope
        // guard, so a null Window is a normal case here.
        if (Window)
            for (QTabWidget *side : {Window->PCLeft, Window->PcRight})
                if (TFrame2 *p = SearchPaneOf(side); p && p->GetSearchModeSearching()) {
                    // The abort need not take effect at once. The wait keeps the base from taking
                    // the window down while a search of either side still runs; a search already
                    // finished is skipped.
                    p->SearchAbort();
                    WaitFor([p] { return !p->GetSearchModeSearching(); });
                }
        SetCtxtMenuTrackerForTests({});
        MainViewTest::TearDown();
    }

    static TFrame2 *SearchPaneOf(QTabWidget *side)
    {
        // The page is known by its object name, the tab widget's own name plus a suffix, so the
        // same code serves both sides. A null side or a side without a search page gives nullptr.
        for (int i = 0; side && i < side->count(); ++i)
            if (side->widget(i)->objectName() == side->objectName() + QStringLiteral("_TLSearch"))
                return side->widget(i)->findChild<TFrame2 *>();
        return nullptr;
    }
    // Gives a pane's list the keyboard as a click does, and waits until the
    // window follows it (the active pane).
    static void FocusList(TfrmMainGui &w, TFrame2 *pane)
    {
        // Qt gives the keyboard only to a widget of the active window, so activation comes before
        // setFocus. Waiting for hasFocus alone would be too little: the window keeps its own
        // record of the active pane, and commands may go by that one.
        w.activateWindow();
        ListOf(pane)->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return ListOf(pane)->hasFocus() && w.FrmLVFocused == pane; }));
    }
    static void FocusRow(TFrame2 *pane, const QString &name)
    {
        const int i = IndexOf(pane, name);
        ASSERT_GE(i, 0) << name.toStdString();
        // The row is set both in the controller and in the list layer, so that a command finds the
        // same row whichever of the two it asks. The check above stops a name that is not listed
        // from passing on a negative index.
        pane->Controler()->SetFocusedItem(i);
        pane->ListLayer()->SetFocusedItemIndex(i);
    }
    // Opens the left side's search page with Ctrl+F and runs a search for mask in folder.
    TFrame2 *Search(TfrmMainGui &w, const QString &folder, const QString &mask)
    {
        // The folder is never handed to the search form; only the mask is. It reaches the search
        // through the left pane, which therefore has to stand there before Ctrl+F opens the page.
        w.Frame21->ChangePath(folder);
        FocusList(w, w.Frame21);
        QTest::keyClick(ListOf(w.Frame21), Qt::Key_F, Qt::ControlModifier);
        TFrame2 *pane = SearchPaneOf(w.PCLeft);
        // ASSERT macros need a function returning void, so this one reports with EXPECT and
        // returns nullptr by hand. Callers have to test the result before using it.
        EXPECT_NE(pane, nullptr);
        if (!pane)
            return nullptr;
        TSearchForm *f = pane->SearchForm();
        f->cboFileMasksLite->setEditText(mask);
        f->btnSearch->click();
        // Running out of the 20 seconds marks the test as failed but still returns the pane, with
        // whatever results it has by then.
        EXPECT_TRUE(WaitFor([&] { return !pane->GetSearchModeSearching(); }, 20000));
        return pane;
    }
    static QStringList ResultPaths(TFrame2 *pane)
    {
        QStringList out;
        for (int i = 0; i < pane->Controler()->Count(); ++i)
            out << pane->Controler()->ItemFileName(i, true);
        // Sorting makes the comparison independent of the order in which the search finds files;
        // the expected list must be in sorted order too.
        out.sort();
        return out;
    }
    static QStringList ClipboardFiles()
    {
        QStringList out;
        // The clipboard may have no MIME data at all, which counts as no files. A URL that is not
        // a local file would show up as an empty string.
        if (const QMimeData *m = QGuiApplication::clipboard()->mimeData())
            for (const QUrl &u : m->urls())
                out << u.toLocalFile();
        out.sort();
        return out;
    }
    static QLineEdit *CrumbEdit(TFrame2 *pane) { return pane->CrumbBar()->findChild<QLineEdit *>("FEditCrumb"); }
    // Types text into the crumb bar's edit field and confirms it with Enter.
    static void TypeAddress(TFrame2 *pane, const QString &text)
    {
        QLineEdit *edit = CrumbEdit(pane);
        // The edit field appears only in answer to Alt+D or a click. Keys sent before it has the
        // focus would be lost or land elsewhere.
        ASSERT_TRUE(WaitFor([&] { return edit->isVisible() && edit->hasFocus(); }))
            << "the edit field has the keyboard";
        // With everything selected, the first typed character replaces the address already in the
        // field instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // df's use percentage of the volume holding path.
    static int DfPercent(const QString &path)
    {
        QProcess df;
        df.start(QStringLiteral("df"), {QStringLiteral("--output=pcent"), path});
        if (!df.waitForFinished(10000))
            return -1;
        // The output is a heading and a value, such as "Use%" and " 42%": the last line is trimmed
        // to "42%", loses its last character and gives 42. Fewer than two lines give -1; a value
        // that is no number gives 0.
        const QList<QByteArray> lines = df.readAllStandardOutput().trimmed().split('\n');
        return lines.size() < 2 ? -1 : lines.last().trimmed().chopped(1).toInt();
    }
};

TEST_F(NavWindowTest, TheActivePanesListHasTheKeyboardFromTheStart)
{
    const QString left = MakeFolder(QStringLiteral("left"), 4);
    const QString right = MakeFolder(QStringLiteral("right"), 2);
    TfrmMainGui &w = Open();
    // Both folders are set before the window is shown, and nothing below sets the focus or clicks,
    // so the focus found is the one the window chose itself.
    w.Frame21->ChangePath(left);
    w.Frame22->ChangePath(right);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ListOf(w.Frame21); }))
        << "focus on "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none");
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);

    // Down moves in the list, type-ahead finds a name.
    const int first = w.Frame21->ListLayer()->GetFocusedItemIndex();
    // The step is measured from whatever row had the focus before, so the test does not depend on
    // which row that is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(w.Frame21->ListLayer()->GetFocusedItemIndex(), first + 1);
    // The four files are f000.txt to f003.txt, so only the fourth typed character tells them
    // apart; type-ahead has to join the keys into one prefix.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("f003"));
    EXPECT_TRUE(WaitFor([&] {
        return w.Frame21->ListLayer()->GetFocusedItemIndex() == IndexOf(w.Frame21, QStringLiteral("f003.txt"));
    }));
    // The first Tab goes to the other pane's list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == ListOf(w.Frame22); }));
}

TEST_F(NavWindowTest, SpaceCountsTheTickedRowInTheStatusBar)
{
    const QString left = MakeFolder(QStringLiteral("left"), 3);
    TfrmMainGui &w = Open();
    ShowOn(w, left, W);
    FocusList(w, w.Frame21);
    FocusRow(w.Frame21, QStringLiteral("f001.txt"));
    QTest::keyClick(ListOf(w.Frame21), Qt::Key_Space);
    ASSERT_TRUE(w.Frame21->Controler()->ItemSelected(IndexOf(w.Frame21, QStringLiteral("f001.txt"))));
    EXPECT_TRUE(w.Frame21->stbLbl2->text().startsWith(QStringLiteral("1 items selected")))
        << w.Frame21->stbLbl2->text().toStdString();
    // And a second Space takes the tick off again.
    QTest::keyClick(ListOf(w.Frame21), Qt::Key_Space);
    // Both presses must hit the same row. Had the first one moved the focus on, the second would
    // tick another file and the text would begin with 2, not 0.
    EXPECT_TRUE(w.Frame21->stbLbl2->text().startsWith(QStringLiteral("0 items selected")))
        << w.Frame21->stbLbl2->text().toStdString();
}

TEST_F(NavWindowTest, ATypedPathThatDoesNotExistIsSaidAndThePaneStays)
{
    const QString left = MakeFolder(QStringLiteral("left"), 2);
    TfrmMainGui &w = Open();
    ShowOn(w, left, W);
    FocusList(w, w.Frame21);
    // One count serves all the cases: neither a refused path nor the return to the same folder at
    // the top of each round may add an entry. The archive case stands last, so wherever it leads
    // the pane, no later round compares the history.
    const int32_t history = w.Frame21->History()->Count();
    const struct
    {
        QString Typed;
        bool Missing;
    } cases[] = {
        {left + QStringLiteral("/nowhere/deeper"), true},
        {QStringLiteral("not-here"), true}, // relative to the pane's folder
        {QStringLiteral("/no-such-top-folder-%1").arg(QCoreApplication::applicationPid()), true},
        {left + QStringLiteral("/f000.txt/inside"), false}, // a file on the way: an archive's business
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        w.Frame21->ChangePath(left);
        FocusList(w, w.Frame21);
        // The dialog record grows through the whole test. Only calls from this index on belong to
        // the current case; an earlier case's message must not count.
        const qsizetype before = Dlg.Calls().size();
        QTest::keyClick(ListOf(w.Frame21), Qt::Key_D, Qt::AltModifier);
        TypeAddress(w.Frame21, c.Typed);
        // The expected text comes from the program's own language table, filled with the path as
        // typed: for "not-here" that is the bare name, not the full path it resolves to.
        const QString notFound = TLFillPercentS(TLText("TLListPathNotFound"), {c.Typed});
        bool said = false;
        for (qsizetype i = before; i < Dlg.Calls().size(); ++i)
            said = said || Dlg.Calls()[i].Text == notFound;
        // This checks both ways: the path leading through a file must not bring up the message.
        EXPECT_EQ(said, c.Missing);
        if (c.Missing) {
            EXPECT_EQ(PanePath(w.Frame21), left);
            EXPECT_EQ(w.Frame21->History()->Count(), history);
        }
    }
}

TEST_F(NavWindowTest, ATypedAddressIsTakenFromAltDAndFromAClickOnTheCrumbBar)
{
    const QString left = MakeFolder(QStringLiteral("left"), 2);
    const QString target = MakeFolder(QStringLiteral("target"), 1);
    const QString srv = Root + QStringLiteral("/srv");
    ASSERT_TRUE(QDir().mkpath(srv + QStringLiteral("/pub")));
    ASSERT_TRUE(testsupport::WriteFile(srv + QStringLiteral("/pub/on-server.txt"), "x"));
    TestSupport::TFtpTestServer server;
    TestSupport::TFtpTestServer::TOptions options;
    options.Root = srv;
    ASSERT_TRUE(server.Start(options)) << server.Error().toStdString();
    // The factories are shared by the whole process, so they are copied here to be put back for
    // later tests.
    const TNonFSModelFactories saved = NonFSModelFactories();
    TNonFSModelFactories f = saved;
    f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
    f.MakeFTPModel = [] { return std::unique_ptr<TNonFSFTPFolderList>(new TNonFSFTPServerFolderList); };
    SetNonFSModelFactories(f);
    const auto restore = qScopeGuard([&] {
        // The window goes first, while the test's factories are still set. The guard is declared
        // after the server, so it also runs before the server is destroyed, and models in the
        // window never outlive it.
        Window.reset();
        SetNonFSModelFactories(saved);
    });
    Dlg.SetFallbackAnswer(mrYes);

    // Wide enough for the crumbs of the test's folders to leave an empty part.
    TfrmMainGui &w = Open(2400, 600);
    ShowOn(w, left, W);
    const QString address = server.Url(true) + QStringLiteral("/pub");
    for (const bool byClick : {false, true})
        for (const bool ftp : {false, true}) {
            SCOPED_TRACE(std::string(byClick ? "click" : "Alt+D") + (ftp ? " ftp" : " local"));
            // Back by the folder's list: a typed text in an FTP pane is a server path.
            TPidlGuard home(GetPIDLFromPath(left));
            // The rounds run Alt+D local, Alt+D ftp, click local, click ftp, so the third one
            // starts from a pane that is still on the server.
            w.Frame21->ChangePath(home.P, nullptr);
            ASSERT_EQ(PanePath(w.Frame21), left);
            FocusList(w, w.Frame21);
            if (byClick) {
                // The empty part of the crumb row right of the last crumb,
                // or the leading icon when the crumbs fill the row.
                auto *scroller = w.Frame21->CrumbBar()->findChild<QWidget *>("TLCrumb_ScrollWindow");
                auto *crumbs = w.Frame21->CrumbBar()->findChild<QWidget *>("TLCrumb_DynamicToolBar");
                ASSERT_TRUE(scroller && crumbs);
                // The point lies six pixels right of the last crumb at half height. With crumbs
                // ending at 700 in a row 800 wide, x is 706 and the row is clicked; ending at 795,
                // x is 801, beyond the limit of 798, and the icon is clicked instead.
                const QPoint empty(crumbs->geometry().right() + 6, scroller->height() / 2);
                if (empty.x() < scroller->width() - 2 && !scroller->childAt(empty)) {
                    QTest::mouseClick(scroller, Qt::LeftButton, Qt::NoModifier, empty);
                } else {
                    auto *icon = w.Frame21->CrumbBar()->findChild<QWidget *>("MainToolbarButton");
                    ASSERT_NE(icon, nullptr);
                    QTest::mouseClick(icon, Qt::LeftButton);
                }
            } else {
                QTest::keyClick(ListOf(w.Frame21), Qt::Key_D, Qt::AltModifier);
            }
            TypeAddress(w.Frame21, ftp ? address : target);
            if (ftp) {
                EXPECT_TRUE(WaitFor(
                    [&] {
                        // The FTP model can be in use before its listing has arrived, so the
                        // file's row is waited for as well.
                        return dynamic_cast<TNonFSFTPServerFolderList *>(w.Frame21->Controler()->ModelInUse()) &&
                               IndexOf(w.Frame21, QStringLiteral("on-server.txt")) >= 0;
                    },
                    20000));
            } else {
                EXPECT_TRUE(WaitFor([&] { return PanePath(w.Frame21) == target; }));
            }
            EXPECT_FALSE(CrumbEdit(w.Frame21)->isVisible());
        }
}

TEST_F(NavWindowTest, TheResultsClipboardCommandsCopyTheResults)
{
    const QString tree = MakeFolder(QStringLiteral("tree"), 0);
    const QString one = tree + QStringLiteral("/a/one.txt");
    const QString two = tree + QStringLiteral("/b/two.txt");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a")) && QDir().mkpath(tree + QStringLiteral("/b")));
    ASSERT_TRUE(testsupport::WriteFile(one, "1") && testsupport::WriteFile(two, "2"));
    TfrmMainGui &w = Open(1200, 650);
    ShowOn(w, W, W);
    TFrame2 *pane = Search(w, tree, QStringLiteral("*.txt"));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(ResultPaths(pane), QStringList({one, two}));
    FocusList(w, pane);
    TFrmLVControler *c = pane->Controler();
    for (int i = 0; i < c->Count(); ++i)
        c->SetItemSelected(i, true);
    const QStringList both{one, two};

    // Ctrl+C in the results (two folders: no common parent).
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(ListOf(pane), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardFiles(), both);

    // The results' menu: "Copy to clipboard" and "Copy full path to clipboard".
    QAction *copy = pane->findChild<QAction *>(QStringLiteral("NonFSCopyToClipBoard"));
    QAction *copyPath = pane->findChild<QAction *>(QStringLiteral("NonFSCopyPathToClipBoard"));
    ASSERT_TRUE(copy && copyPath);
    QGuiApplication::clipboard()->clear();
    // Triggering a disabled action does nothing, so this check tells a disabled command from one
    // that copies the wrong thing.
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(ClipboardFiles(), both);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(copyPath->isEnabled());
    copyPath->trigger();
    // Each path ends with CR LF, the last one included. Unlike the file lists above, this text is
    // not sorted, so the order of the rows counts here.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), one + QStringLiteral("\r\n") + two + QStringLiteral("\r\n"));
}

TEST_F(NavWindowTest, TheMaskBoxOffersHistoryButKeepsWhatWasTyped)
{
    const QString tree = MakeFolder(QStringLiteral("tree"), 2);
    ASSERT_TRUE(testsupport::WriteFile(tree + QStringLiteral("/old.log"), "l"));
    TfrmMainGui &w = Open(1200, 650);
    ShowOn(w, W, W);
    TFrame2 *pane = Search(w, tree, QStringLiteral("*.log"));
    ASSERT_NE(pane, nullptr);
    TSearchForm *f = pane->SearchForm();
    for (QComboBox *box : {f->cboFileMasksLite, f->cboFileMasks, f->cboFileContent}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The box needs an entry that begins with the typed character. Without one there would be
        // nothing to complete and the check would pass for no reason; with inline completion the
        // text would become "*.log".
        if (box->findText(QStringLiteral("*.log")) < 0)
            box->addItem(QStringLiteral("*.log"));
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("*"));
        EXPECT_EQ(box->currentText(), QStringLiteral("*"));
        box->lineEdit()->clear();
    }
    // Enter runs the search, on what was typed.
    const int found = pane->Controler()->Count();
    f->cboFileMasksLite->lineEdit()->clear();
    QTest::keyClicks(f->cboFileMasksLite->lineEdit(), QStringLiteral("*"));
    QTest::keyClick(f->cboFileMasksLite->lineEdit(), Qt::Key_Return);
    // Not searching is also true before Enter has taken effect, so the count must have moved too:
    // from 1 for "*.log" to 3 for "*".
    ASSERT_TRUE(WaitFor([&] { return !pane->GetSearchModeSearching() && pane->Controler()->Count() != found; }, 20000));
    EXPECT_EQ(ResultPaths(pane), QStringList({tree + QStringLiteral("/f000.txt"), tree + QStringLiteral("/f001.txt"),
                                              tree + QStringLiteral("/old.log")}));
}

TEST_F(NavWindowTest, AResultsFolderShowsTheResultSelected)
{
    const QString tree = MakeFolder(QStringLiteral("tree"), 0);
    const QString deep = tree + QStringLiteral("/x/y");
    ASSERT_TRUE(QDir().mkpath(deep));
    // The wanted name sorts between two others, so a pane that merely lands on its first or last
    // row does not pass.
    for (const char *name : {"one.txt", "target.txt", "zzz.txt"})
        ASSERT_TRUE(testsupport::WriteFile(deep + QLatin1Char('/') + QLatin1String(name), "t"));
    TfrmMainGui &w = Open(1200, 650);
    ShowOn(w, W, W);
    TFrame2 *pane = Search(w, tree, QStringLiteral("target.txt"));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->Controler()->Count(), 1);
    FocusList(w, pane);
    FocusRow(pane, QStringLiteral("target.txt"));
    QAction *parent = pane->findChild<QAction *>(QStringLiteral("NonFSGoToParent"));
    ASSERT_NE(parent, nullptr);
    parent->trigger();
    // The command has to leave the search page for the side's first tab, the ordinary pane.
    EXPECT_EQ(w.PCLeft->currentIndex(), 0);
    ASSERT_TRUE(WaitFor([&] {
        // No row may have the focus while the folder loads; the test for a negative index comes
        // before the name is read.
        const int f = w.Frame21->ListLayer()->FocusedItemIndex();
        return PanePath(w.Frame21) == deep && f >= 0 &&
               w.Frame21->Controler()->ItemFileName(f, false) == QStringLiteral("target.txt");
    }));
    TFrmLVControler *c = w.Frame21->Controler();
    // Focus and selection are separate, so all rows are gathered: a second selected row would fail
    // as much as a missing one.
    QStringList selected;
    for (int i = 0; i < c->Count(); ++i)
        if (c->ItemSelected(i))
            selected << c->ItemFileName(i, false);
    EXPECT_EQ(selected, QStringList{QStringLiteral("target.txt")});
}

TEST_F(NavWindowTest, ThePanesDiskGaugeShowsDfsShare)
{
    TfrmMainGui &w = Open();
    ShowOn(w, W, W);
    const int df = DfPercent(W);
    ASSERT_GE(df, 0);
    ASSERT_TRUE(WaitFor([&] { return w.Frame21->pbDiskGauge->isVisible(); }));
    // The values must be equal, so the gauge has to count as df does: used against used plus
    // available, rounded up. With 90 used, 5 available and 5 reserved, that is 90 of 95, 94.7,
    // shown as 95 and not 90.
    EXPECT_EQ(w.Frame21->pbDiskGauge->value(), df);
}

} // namespace
