// The item commands of the main window, by key, over real folders; the
// confirmation and create-item dialogs are intercepted.
#include "test_main_view_fixture.h"

#include "app/frmCreateItem.h"
#include "fileops/frmFileOp.h"
#include "foundation/libTLPIDLFcts.h"

#include <QClipboard>
#include <QLineEdit>

// The panel lets its test access stand in for the search mode, which only
// the search page sets.
struct TFrame2TestAccess
{
    // Changes the flag alone: the pane goes on listing its folder. The caller has to set it back.
    static void SetSearchMode(TFrame2 &f, bool v) { f.FSearchMode = v; }
};

namespace {

using mainview::MainViewTest;

// What an operation dialog was asked to do, copied while the dialog exists. A dialog that is not
// modal frees itself on closing, so tests can only look at this copy afterwards.
struct TSeenOperation
{
    TOperationBetweenFrames Kind = opNone;
    QString Target;
    QStringList Items;
    bool Background = false;
};

// Sends keys to the left pane's list and records what they ask for instead of doing it. Start
// opens the window on two known folders, Select sets the rows and the focus, and Key sends the
// key. The interceptor then adds to Seen and Order, which the tests compare.
class ItemCommandsTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // The interceptor is static and captures this fixture, so TearDown has to clear it.
        TformFileOp::SetShowInterceptorForTests([this](TformFileOp &d, bool modal) {
            TSeenOperation seen;
            seen.Kind = d.OperationType;
            // A dialog without a target is recorded with an empty string.
            seen.Target = d.PIDLTarget ? GetPathNameFromAbsoluteID(d.PIDLTarget) : QString();
            for (const TFileOperated &item : d.Items())
                seen.Items << QFileInfo(item.FOFilePath).fileName();
            // Sorted, so that tests can compare names whatever order the pane handed them over in.
            seen.Items.sort();
            seen.Background = d.DoOnBackGround;
            Seen.push_back(seen);
            Order << QStringLiteral("dialog");
            if (!modal)
                d.close(); // frees itself
            // Answers as if the user had cancelled, so the files stay in place for the next key of
            // a test.
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        TformFileOp::SetShowInterceptorForTests(nullptr);
        // Cleared after every test, though only the F7 test sets it: its lambda refers to local
        // variables of that test.
        TformCreateItem::SetShowInterceptorForTests(nullptr);
        MainViewTest::TearDown();
    }

    // The window on a (left, active, list focused) and b (right).
    TfrmMainGui &Start()
    {
        A = MakeFolder(QStringLiteral("a"), 3);
        B = MakeFolder(QStringLiteral("b"), 1);
        // Made before the window opens, so that "sub" is already there when the pane lists the
        // folder.
        EXPECT_TRUE(QDir().mkpath(A + QStringLiteral("/sub")));
        TfrmMainGui &w = Open();
        ShowOn(w, A, B);
        w.activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so this wait comes before
        // setFocus.
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &w; }));
        ListOf(w.Frame21)->setFocus();
        EXPECT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
        Activate(w, w.Frame21);
        return w;
    }
    // Sets the state of every row, so nothing is left over from an earlier selection; ".." is
    // never selected. The focused row is chosen separately and need not be among the selected
    // ones. It is set in both the controller and the list layer, so that the two agree.
    void Select(TFrame2 *pane, const QStringList &names, const QString &focused)
    {
        TFrmLVControler *c = pane->Controler();
        for (int i = 0; i < c->Count(); ++i)
            c->SetItemSelected(i, names.contains(c->ItemFileName(i, false)) && !c->ItemIsUpDirDotDot(i));
        const int f = IndexOf(pane, focused);
        ASSERT_GE(f, 0) << qPrintable(focused);
        c->SetFocusedItem(f);
        pane->ListLayer()->SetFocusedItemIndex(f);
    }
    // Keys go to the left list whichever pane is active. Pending events are handled before
    // returning, so the caller can check the outcome at once.
    void Key(TfrmMainGui &w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(ListOf(w.Frame21), key, mods);
        QCoreApplication::processEvents();
    }

    QString A, B;
    std::vector<TSeenOperation> Seen;
    // Shared by the dialog interceptor and the delete callback, so it shows which of them came
    // first.
    QStringList Order;
};

