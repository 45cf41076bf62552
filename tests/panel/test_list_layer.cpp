// The list layer's structure: three views over one owner-data model, the
// adapters' count, focus, hit tests and rectangles, style switching, the
// result-count message and the sort arrow.
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncs.h"
#include "panel/frmLVSyncsAdapters.h"
#include "panel/frmLVSyncsModel.h"
#include "platform/core/TLMessages.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {
namespace ts = TrovelanderSetting;

// A shown top-level window holding one layer, at 96 dpi, ThumbSize 100.
class ListLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings come before the layer is built because later tests compare exact pixel sizes,
        // which depend on 96 dpi and a ThumbSize of 100.
        SetPxlDPIScreenDpi(96);
        // ThumbSize and ShowCheckBoxes are globals shared by the whole process, so their values
        // are kept here and put back in TearDown.
        FSavedThumbSize = ts::ThumbSize;
        FSavedCheckBoxes = ts::ShowCheckBoxes;
        ts::ThumbSize = 100;
        ts::ShowCheckBoxes = false;
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        Layer = new TfrmLVSyncsManager(Window.get());
        Layer->setObjectName(QStringLiteral("frmLVSyncsManager1"));
        Layer->setGeometry(0, 0, 640, 480);
        // Only column 0 and ctSize get text; for any other column the callback leaves the string
        // as it was passed in.
        Layer->OnLVQueryGetText = [](int32_t i, int32_t column, QString &text) {
            if (column == 0)
                text = QStringLiteral("item %1").arg(i);
            else if (column == ctSize)
                text = QString::number(i * 10);
        };
        Layer->SetViewMode(vmReport);
        Window->show();
    }
    void TearDown() override
    {
        // Deleting the window also deletes the layer, its child, so no view is left when the
        // globals change back.
        Window.reset();
        ts::ThumbSize = FSavedThumbSize;
        ts::ShowCheckBoxes = FSavedCheckBoxes;
        SetPxlDPIScreenDpi(0);
    }
    // The three finders search by type and object name, and give null if either differs. Renaming
    // a view in the layer breaks each test that uses them.
    QTreeView *Tree() const { return Window->findChild<QTreeView *>(QStringLiteral("VirtualTree")); }
    QListView *Tiles() const { return Window->findChild<QListView *>(QStringLiteral("SmartView")); }
    QListView *List() const { return Window->findChild<QListView *>(QStringLiteral("WinListView")); }

    std::unique_ptr<QWidget> Window;
    // Not an owner: the layer belongs to Window through Qt parenting and must not be deleted
    // separately.
    TfrmLVSyncsManager *Layer = nullptr;
    int32_t FSavedThumbSize = 0;
    bool FSavedCheckBoxes = false;
};

TEST_F(ListLayerTest, ThreeNamedViewsOverOneModel)
{
    QTreeView *tree = Tree();
    QListView *tiles = Tiles();
    QListView *list = List();
    // An ASSERT, since the lines below dereference all three pointers.
    ASSERT_TRUE(tree && tiles && list);
    EXPECT_EQ(Window->findChild<TfrmLVSyncsManager *>(QStringLiteral("frmLVSyncsManager1")), Layer);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(tree), static_cast<QAbstractItemView *>(tiles),
                                 static_cast<QAbstractItemView *>(list)}) {
        EXPECT_EQ(v->model(), Layer->ItemModel());
        EXPECT_EQ(v->selectionMode(), QAbstractItemView::NoSelection);
    }
    EXPECT_FALSE(tree->rootIsDecorated());
    EXPECT_TRUE(tree->uniformRowHeights());
    EXPECT_EQ(tiles->viewMode(), QListView::IconMode);
    EXPECT_TRUE(tiles->uniformItemSizes());
    EXPECT_EQ(list->viewMode(), QListView::ListMode);
    EXPECT_EQ(list->flow(), QListView::TopToBottom);
    EXPECT_TRUE(list->isWrapping());
    EXPECT_TRUE(list->uniformItemSizes());
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(tiles->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Layer->CurrentListView(), tree);
}

