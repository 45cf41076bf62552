/*
 * Runs a pop-up list in which the background and the contents of an entry are painted separately.
 * The delegate lets the style draw the entry without text or icon and then calls DrawItem, which
 * places image and text by ImageRect and TextRect. ImagesIndex runs beside the list's rows and is
 * resized along with them. A click goes through ListClicked, which stores the row and calls
 * OnSelectItem, after which the caller can fetch the text with HideAndTakeChoice.
 */
#include "ui/TLRollPanelCombo.h"

#include <QApplication>
#include <QFontInfo>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The list's entries are drawn by the form; the list only paints the
// background of each entry (selection, hot tracking).
class TComboListDelegate : public QStyledItemDelegate
{
public:
    // The form is also the QObject parent, so it deletes the delegate.
    explicit TComboListDelegate(TMyFormSpComboList *form) : QStyledItemDelegate(form), FForm(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Text and icon are removed from the copy so that the style paints no contents; DrawItem
        // gets the caller's own option and adds them.
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        FForm->DrawItem(painter, option, index.row());
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return QSize(base.width(), FForm->ItemHeight());
    }

private:
    TMyFormSpComboList *FForm;
};

qreal FontPointSize(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

} // namespace

TMyFormSpComboList::TMyFormSpComboList(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MyFormSpComboList"));
    setWindowTitle(QStringLiteral("MyFormSpComboList"));
    setMinimumSize(200, 100);
    // The main window uses the application's font.
    setFont(QApplication::font());

    SpTBXListBox = new QListWidget(this);
    SpTBXListBox->setObjectName(QStringLiteral("SpTBXListBox"));
    SpTBXListBox->setFrameShape(QFrame::NoFrame);
    SpTBXListBox->setMouseTracking(true);
    SpTBXListBox->setAttribute(Qt::WA_Hover);
    // The view may measure one entry for all of them, which holds because sizeHint answers the
    // form's ItemHeight for every row.
    SpTBXListBox->setUniformItemSizes(true);
    SpTBXListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    SpTBXListBox->setItemDelegate(new TComboListDelegate(this));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SpTBXListBox);

    // The 16 it starts with suits a 9-point font; 12 points give 21.33, rounded to 21.
    FItemHeight = int32_t(std::lround(FItemHeight * FontPointSize(font()) / 9.0));
    connect(SpTBXListBox, &QListWidget::clicked, this, [this] { ListClicked(); });
}

void TMyFormSpComboList::showEvent(QShowEvent *event)
{
    // Coloured on every show, so a skin chosen since the last time is picked up.
    SkinChildComponents(this);
    QWidget::showEvent(event);
}

void TMyFormSpComboList::ListClicked()
{
    // Stored before the callback, since HideAndTakeChoice reads it from there.
    FItemIndex = SpTBXListBox->currentRow();
    if (OnSelectItem)
        OnSelectItem(SpTBXListBox);
}

void TMyFormSpComboList::AddItem(const QString &ItemToAdd, int32_t ImageIndex, const QVariant &AObject)
{
    auto *item = new QListWidgetItem(ItemToAdd);
    item->setData(Qt::UserRole, AObject);
    SpTBXListBox->addItem(item);
    // Rows that have no entry yet are filled with -1, so the last element belongs to the row just
    // added.
    ImagesIndex.resize(size_t(SpTBXListBox->count()), -1);
    ImagesIndex.back() = ImageIndex;
}

void TMyFormSpComboList::Clear()
{
    SpTBXListBox->clear();
    ImagesIndex.clear();
    FItemIndex = -1;
}

void TMyFormSpComboList::SetImages(const TImageList *Value)
{
    FImages = Value;
    // This only ever raises the height: images 24 high at 96 dpi turn 16 into 26, and a smaller
    // list set later does not lower it again.
    if (Value)
        FItemHeight = std::max(FItemHeight, PxlDPI(Value->Height() + 2));
    SpTBXListBox->doItemsLayout();
}

void TMyFormSpComboList::SetItemIndex(int32_t Value)
{
    // Does not call OnSelectItem, which is tied to clicks. A value of -1 clears the current row.
    FItemIndex = Value;
    SpTBXListBox->setCurrentRow(Value);
}

void TMyFormSpComboList::DropDownBelow(QWidget *edit)
{
    SetItemIndex(-1);
    const QPoint at = edit->mapToGlobal(QPoint(0, edit->height()));
    // An empty list still counts as one row. With entries 16 high, 3 rows need 52 and get the
    // minimum height of 100, while 20 rows are cut to 12 and get 196.
    const int rows = std::clamp(ItemCount(), 1, 12);
    setGeometry(at.x(), at.y(), edit->width(), std::max(minimumHeight(), rows * ItemHeight() + 4));
    show();
}

QString TMyFormSpComboList::HideAndTakeChoice()
{
    const int32_t index = ItemIndex();
    hide();
    const QStringList entries = Items();
    // An index outside the entries gives an empty string.
    return index >= 0 && index < entries.size() ? entries[index] : QString();
}

int32_t TMyFormSpComboList::ItemCount() const
{
    return SpTBXListBox->count();
}

QStringList TMyFormSpComboList::Items() const
{
    QStringList items;
    for (int i = 0; i < SpTBXListBox->count(); ++i)
        items << SpTBXListBox->item(i)->text();
    return items;
}

void TMyFormSpComboList::SetItems(const QStringList &Value)
{
    SpTBXListBox->clear();
    SpTBXListBox->addItems(Value);
    ImagesIndex.resize(size_t(SpTBXListBox->count()), -1);
}

QRect TMyFormSpComboList::ImageRect(const QRect &entry) const
{
    if (!FImages)
        return QRect();
    const int h = FImages->Height();
    // Four pixels in from the left and centred in height: a 16 by 16 image in an entry 26 high
    // starts 5 below its top.
    return QRect(entry.left() + 4, entry.top() + (entry.height() - h) / 2, FImages->Width(), h);
}

QRect TMyFormSpComboList::TextRect(const QRect &entry) const
{
    if (!FImages)
        return entry;
    // The image's width plus 4 pixels on either side of it, so text beside 16-pixel images starts
    // at 24.
    return entry.adjusted(FImages->Width() + 8, 0, 0, 0);
}

void TMyFormSpComboList::DrawItem(QPainter *painter, const QStyleOptionViewItem &option, int index) const
{
    if (index < 0 || index >= SpTBXListBox->count())
        return;
    painter->save();
    const QRect entry = option.rect;
    if (FImages && size_t(index) < ImagesIndex.size()) {
        const QImage image = FImages->Image(ImagesIndex[size_t(index)]);
        if (!image.isNull()) {
            // Pictures not of the list's size are centred in its cell, shrunk when larger.
            const QRect cell = ImageRect(entry);
            QSize size = image.size();
            // A 32 by 16 picture in a 16 by 16 cell becomes 16 by 8; smaller pictures are not
            // enlarged.
            if (size.width() > cell.width() || size.height() > cell.height())
                size.scale(cell.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(cell.center());
            painter->drawImage(target, image);
        }
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // Reading order from the list; the text stays where the entry starts.
    painter->setLayoutDirection(SpTBXListBox->layoutDirection());
    // No mnemonic flag, so "&" is shown as it stands.
    painter->drawText(TextRect(entry), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                      SpTBXListBox->item(index)->text());
    painter->restore();
}