TEST_F(ItemCommandsTest, PaneToPaneAndDeleteKeysAskForTheRightOperationAndTarget)
{
    TfrmMainGui &w = Start();
    w.OnBeforeDeleteForTests = [this](TFrame2 *) { Order << QStringLiteral("before delete"); };
    struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        TOperationBetweenFrames Kind;
        // Picks the expected target: folder b when true, the active pane's own folder a when
        // false. The delete keys carry the own folder as well.
        bool OtherPane;
        // Whether the callback before a delete must run, and run ahead of the dialog.
        bool Announced;
    } const cases[] = {
        {Qt::Key_F5, Qt::NoModifier, opCopy, true, false},
        {Qt::Key_F6, Qt::NoModifier, opMoveRename, true, false},
        {Qt::Key_F8, Qt::NoModifier, opLink, true, false},
        // Shift: the active pane's own folder is the proposed target.
        {Qt::Key_F5, Qt::ShiftModifier, opCopy, false, false},
        {Qt::Key_F6, Qt::ShiftModifier, opMoveRename, false, false},
        {Qt::Key_Delete, Qt::NoModifier, opRecycle, false, true},
        // Permanent by its own kind, whatever the keys.
        {Qt::Key_Delete, Qt::ShiftModifier, opKill, false, true},
    };
    for (const auto &c : cases) {
        Seen.clear();
        Order.clear();
        // The focus is on f001.txt, which is not selected: the operation must take the two
        // selected files and leave the focused one out.
        Select(w.Frame21, {QStringLiteral("f000.txt"), QStringLiteral("f002.txt")}, QStringLiteral("f001.txt"));
        Key(w, c.Key, c.Mods);
        const QString label = QKeySequence(c.Key | c.Mods).toString();
        // Fatal, because the checks below read Seen[0].
        ASSERT_EQ(Seen.size(), 1u) << qPrintable(label);
        EXPECT_EQ(Seen[0].Kind, c.Kind) << qPrintable(label);
        EXPECT_EQ(Seen[0].Target, c.OtherPane ? B : A) << qPrintable(label);
        EXPECT_EQ(Seen[0].Items, (QStringList{"f000.txt", "f002.txt"})) << qPrintable(label);
        EXPECT_TRUE(Seen[0].Background) << qPrintable(label);
        EXPECT_EQ(Order, (c.Announced ? QStringList{"before delete", "dialog"} : QStringList{"dialog"}))
            << qPrintable(label);
        EXPECT_TRUE(Beeps.empty()) << qPrintable(label);
    }
}

TEST_F(ItemCommandsTest, ShiftOnASearchPaneOnlyBeeps)
{
    TfrmMainGui &w = Start();
    // With a file selected, the beeps cannot come from having nothing to work on.
    Select(w.Frame21, {QStringLiteral("f000.txt")}, QStringLiteral("f000.txt"));
    TFrame2TestAccess::SetSearchMode(*w.Frame21, true);
    Key(w, Qt::Key_F5, Qt::ShiftModifier);
    Key(w, Qt::Key_F6, Qt::ShiftModifier);
    TFrame2TestAccess::SetSearchMode(*w.Frame21, false);
    EXPECT_TRUE(Seen.empty());
    // One beep for each of the two keys, and no dialog for either.
    EXPECT_EQ(Beeps, (std::vector<uint32_t>{MB_OK, MB_OK}));
}

TEST_F(ItemCommandsTest, F7OpensTheCreateDialogWithFolderProposed)
{
    TfrmMainGui &w = Start();
    int shown = 0;
    TformCreateItem::SetShowInterceptorForTests([&](TformCreateItem &d) {
        ++shown;
        EXPECT_EQ(d.ItemToCreateTag(), -2);
        EXPECT_EQ(d.edItemName->text(), QStringLiteral("New Folder"));
        EXPECT_EQ(d.ControlerToUse(), w.Frame21->Controler());
        return int(QDialog::Rejected);
    });
    Key(w, Qt::Key_F7);
    // The checks inside the interceptor run only if the dialog is shown, so the count proves that
    // they did, and just once.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(ItemCommandsTest, NamesAndPathsAsTextEndEveryLineWithCrLf)
{
    TfrmMainGui &w = Start();
    QClipboard *clip = QGuiApplication::clipboard();
    struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QStringList Selected;
        // The whole clipboard text, line ends included. Ctrl+Shift+K on f002.txt, for example,
        // gives the folder's path and not the file's.
        QString Expected;
    } const cases[] = {
        {Qt::Key_L,
         Qt::ControlModifier | Qt::ShiftModifier,
         {"f000.txt", "f001.txt", "f002.txt"},
         A + "/f000.txt\r\n" + A + "/f001.txt\r\n" + A + "/f002.txt\r\n"},
        // Nothing selected: the focused item stands in.
        {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, {}, A + "/f001.txt\r\n"},
        {Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, {"f000.txt", "f002.txt"}, "f000.txt\r\nf002.txt\r\n"},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, {"f002.txt"}, A + "\r\n"},
        // Single-item commands: the focused item, no line end.
        {Qt::Key_J, Qt::ControlModifier, {"f000.txt"}, "f001.txt"},
        {Qt::Key_L, Qt::ControlModifier, {}, A + "/f001.txt"},
    };
    for (const auto &c : cases) {
        // A marker, so that a command which copies nothing is caught and does not pass on text
        // left by the case before.
        clip->setText(QStringLiteral("unchanged"));
        Select(w.Frame21, c.Selected, QStringLiteral("f001.txt"));
        Key(w, c.Key, c.Mods);
        EXPECT_EQ(clip->text(), c.Expected) << qPrintable(QKeySequence(c.Key | c.Mods).toString());
    }
}