TEST_F(ListLayerTest, ReportHeaderHasTheEightDefaultColumns)
{
    TLVOwnerDataModel *model = Layer->ItemModel();
    ASSERT_EQ(model->columnCount(), 8);
    // Titles are read through QStringList::value, which yields an empty string for a bad index.
    // Two empty strings would compare equal, hence the separate check that the name title is not
    // empty.
    const QStringList titles = Layer->TLColumnHeaders()->ColDefaultTitleText;
    EXPECT_EQ(model->headerData(ctName, Qt::Horizontal).toString(), titles.value(ctName));
    EXPECT_FALSE(model->headerData(ctName, Qt::Horizontal).toString().isEmpty());
    EXPECT_TRUE(model->headerData(ctOnlineStatus, Qt::Horizontal).toString().isEmpty());
    EXPECT_EQ(model->headerData(ctSize, Qt::Horizontal).toString(), titles.value(ctSize));
    EXPECT_EQ(model->headerData(ctAttributes, Qt::Horizontal).toString(), titles.value(ctAttributes));
    EXPECT_TRUE(Layer->ReportHeader()->sectionResizeMode(ctOnlineStatus) == QHeaderView::Fixed);
    EXPECT_TRUE(model->ColumnAlignment(ctSize) & Qt::AlignRight);
    EXPECT_TRUE(Layer->TLColumnHeaders()->IsDefaultColumns);
}

TEST_F(ListLayerTest, SwitchReportToThumbsKeepsCountAndFocusFullyInView)
{
    Layer->SetItemsCount(500);
    // Item 120 lies far outside the first screen of thumbnails. With cells of 104 by 124 px, at
    // most six fit in 640 px, so it sits in row 20 or later, at least 2480 px down in a 480 px
    // window. It can only be in view if the switch scrolls to it.
    Layer->SetFocusedItemIndex(120);
    Layer->SetViewMode(vmThumbs);
    EXPECT_EQ(Layer->CurrentListView(), Tiles());
    EXPECT_TRUE(Tiles()->isVisible());
    EXPECT_FALSE(Tree()->isVisible());
    EXPECT_EQ(Layer->ViewMode(), vmThumbs);
    EXPECT_EQ(Layer->ItemsCount(), 500);
    EXPECT_EQ(Layer->FocusedItemIndex(), 120);
    const QRect r = Layer->GetDisplayRect(120);
    EXPECT_TRUE(Tiles()->viewport()->rect().contains(r)) << r.x() << "," << r.y();

    // And on to every other style and back.
    for (TLVViewMode mode : {vmList, vmIcon, vmReportLarge, vmReport}) {
        Layer->SetViewMode(mode);
        EXPECT_EQ(Layer->ItemsCount(), 500) << mode;
        EXPECT_EQ(Layer->FocusedItemIndex(), 120) << mode;
        // Only the vertical extent is compared here: a report row is as wide as all its columns
        // together and may reach past the viewport sideways.
        const QRect d = Layer->GetDisplayRect(120);
        EXPECT_GE(d.top(), 0) << mode;
        EXPECT_LE(d.bottom(), Layer->CurrentListView()->viewport()->height()) << mode;
    }
}

TEST_F(ListLayerTest, KeyboardFocusFollowsTheSwitchOnlyWhenTheListHadIt)
{
    // The line edit is a sibling of the layer, not its child, so a style switch does not hide it
    // and it can keep the focus.
    auto *other = new QLineEdit(Window.get());
    other->setGeometry(0, 470, 100, 10);
    other->show();
    // QApplication::focusWidget() reports a widget only while one of the application's windows is
    // active, so the window is activated before any focus check.
    QApplication::setActiveWindow(Window.get());
    Layer->SetItemsCount(10);

    other->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), other);
    Layer->SetViewMode(vmIcon);
    EXPECT_EQ(QApplication::focusWidget(), other);

    // Hiding a focused widget makes Qt pass the focus along the tab order. The new view is sure to
    // receive it only if the switch hands it over.
    Tiles()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Tiles());
    Layer->SetViewMode(vmList);
    EXPECT_EQ(QApplication::focusWidget(), List());
    Layer->SetViewMode(vmReport);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
}

