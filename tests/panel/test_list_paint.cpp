// What the list layer's painters put on screen: colours by the shared rules,
// fonts, check boxes, focus rectangles, and how much they ask the owner.
#include "test_paint_settings.h"

#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsModel.h"
#include "panel/frmLVSyncsPaint.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace {
namespace ts = TrovelanderSetting;

const QColor kWhite(255, 255, 255);
const QColor kOdd(255, 0, 0);
const QColor kSelBack(0, 255, 0);
const QColor kFocusBack(0, 0, 255);
const QColor kText(0, 0, 0);
const QColor kCompressed(128, 0, 128);

// An owner answering from plain sets, counting what it is asked.
struct TOwner
{
    // Row numbers having each property; a row in none of the sets answers false to every question.
    std::set<int> Selected, Bold, Folders, UpDirs, Compressed;
    std::function<TColor(int)> CustomColor;
    // Counts every text request, also for columns that get no text, while StateCalls counts only
    // the selection question.
    int TextCalls = 0;
    int StateCalls = 0;
    std::vector<int> Prepared;

    // The callbacks capture this, so the owner must stay where it is and outlive the layer. Tests
    // may replace single callbacks afterwards, which also stops their counting.
    void Wire(TfrmLVSyncsManager &layer)
    {
        layer.OnQuerySelectedState = [this](int32_t i, bool &s) {
            ++StateCalls;
            s = Selected.count(i) > 0;
        };
        layer.OnQueryBoldedState = [this](int32_t i, bool &s) { s = Bold.count(i) > 0; };
        layer.OnQueryFolderState = [this](int32_t i, bool &s) { s = Folders.count(i) > 0; };
        layer.OnQueryIsUpDirDotDot = [this](int32_t i, bool &s) { s = UpDirs.count(i) > 0; };
        layer.OnQueryIsNTFSCompressed = [this](int32_t i, bool &s) { s = Compressed.count(i) > 0; };
        layer.OnLVQueryCustomColor = [this](int32_t i, TColor &c) { c = CustomColor ? CustomColor(i) : clNone; };
        // Columns other than name and size leave the text as it came, so they stay empty in the
        // report.
        layer.OnLVQueryGetText = [this](int32_t i, int32_t column, QString &text) {
            ++TextCalls;
            if (column == ctName)
                text = UpDirs.count(i) ? QStringLiteral("..") : QStringLiteral("f%1").arg(i);
            else if (column == ctSize)
                text = QString::number(i);
        };
        layer.OnLVQueryInitItem = [this](int32_t i) { Prepared.push_back(i); };
    }
};

class ListPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At a fixed 96 dpi the pixel numbers in the tests do not depend on the machine's screen.
        SetPxlDPIScreenDpi(96);
        // These settings are globals that outlast the test. Saver read their earlier values when
        // the fixture was built, before this method runs.
        ts::UserColor = false;
        ts::ImmersiveSkin = false;
        ts::OddLine = false;
        ts::SelectedBold = false;
        ts::UnderlineFolders = false;
        ts::ShowCheckBoxes = false;
        ts::ThumbSize = 100;
        Window = std::make_unique<QWidget>();
        Window->resize(640, 400);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setGeometry(0, 0, 640, 400);
        Owner.Wire(*Layer);
        Layer->SetColorWindowBackground(QColorToTColor(kWhite));
        Layer->SetColorTexte(QColorToTColor(kText));
        Layer->SetColorOdd(QColorToTColor(kOdd));
        Layer->SetColorBackgrSelection(QColorToTColor(kSelBack));
        Layer->SetColorCurrBckGrTexte(QColorToTColor(kFocusBack));
        Layer->SetColorSelection(QColorToTColor(QColor(255, 255, 0)));
        Layer->SetColorCurrTexte(QColorToTColor(QColor(0, 255, 255)));
        Layer->SetColorCompressed(QColorToTColor(kCompressed));
        Layer->SetViewMode(vmReport);
        Window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the owner its layer calls into and the test's settings are
        // still in place.
        Window.reset();
        SetPxlDPIScreenDpi(0);
    }
    // Renders the viewport of the current view style at once, without waiting for a paint event.
    // RGB32 has no transparency, so pixels compare equal to the opaque colours above.
    QImage Grab() const
    {
        QWidget *viewport = Layer->CurrentListView()->viewport();
        return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A pixel of a report row inside the name column, right of its text.
    QColor RowPixel(const QImage &img, int row) const
    {
        // A section width serves as an x position here, which holds only while the name column is
        // the leftmost and the view is not scrolled sideways. Six pixels in from its right edge
        // lies beyond short names such as f3.
        const QRect r = Layer->GetDisplayRect(row);
        return img.pixelColor(Layer->ReportHeader()->sectionSize(ctName) - 6, r.center().y());
    }

    // Declared first, so it is built before SetUp changes a setting and destroyed after the other
    // members.
    testsupport::TPaintSettingsSaver Saver;
    TOwner Owner;
    std::unique_ptr<QWidget> Window;
    TfrmLVSyncsManager *Layer = nullptr;
};

