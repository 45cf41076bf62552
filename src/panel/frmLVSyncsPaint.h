// Painting of the list layer's items: one delegate per view (report rows,
// tiles, list-style items). Every colour and font decision goes through the
// shared paint rules; every text, picture and state is asked from the layer's
// owner afresh for each painted item.
#pragma once

#include "models/uPanelViewServices.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QStyledItemDelegate>

#include <cstdint>

class QAbstractItemView;
class TfrmLVSyncsManager;

// The text of a large report row: the item's info tip, or else one line
// "Title: text" per column with text, in column order, CR LF between lines.
QString ReportLargeText(const TfrmLVSyncsManager &layer, int32_t row);
// Room kept left of the report's name column for the check box while check
// boxes are shown; 0 otherwise.
int32_t ReportCheckBoxRoom();
// The font the report paints with: the view's, in the settings' list font
// and size when they name one.
QFont ReportFont(const QFont &viewFont);

enum TLVDelegateKind : int
{
    dkReport = 0, // VirtualTree: one cell per column
    dkTile = 1,   // SmartView: one cell per item
    dkList = 2    // WinListView: icon and name after the check-box room
};

class TLVItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TLVItemDelegate(TfrmLVSyncsManager *layer, TLVDelegateKind kind, QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Renaming has its own editor; the views never open one.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }

    TLVDelegateKind Kind() const { return FKind; }
    // The one size of every row (report) or item (tiles, list); the views
    // measure nothing else.
    void SetItemSize(QSize size);
    QSize ItemSize() const { return FItemSize; }
    void SetViewMode(TLVViewMode mode) { FMode = mode; }
    TLVViewMode ViewMode() const { return FMode; }
    // Room for the check box left of a list-style item.
    void SetCheckBoxRoom(int32_t width) { FCheckBoxRoom = width; }
    int32_t CheckBoxRoom() const { return FCheckBoxRoom; }

    // The check-box images: 0 the empty box, 1 the ticked box.
    static QImage CheckBoxImage(int index);
    // Where the check box of an item goes: the size of the images, left edge
    // at the item's left edge, centred vertically (half the difference,
    // truncated).
    static QRect CheckBoxRect(const QRect &displayRect);
    // Space kept between a report cell's edges, its icon and its text.
    static int TextMargin();

private:
    void PaintReportCell(QPainter *painter, const QStyleOptionViewItem &option, int32_t row, int column) const;
    void PaintTile(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const;
    void PaintListItem(QPainter *painter, const QStyleOptionViewItem &option, int32_t row) const;

    TfrmLVSyncsManager *FLayer;
    TLVDelegateKind FKind;
    QAbstractItemView *FView;
    QSize FItemSize{100, 17};
    TLVViewMode FMode = vmReport;
    int32_t FCheckBoxRoom = 32;
};