TEST_F(ItemCommandsTest, OpenInTheOppositePaneEntersAFolderOrShowsTheItemsFolderWithTheItemPicked)
{
    TfrmMainGui &w = Start();
    struct
    {
        QString Focused;
        QString RightPath;
        QString RightFocused; // ".." for the parent entry
    } const cases[] = {
        {QStringLiteral("sub"), A + "/sub", QString()},
        {QStringLiteral("f002.txt"), A, QStringLiteral("f002.txt")},
        {QStringLiteral(".."), A, QStringLiteral("..")},
    };
    for (const auto &c : cases) {
        // The last two cases both expect folder a on the right. Going back to b first makes each
        // of them prove its own move.
        w.Frame22->ChangePath(B);
        TFrmLVControler *lc = w.Frame21->Controler();
        int f = -1;
        // The parent entry is recognised by its kind and the other rows by name.
        for (int i = 0; i < lc->Count(); ++i)
            if (c.Focused == ".." ? lc->ItemIsUpDirDotDot(i) : lc->ItemFileName(i, false) == c.Focused)
                f = i;
        ASSERT_GE(f, 0) << qPrintable(c.Focused);
        lc->SetFocusedItem(f);
        w.Frame21->ListLayer()->SetFocusedItemIndex(f);
        Key(w, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(PanePath(w.Frame22), c.RightPath) << qPrintable(c.Focused);
        // No row is named for the entered folder, so only its path is checked.
        if (c.RightFocused.isEmpty())
            continue;
        TFrmLVControler *rc = w.Frame22->Controler();
        // Asked of the list layer, so this is the row that the pane itself shows as focused.
        const int rf = w.Frame22->ListLayer()->GetFocusedItemIndex();
        ASSERT_GE(rf, 0) << qPrintable(c.Focused);
        if (c.RightFocused == "..")
            EXPECT_TRUE(rc->ItemIsUpDirDotDot(rf));
        else
            EXPECT_EQ(rc->ItemFileName(rf, false), c.RightFocused);
    }
    // The left variant runs only from the left pane.
    Activate(w, w.Frame22);
    // The left pane still has ".." focused, which took the right pane to a in the last case. If
    // the command ran now, the path would change from b.
    w.Frame22->ChangePath(B);
    w.Act(QStringLiteral("ActOpenInOppositePaneL"))->trigger();
    EXPECT_EQ(PanePath(w.Frame22), B);
}

TEST_F(ItemCommandsTest, NewInstanceStartsTheProgramItselfWithNew)
{
    TfrmMainGui &w = Start();
    QStringList started;
    // Stands in for the real start: it records the program and its arguments in one list and
    // reports success, so no second process runs.
    w.OnStartDetachedForTests = [&](const QString &program, const QStringList &arguments) {
        started << program << arguments;
        return true;
    };
    Key(w, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(started, (QStringList{QCoreApplication::applicationFilePath(), "-New"}));
}

TEST_F(ItemCommandsTest, SelectionKeysWorkOnTheActivePane)
{
    TfrmMainGui &w = Start();
    TFrmLVControler *c = w.Frame21->Controler();
    // Reads the selection back from the controller, without ".." and sorted, to match the lists in
    // the table.
    const auto selected = [&] {
        QStringList names;
        for (int i = 0; i < c->Count(); ++i)
            if (c->ItemSelected(i) && !c->ItemIsUpDirDotDot(i))
                names << c->ItemFileName(i, false);
        names.sort();
        return names;
    };
    // In order: select everything, select files only, invert, deselect all. Inverting with
    // f000.txt selected leaves f001.txt, f002.txt and the folder "sub".
    struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QStringList Before;
        QStringList After;
    } const cases[] = {
        {Qt::Key_A, Qt::ControlModifier, {}, {"f000.txt", "f001.txt", "f002.txt", "sub"}},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, {}, {"f000.txt", "f001.txt", "f002.txt"}},
        {Qt::Key_I, Qt::ControlModifier, {"f000.txt"}, {"f001.txt", "f002.txt", "sub"}},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, {"f000.txt", "sub"}, {}},
    };
    for (const auto &k : cases) {
        Select(w.Frame21, k.Before, QStringLiteral("f001.txt"));
        Key(w, k.Key, k.Mods);
        EXPECT_EQ(selected(), k.After) << qPrintable(QKeySequence(k.Key | k.Mods).toString());
    }
    // The selection put aside by "Deselect all" comes back.
    w.Act(QStringLiteral("ActRestoreSelection"))->trigger();
    // These are the rows selected before the last case of the table, so the deselecting case has
    // to stay last.
    EXPECT_EQ(selected(), (QStringList{"f000.txt", "sub"}));
}

TEST_F(ItemCommandsTest, BackspaceTakesOnlyTheActivePaneUp)
{
    TfrmMainGui &w = Start();
    w.Frame21->ChangePath(A + QStringLiteral("/sub"));
    // The focus is set again after the folder change, because Key sends Backspace to this list.
    ListOf(w.Frame21)->setFocus();
    ASSERT_TRUE(WaitFor([&] { return ListOf(w.Frame21)->hasFocus(); }));
    Key(w, Qt::Key_Backspace);
    EXPECT_EQ(PanePath(w.Frame21), A);
    // The right pane must stay where it was, as only the active pane goes up.
    EXPECT_EQ(PanePath(w.Frame22), B);
}

} // namespace
