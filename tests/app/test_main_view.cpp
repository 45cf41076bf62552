// View and layout commands of the main window: list styles per pane, pane
// exchange, the refresh of both panes after an operation, display options and
// the pane widths.
#include "test_main_view_fixture.h"

#include "panel/frmLVAltCoverFlow.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsPanes.h"

#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace mainview;
using namespace TrovelanderSetting;

namespace {

QAction *A(TfrmMainGui &w, const char *name)
{
    QAction *a = w.Act(QLatin1String(name));
    EXPECT_TRUE(a) << name;
    return a;
}

TEST_F(MainViewTest, StyleCommandsActOnTheirPaneWriteTheSettingAndCheckTheirAction)
{
    TfrmMainGui &w = Open();
    StyleLV1Thumb = 0;
    StyleLV2Thumb = 0;

    // The neutral command follows the active pane.
    Activate(w, w.Frame22);
    A(w, "ActReportLarge")->trigger();
    EXPECT_EQ(w.Frame22->ViewMode(), vmReportLarge);
    EXPECT_EQ(StyleLV2Thumb, int32_t(vmReportLarge));
    EXPECT_TRUE(A(w, "ActReportLargeR")->isChecked());
    EXPECT_EQ(StyleLV1Thumb, 0) << "the left pane is untouched";
    EXPECT_TRUE(Beeps.empty());

    // Pane commands form one radio group per pane.
    A(w, "ActIconsL")->trigger();
    A(w, "ActThumbsL")->trigger();
    EXPECT_EQ(w.Frame21->ViewMode(), vmThumbs);
    EXPECT_EQ(StyleLV1Thumb, int32_t(vmThumbs));
    EXPECT_TRUE(A(w, "ActThumbsL")->isChecked());
    EXPECT_FALSE(A(w, "ActIconsL")->isChecked());
    EXPECT_TRUE(A(w, "ActReportLargeR")->isChecked()) << "the right pane's group is another";

    // Without one of the two panes active: an error beep and no change.
    Activate(w, nullptr);
    A(w, "ActList")->trigger();
    ASSERT_EQ(Beeps.size(), 1u);
    EXPECT_EQ(Beeps[0], MB_ICONERROR);
    EXPECT_EQ(w.Frame21->ViewMode(), vmThumbs);
    EXPECT_EQ(w.Frame22->ViewMode(), vmReportLarge);
}

TEST_F(MainViewTest, ThumbFlowDocksACoverFlowOverTheReportStyleAndAnyOtherStyleTakesItDown)
{
    TfrmMainGui &w = Open();
    StyleLV1Thumb = int32_t(vmList);
    Activate(w, w.Frame21);
    for (const char *n : {"ActFlowL", "ActFlowR", "ActFlow"})
        EXPECT_TRUE(A(w, n)->isEnabled()) << n;

    A(w, "ActFlowL")->trigger();
    EXPECT_NE(w.Frame21->AlternativeFrmLV(), nullptr);
    EXPECT_NE(w.Frame21->findChild<TfrmLVAlterCoverFlow *>(), nullptr);
    EXPECT_EQ(w.Frame21->ViewMode(), vmReport);
    EXPECT_TRUE(A(w, "ActFlowL")->isChecked());
    EXPECT_EQ(StyleLV1Thumb, int32_t(vmList)) << "the stored style stays";
    EXPECT_EQ(w.Frame22->AlternativeFrmLV(), nullptr);

    A(w, "ActIconsL")->trigger();
    EXPECT_EQ(w.Frame21->AlternativeFrmLV(), nullptr);
    EXPECT_EQ(w.Frame21->ViewMode(), vmIcon);
    EXPECT_EQ(StyleLV1Thumb, int32_t(vmIcon));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.Frame21->findChild<TfrmLVAlterCoverFlow *>(), nullptr);

