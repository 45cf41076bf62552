// Tells when the left button is held still on a control inside a watched
// widget for a while (a long press). It watches the presses of the widget and
// its descendants through an application event filter, so the controls keep
// their own handlers; the release is never taken from the control.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

class TLongPressTracker : public QObject
{
    Q_OBJECT
public:
    // `form`: the widget whose presses (its own and its descendants') count.
    explicit TLongPressTracker(QWidget *form, QObject *owner = nullptr);
    ~TLongPressTracker() override;

    QWidget *Form() const { return FForm; }
    void SetForm(QWidget *form);
    // The hold time in ms; 1.5 times the double-click time by default.
    int Duration() const;
    void SetDuration(int ms);
    static int DefaultDuration();

    // The pointer moved less than the drag threshold on both axes by the end
    // of the hold; raised with the control that took the press.
    std::function<void(QWidget *child)> OnLongPress;

    // The control being tracked, null when idle.
    QWidget *Child() const { return FChild; }
    bool Tracking() const;
    // Ends a tracking in progress without a report.
    void StopTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Start(QWidget *child, QPoint globalPos);
    void TimerFired();

    QPointer<QWidget> FForm;
    QPointer<QWidget> FChild;
    QPoint FClickPos;
    QPoint FLastPos;
    QTimer *FTimer;
};
