// How a real panel paints its rows and header on a real folder: what the
// model holds on every repainted row, focus and selection told apart, the
// pane the user works in told from the other, folder names underlined
// alone, default columns that show their content whole, and the sort glyph.
#include "test_frame_fixture.h"
#include "test_paint_settings.h"

#include "foundation/libFileFolderFcts.h"
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncsAdapters.h"
#include "panel/frmLVSyncsModel.h"
#include "panel/frmLVSyncsPaint.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include <unistd.h>

using namespace testsupport;

namespace {
namespace ts = TrovelanderSetting;

// Records the regions the view's viewport repaints.
class TPaintLog : public QObject
{
public:
    explicit TPaintLog(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
    QRegion Painted;
};

class PanelLookTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ts::UserColor = true;
        ts::ImmersiveSkin = true;
        ts::OddLine = true;
        ts::UnderlineFolders = true;
        ts::ShowCheckBoxes = true;
        MakeDir(QStringLiteral("docs"));
        for (int i = 0; i < 6; ++i)
            MakeFile(QStringLiteral("f%1.txt").arg(i), QByteArray(i + 1, 'x'));
        MakeFrame();
        Frame->resize(900, 500);
        Frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
        Frame->ChangePath(W);
        Frame->FrameEnter(Frame.get());
        QApplication::processEvents();
    }

    QTreeView *Tree() const { return Frame->ListLayer()->VirtualTree(); }
    QImage Grab() const { return Tree()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect RowRect(int row) const { return Frame->ListLayer()->GetDisplayRect(row); }
    // A pixel inside a row, away from its frame, check box and texts.
    QColor Inside(const QImage &img, int row) const
    {
        const QRect r = RowRect(row);
        return img.pixelColor(Tree()->header()->sectionSize(ctName) - 6, r.center().y());
    }
    // The left-most pixel of a row (where the focus frame runs).
    QColor Edge(const QImage &img, int row) const { return img.pixelColor(0, RowRect(row).center().y()); }
    // Paints one cell alone, as a view does when only that cell changed.
    QImage PaintCellAlone(int row, int column) const
    {
        QImage img(Tree()->viewport()->size(), QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        QStyleOptionViewItem option;
        const QModelIndex index = Tree()->model()->index(row, column);
        option.rect = Tree()->visualRect(index);
        Tree()->itemDelegate()->paint(&p, option, index);
        return img;
    }
    void Select(const QStringList &names)
    {
        for (const QString &n : names)
            Ctl().SetItemSelected(IndexOf(n), true);
        Frame->ListLayer()->RepaintAll();
    }

    TPaintSettingsSaver Saved;
};

// The check mark and the focus frame belong to the whole row: a cell
// repainted alone draws its part of them, and a click that moves the focus
// repaints both rows whole, so what the model holds shows on every row.
TEST_F(PanelLookTest, RepaintedRowsShowTheirCheckMarksAndFocusWhole)
{
    Frame->SelectAll(nullptr, true);
    const int row = IndexOf(QStringLiteral("f2.txt"));
    const QRect r = RowRect(row);
    const QRect box = TLVItemDelegate::CheckBoxRect(r);

    // The name cell alone: its part of the row holds the ticked box.
    const QImage cell = PaintCellAlone(row, ctName);
    const QColor fill = cell.pixelColor(Tree()->header()->sectionSize(ctName) - 6, r.center().y());
    int ink = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            ink += cell.pixelColor(x, y) != fill;
    EXPECT_GT(ink, 10) << "the check mark is drawn by the cell it lies in";

    // A click on an already selected row: both rows are repainted whole.
    TPaintLog log(Tree()->viewport());
    const int before = Frame->ListLayer()->FocusedItemIndex();
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Tree()->visualRect(Tree()->model()->index(row, ctName)).center());
    ASSERT_TRUE(WaitFor([&] { return !log.Painted.isEmpty(); }));
    EXPECT_EQ(Frame->ListLayer()->FocusedItemIndex(), row);
    const int width = Tree()->viewport()->width();
    for (int changed : {before, row}) {
        const QRect whole(0, RowRect(changed).top(), width, RowRect(changed).height());
        EXPECT_TRUE(log.Painted.contains(whole)) << "row " << changed;
    }
    // Still everything selected, and painted so.
    int selected = 0;
    for (int i = 0; i < Ctl().Count(); ++i)
        selected += Ctl().ItemSelected(i);
    EXPECT_EQ(selected, Ctl().Count() - 1);
    const QImage img = Grab();
    for (int i = 1; i < Ctl().Count(); ++i)
        EXPECT_EQ(Inside(img, i), Inside(img, 1)) << "row " << i;
}

// The focus is a frame and the selection a fill: a focused row keeps its
// own background, a selected one is filled; the pane the user does not work
// in shows both muted.
TEST_F(PanelLookTest, FocusAndSelectionLookApartAndTheOtherPaneIsMuted)
{
    const int focused = IndexOf(QStringLiteral("f1.txt"));
    const int selected = IndexOf(QStringLiteral("f3.txt"));
    const int plain = IndexOf(QStringLiteral("f5.txt"));
    ASSERT_EQ(focused % 2, selected % 2);
    ASSERT_EQ(focused % 2, plain % 2);
    Select({QStringLiteral("f3.txt")});
    Frame->ListLayer()->SetFocusedItemIndex(focused);
    const QImage active = Grab();
    EXPECT_EQ(Inside(active, focused), Inside(active, plain)) << "no fill of its own";
    EXPECT_NE(Edge(active, focused), Edge(active, plain)) << "a frame";
    EXPECT_NE(Inside(active, selected), Inside(active, plain)) << "a fill";
    EXPECT_NE(Inside(active, selected), Inside(active, focused));

    Frame->FrameExit(Frame.get());
    const QImage other = Grab();
    EXPECT_NE(Inside(other, selected), Inside(active, selected)) << "muted selection";
    EXPECT_NE(Inside(other, selected), Inside(other, plain)) << "still a selection";
    EXPECT_NE(Edge(other, focused), Edge(active, focused)) << "muted focus";
    EXPECT_NE(Edge(other, focused), Edge(other, plain)) << "still a focus";
    Frame->FrameEnter(Frame.get());
    EXPECT_EQ(Grab(), active);
}

// A folder's name is underlined; its type, size and date cells are not.
TEST_F(PanelLookTest, AFolderRowUnderlinesItsNameOnly)
{
    const int docs = IndexOf(QStringLiteral("docs"));
    ASSERT_GE(docs, 0);
    auto cells = [&](int column) {
        return PaintCellAlone(docs, column).copy(Tree()->visualRect(Tree()->model()->index(docs, column)));
    };
    const QImage name = cells(ctName), type = cells(ctType), date = cells(ctModifiedDate);
    ts::UnderlineFolders = false;
    EXPECT_NE(cells(ctName), name) << "the name was underlined";
    EXPECT_EQ(cells(ctType), type);
    EXPECT_EQ(cells(ctModifiedDate), date);
}

// Whether a header section shows its title whole (text and margins).
bool TitleFits(const QHeaderView &header, int column)
{
    const QString title = header.model()->headerData(column, Qt::Horizontal).toString();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return header.fontMetrics().horizontalAdvance(title) + 2 * margin <= header.sectionSize(column);
}

class PanelColumnsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A 200 MB file (sparse: nothing is written) of a common type.
        const QString big = MakeFile(QStringLiteral("movie-notes.txt"), "x");
        ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 209715200), 0);
        MakeFile(QStringLiteral("report.pdf"), "x");
        MakeDir(QStringLiteral("photos"));
        MakeFrame();
        Frame->FormatSizeSetting = sfByte;
    }
    QTreeView *Tree() const { return Frame->ListLayer()->VirtualTree(); }
    // Whether every cell of a column shows its text whole.
    void ExpectWhole(int column)
    {
        const QFontMetrics fm(Tree()->font());
        const int room = Tree()->header()->sectionSize(column) - 2 * TLVItemDelegate::TextMargin() - 1;
        for (int i = 0; i < Ctl().Count(); ++i) {
            QString text;
            Ctl().GetNodeText(i, column, text, Frame->FormatSizeSetting);
            EXPECT_LE(fm.horizontalAdvance(text), room) << column << ": " << text.toStdString();
        }
        EXPECT_TRUE(TitleFits(*Tree()->header(), column)) << column;
    }
};

