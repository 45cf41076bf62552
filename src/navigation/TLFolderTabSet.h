// The row of folder tabs of a panel: captions in bold, a close button on
// every tab while there are two or more, a lock glyph on locked tabs. Tabs
// that do not fit the width go onto further rows, so every tab stays in
// sight; with auto-fit on, the tabs of each row share its whole width.
// Colours come from the application palette, which follows the skin.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;

class TFolderTabSet : public QWidget
{
public:
    // The image index that shows the lock glyph.
    static constexpr int32_t kLockImage = 5;

    explicit TFolderTabSet(QWidget *parent = nullptr);
    ~TFolderTabSet() override;

    int32_t Count() const { return static_cast<int32_t>(FTabs.size()); }
    // Adds a tab at the end; answers its index.
    int32_t AddTab(const QString &caption);
    // Removes a tab without reporting an active-tab change: the active index
    // follows its tab, or stays put when the active tab itself goes.
    void RemoveTab(int32_t index);
    // Captions keep the mnemonic convention: "&&" shows one "&", a single
    // "&" shows nothing.
    QString TabCaption(int32_t index) const;
    void SetTabCaption(int32_t index, const QString &caption);
    QString TabHint(int32_t index) const;
    void SetTabHint(int32_t index, const QString &hint);
    int32_t TabImageIndex(int32_t index) const;
    void SetTabImageIndex(int32_t index, int32_t imageIndex);

    int32_t ActiveIndex() const { return FActive; }
    // Makes index the active tab; OnActiveTabChange hears of a change.
    void SetActiveIndex(int32_t index);

    bool CloseButtons() const { return FCloseButtons; }
    void SetCloseButtons(bool value);
    bool AutoFit() const { return FAutoFit; }
    void SetAutoFit(bool value);

    // Where things are, in the strip's coordinates; empty rectangles for an
    // index out of range or a tab without close button.
    QRect TabRect(int32_t index) const;
    QRect CloseButtonRect(int32_t index) const;
    int32_t RowCount() const;
    // The tab under point; -1 when none.
    int32_t TabAt(QPoint point) const;
    // Where the mouse was at its last press, release or double click.
    QPoint LastMousePos() const { return FLastMouse; }

    // The text shown for a caption (mnemonic markers resolved).
    static QString ShownText(const QString &caption);
    // What tab index shows of its caption where it is now: the whole text
    // when its tab has room for it, else the text cut in the middle.
    QString ShownCaption(int32_t index) const;

    // Events, each optional.
    std::function<void(int32_t index)> OnActiveTabChange;
    // A tab's close button was clicked; the tab is not removed here.
    std::function<void(int32_t index)> OnTabClosing;
    std::function<void()> OnDblClick;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int32_t x, int32_t y)> OnMouseUp;
    // A context menu was asked for at point (strip coordinates).
    std::function<void(QPoint point)> OnContextPopup;
    // The number of rows changed: the holder lays itself out again.
    std::function<void()> OnRowsChanged;
    // The menu a right click opens, after OnContextPopup (not owned).
    QMenu *PopupMenu = nullptr;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct TTab
    {
        QString Caption;
        QString Hint;
        int32_t ImageIndex = -1;
        int32_t Width = 0; // natural width, kept while the caption stays
    };
    struct TLayout
    {
        std::vector<QRect> Rects;
        int32_t Rows = 0;
    };
    int32_t NaturalWidth(const TTab &tab) const;
    TLayout Arrange(int32_t width) const;
    void Relayout();
    int32_t RowHeight() const;
    QRect CloseRectIn(QRect tab) const;
    QRect LockRectIn(QRect tab) const;
    QRect CaptionRectIn(int32_t index, QRect tab) const;

    std::vector<TTab> FTabs;
    TLayout FLayout;
    QPoint FLastMouse{-1, -1};
    int32_t FActive = -1;
    int32_t FHot = -1;
    int32_t FHotClose = -1;
    int32_t FPressedClose = -1;
    bool FCloseButtons = false;
    bool FAutoFit = false;
};