TEST_F(ListPaintTest, ReportRowBackgroundsFollowTheRules)
{
    Layer->SetItemsCount(6);
    // Row 0 is selected, row 1 odd, row 2 plain, and row 3 odd, selected and focused, so it shows
    // that the selection colour wins over the odd-row colour.
    Owner.Selected = {0, 3};
    Layer->SetFocusedItemIndex(3);
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);

    struct TCase
    {
        bool UserColor, Immersive, OddLine;
        QColor Row0, Row1, Row2, Row3;
    };
    const TCase cases[] = {
        // custom colours: odd rows, selected; a focused row keeps its fill
        // (the focus is a frame round it)
        {true, false, true, kSelBack, kOdd, kWhite, kSelBack},
        {false, true, true, kSelBack, kOdd, kWhite, kSelBack},
        {true, false, false, kSelBack, kWhite, kWhite, kSelBack},
        // system colours: highlight, never odd rows
        {false, false, true, highlight, kWhite, kWhite, highlight},
    };
    for (const TCase &c : cases) {
        ts::UserColor = c.UserColor;
        ts::ImmersiveSkin = c.Immersive;
        ts::OddLine = c.OddLine;
        const QImage img = Grab();
        EXPECT_EQ(RowPixel(img, 0), c.Row0) << c.UserColor << c.Immersive << c.OddLine;
        EXPECT_EQ(RowPixel(img, 1), c.Row1) << c.UserColor << c.Immersive << c.OddLine;
        EXPECT_EQ(RowPixel(img, 2), c.Row2) << c.UserColor << c.Immersive << c.OddLine;
        EXPECT_EQ(RowPixel(img, 3), c.Row3) << c.UserColor << c.Immersive << c.OddLine;
    }
}

TEST_F(ListPaintTest, FontAndTextColourReachTheCanvas)
{
    Layer->SetItemsCount(8);
    // Row 1 is bold, row 2 bold and selected, row 3 a folder, row 4 compressed, and row 5
    // compressed with a colour of its own, which must win.
    Owner.Bold = {1, 2};
    Owner.Selected = {2};
    Owner.Folders = {3};
    Owner.Compressed = {4, 5};
    Owner.CustomColor = [](int i) { return i == 5 ? QColorToTColor(QColor(1, 2, 3)) : clNone; };
    ts::UserColor = true;
    ts::SelectedBold = true;
    ts::UnderlineFolders = true;

    struct TSeen
    {
        QFont Font;
        QColor Pen;
    };
    std::map<int, TSeen> seen;
    // The callback gets the painter with the cell's font and pen still set, which is how they can
    // be read back. Other columns are ignored, or the last one painted would overwrite the name's
    // entry.
    Layer->OnQueryAfterNodePaint = [&](int32_t i, QPainter &canvas, QRect, int32_t column) {
        if (column == 0)
            seen[i] = {canvas.font(), canvas.pen().color()};
    };
    Grab();
    // Indexing a map creates absent entries, so this first makes sure that at least six rows were
    // recorded.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_FALSE(seen[0].Font.bold());
    EXPECT_TRUE(seen[1].Font.bold());  // emphasised
    EXPECT_FALSE(seen[2].Font.bold()); // emphasised and selected with SelectedBold: plain
    EXPECT_EQ(seen[2].Pen, QColor(255, 255, 0));
    EXPECT_TRUE(seen[3].Font.underline());
    EXPECT_FALSE(seen[0].Font.underline());
    EXPECT_EQ(seen[4].Pen, kCompressed); // compressed without custom colour
    EXPECT_EQ(seen[5].Pen, QColor(1, 2, 3));
    EXPECT_EQ(seen[0].Pen, kText);

    ts::SelectedBold = false;
    seen.clear();
    Grab();
    EXPECT_TRUE(seen[2].Font.bold());
}