// The default columns show sizes, types and dates whole; the name column
// takes the room left, so no empty strip stays at the right. Widths the
// settings hand over when none were stored change nothing of that.
TEST_F(PanelColumnsTest, DefaultColumnsShowTheirContentWholeAndTheNameTakesTheRest)
{
    // What the settings hand over when the file holds no widths.
    const int unchosen[] = {270, 26, 90, 120, 120, 120, 120, 50};
    for (int i = 0; i < 8; ++i)
        Frame->SetDefaultColumnSize(i, unchosen[i]);
    Frame->resize(1000, 500);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->ChangePath(W);
    QApplication::processEvents();
    for (int c : {int(ctSize), int(ctType), int(ctModifiedDate)})
        ExpectWhole(c);
    EXPECT_EQ(Tree()->header()->length(), Tree()->viewport()->width());
    EXPECT_FALSE(Tree()->horizontalScrollBar()->isVisible());

    // A narrower pane gives the room back, down to the name's own width.
    const int nameWidth = Tree()->header()->sectionSize(ctName);
    Frame->resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(Tree()->header()->sectionSize(ctName), nameWidth - 200);

    // A width the user chose is kept.
    Frame->SetDefaultColumnSize(ctSize, 60);
    EXPECT_EQ(Tree()->header()->sectionSize(ctSize), 60);
}

TEST_F(PanelColumnsTest, TheSortedColumnShowsTheSortGlyph)
{
    Frame->ChangePath(W);
    QAbstractItemModel *m = Tree()->model();
    auto glyph = [&](int column) {
        return qvariant_cast<QIcon>(m->headerData(column, Qt::Horizontal, Qt::DecorationRole));
    };
    Frame->SortListItems(ctSize);
    EXPECT_FALSE(glyph(ctSize).isNull());
    EXPECT_TRUE(glyph(ctName).isNull());
    const QImage ascending = glyph(ctSize).pixmap(16, 16).toImage();
    Frame->SortListItems(ctSize);
    EXPECT_FALSE(Ctl().SortOrderAsc());
    EXPECT_NE(glyph(ctSize).pixmap(16, 16).toImage(), ascending) << "the glyph turns with the order";
    Frame->SortListItems(ctName);
    EXPECT_TRUE(glyph(ctSize).isNull());
    EXPECT_FALSE(glyph(ctName).isNull());
}

} // namespace
