// The drop-down list of edit boxes: a borderless pop-up with one hot-tracking
// list whose entries have an optional image and one line of text.
#pragma once

#include "ui/TLRollPanel.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QListWidget;
class QPainter;
class QStyleOptionViewItem;

class TMyFormSpComboList : public QWidget
{
    Q_OBJECT
public:
    explicit TMyFormSpComboList(QWidget *parent = nullptr);

    // Fired on a click in the list after ItemIndex took the list's selection;
    // Sender is the list.
    std::function<void(QObject *Sender)> OnSelectItem;

    void AddItem(const QString &ItemToAdd, int32_t ImageIndex, const QVariant &AObject = QVariant());
    void Clear();

    const TImageList *Images() const { return FImages; }
    // Not owned. The entries become at least as high as an image plus 2.
    void SetImages(const TImageList *Value);

    int32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t Value);
    int32_t ItemCount() const;
    QStringList Items() const;
    void SetItems(const QStringList &Value);

    // Height of one entry.
    int32_t ItemHeight() const { return FItemHeight; }

    // A history drop-down under an edit: no entry chosen yet, as wide as the
    // edit, at most twelve entries high.
    void DropDownBelow(QWidget *edit);
    // After OnSelectItem: hides the list and answers the chosen entry, or
    // nothing when none is chosen.
    QString HideAndTakeChoice();

    // Where an entry's image and text go inside its rectangle.
    QRect ImageRect(const QRect &entry) const;
    QRect TextRect(const QRect &entry) const;
    // Draws one entry's image and text (the background is the list's).
    void DrawItem(QPainter *painter, const QStyleOptionViewItem &option, int index) const;

    QListWidget *SpTBXListBox = nullptr;
    // Image index of each entry, by entry index; -1 for none.
    std::vector<int32_t> ImagesIndex;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ListClicked();

    const TImageList *FImages = nullptr;
    int32_t FItemIndex = -1;
    int32_t FItemHeight = 16;
};