TEST_F(ListLayerTest, SwitchHidesEveryOtherChild)
{
    // Parented to the layer itself, so it counts as one of the children a switch hides. It needs
    // its own show() because the window is already visible.
    auto *editor = new QLineEdit(Layer);
    editor->show();
    ASSERT_TRUE(editor->isVisible());
    Layer->SetViewMode(vmReport); // same style: still a full switch
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Tree()->isVisible());
}

TEST_F(ListLayerTest, GuardedOperationsIgnoreIndexesOutsideTheList)
{
    // Five items make 0 to 4 the valid indexes, so -1 and 5 are the nearest values outside on
    // either side.
    Layer->SetItemsCount(5);
    Layer->SetFocusedItemIndex(2);
    for (TLVViewMode mode : {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs}) {
        Layer->SetViewMode(mode);
        // Taken anew for each style, after the switch, because the switch itself may scroll.
        const QPoint offset = Layer->OffsetXY();
        Layer->RepaintItem(-1);
        Layer->RepaintItem(5);
        Layer->MakeVisible(5, false);
        Layer->MakeVisible(-1, true);
        EXPECT_EQ(Layer->OffsetXY(), offset) << mode;
        EXPECT_TRUE(Layer->GetLabelRect(-1).isEmpty()) << mode;
        EXPECT_TRUE(Layer->GetLabelRect(5).isEmpty()) << mode;
        EXPECT_TRUE(Layer->GetDisplayRect(5).isEmpty()) << mode;
        EXPECT_TRUE(Layer->GetDisplayRect(-1).isEmpty()) << mode;
        // The last valid index must still give a rectangle; otherwise the empty results above
        // could come from a view without any layout.
        EXPECT_FALSE(Layer->GetDisplayRect(4).isEmpty()) << mode;
        // -1 and out-of-range focus leave the focused item alone.
        Layer->SetFocusedItemIndex(-1);
        EXPECT_EQ(Layer->FocusedItemIndex(), 2) << mode;
        Layer->SetFocusedItemIndex(5);
        EXPECT_EQ(Layer->FocusedItemIndex(), 2) << mode;
    }
}

TEST_F(ListLayerTest, NegativeCountsThrowAndKeepTheCount)
{
    Layer->SetItemsCount(7);
    // One style for each of the three views: the tree, the tiles and the list.
    for (TLVViewMode mode : {vmReport, vmIcon, vmList}) {
        Layer->SetViewMode(mode);
        // A direct call with a negative count throws, whereas the result-count message carrying
        // one is dropped quietly.
        EXPECT_THROW(Layer->SetItemsCount(-1), ERangeError) << mode;
        EXPECT_EQ(Layer->ItemsCount(), 7) << mode;
    }
}

TEST_F(ListLayerTest, ResultCountMessageSetsTheCountAndEndsTypeAhead)
{
    Layer->SetItemsCount(3);
    QCoreApplication::sendEvent(Layer, new TLMessageEvent(WM_SEARCH_UPDATES_RESULT_COUNT, 42));
    EXPECT_EQ(Layer->ItemsCount(), 42);

    // A type-ahead in progress ends when the message empties the list.
    Layer->IncrementalSearch().KeyPress(QStringLiteral("i"), 0, 42,
                                        [this](int32_t i) { return Layer->QueryText(i, 0); });
    // The typed "i" matches the start of "item 0", so the buffer holds something for the next
    // message to clear.
    ASSERT_FALSE(Layer->IncrementalSearch().Buffer().isEmpty());
    // A posted event waits in the queue, which then owns it, until sendPostedEvents delivers it.
    // The count is therefore checked only after that call.
    QCoreApplication::postEvent(Layer, new TLMessageEvent(WM_SEARCH_UPDATES_RESULT_COUNT, 0));
    QCoreApplication::sendPostedEvents(Layer);
    EXPECT_EQ(Layer->ItemsCount(), 0);
    EXPECT_TRUE(Layer->IncrementalSearch().Buffer().isEmpty());

    // Out of range: the count stays.
    Layer->SetItemsCount(9);
    // 2147483648 is one more than a 32-bit signed count can hold. The cast comes before the shift
    // so that the shift is done in qintptr; cut down to 32 bits the value would turn negative.
    QCoreApplication::postEvent(Layer, new TLMessageEvent(WM_SEARCH_UPDATES_RESULT_COUNT, qintptr(1) << 31));
    QCoreApplication::postEvent(Layer, new TLMessageEvent(WM_SEARCH_UPDATES_RESULT_COUNT, -5));
    QCoreApplication::sendPostedEvents(Layer);
    EXPECT_EQ(Layer->ItemsCount(), 9);
    // The largest 32-bit signed value is still accepted, which fixes the upper limit as inclusive.
    QCoreApplication::postEvent(Layer, new TLMessageEvent(WM_SEARCH_UPDATES_RESULT_COUNT, 2147483647));
    QCoreApplication::sendPostedEvents(Layer);
    EXPECT_EQ(Layer->ItemsCount(), 2147483647);
    Layer->SetItemsCount(0);
}