TEST_F(ListPaintTest, CheckBoxesOnlyWhenShownAndNeverOnTheUpEntry)
{
    Layer->SetItemsCount(4);
    Owner.UpDirs = {1};
    Owner.Selected = {0, 1};
    ts::UserColor = true;
    auto boxArea = [&](const QImage &img, int row) {
        const QRect r = TLVItemDelegate::CheckBoxRect(Layer->GetDisplayRect(row));
        return img.copy(r);
    };
    auto uniform = [](const QImage &img, const QColor &c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != c)
                    return false;
        return true;
    };
    QImage img = Grab();
    // Without check boxes the name starts at the text margin: nothing left of it.
    EXPECT_TRUE(uniform(boxArea(img, 0).copy(0, 0, 4, 16), kSelBack));
    ts::ShowCheckBoxes = true;
    img = Grab();
    EXPECT_FALSE(uniform(boxArea(img, 0), kSelBack)); // ticked box on the selected item
    EXPECT_TRUE(uniform(boxArea(img, 1), kSelBack));  // never on ".."
    EXPECT_TRUE(uniform(boxArea(img, 2), kWhite));    // not selected, not hot
    // The name moves right to leave the box its room.
    Layer->SetFocusedItemIndex(0);
    EXPECT_EQ(Layer->GetLabelRect(0).left(), 16 + 4 + 16 + 4);
}

TEST_F(ListPaintTest, SizeColumnStaysRightAlignedAndNamesAreCut)
{
    Layer->SetItemsCount(3);
    Owner.Selected.clear();
    QHeaderView *h = Layer->ReportHeader();
    h->resizeSection(ctSize, 120);
    const QImage img = Grab();
    const int left = h->sectionViewportPosition(ctSize);
    const QRect row = Layer->GetDisplayRect(2);
    // True if a pixel from x0 up to but not including x1 is not white anywhere in the height of
    // row 2.
    auto inked = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (img.pixelColor(x, y) != kWhite)
                    return true;
        return false;
    };
    // Row 2's size text is the single digit 2. In a column 120 wide a right-aligned digit leaves
    // the left part blank and puts its ink in the last 30 pixels.
    EXPECT_FALSE(inked(left + 2, left + 80));
    EXPECT_TRUE(inked(left + 90, left + 120));

    // A name wider than its column is cut before the column's end.
    Owner.Selected.clear();
    // This replaces the owner's texts, so the columns after the name are empty and ink near the
    // border can only come from the name.
    Layer->OnLVQueryGetText = [](int32_t, int32_t column, QString &text) {
        if (column == ctName)
            text = QString(200, QLatin1Char('W'));
    };
    h->resizeSection(ctName, 80);
    const QImage cut = Grab();
    // The neighbour is found by visual position, because columns can be shown in an order other
    // than their logical one.
    const int sizeLeft = h->sectionViewportPosition(h->logicalIndex(h->visualIndex(ctName) + 1));
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = sizeLeft - 4; x < sizeLeft; ++x)
            EXPECT_EQ(cut.pixelColor(x, y), kWhite) << x << "," << y;
}

