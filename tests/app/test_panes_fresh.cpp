// Panes that show what their folders hold: after the user's own operations
// from the keyboard (paste, new folder) and after another program's changes,
// the affected pane lists the items and its status texts count them, while
// the keyboard stays where the user left it.
#include "test_main_view_fixture.h"

#include "app/frmCreateItem.h"
#include "fileops/trdFileOperations.h"
#include "foundation/uFileOperationRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using mainview::MainViewTest;

class PanesFreshTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        // As the program starts: copies and moves go to the copy engine.
        FPrevious = SetFileOperationRequestHandler({});
        InstallFileOperationEngine();
    }
    void TearDown() override
    {
        TformCreateItem::SetShowInterceptorForTests(nullptr);
        SetFileOperationRequestHandler(FPrevious);
        MainViewTest::TearDown();
    }
    TfrmMainGui &Start(int leftFiles, int rightFiles)
    {
        Left = MakeFolder(QStringLiteral("left"), leftFiles);
        Right = MakeFolder(QStringLiteral("right"), rightFiles);
        TfrmMainGui &w = Open(1100, 650);
        ShowOn(w, Left, Right);
        return w;
    }
    // A key pressed in a pane's list, the pane active as a click makes it.
    void Key(TfrmMainGui &w, TFrame2 *pane, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w.activateWindow();
        Activate(w, pane);
        ListOf(pane)->setFocus();
        ASSERT_TRUE(WaitFor([&] { return ListOf(pane)->hasFocus(); }));
        QTest::keyClick(ListOf(pane), key, mods);
        QCoreApplication::processEvents();
    }
    static int Listed(TFrame2 *pane)
    {
        TFrmLVControler *c = pane->Controler();
        int n = 0;
        for (int i = 0; i < c->Count(); ++i)
            n += !c->ItemIsUpDirDotDot(i);
        return n;
    }
    static bool Counts(TFrame2 *pane, const QString &start) { return pane->stbLbl0->text().startsWith(start); }

    QString Left, Right;
    TFileOperationRequestHandler FPrevious;
};

// Ctrl+C in one pane, Ctrl+V in the other, after that pane was refreshed
// once already: it lists the pasted files and counts them.
TEST_F(PanesFreshTest, PastedFilesShowInTheTargetPaneAndItsCount)
{
    TfrmMainGui &w = Start(3, 0);
    Key(w, w.Frame22, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Counts(w.Frame22, QStringLiteral("0 items")));
    Key(w, w.Frame21, Qt::Key_A, Qt::ControlModifier);
    Key(w, w.Frame21, Qt::Key_C, Qt::ControlModifier);
    Key(w, w.Frame22, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(QDir(Right).entryList(QDir::Files).size(), 3) << "the paste has ended";
    EXPECT_TRUE(WaitFor([&] { return Listed(w.Frame22) == 3; }));
    EXPECT_TRUE(WaitFor([&] { return Counts(w.Frame22, QStringLiteral("3 items")); }))
        << w.Frame22->stbLbl0->text().toStdString();
}

// F7 makes a folder in the active pane: the status counts it at once.
TEST_F(PanesFreshTest, ANewFolderIsCountedInTheStatus)
{
    TfrmMainGui &w = Start(3, 0);
    Key(w, w.Frame21, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Counts(w.Frame21, QStringLiteral("3 items (0 folders")));
    TformCreateItem::SetShowInterceptorForTests([](TformCreateItem &d) {
        d.edItemName->setText(QStringLiteral("made"));
        d.btnOK->click();
        return d.result();
    });
    Key(w, w.Frame21, Qt::Key_F7);
    ASSERT_TRUE(QFileInfo(Left + QStringLiteral("/made")).isDir());
    EXPECT_EQ(Listed(w.Frame21), 4);
    EXPECT_TRUE(WaitFor([&] { return Counts(w.Frame21, QStringLiteral("4 items (1 folders")); }))
        << w.Frame21->stbLbl0->text().toStdString();
}

// Another program writes into the folder of the pane the user is not
// working in: the pane shows it, and the keyboard stays in the other one.
TEST_F(PanesFreshTest, AnotherProgramsFileShowsInThePaneBesideWithoutTakingTheKeyboard)
{
    TfrmMainGui &w = Start(2, 1);
    Key(w, w.Frame22, Qt::Key_R, Qt::ControlModifier);
    Key(w, w.Frame21, Qt::Key_Down);
    ASSERT_TRUE(ListOf(w.Frame21)->hasFocus());
    ASSERT_TRUE(testsupport::WriteFile(Right + QStringLiteral("/from-elsewhere.txt"), "x"));
    EXPECT_TRUE(WaitFor([&] { return IndexOf(w.Frame22, QStringLiteral("from-elsewhere.txt")) >= 0; }));
    EXPECT_TRUE(WaitFor([&] { return Counts(w.Frame22, QStringLiteral("2 items")); }))
        << w.Frame22->stbLbl0->text().toStdString();
    EXPECT_TRUE(ListOf(w.Frame21)->hasFocus());
    EXPECT_EQ(w.FrmLVFocused, w.Frame21);
}

} // namespace