TEST_F(ListLayerTest, SettingTheCountForgetsThePreviousFocus)
{
    Layer->SetItemsCount(10);
    Layer->SetItemsCount(4);
    // -1 stands for no previous focus. An index kept from the longer list, such as 8, would name
    // no item once only four are left.
    EXPECT_EQ(Layer->PreviousIndexFocused(), -1);
    EXPECT_EQ(Layer->ItemsCount(), 4);
}

TEST_F(ListLayerTest, TreeHitTestEndsAtTheTotalColumnWidth)
{
    Layer->SetItemsCount(50);
    // QHeaderView::length() is the sum of the visible section widths and takes no account of the
    // viewport's width.
    const int total = Layer->ReportHeader()->length();
    ASSERT_LT(total, Tree()->viewport()->width() + 2000);
    const QRect row3 = Layer->GetDisplayRect(3);
    EXPECT_EQ(row3.left(), 0);
    EXPECT_EQ(row3.width(), total);
    const int y = row3.center().y();
    EXPECT_EQ(Layer->GetItemAt(5, y), 3);
    // The row covers x from 0 to total - 1. The pixel at total is already empty space, even where
    // the control extends further right.
    EXPECT_EQ(Layer->GetItemAt(total - 1, y), 3);
    EXPECT_EQ(Layer->GetItemAt(total, y), -1);
    EXPECT_EQ(Layer->GetItemAt(total + 40, y), -1);
    EXPECT_EQ(Layer->GetItemAt(5, -1), -1);

    // Narrow columns, wide control: still exactly the columns' width.
    for (int c = 0; c < Layer->ItemModel()->columnCount(); ++c)
        Layer->ReportHeader()->resizeSection(c, 30);
    // Eight columns at 30 px come to 240 px at most, far less than the 640 px window, so the row
    // has to end well before the control's right edge.
    const int narrow = Layer->ReportHeader()->length();
    ASSERT_LT(narrow, Tree()->viewport()->width());
    EXPECT_EQ(Layer->GetDisplayRect(3).width(), narrow);
    EXPECT_EQ(Layer->GetItemAt(narrow + 5, y), -1);
}