TEST_F(ListPaintTest, LargeReportTextIsTheTipOrTheNonEmptyColumns)
{
    Layer->SetItemsCount(2);
    const QStringList titles = Layer->TLColumnHeaders()->ColDefaultTitleText;
    // Columns without text are left out, and the line break stands only between entries.
    EXPECT_EQ(ReportLargeText(*Layer, 1), titles[ctName] + QStringLiteral(": f1\r\n") + titles[ctSize] + ": 1");
    Layer->OnLVQueryGetTooltip = [](int32_t i, QString &hint) {
        if (i == 1)
            hint = QStringLiteral("the tip");
    };
    EXPECT_EQ(ReportLargeText(*Layer, 1), QStringLiteral("the tip"));
    EXPECT_EQ(ReportLargeText(*Layer, 0), titles[ctName] + QStringLiteral(": f0\r\n") + titles[ctSize] + ": 0");
}

TEST_F(ListPaintTest, ThumbnailsGoIntoTheirAreas)
{
    Layer->SetItemsCount(3);
    std::map<int, QRect> thumbs;
    Layer->OnLVQueryThumbnail = [&](int32_t i, QRect r, QPainter &) { thumbs[i] = r; };
    Layer->SetViewMode(vmThumbs);
    Grab();
    ASSERT_TRUE(thumbs.count(1));
    // Item 1 is the second cell of the first row, so it starts one cell width, 104, to the right.
    EXPECT_EQ(thumbs[1], QRect(104, 0, 104, 104)); // the cell less its bottom 20 px
    thumbs.clear();
    Layer->SetViewMode(vmReportLarge);
    Grab();
    ASSERT_TRUE(thumbs.count(1));
    // Rows are 100 high here, so row 1 starts at y 100 with a square picture at the left.
    EXPECT_EQ(thumbs[1], QRect(0, 100, 100, 100));
    // Without clearing, the entries of this style would still be there when the icon style is
    // checked for asking nothing.
    thumbs.clear();
    Layer->SetViewMode(vmIcon);
    Grab();
    EXPECT_TRUE(thumbs.empty());
}

TEST_F(ListPaintTest, FocusIsAFrameStrongInTheActivePaneAndMutedInTheOther)
{
    ts::UserColor = true;
    Layer->SetItemsCount(3);
    for (TLVViewMode mode : {vmIcon, vmReport}) {
        SCOPED_TRACE(mode);
        Layer->SetViewMode(mode);
        Layer->SetFocusedItemIndex(0);
        Layer->CurrentListView()->clearFocus();
        // The item's left edge, outside (-1), on the frame's first and second
        // pixel and inside it.
        auto edge = [&]() {
            const QImage img = Grab();
            const QRect r = Layer->GetDisplayRect(0);
            // An item may start left of the viewport, where there is no pixel to read, so x is at
            // least 0.
            const int x = std::max(r.left(), 0), y = r.center().y();
            return std::vector<QColor>{img.pixelColor(x, y), img.pixelColor(x + 1, y), img.pixelColor(x + 2, y)};
        };
        // With or without the keyboard, the active pane frames its focused item.
        const std::vector<QColor> active = edge();
        // Row 0 is not selected, so the white third pixel shows that the frame is two pixels wide.
        EXPECT_EQ(active[0], kFocusBack);
        EXPECT_EQ(active[1], kFocusBack);
        EXPECT_EQ(active[2], kWhite);
        // A widget gets keyboard focus only in the active window; the assertion below makes sure
        // the comparison is not made without it.
        QApplication::setActiveWindow(Window.get());
        Layer->CurrentListView()->setFocus();
        ASSERT_TRUE(Layer->CurrentListView()->hasFocus());
        EXPECT_EQ(edge(), active);
        // The other pane: one pixel, half way to the background.
        Layer->SetActivePane(false);
        const std::vector<QColor> muted = edge();
        EXPECT_NE(muted[0], kFocusBack);
        EXPECT_NE(muted[0], kWhite);
        EXPECT_EQ(muted[1], kWhite);
        Layer->SetActivePane(true);
    }
}

