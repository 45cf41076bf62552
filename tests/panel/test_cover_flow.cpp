// The cover flow in a real panel over a real folder (offscreen, so the strip
// is the painter one): docking, filling from the model, following the list's
// focus, picking with the mouse, placeholders and thumbnails (also after
// keys faster than thumbnails), closing, and views taken away while others
// come.
#include "test_frame_fixture.h"

#include "models/frmLVControler.h"
#include "panel/frmLVAltCoverFlow.h"
#include "panel/frmLVSyncs.h"
#include "panel/unitFlyingCow.h"
#include "settings/TLSettingsGeneral.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

TEST(CoverFlowDock, HeightIsAThirdOfThePanelAtMostElseOneAndAHalfThumbnails)
{
    struct
    {
        int Panel, Thumb, Dock;
    } cases[] = {{600, 100, 150}, {300, 100, 100}, {2000, 101, 152}, {2000, 99, 148},
                 {2000, 97, 146}, {2000, 96, 144}, {0, 100, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TFrame2::AltViewDockHeight(c.Panel, c.Thumb), c.Dock) << c.Panel << "/" << c.Thumb;
}

class CoverFlowTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        FSavedThumb = TrovelanderSetting::ThumbSize;
        TrovelanderSetting::ThumbSize = 96;
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        TrovelanderSetting::ThumbSize = FSavedThumb;
    }

    // A folder of wide opaque pictures and one sub-folder, shown in a panel
    // with a cover flow above its list.
    TfrmLVAlterCoverFlow &OpenWithFlow()
    {
        MakeDir(QStringLiteral("sub"));
        for (const char *name : {"a.png", "b.png", "c.png", "d.png"}) {
            QImage img(200, 50, QImage::Format_RGB32);
            img.fill(QColor(30, 90, 200));
            EXPECT_TRUE(img.save(W + QLatin1Char('/') + QLatin1String(name)));
        }
        return OpenFlowOver(6, 6, 700);
    }

    // A panel width pixels wide over the folder, once it lists `rows` rows,
    // with a cover flow above its list holding `entries` entries.
    TfrmLVAlterCoverFlow &OpenFlowOver(int rows, int entries, int width)
    {
        TFrame2 &f = MakeFrame();
        f.resize(width, 600);
        f.show();
        f.ChangePath(W);
        EXPECT_TRUE(WaitFor([&] { return Ctl().Count() == rows; }, 20000));
        auto *view = new TfrmLVAlterCoverFlow();
        f.ShowAlternativeView(view);
        EXPECT_TRUE(WaitForFilledStrip(*view, entries, 20000));
        return *view;
    }

    // A view that arrives has the folder read again and is filled when that
    // listing ends, which under load comes well after the call.
    bool WaitForFilledStrip(TfrmLVAlterCoverFlow &v, int count, int ms = 5000)
    {
        return WaitFor(
            [&] { return !Ctl().ModelInUseForThisFS()->IsListing() && v.Renderer() && v.Renderer()->Count() == count; },
            ms);
    }

    // Lets the strip run until it is still and every item in sight has a
    // picture.
    bool WaitForQuietStrip(TfrmLVAlterCoverFlow &v)
    {
        return WaitFor(
            [&] {
                const TFlyingCow *fc = v.Renderer();
                return fc && fc->Surface() && !fc->Ticking() && fc->Scene().AtRest() && fc->Scene().Candidate() < 0 &&
                       !fc->Scene().Quads().empty();
            },
            5000);
    }

    QPoint CentreOfPicture(const TFlyingCow &fc, int item) const
    {
        for (const TFlyingCowQuad &q : fc.Scene().Quads())
            if (q.Item == item && !q.Reflection) {
                QPointF sum;
                for (const QVector3D &v : q.V) {
                    QPointF w;
                    fc.Scene().Project(v, w);
                    sum += w;
                }
                return (sum / 4.0).toPoint();
            }
        return {-1, -1};
    }

    int32_t FSavedThumb = 100;
};

