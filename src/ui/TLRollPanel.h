// Roll panel: a panel with a clickable header bar that collapses it to the
// header and expands it again, growing or shrinking its parent by the same
// amount, so that a column of them behaves like an accordion.
//
// The roll runs inside the click: every step and the final heights are set
// before the click returns and before OnHeaderClick fires, and no events are
// processed in between (callers re-arrange their other panels in
// OnHeaderClick and must see final heights there).
#pragma once

#include "imaging/clsTLImageList.h"
#include "ui/TLSkins.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

class QToolButton;

// 0x00BBGGRR like every TColor.
constexpr TColor clCream = 0x00F0FBFF;

enum TRollpanelState : int
{
    rsExpanded = 0,
    rsCollapsed = 1,
};

// The header bar: knows whether the pointer is over it and paints the skin's
// dockable-panel title bar with the caption centred on one line.
class TMLPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TMLPanel(QWidget *parent = nullptr);

    std::function<void(QObject *Sender)> OnMouseHitStatusChanged;
    bool MouseIsHovering = false;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

    // What the pointer entering (true) or leaving the header does.
    void SetMouseHovering(bool hovering);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString FCaption;
    bool FPressed = false;
};

class TRollPanel : public QFrame
{
    Q_OBJECT
public:
    // The name becomes the objectName and the default header caption
    // "Header_" + name.
    explicit TRollPanel(QWidget *parent = nullptr, const QString &name = QString());

    // Fired after a click on the header or its button has toggled the state,
    // with the final heights already in place.
    std::function<void(QObject *Sender)> OnHeaderClick;

    TRollpanelState RollState() const { return FRollState; }
    void SetRollState(TRollpanelState value);

    QString HeaderCaption() const { return FHeaderCaption; }
    void SetHeaderCaption(const QString &value);

    // Reading answers the header's actual height (it follows the font);
    // writing sets the nominal height and the header's.
    int32_t HeaderHeight() const;
    void SetHeaderHeight(int32_t value);

    const TImageList *ImageList() const { return FImageList; }
    // Not owned; must outlive the panel or be replaced first.
    void SetImageList(const TImageList *value);
    int32_t ExpandedImage() const { return FExpandedImage; }
    void SetExpandedImage(int32_t value);
    int32_t CollapsedImage() const { return FCollapsedImage; }
    void SetCollapsedImage(int32_t value);

    bool ApplyHeightVariationToParent() const { return FApplyHeightVariationToParent; }
    void SetApplyHeightVariationToParent(bool value) { FApplyHeightVariationToParent = value; }

    // The height the panel returns to when it expands.
    int32_t ExpandedHeigth() const { return FExpandedHeigth; }
    void SetExpandedHeigth(int32_t value) { FExpandedHeigth = value; }

    // The header is painted in the skin's colours; these are kept for callers
    // that set them but do not change what is drawn.
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor value) { FHeaderColor = value; }
    TColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(TColor value) { FHeaderTextColor = value; }
    TColor HoverTextColor() const { return FHoverTextColor; }
    void SetHoverTextColor(TColor value) { FHoverTextColor = value; }

    // Steps the roll in 100-pixel (scaled) steps; off jumps straight to the end.
    bool RollAnimation = true;

    // Called after each intermediate step with the panel's and the parent's
    // heights, so the steps can be watched (tests, tracing).
    std::function<void(int32_t panelHeight, int32_t parentHeight)> OnRollStep;

    TMLPanel *PanelHeader = nullptr;
    QToolButton *PanelButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ToggleFromClick();
    void UpdateGlyph();
    void FontChanged();
    void PlaceHeader();
    void HeaderHoverChanged(QObject *Sender);
    int32_t ValidImageIndex(int32_t value) const;

    const TImageList *FImageList = nullptr;
    int32_t FCollapsedImage = -1;
    int32_t FExpandedImage = -1;
    bool FApplyHeightVariationToParent = false;
    TColor FColor = clCream;
    TColor FHeaderColor = clCream;
    TRollpanelState FRollState = rsExpanded;
    int32_t FExpandedHeigth = 0;
    QString FHeaderCaption;
    TColor FHeaderTextColor = clNone;
    TColor FHoverTextColor = clNone;
    int32_t FHeaderHeight = 22;
};

// Sets a widget's height the way its container keeps it: a widget in its
// parent's layout gets a fixed height, any other (top-level windows, freely
// placed children) is resized.
void SetWidgetHeight(QWidget *widget, int32_t height);