TEST_F(ListPaintTest, OnePaintAsksOnlyForWhatIsVisible)
{
    Layer->SetItemsCount(100000);
    // Deep in the list, so a walk from the first row would push the counts far over the limits.
    Layer->SetFocusedItemIndex(50000);
    Layer->MakeVisible(50000, false);
    Grab(); // first paint lays out
    Owner.TextCalls = 0;
    Owner.StateCalls = 0;
    Owner.Prepared.clear();
    Layer->ItemModel()->ResetDataCalls();
    Grab();
    const int rowHeight = Layer->GetDisplayRect(50000).height();
    // The 2 covers rows cut at the top and bottom: 390 pixels of 20-pixel rows would give 19 + 2 =
    // 21. The limits then allow two requests for each visible cell.
    const int visibleRows = Layer->VirtualTree()->viewport()->height() / rowHeight + 2;
    const int columns = Layer->ItemModel()->columnCount();
    EXPECT_GT(Owner.TextCalls, 0);
    EXPECT_LE(Owner.TextCalls, visibleRows * columns * 2);
    EXPECT_LE(Owner.StateCalls, visibleRows * columns * 2);
    EXPECT_LE(Layer->ItemModel()->DataCalls(), uint64_t(visibleRows * columns * 2));
    // Every text the painters asked for is counted.
    EXPECT_GE(Layer->ItemModel()->DataCalls(), uint64_t(Owner.TextCalls));
    EXPECT_TRUE(Owner.Prepared.empty()); // each row is prepared once
}

TEST_F(ListPaintTest, RowsArePreparedOnceBeforeTheyAreFirstPainted)
{
    Layer->SetItemsCount(1000);
    Grab();
    ASSERT_FALSE(Owner.Prepared.empty());
    // The set drops repeats, so equal sizes mean that no row was prepared twice.
    const std::set<int> unique(Owner.Prepared.begin(), Owner.Prepared.end());
    EXPECT_EQ(unique.size(), Owner.Prepared.size());
    EXPECT_LT(Owner.Prepared.size(), 100u);
    EXPECT_TRUE(unique.count(0));
    // A new count prepares again.
    Owner.Prepared.clear();
    // The number is the same, yet setting it discards the preparation of all rows.
    Layer->SetItemsCount(1000);
    Grab();
    EXPECT_TRUE(std::count(Owner.Prepared.begin(), Owner.Prepared.end(), 0) == 1);
}

TEST_F(ListPaintTest, PreparationIsNotReentered)
{
    Layer->SetItemsCount(50);
    int depth = 0, maxDepth = 0;
    // Asking for row i + 1, which is usually not prepared yet, would start preparing it inside
    // this callback if nothing prevented that.
    Layer->OnLVQueryInitItem = [&](int32_t i) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // An owner that asks the list while it prepares an item.
        Layer->ItemModel()->data(Layer->ItemModel()->index(i + 1, 0));
        --depth;
    };
    Grab();
    // 0 would mean that nothing was prepared, 2 that one preparation ran inside another.
    EXPECT_EQ(maxDepth, 1);
}
} // namespace

namespace {
TEST_F(ListPaintTest, ListStyleColoursTheSelectionBoundsOnly)
{
    ts::UserColor = true;
    ts::ShowCheckBoxes = true;
    Layer->SetItemsCount(4);
    Owner.Selected = {1};
    Layer->SetViewMode(vmList);
    const QImage img = Grab();
    const QRect item = Layer->GetDisplayRect(1);
    const QRect label = Layer->GetLabelRect(1);
    // The box is looked for on the item's middle line; backgrounds are sampled on its top edge, to
    // stay clear of box, icon and text.
    const int y = item.center().y();
    // The check-box room is not part of the selection; the ticked box is there.
    EXPECT_EQ(img.pixelColor(item.left() + 20, item.top()), kWhite);
    bool boxInked = false;
    const QRect box = TLVItemDelegate::CheckBoxRect(item);
    for (int x = box.left(); x <= box.right(); ++x)
        boxInked = boxInked || img.pixelColor(x, y) != kWhite;
    EXPECT_TRUE(boxInked);
    // Icon and name are.
    EXPECT_EQ(img.pixelColor(label.left() - 2, item.top()), kSelBack);
    // Unselected neighbours keep the window colour.
    EXPECT_EQ(img.pixelColor(label.left() - 2, Layer->GetDisplayRect(2).top()), kWhite);
}
} // namespace

