// The record tree of a folder comparison as one item model that both trees
// of the folder frame show: the left tree shows the left side's columns, the
// right tree the mark column and the right side's columns. Sharing one model
// keeps the rows of both trees identical, so a row of one tree has its
// counterpart at the same row and parent in the other.
#pragma once

#include "compare/folder/FolderDiffTypes.h"
#include "ui/TLSkins.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <vector>

namespace TLFolderDiff {

enum TDiffDirColumn : int
{
    dcName1 = 0,
    dcSize1,
    dcDate1,
    dcMark,
    dcName2,
    dcSize2,
    dcDate2,
    dcCount
};

// The mark glyph of a row (MarkGlyphIndex) for the mark column.
constexpr int DiffDirGlyphRole = Qt::UserRole + 1;

// Black on light colours, white on dark ones (red + green + blue above 384).
QColor ContrastColor(TColor Color);
// 0x00BBGGRR (or a named desktop colour) as a QColor.
QColor DiffDirColor(TColor Color);

class TDiffDirModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TDiffDirModel(QObject *parent = nullptr);

    void SetRecords(const std::vector<TFolderDiffItem *> &TopLevel);
    const std::vector<TFolderDiffItem *> &TopLevel() const { return FTop; }
    TFolderDiffItem *Record(const QModelIndex &Index) const;
    QModelIndex IndexOf(const TFolderDiffItem *Item, int Column) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int RowOf(const TFolderDiffItem *Item) const;
    std::vector<TFolderDiffItem *> FTop;
    QHash<const TFolderDiffItem *, int> FRows;
};

// The colours the delegate paints with; the frame owns them.
struct TDiffDirColors
{
    // The frame's public colour fields, read at every paint.
    const TColor &Modified;
    const TColor &Added;
    const TColor &Deleted;
    QColor Back, Text, FocusedBack, FocusedText, SelectedBack, SelectedText;
};

class TDiffDirDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TDiffDirDelegate(const TDiffDirColors &Colors, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int RowHeight = 19;
    int GlyphSize = 16;

private:
    QPixmap IconFor(TFolderDiffItem &Item) const;
    const TDiffDirColors &FColors;
    mutable QHash<int, QPixmap> FIcons;
    mutable QHash<int, QPixmap> FGlyphs;
};

// The frame's own pictures: row states, marks and commands (0..21).
QPixmap DiffDirGlyph(int Index, int Size);

} // namespace TLFolderDiff