TEST_F(CoverFlowTest, TheViewLooksAsItShouldBeforeItIsAttached)
{
    TfrmLVAlterCoverFlow v;
    EXPECT_EQ(v.lblItemName->text(), QStringLiteral(".."));
    EXPECT_EQ(v.lblItemName->height(), 25);
    EXPECT_TRUE(v.lblItemName->font().bold());
    EXPECT_EQ(v.lblItemName->font().pixelSize(), 11);
    EXPECT_EQ(v.btnClose->size(), QSize(16, 16));
    EXPECT_EQ(v.findChild<QWidget *>(QStringLiteral("pnlCoverFlow")), v.pnlCoverFlow);
    EXPECT_EQ(v.FolderPlaceholder().size(), QSize(96, 96));
    EXPECT_EQ(v.FilePlaceholder().size(), QSize(96, 96));
    EXPECT_EQ(v.Renderer(), nullptr) << "the renderer comes with the controller";
    // Calls before a controller change nothing.
    v.SetFocusedItem(-1);
    v.SetFocusedItem(3);
    v.NeedPreview(0);
    EXPECT_EQ(v.lblItemName->text(), QStringLiteral(".."));
}

TEST_F(CoverFlowTest, ShownAboveTheListFilledByTheModelAndFollowingItsFocus)
{
    TfrmLVAlterCoverFlow &v = OpenWithFlow();
    TFrame2 &f = *Frame;
    EXPECT_EQ(f.AlternativeFrmLV(), &v);
    EXPECT_EQ(v.ParentLV(), f.Controler());
    EXPECT_TRUE(f.dckAltView->isVisible());
    EXPECT_EQ(v.parentWidget(), f.dckpnlAltView);
    EXPECT_EQ(f.SpTBXSplitter1->indexOf(f.dckAltView), 0) << "the dock is above the list";
    EXPECT_EQ(f.SpTBXSplitter1->sizes().value(0), TFrame2::AltViewDockHeight(f.height(), 96));

    TFlyingCow *fc = v.Renderer();
    ASSERT_NE(fc, nullptr);
    ASSERT_EQ(fc->Count(), Ctl().Count());
    for (int i = 0; i < fc->Count(); ++i)
        EXPECT_EQ(fc->Item(i).Name, Ctl().GetItemFSItem(i)->DisplayName) << i;
    // The drawing surface comes once the strip has been painted: offscreen
    // the painter strip, under X with a GL driver the OpenGL one.
    ASSERT_TRUE(WaitFor([&] { return fc->Surface() != nullptr; }));
    EXPECT_EQ(fc->UsesOpenGL(), TFlyingCow::PlatformMayHaveOpenGL());
    EXPECT_EQ(fc->BackColor(), QColor(0x80, 0x80, 0x80));

    // List focus -> strip.
    const int c = IndexOf(QStringLiteral("c.png"));
    ASSERT_GE(c, 0);
    f.ListLayer()->SetFocusedItemIndex(c);
    EXPECT_EQ(fc->CurrentItem(), c);
    EXPECT_EQ(v.lblItemName->text(), Ctl().GetItemFSItem(c)->DisplayName);
    v.SetFocusedItem(-1);
    v.SetFocusedItem(fc->Count());
    EXPECT_EQ(fc->CurrentItem(), c) << "indexes outside the row are ignored";

    // A new listing refills the strip.
    MakeFile(QStringLiteral("e.txt"));
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_TRUE(WaitFor([&] { return fc->Count() == 7 && Ctl().Count() == 7; }));
}

