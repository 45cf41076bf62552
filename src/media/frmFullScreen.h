// The window in which a back-end shows its picture full screen. It only
// looks after the user's presence: it hides the control panel and the mouse
// cursor after the mouse has rested, shows them again when it moves, keeps
// the screen saver and monitor power-off away while it is up and closes on
// any character key.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScreen;
class QTimer;

// One widget whose mouse moves the window watches while it is up, with the
// cursor it had before, to be given back on closing.
struct TControlAndMouseMoveEvents
{
    QPointer<QWidget> Control;
    bool MouseTrackingOri = false;
    bool HadCursor = false;
    QCursor CursorOri;
};

class TFullScreenForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRestTimeMSec = 3000;

    explicit TFullScreenForm(QWidget *Owner = nullptr);
    ~TFullScreenForm() override;

    bool BlockScreenSaver() const { return FBlockScrsvr; }
    void SetBlockScreenSaver(bool Value) { FBlockScrsvr = Value; }
    bool HideMouseCursor() const { return FHideMouseCursor; }
    void SetHideMouseCursor(bool Value) { FHideMouseCursor = Value; }

    // Covers Screen (the primary one when none) and shows without blocking.
    void ShowOn(QScreen *Screen);

    // A mouse move over the picture or one of its children; Sender's
    // coordinates. Does nothing when the cursor has not really moved.
    void FormMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y);

    // Rest time before the panel and cursor hide (shorter in tests).
    int RestTimeMSec() const { return FRestTimeMSec; }
    void SetRestTimeMSec(int Value) { FRestTimeMSec = Value; }
    bool RestTimerActive() const;
    // The panel and cursor are hidden because the mouse rested.
    bool ControlsHidden() const { return FControlsHidden; }
    // The screen saver (and with it monitor power-off) is held off.
    bool ScreenSaverInhibited() const { return FInhibitCookie != 0; }
    // The widgets whose mouse moves are watched while the window is up.
    const QList<TControlAndMouseMoveEvents> &WatchedControls() const { return FMouseMoveSavesControlEvents; }

    QPointer<QWidget> DisplayControl;
    QPointer<QWidget> ControlPanel;

    // Called once when the window has closed, whatever closed it.
    std::function<void()> OnClosed;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void RedirectMouseMoves();
    void RestoreMouseMoves();
    void ShowHideControls(bool Show);
    void RestTimerExpired();
    void RestartRestTimer();
    void Inhibit();
    void UnInhibit();

    bool FBlockScrsvr = true;
    bool FHideMouseCursor = false;
    bool FControlsHidden = false;
    bool FClosedOnce = false;
    QPoint FSavCursorPos{-1, -1};
    QList<TControlAndMouseMoveEvents> FMouseMoveSavesControlEvents;
    QTimer *FRestTimer = nullptr;
    int FRestTimeMSec = kRestTimeMSec;
    uint32_t FInhibitCookie = 0;
};