    // The neutral command on the right pane; the flow's close button runs
    // the pane's report command, which takes the flow down.
    Activate(w, w.Frame22);
    A(w, "ActFlow")->trigger();
    auto *flow = w.Frame22->findChild<TfrmLVAlterCoverFlow *>();
    ASSERT_NE(flow, nullptr);
    QTest::mouseClick(flow->btnClose, Qt::LeftButton);
    EXPECT_EQ(w.Frame22->AlternativeFrmLV(), nullptr);
    EXPECT_TRUE(A(w, "ActReportR")->isChecked());
}

TEST_F(MainViewTest, DuplicateAndInvertPanes)
{
    const QString a = MakeFolder(QStringLiteral("a"), 2);
    const QString b = MakeFolder(QStringLiteral("b"), 3);
    TfrmMainGui &w = Open();
    w.Frame21->ChangePath(a);
    w.Frame22->ChangePath(b);

    // Without an active pane nothing moves.
    Activate(w, nullptr);
    A(w, "ActInvertLists")->trigger();
    A(w, "ActLeftIsRight")->trigger();
    EXPECT_EQ(PanePath(w.Frame21), a);
    EXPECT_EQ(PanePath(w.Frame22), b);

    Activate(w, w.Frame21);
    A(w, "ActInvertLists")->trigger();
    EXPECT_EQ(PanePath(w.Frame21), b);
    EXPECT_EQ(PanePath(w.Frame22), a);
    EXPECT_EQ(w.Frame21->TmpPIDL, nullptr);
    EXPECT_EQ(w.Frame22->TmpPIDL, nullptr);

    // Both on the same folder: inverting changes nothing.
    w.Frame22->ChangePath(b);
    A(w, "ActInvertLists")->trigger();
    EXPECT_EQ(PanePath(w.Frame21), b);
    EXPECT_EQ(PanePath(w.Frame22), b);

    w.Frame22->ChangePath(a);
    Activate(w, w.Frame22);
    A(w, "ActLeftIsRight")->trigger();
    EXPECT_EQ(PanePath(w.Frame22), b) << "the active pane goes to the other pane's folder";
    EXPECT_EQ(PanePath(w.Frame21), b);
}