TEST_F(ListLayerTest, ReportLargeAndBackRestoresHeaderColumnsAndRowHeight)
{
    Layer->SetItemsCount(20);
    Layer->SetFocusedItemIndex(4);
    // The same header object serves both report styles, so this pointer stays good across the
    // switches below.
    QHeaderView *header = Layer->ReportHeader();
    const int rowHeight = Layer->GetDisplayRect(0).height();
    const int sizeWidth = header->sectionSize(ctSize);
    const int nameWidth = header->sectionSize(ctName);
    // Hidden flags are recorded per column, because a column already hidden in the normal style
    // must not reappear on the way back.
    std::vector<bool> hidden;
    for (int c = 0; c < 8; ++c)
        hidden.push_back(header->isSectionHidden(c));
    EXPECT_GT(Layer->HeaderHeight(), 0);

    Layer->SetViewMode(vmReportLarge);
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(Layer->HeaderHeight(), 0);
    // The large row is as high as the ThumbSize of 100 chosen in SetUp.
    EXPECT_EQ(Layer->GetDisplayRect(0).height(), 100);
    // Starts at 1: column 0 stays visible and takes up the viewport's width.
    for (int c = 1; c < 8; ++c)
        EXPECT_TRUE(header->isSectionHidden(c)) << c;
    EXPECT_EQ(Tree()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Showing or hiding a scroll bar changes the viewport's width, and pending layout events must
    // run before the column is compared with it.
    QCoreApplication::processEvents(); // the scroll bars settle
    EXPECT_LE(header->sectionSize(0), Tree()->viewport()->width());
    EXPECT_GE(header->sectionSize(0), Tree()->viewport()->width() - 1);

    Layer->SetViewMode(vmReport);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(Layer->GetDisplayRect(0).height(), rowHeight);
    EXPECT_EQ(header->sectionSize(ctSize), sizeWidth);
    EXPECT_EQ(header->sectionSize(ctName), nameWidth);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(header->isSectionHidden(c), hidden[size_t(c)]) << c;
    EXPECT_EQ(Layer->FocusedItemIndex(), 4);
    EXPECT_GT(Layer->HeaderHeight(), 0);
    for (TLVViewMode mode : {vmIcon, vmList, vmThumbs}) {
        Layer->SetViewMode(mode);
        EXPECT_EQ(Layer->HeaderHeight(), 0) << mode;
    }
}

TEST_F(ListLayerTest, ColumnWidthsTheUserSetsBecomeDefaultsButNotTheLargeStyleWidth)
{
    Layer->SetItemsCount(3);
    // resizeSection emits sectionResized just as dragging the divider does, so this stands in for
    // the user's action.
    Layer->ReportHeader()->resizeSection(ctSize, 123);
    EXPECT_EQ(Layer->TLColumnHeaders()->ColDefaultTitleSizes[ctSize], 123);
    // The large style resizes a column too, to fit the viewport. If that width were stored like a
    // user's, the default would be lost and the normal style would come back with the wrong column
    // width.
    const int nameDefault = Layer->TLColumnHeaders()->ColDefaultTitleSizes[ctName];
    Layer->SetViewMode(vmReportLarge);
    EXPECT_EQ(Layer->TLColumnHeaders()->ColDefaultTitleSizes[ctName], nameDefault);
    Layer->SetViewMode(vmReport);
    EXPECT_EQ(Layer->ReportHeader()->sectionSize(ctSize), 123);
}

TEST_F(ListLayerTest, NormalRowHeightFollowsIconAndText)
{
    const QFontMetrics fm(Tree()->font());
    // The row is the larger of an 18 px minimum and the text height plus 4. Text 13 px high gives
    // 17, so 18 wins; text 17 px high gives 21. The sample string joins an accented capital with
    // characters that reach below the baseline, to span the full height of a line.
    const int expected = std::max(16 + 2, fm.boundingRect(QStringLiteral("\u00C9{_j")).height() + 4);
    Layer->SetItemsCount(2);
    EXPECT_EQ(Layer->GetDisplayRect(1).height(), expected);
    // Row 1 starts exactly one row down, so display rectangles are measured from below the header.
    EXPECT_EQ(Layer->GetDisplayRect(1).top(), expected);
}

TEST_F(ListLayerTest, TileCellsFollowTheStyle)
{
    Layer->SetItemsCount(30);
    Layer->SetViewMode(vmThumbs);
    // 100 + 4 wide, and 20 more in height: 104 by 124.
    EXPECT_EQ(Layer->GetDisplayRect(0).size(), QSize(104, 124));
    EXPECT_EQ(Layer->GetDisplayRect(1).topLeft(), QPoint(104, 0));
    // Label: the bottom 25 px of the cell.
    const QRect label = Layer->GetLabelRect(1);
    // QRect::bottom() is the last row of pixels inside, so equal bottoms mean that label and cell
    // end on the same line.
    EXPECT_EQ(label.bottom(), Layer->GetDisplayRect(1).bottom());
    EXPECT_EQ(label.height(), 25);
    Layer->SetViewMode(vmIcon);
    // The icon style uses 75 in place of ThumbSize: 75 + 4 = 79 wide, 79 + 20 = 99 high.
    EXPECT_EQ(Layer->GetDisplayRect(0).size(), QSize(79, 99));

    // Scaled at 144 dpi: 75 + 4 -> 113 + 6, ThumbSize stays in screen pixels.
    SetPxlDPIScreenDpi(144);
    // The style is set again, though unchanged, because a switch to the same style still runs in
    // full and picks up the new dpi. The factor is 1.5, so 75 becomes 112.5, rounded to 113, 4
    // becomes 6 and 20 becomes 30.
    Layer->SetViewMode(vmIcon);
    EXPECT_EQ(Layer->GetDisplayRect(0).size(), QSize(113 + 6, 113 + 6 + 30));
    Layer->SetViewMode(vmThumbs);
    EXPECT_EQ(Layer->GetDisplayRect(0).size(), QSize(100 + 6, 100 + 6 + 30));
}

TEST_F(ListLayerTest, TileHitTestAndEmptySpace)
{
    Layer->SetItemsCount(3);
    Layer->SetViewMode(vmIcon);
    EXPECT_EQ(Layer->GetItemAt(10, 10), 0);
    // Tiles are 79 px wide and adjoin, so x = 89 is 10 px into the second one. Three tiles fill a
    // single row 99 px high, which leaves y = 300 empty.
    EXPECT_EQ(Layer->GetItemAt(79 + 10, 10), 1);
    EXPECT_EQ(Layer->GetItemAt(10, 300), -1);
}

TEST_F(ListLayerTest, ListStyleReservesTheCheckBoxRoom)
{
    Layer->SetItemsCount(5);
    Layer->SetViewMode(vmList);
    const QRect item = Layer->GetDisplayRect(0);
    const QRect label = Layer->GetLabelRect(0);
    // Two indentation steps of 16, a 16 px icon and a 4 px gap make 52. The room is kept although
    // SetUp turned the check boxes off.
    EXPECT_EQ(label.left() - item.left(), 2 * 16 + 16 + 4);
    Layer->SetListModeIndentation(0);
    // Zero is raised to 1, so one step always remains: 16 + 16 + 4 = 36.
    EXPECT_EQ(Layer->ListModeIndentation(), 1);
    EXPECT_EQ(Layer->GetLabelRect(0).left() - Layer->GetDisplayRect(0).left(), 16 + 16 + 4);
    Layer->SetListModeIndentation(3);
    EXPECT_EQ(Layer->GetLabelRect(0).left() - Layer->GetDisplayRect(0).left(), 3 * 16 + 16 + 4);
    // Items run top to bottom.
    EXPECT_GT(Layer->GetDisplayRect(1).top(), Layer->GetDisplayRect(0).top());
    EXPECT_EQ(Layer->GetDisplayRect(1).left(), Layer->GetDisplayRect(0).left());
}

TEST_F(ListLayerTest, ReportLabelRectIsTheFocusedNameWidenedAndClamped)
{
    Layer->SetItemsCount(10);
    Layer->SetFocusedItemIndex(2);
    Layer->ReportHeader()->resizeSection(ctName, 100);
    const QRect row = Layer->GetDisplayRect(2);
    const QRect label = Layer->GetLabelRect(7); // the index is not used
    // The label's top includes the header height while the row's does not, so the two rectangles
    // have different origins and cannot be mixed without this offset.
    EXPECT_EQ(label.top(), row.top() + Layer->HeaderHeight());
    EXPECT_EQ(label.height(), row.height());
    EXPECT_EQ(label.left(), 4 + 16 + 4);
    // Wider than the 100 px column, and not cut off here because 24 + 300 = 324 still lies within
    // the client width.
    EXPECT_EQ(label.width(), 300);
    // Beyond the client width: the right edge is the client width.
    Layer->ReportHeader()->resizeSection(ctName, 900);
    EXPECT_EQ(Layer->GetLabelRect(2).right(), Tree()->viewport()->width() - 1);
}

TEST_F(ListLayerTest, SortArrowOnOneColumnOnly)
{
    TLVOwnerDataModel *model = Layer->ItemModel();
    Layer->SetSortingHeaderIcon(0, 5);
    EXPECT_EQ(model->HeaderImage(0), 5);
    Layer->SetSortingHeaderIcon(2, 6);
    EXPECT_EQ(model->HeaderImage(2), 6);
    // Column 0, which carried image 5 a moment ago, is among those checked: setting one arrow
    // removes the other. -1 means no image.
    for (int c = 0; c < model->columnCount(); ++c)
        if (c != 2) {
            EXPECT_EQ(model->HeaderImage(c), -1) << c;
        }
    // An index that names no column clears them all.
    Layer->SetSortingHeaderIcon(99, 6);
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(model->HeaderImage(c), -1) << c;
}

TEST_F(ListLayerTest, ColourSettersBecomeThePaletteOfAllViews)
{
    // Three different channel values, since a TColor keeps red in its lowest byte and QColor's RGB
    // value keeps it in the highest; a swap of red and blue would show up.
    Layer->SetColorWindowBackground(QColorToTColor(QColor(10, 20, 30)));
    Layer->SetColorTexte(QColorToTColor(QColor(200, 210, 220)));
    // The two hidden views are checked as well, so a later switch shows the right colours at once.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(Tree()), static_cast<QAbstractItemView *>(Tiles()),
                                 static_cast<QAbstractItemView *>(List())}) {
        EXPECT_EQ(v->palette().color(QPalette::Base), QColor(10, 20, 30)) << v->objectName().toStdString();
        EXPECT_EQ(v->palette().color(QPalette::Text), QColor(200, 210, 220)) << v->objectName().toStdString();
    }
}

