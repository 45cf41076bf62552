// The pop-up window of a desktop alert: a caption strip with a grip, an icon,
// a bold header, the message and a close and drop-down button. It never takes
// the focus, tracks the pointer so that its alert's animation waits while the
// user looks at it, and hands show, close, move and pointer events to its alert.
//
// Placement: under X11 the window goes where the alert stack puts it. Wayland
// compositors ignore where a client wants its windows; there the pop-up still
// shows (as a tool window wherever the compositor places it), fades and closes
// as usual, so an alert never goes missing, it only loses its corner.
#pragma once

#include "platform/core/TLMessages.h"
#include "ui/TLSkins.h"

#include <QImage>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;

class TSpTBXAlertTimer;
class TSpTBXCustomDesktopAlert;
class TSpTBXCustomDesktopAlertStyleHandler;

// Sizes at 96 dots per inch, scaled once to the screen on first use.
extern int32_t cDefaultAlertFormWidth;
extern int32_t cDefaultAlertFormHeight;
extern int32_t cCaptionHeight;
extern int32_t cIconWidth;
extern int32_t cCloseBtnWidth;
void InitDesktopAlertFormSizes();

// Posted to a pop-up (WParam the pop-up, LParam its alert) to free both once
// the close has finished.
constexpr int JvDeskTopAlertAutoFree = WM_USER + 1001;

enum TCloseAction : int
{
    caNone,
    caHide,
    caFree,
    caMinimize,
};

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

// Where the pointer is, in global coordinates. Tests put their own in place;
// an empty function goes back to the real cursor.
using TDesktopAlertCursorPos = std::function<QPoint()>;
void SetDesktopAlertCursorPos(TDesktopAlertCursorPos provider);
QPoint DesktopAlertCursorPos();

// A form that knows whether the pointer is over it.
class TMLForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMLForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    bool MouseIsHovering() const { return FMouseIsHovering; }
    TNotifyEvent OnMouseHitStatusChanged;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool FMouseIsHovering = false;
};

enum TDesktopAlertButtonType : int
{
    abtArrowLeft,
    abtArrowRight,
    abtClose,
    abtMaximize,
    abtMinimize,
    abtDropDown,
    abtDropDownChevron,
    abtRestore,
    abtImage,
};

class TSpTBXDesktopAlertButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TSpTBXDesktopAlertButton(QWidget *parent);

    TDesktopAlertButtonType ToolType() const { return FToolType; }
    void SetToolType(TDesktopAlertButtonType value);
    QMenu *DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu *menu);
    const QList<QImage> &Images() const { return FImages; }
    void SetImages(const QList<QImage> &images);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);

    // Runs before OnClick; the owner's click handler calls it.
    TNotifyEvent InternalClick;
    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TDesktopAlertButtonType FToolType = abtImage;
    QPointer<QMenu> FDropDownMenu;
    QList<QImage> FImages;
    int32_t FImageIndex = -1;
};

class TSpTBXCustomFormDesktopAlert : public TMLForm
{
    Q_OBJECT
public:
    // The alert owns the window; it is a top-level window of its own.
    explicit TSpTBXCustomFormDesktopAlert(TSpTBXCustomDesktopAlert *owner);
    ~TSpTBXCustomFormDesktopAlert() override;

    TSpTBXCustomDesktopAlert *OwnerAlert() const { return FOwner; }

    void ShowNoActivate();
    void SetNewOrigin(int32_t Left, int32_t Top);
    void SetNewLeft(int32_t Value);
    void SetNewTop(int32_t Value);
    bool GetVisible() const;
    // The pointer lies within the window's bounds.
    bool PointerIsOver() const;

    bool Moveable() const { return FMoveable; }
    void SetMoveable(bool v) { FMoveable = v; }
    bool MoveAnywhere() const { return FMoveAnywhere; }
    void SetMoveAnywhere(bool v) { FMoveAnywhere = v; }
    bool Closeable() const { return FCloseable; }
    void SetCloseable(bool v) { FCloseable = v; }
    bool MouseInControl() const { return FMouseInControl; }
    bool AllowFocus() const { return FAllowFocus; }
    void SetAllowFocus(bool v);
    TColor WindowColorFrom() const { return FWindowColorFrom; }
    void SetWindowColorFrom(TColor c) { FWindowColorFrom = c; }
    TColor WindowColorTo() const { return FWindowColorTo; }
    void SetWindowColorTo(TColor c) { FWindowColorTo = c; }
    TColor CaptionColorFrom() const { return FCaptionColorFrom; }
    void SetCaptionColorFrom(TColor c) { FCaptionColorFrom = c; }
    TColor CaptionColorTo() const { return FCaptionColorTo; }
    void SetCaptionColorTo(TColor c) { FCaptionColorTo = c; }
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor c) { FFrameColor = c; }
    // Between the start of ShowNoActivate and the end of its show sequence.
    bool Showing() const { return FShowing; }

    TSpTBXAlertTimer *MouseTimer() const { return FMouseTimer.get(); }
    QAction *acClose = nullptr;
    void acCloseExecute();

    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnUserMove;
    TCloseEvent OnClose;
    TNotifyEvent OnShowing;
    TNotifyEvent OnShow;
    TNotifyEvent OnShown;

    // Runs when the pointer timer ticks; public so that tests need no waiting.
    void DoMouseTimer();

protected:
    virtual void InternalDoShow() {}
    TSpTBXCustomDesktopAlertStyleHandler *Handler() const;

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void FormPaint();

    void DoMouseEnter();
    void DoMouseLeave();

    uint32_t FEndInterval = 0;

private:
    QPointer<TSpTBXCustomDesktopAlert> FOwner;
    std::unique_ptr<TSpTBXAlertTimer> FMouseTimer;
    bool FCloseable = true;
    bool FMoveable = true;
    bool FMoveAnywhere = true;
    bool FAllowFocus = false;
    TColor FCaptionColorTo = 0;
    TColor FWindowColorTo = 0;
    TColor FWindowColorFrom = 0;
    TColor FCaptionColorFrom = 0;
    TColor FFrameColor = 0;
    bool FMouseInControl = false;
    bool FShowing = false;
    bool FMoveSuspended = false;
    // The window that was active when we showed; it gets activation back
    // when the window manager hands it to us anyway.
    QPointer<QWidget> FPreviousActive;
    // Dragging by hand where the window system cannot move the window.
    bool FManualDrag = false;
    QPoint FDragOffset;
};

class TSpTBXFormDesktopAlert : public TSpTBXCustomFormDesktopAlert
{
    Q_OBJECT
public:
    explicit TSpTBXFormDesktopAlert(TSpTBXCustomDesktopAlert *owner);

    bool ClickableMessage() const { return FClickableMessage; }
    void SetClickableMessage(bool v) { FClickableMessage = v; }

    QLabel *imIcon = nullptr;
    QLabel *lblText = nullptr;
    QLabel *lblHeader = nullptr;
    QWidget *pnlBody = nullptr;
    TSpTBXDesktopAlertButton *tbDropDown = nullptr;
    TSpTBXDesktopAlertButton *tbClose = nullptr;

    // A click on the message text (when the text is clickable).
    TNotifyEvent OnMessageClick;

    void DoButtonClick(QObject *Sender);
    void DoDropDownMenu();

protected:
    void InternalDoShow() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutAnchored();
    bool FClickableMessage = false;
    // Not closeable: the drop-down button sits in the close button's place.
    bool FClosedLayout = false;
};