// After an operation both panes are read again: items made, grown or removed
// behind the panes' backs show, and each pane keeps its focused item, its
// selection and its scroll position; the active list keeps the focus.
TEST_F(MainViewTest, RefreshPanesReReadsBothKeepingFocusSelectionAndScroll)
{
    const QString a = MakeFolder(QStringLiteral("a"), 300);
    const QString b = MakeFolder(QStringLiteral("b"), 5);
    TfrmMainGui &w = Open();
    ASSERT_NO_FATAL_FAILURE(ShowOn(w, a, b));
    TFrmLVControler &left = *w.Frame21->Controler();
    QAbstractItemView *list = ListOf(w.Frame21);
    list->setFocus();
    QCoreApplication::processEvents();

    left.SetFocusedItem(IndexOf(w.Frame21, QStringLiteral("f200.txt")));
    for (const char *n : {"f198.txt", "f201.txt"})
        left.SetItemSelected(IndexOf(w.Frame21, QLatin1String(n)), true);
    w.Frame21->ListLayer()->SetVertOffset(2000);
    const QPoint offset = w.Frame21->ListLayer()->OffsetXY();
    ASSERT_GT(offset.y(), 0);
    const int leftCount = left.Count();
    const int rightCount = w.Frame22->Controler()->Count();

    // An operation that only rewrites a file in place leaves the folder's
    // stamp alone: the panes are read again all the same.
    const int64_t total = left.TotFileSize();
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/f006.txt"), QByteArray(10000, 'z')));
    A(w, "ActRefreshBoth")->trigger();
    EXPECT_EQ(left.TotFileSize(), total + 10000 - 6);
    EXPECT_EQ(left.ItemFileName(left.GetFocusedItemIndex(), false), QStringLiteral("f200.txt"));

    // An operation: a file grown in place (the folder's stamp need not move),
    // one made in each pane, one removed.
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/f005.txt"), QByteArray(4096, 'y')));
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/new-left.txt"), "n"));
    ASSERT_TRUE(QFile::remove(a + QStringLiteral("/f010.txt")));
    ASSERT_TRUE(testsupport::WriteFile(b + QStringLiteral("/new-right.txt"), "n"));
    A(w, "ActRefreshBoth")->trigger();

    EXPECT_EQ(left.Count(), leftCount) << "one made, one removed";
    EXPECT_GE(IndexOf(w.Frame21, QStringLiteral("new-left.txt")), 0);
    EXPECT_EQ(IndexOf(w.Frame21, QStringLiteral("f010.txt")), -1);
    EXPECT_EQ(w.Frame22->Controler()->Count(), rightCount + 1);
    EXPECT_EQ(left.ItemFileName(left.GetFocusedItemIndex(), false), QStringLiteral("f200.txt"));
    for (int i = 0; i < left.Count(); ++i) {
        const QString n = left.ItemFileName(i, false);
        EXPECT_EQ(left.ItemSelected(i), n == QStringLiteral("f198.txt") || n == QStringLiteral("f201.txt"))
            << qPrintable(n);
    }
    EXPECT_EQ(w.Frame21->ListLayer()->OffsetXY(), offset);
    EXPECT_EQ(QApplication::focusWidget(), list) << "the active list keeps the focus";

    // A second operation right after the first is not lost to the panes'
    // guard against refreshing twice in a row.
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/newer.txt"), "n"));
    A(w, "ActRefreshBoth")->trigger();
    EXPECT_GE(IndexOf(w.Frame21, QStringLiteral("newer.txt")), 0);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

// The active list cannot take the focus (its side shows the preview page):
// the refresh leaves the focus where it was.
TEST_F(MainViewTest, RefreshPanesLeavesTheFocusWhereItWasWhenTheActiveListCannotTakeIt)
{
    const QString a = MakeFolder(QStringLiteral("a"), 3);
    const QString b = MakeFolder(QStringLiteral("b"), 3);
    TfrmMainGui &w = Open();
    ASSERT_NO_FATAL_FAILURE(ShowOn(w, a, b));
    w.PCLeft->setCurrentWidget(w.LVisual);
    w.PcRight->setCurrentWidget(w.ErrorLog);
    w.Memo1->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w.Memo1);
    ASSERT_TRUE(testsupport::WriteFile(b + QStringLiteral("/more.txt"), "n"));

    A(w, "ActRefreshBoth")->trigger();
    EXPECT_GE(IndexOf(w.Frame22, QStringLiteral("more.txt")), 0);
    EXPECT_EQ(QApplication::focusWidget(), w.Memo1);
}

TEST_F(MainViewTest, DisplayOptionsSetTheirSettingAndListPanesAgainWhereTheyShould)
{
    const QString a = MakeFolder(QStringLiteral("a"), 1);
    ASSERT_TRUE(testsupport::WriteFile(a + QStringLiteral("/.hidden"), "h"));
    TfrmMainGui &w = Open();
    w.Frame21->ChangePath(a);
    w.Frame22->ChangePath(a);
    QAction *hidden = A(w, "ActShowHideHiddenItems");
    hidden->setChecked(false);
    hidden->trigger(); // checks, then runs
    EXPECT_TRUE(ShowHiddenSystem);
    EXPECT_TRUE(w.Frame21->ShowSystemAndHidden()) << "both panes at once";
    EXPECT_TRUE(w.Frame22->ShowSystemAndHidden());
    hidden->trigger();
    EXPECT_FALSE(ShowHiddenSystem);
    EXPECT_FALSE(w.Frame21->ShowSystemAndHidden());
    EXPECT_FALSE(w.Frame22->ShowSystemAndHidden());

    struct
    {
        const char *Name;
        bool *Setting;
    } const options[] = {{"ActThumbInInfoTip", &ThumbnailInInfotip},
                         {"ActLVAutoShowInfotip", &AutoShowInfotip},
                         {"ActLVCheckBoxes", &ShowCheckBoxes},
                         {"ActLVRectangleMarquee", &ShowRectangleMarquee},
                         {"ActSortFolder", &SortFolders},
                         {"ActSortWithLogicalOrder", &SortWithLogicalOrder}};
    for (const auto &o : options) {
        QAction *act = A(w, o.Name);
        const int before = w.Frame21->Controler()->Count();
        act->setChecked(!*o.Setting);
        act->trigger();
        EXPECT_EQ(*o.Setting, act->isChecked()) << o.Name;
        act->trigger();
        EXPECT_EQ(*o.Setting, act->isChecked()) << o.Name;
        EXPECT_EQ(w.Frame21->Controler()->Count(), before) << o.Name;
    }

    // Toolbars follow their command.
    w.show();
    QAction *centre = A(w, "ActShowHideCentreBar");
    centre->setChecked(true);
    centre->trigger();
    EXPECT_TRUE(w.tbCenterActions->isHidden());
    centre->trigger();
    EXPECT_FALSE(w.tbCenterActions->isHidden());
}