TEST_F(CoverFlowTest, OpensOnTheFocusedItemAlsoWhenShownAgain)
{
    for (int i = 1; i <= 12; ++i) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(20 * i, 90, 200));
        ASSERT_TRUE(img.save(W + QStringLiteral("/pic%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    }
    TFrame2 &f = MakeFrame();
    f.resize(700, 600);
    f.show();
    f.ChangePath(W);
    ASSERT_TRUE(WaitFor([&] { return Ctl().Count() == 13; }, 20000));

    // Opened, and opened again after the view was closed, each time with
    // the focus on another picture: the strip starts on that picture, in
    // front at once rather than flying in from "..".
    for (const char *name : {"pic0010.png", "pic0003.png"}) {
        const int row = IndexOf(QLatin1String(name));
        ASSERT_GT(row, 1);
        f.ListLayer()->SetFocusedItemIndex(row);
        ASSERT_EQ(f.ListLayer()->FocusedItemIndex(), row);
        auto *view = new TfrmLVAlterCoverFlow();
        f.ShowAlternativeView(view);
        ASSERT_TRUE(WaitForFilledStrip(*view, 13, 20000)) << name;
        const TFlyingCow *fc = view->Renderer();
        EXPECT_EQ(view->FirstRow() + fc->CurrentItem(), row) << name;
        EXPECT_EQ(view->lblItemName->text(), Ctl().GetItemFSItem(row)->DisplayName) << name;
        const TRenderItem &front = fc->Scene().Item(fc->CurrentItem());
        EXPECT_EQ(front.x, front.nx) << name;
        EXPECT_EQ(front.z, 1.0f) << name;
        EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), row) << name << ": the list keeps its focus";
        f.HideAlternativeView();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CoverFlowTest, ALargeFolderFillsAWindowAroundTheFocusThatFollowsIt)
{
    constexpr int kFiles = 2600;
    for (int i = 0; i < kFiles; ++i)
        MakeFile(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray());
    const int side = TfrmLVAlterCoverFlow::kWindowSide;
    TfrmLVAlterCoverFlow *view = &OpenFlowOver(kFiles + 1, 2 * side + 1, 700);
    TFrame2 &f = *Frame;
    ASSERT_EQ(Ctl().Count(), kFiles + 1);
    TFlyingCow *fc = view->Renderer();
    ASSERT_NE(fc, nullptr);
    ASSERT_EQ(fc->Count(), 2 * side + 1);

    // Every entry names the row it stands for.
    auto expectWindow = [&](int firstRow, int count, const char *step) {
        EXPECT_EQ(view->FirstRow(), firstRow) << step;
        ASSERT_EQ(fc->Count(), count) << step;
        for (int i = 0; i < fc->Count(); ++i)
            ASSERT_EQ(fc->Item(i).Name, Ctl().GetItemFSItem(firstRow + i)->DisplayName) << step << " entry " << i;
    };
    expectWindow(0, 2 * side + 1, "opened on the first row");

    // Within the window the focus only moves the strip.
    f.ListLayer()->SetFocusedItemIndex(1200);
    expectWindow(0, 2 * side + 1, "focus inside");
    EXPECT_EQ(fc->CurrentItem(), 1200);

    // Near its far end the window is made again around the focused row.
    const int far = 2 * side + 1 - TfrmLVAlterCoverFlow::kWindowMargin;
    f.ListLayer()->SetFocusedItemIndex(far);
    expectWindow(far - side, kFiles + 1 - (far - side), "focus near the far end");
    EXPECT_EQ(fc->CurrentItem(), side);
    EXPECT_EQ(view->lblItemName->text(), Ctl().GetItemFSItem(far)->DisplayName);
    // The strip's pictures are asked for the rows its entries stand for.
    view->NeedPreview(fc->CurrentItem());
    EXPECT_NE(Ctl().GetItemFSItem(far)->ThumbExtractionStatus, tesNothing);
    EXPECT_EQ(Ctl().GetItemFSItem(side)->ThumbExtractionStatus, tesNothing) << "entry number taken for a row";

    // Back at the top, the window starts at the first row again.
    f.ListLayer()->SetFocusedItemIndex(3);
    expectWindow(0, 2 * side + 1, "focus back at the top");
    EXPECT_EQ(fc->CurrentItem(), 3);
}

TEST_F(CoverFlowTest, PicturesComeFromTheCentreOutAndAClickFocusesTheItemInTheList)
{
    TfrmLVAlterCoverFlow &v = OpenWithFlow();
    TFrame2 &f = *Frame;
    TFlyingCow *fc = v.Renderer();
    ASSERT_NE(fc, nullptr);
    const int b = IndexOf(QStringLiteral("b.png"));
    const int sub = IndexOf(QStringLiteral("sub"));
    ASSERT_GE(b, 0);
    ASSERT_GE(sub, 0);
    f.ListLayer()->SetFocusedItemIndex(b);
    ASSERT_TRUE(WaitForQuietStrip(v));

    // Every item in sight has a picture: the folder its placeholder, the
    // pictures their thumbnails once the background work has made them.
    EXPECT_NE(fc->Scene().Item(sub).texture.handle, 0u);
    EXPECT_EQ(fc->Item(sub).Kind, FC_KIND_32BPP);
    EXPECT_TRUE(
        WaitFor([&] { return fc->Scene().Item(b).texture.handle && fc->Scene().Item(b).texture.h < 0.5f; }, 5000))
        << "the 200 x 50 thumbnail replaces the square placeholder";

    // Clicking the empty background or the name does nothing.
    QTest::mouseClick(v.pnlCoverFlow, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(v.lblItemName, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), b);

    // Strip -> list: a click on a neighbour's picture focuses it there.
    const int target = b + 1;
    ASSERT_TRUE(WaitForQuietStrip(v));
    const QPoint at = CentreOfPicture(*fc, target);
    ASSERT_GE(at.x(), 0);
    QTest::mouseMove(v.pnlCoverFlow, at);
    fc->SetMousePos(at);
    EXPECT_EQ(fc->ItemUnderMouse(), target);
    QTest::mouseClick(v.pnlCoverFlow, Qt::RightButton, {}, at);
    EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), b) << "left button only";
    QTest::mouseClick(v.pnlCoverFlow, Qt::LeftButton, {}, at);
    EXPECT_EQ(f.ListLayer()->FocusedItemIndex(), target);
    EXPECT_EQ(fc->CurrentItem(), target);
    EXPECT_EQ(v.lblItemName->text(), Ctl().GetItemFSItem(target)->DisplayName);
}