TEST_F(ListLayerTest, BeginAndEndUpdateNest)
{
    Layer->BeginUpdate();
    Layer->BeginUpdate();
    EXPECT_FALSE(Tree()->updatesEnabled());
    Layer->EndUpdate();
    // Two calls to BeginUpdate need two to EndUpdate; after the first, one is still open and
    // painting stays off.
    EXPECT_FALSE(Tree()->updatesEnabled());
    Layer->EndUpdate();
    EXPECT_TRUE(Tree()->updatesEnabled());
    Layer->EndUpdate(); // unbalanced: ignored
    EXPECT_TRUE(Tree()->updatesEnabled());
}

TEST_F(ListLayerTest, OffsetsAndCoordinatesGoThroughTheShownControl)
{
    // With rows at least 18 px high, a thousand items give 18000 px or more, ample for the offsets
    // below not to be limited by the scroll range.
    Layer->SetItemsCount(1000);
    Layer->SetVertOffset(200);
    EXPECT_EQ(Layer->OffsetXY().y(), 200);
    Layer->SetOffsetXY(QPoint(0, 57));
    EXPECT_EQ(Layer->OffsetXY(), QPoint(0, 57));
    const QPoint p(12, 34);
    EXPECT_EQ(Layer->LVScreenToClient(Layer->LVClientToScreen(p)), p);
    // The round trip above would also hold if both directions shared the same wrong origin; this
    // ties the origin to the viewport, not to the tree's outer frame.
    EXPECT_EQ(Layer->LVClientToScreen(p), Tree()->viewport()->mapToGlobal(p));
}