class MainPaneWidthsTest : public MainViewTest
{
protected:
    int L() const { return Window->SpTBXSplitter1->sizes()[Window->SpTBXSplitter1->indexOf(Window->PCLeft)]; }
    int R() const { return Window->SpTBXSplitter1->sizes()[Window->SpTBXSplitter1->indexOf(Window->PcRight)]; }
    // Resizes the window until the two sides share `total` pixels.
    void SetTotal(TfrmMainGui &w, int total)
    {
        for (int i = 0; i < 4 && L() + R() != total; ++i) {
            w.resize(w.width() + total - (L() + R()), w.height());
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(L() + R(), total);
    }
};

TEST_F(MainPaneWidthsTest, CommandsSetTheLeftWidthAndTheShare)
{
    TfrmMainGui &w = Open(1300, 600);
    // Small enough minimums for every share of the table.
    w.PCLeft->setMinimumWidth(60);
    w.PcRight->setMinimumWidth(70);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SetTotal(w, 1001);

    struct
    {
        const char *Command;
        int Left;
        int Percent;
    } const cases[] = {
        {"act30_70", 300, 30},              // 300.3
        {"actEqualizeBothPanels", 500, 49}, // 500.5: half to even; 500 * 100 div 1001
        {"act70_30", 701, 70},              // 700.7
        {"act50_50", 500, 50},
        {"act20_80", 200, 20}, // 200.2
        {"act80_20", 801, 80}, // 800.8
    };
    for (const auto &c : cases) {
        A(w, c.Command)->trigger();
        EXPECT_EQ(L(), c.Left) << c.Command;
        EXPECT_EQ(L() + R(), 1001) << c.Command;
        EXPECT_EQ(SplitterPercent, c.Percent) << c.Command;
    }

    A(w, "actMaximizeLeft")->trigger();
    EXPECT_EQ(R(), 70);
    EXPECT_EQ(SplitterPercent, 931 * 100 / 1001);
    A(w, "actMaximizeRight")->trigger();
    EXPECT_EQ(L(), 60);
    EXPECT_EQ(SplitterPercent, 5); // 6000 div 1001
}

TEST_F(MainPaneWidthsTest, ADraggedSplitterSetsTheShareAndAResizeKeepsIt)
{
    TfrmMainGui &w = Open(1300, 600);
    // Small enough minimums for every share of the table.
    w.PCLeft->setMinimumWidth(60);
    w.PcRight->setMinimumWidth(70);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SetTotal(w, 1000);
    QSplitter *sp = w.SpTBXSplitter1;
    QList<int> sizes = sp->sizes();
    sizes[sp->indexOf(w.PCLeft)] = 333;
    sizes[sp->indexOf(w.PcRight)] = 667;
    sp->setSizes(sizes);
    ASSERT_EQ(L(), 333);
    // What the splitter reports once the user let go of its handle.
    emit sp->splitterMoved(333, 1);
    EXPECT_EQ(SplitterPercent, 33);

    w.resize(w.width() + 300, w.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(SplitterPercent, 33);
    EXPECT_EQ(L(), (L() + R()) * 33 / 100);
    w.resize(w.width() - 500, w.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(L(), (L() + R()) * 33 / 100);
}

} // namespace