TEST_F(CoverFlowTest, TheCloseButtonRunsTheBoundReportCommandElseHides)
{
    TfrmLVAlterCoverFlow &v = OpenWithFlow();
    TFrame2 &f = *Frame;
    QPointer<TfrmLVAlterCoverFlow> view(&v);

    // Bound: the report command runs and takes the view down itself.
    QAction *details = nullptr;
    for (QAction *a : f.findChildren<QAction *>(QStringLiteral("Details")))
        details = a;
    ASSERT_NE(details, nullptr);
    QAction report(QStringLiteral("Details"));
    int reports = 0;
    QObject::connect(&report, &QAction::triggered, [&] {
        ++reports;
        f.HideAlternativeView();
    });
    QObject::connect(details, &QAction::triggered, &report, [&] { report.trigger(); });
    details->setProperty("TLBoundCommand", QVariant::fromValue<QObject *>(&report));
    QTest::mouseClick(v.btnClose, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(f.AlternativeFrmLV(), nullptr);
    EXPECT_FALSE(f.dckAltView->isVisible());
    EXPECT_FALSE(view.isNull()) << "freed only after the click has returned";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());

    // Unbound: a plain hide.
    details->setProperty("TLBoundCommand", QVariant());
    auto *second = new TfrmLVAlterCoverFlow();
    QPointer<TfrmLVAlterCoverFlow> secondView(second);
    f.ShowAlternativeView(second);
    QTest::mouseClick(second->btnClose, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(f.AlternativeFrmLV(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(secondView.isNull());
}

TEST_F(CoverFlowTest, AViewReplacedOrHiddenTwiceBeforeTheLoopRunsIsFreedOnceEach)
{
    TfrmLVAlterCoverFlow &first = OpenWithFlow();
    TFrame2 &f = *Frame;
    QPointer<TfrmLVAlterCoverFlow> a(&first);
    auto *second = new TfrmLVAlterCoverFlow();
    QPointer<TfrmLVAlterCoverFlow> b(second);
    f.ShowAlternativeView(second);
    EXPECT_EQ(f.AlternativeFrmLV(), second);
    EXPECT_EQ(first.ParentLV(), nullptr) << "the controller let the first one go";
    EXPECT_TRUE(WaitForFilledStrip(*second, Ctl().Count()));
    f.HideAlternativeView();
    f.HideAlternativeView();
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());

    // A refresh afterwards reaches no freed view.
    f.tbToolRefreshClick(nullptr, true);
    EXPECT_TRUE(WaitFor([&] { return Ctl().Count() == 6; }));
    f.ShowAlternativeView(nullptr);
    EXPECT_EQ(f.AlternativeFrmLV(), nullptr);
}

// The engine's worker in step mode for the life of the guard: the test
// decides when each thumbnail is made.
struct TStepEngine
{
    TStepEngine() { GlobalThreadManager()->SetStepModeForTest(true); }
    ~TStepEngine() { GlobalThreadManager()->SetStepModeForTest(false); }
    // One request served and its answer delivered.
    static void Serve()
    {
        TCommonEventThread *t = GlobalThreadManager()->Thread();
        t->StepForTest(1);
        EXPECT_TRUE(t->WaitStepsDoneForTest(20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(CoverFlowTest, PicturesInSightComeFirstAfterQuickMovesAndTheStripThenRests)
{
    // Wide opaque pictures: a thumbnail is low and flat, the placeholder square.
    constexpr int kPictures = 200;
    for (int i = 0; i < kPictures; ++i) {
        QImage img(64, 16, QImage::Format_RGB32);
        img.fill(QColor(i % 256, 90, 200));
        ASSERT_TRUE(img.save(W + QStringLiteral("/p%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    }
    TfrmLVAlterCoverFlow *view = &OpenFlowOver(kPictures + 1, kPictures + 1, 900);
    TFrame2 &f = *Frame;
    TFlyingCow *fc = view->Renderer();
    ASSERT_NE(fc, nullptr);
    ASSERT_EQ(fc->Count(), kPictures + 1);
    f.ListLayer()->SetFocusedItemIndex(1);
    // Pictures in sight still showing the square placeholder ("..", which
    // has a picture of its own, left aside).
    const auto placeholdersInSight = [&] {
        int n = 0;
        for (const TFlyingCowQuad &q : fc->Scene().Quads())
            n += !q.Reflection && !Ctl().ItemIsUpDirDotDot(view->FirstRow() + q.Item) &&
                 fc->Scene().Item(q.Item).texture.h >= 0.5f;
        return n;
    };
    ASSERT_TRUE(WaitForQuietStrip(*view));
    ASSERT_TRUE(
        WaitFor([&] { return placeholdersInSight() == 0 && GlobalThreadManager()->RequestCount() == 0; }, 20000))
        << placeholdersInSight() << " placeholders in sight, " << GlobalThreadManager()->RequestCount()
        << " requests queued";

    // From here on the strip runs on the test's clock and thumbnails are
    // made only when the test says: the keys come faster than pictures.
    int64_t now = 1000000;
    fc->SetClock([&] { return now; });
    // Up to n passes of the strip, 5 ms apart, while it has work.
    const auto runPasses = [&](int n) {
        for (int pass = 0; pass < n && fc->Ticking(); ++pass) {
            now += 5;
            fc->Pass();
            QCoreApplication::processEvents();
        }
    };
    TStepEngine engine;
    QAbstractItemView *list = f.ListLayer()->CurrentListView();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 150; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &up);
        runPasses(3); // between two repeats of the key
    }
    ASSERT_EQ(f.ListLayer()->FocusedItemIndex(), 151);
    ASSERT_EQ(fc->CurrentItem(), 151);
    // The row comes to rest with a placeholder on every picture in sight.
    now += 10000;
    runPasses(200);
    ASSERT_TRUE(fc->Scene().AtRest());
    ASSERT_EQ(fc->Scene().Candidate(), -1);
    const int inSight = placeholdersInSight();
    ASSERT_GT(inSight, 5);

    // The pictures in sight need about one request each; a request for every
    // row the strip passed would keep them waiting behind rows long gone.
    const int allowed = inSight + 4;
    int served = 0;
    while (placeholdersInSight() > 0 && served < allowed) {
        TStepEngine::Serve();
        ++served;
    }
    EXPECT_EQ(placeholdersInSight(), 0) << served << " requests served, " << GlobalThreadManager()->RequestCount()
                                        << " still queued";
    // Then nothing is left to do: no work waits in the engine, and the strip
    // stops drawing.
    for (int extra = 0; extra < 4 && GlobalThreadManager()->RequestCount() > 0; ++extra)
        TStepEngine::Serve();
    EXPECT_EQ(GlobalThreadManager()->RequestCount(), 0) << "requests for rows out of sight";
    EXPECT_EQ(view->ThumbnailsAsked(), 0);
    runPasses(5);
    EXPECT_FALSE(fc->Ticking());
}

} // namespace