TEST_F(ListLayerTest, AdaptersRefuseBadInput)
{
    EXPECT_THROW(TfrmLVListViewSync(nullptr, Layer->ItemModel()), EAssertionFailed);
    // A second adapter on the layer's own tile view, called directly because the layer answers a
    // bad index with an empty rectangle, while the adapter throws.
    TfrmSmartViewSync tiles(Tiles(), Layer->ItemModel());
    EXPECT_THROW(tiles.GetLabelRect(-1), ERangeError);
    // As an unsigned value -1 is 4294967295, beyond the signed 32-bit range, and must be refused
    // instead of wrapping back to -1.
    EXPECT_THROW(tiles.GetDisplayRect(uint32_t(-1)), ERangeError);
    EXPECT_THROW(tiles.SetItemsCount(uint32_t(-3)), ERangeError);
}

TEST_F(ListLayerTest, FocusSurvivesTheColumnSetRebuildingItsColumns)
{
    Layer->SetItemsCount(10);
    Layer->SetFocusedItemIndex(6);
    // The flag is set first so that the insert call finds the columns marked as changed.
    Layer->TLColumnHeaders()->IsDefaultColumnChanged = true;
    Layer->TLColumnHeaders()->InsertDefaultColumnHeaders();
    EXPECT_EQ(Layer->FocusedItemIndex(), 6);
    // Still eight: the rebuilt columns replace the old ones and are not added to them, which would
    // give sixteen.
    EXPECT_EQ(Layer->ItemModel()->columnCount(), 8);
}
} // namespace