namespace {
TEST_F(ListPaintTest, AFailingOwnerAnswerSpoilsOneItemNotThePaint)
{
    ts::UserColor = true;
    Layer->SetItemsCount(5);
    Owner.Selected = {3};
    // A copy taken before the callback is replaced; the new one captures it by value, since
    // looking it up in the layer would make it call itself.
    auto text = Layer->OnLVQueryGetText;
    Layer->OnLVQueryGetText = [text](int32_t i, int32_t column, QString &cellText) {
        if (i == 1)
            throw std::runtime_error("lookup failed");
        text(i, column, cellText);
    };
    QImage img;
    EXPECT_NO_THROW(img = Grab());
    EXPECT_EQ(RowPixel(img, 3), kSelBack); // later rows still painted
    EXPECT_NO_THROW(Layer->ItemModel()->data(Layer->ItemModel()->index(1, 0)));
    EXPECT_EQ(Layer->ItemModel()->data(Layer->ItemModel()->index(2, 0)).toString(), QStringLiteral("f2"));
}
} // namespace

namespace {
TEST_F(ListPaintTest, AfterPaintGetsTheItemsRectangleAndColumn)
{
    Layer->SetItemsCount(4);
    std::map<std::pair<int, int>, QRect> seen;
    Layer->OnQueryAfterNodePaint = [&](int32_t i, QPainter &, QRect r, int32_t column) { seen[{i, column}] = r; };
    for (TLVViewMode mode : {vmThumbs, vmIcon, vmList}) {
        Layer->SetViewMode(mode);
        seen.clear();
        Grab();
        ASSERT_TRUE(seen.count({2, 0})) << mode;
        // These styles paint one cell for each item, so the rectangle is the whole item and only
        // column 0 is reported.
        EXPECT_EQ(seen[std::make_pair(2, 0)], Layer->GetDisplayRect(2)) << mode;
        EXPECT_FALSE(seen.count({2, 1})) << mode;
    }
    Layer->SetViewMode(vmReport);
    seen.clear();
    Grab();
    // One call per painted cell, with the cell's column.
    const QHeaderView *h = Layer->ReportHeader();
    ASSERT_TRUE(seen.count({2, ctSize}));
    EXPECT_EQ(seen[std::make_pair(2, ctSize)].left(), h->sectionViewportPosition(ctSize));
    EXPECT_EQ(seen[std::make_pair(2, ctSize)].width(), h->sectionSize(ctSize));
    // This fails only if a hidden column was painted; a visible one may be reported.
    EXPECT_FALSE(seen.count({2, ctOnlineStatus}) && h->isSectionHidden(ctOnlineStatus));
}
} // namespace

namespace {
TEST_F(ListPaintTest, ARefreshWithTheSameCountPreparesAndPaintsAgain)
{
    Layer->SetItemsCount(5);
    Grab();
    Owner.Prepared.clear();
    Owner.TextCalls = 0;
    Layer->SetItemsCount(5);
    // Only a repaint already pending can ask for texts here, since nothing has been grabbed since
    // the counter was cleared.
    QCoreApplication::processEvents();
    EXPECT_GT(Owner.TextCalls, 0); // a repaint was asked for
    Grab();
    // Five in all: the repaint and the grab together prepare each row once.
    EXPECT_EQ(Owner.Prepared.size(), 5u);
}
} // namespace
