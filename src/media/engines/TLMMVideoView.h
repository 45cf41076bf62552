// The widget in which an engine's picture shows. It covers the destination
// control (which may have no layout of its own and is carried into the
// full-screen window and back), paints the newest picture on black keeping
// its proportions, hands mouse moves to the back-end (the full-screen
// window's rest timer listens there) and left clicks to the frame; a right
// click goes on to the control, whose menu is the player's.
//
// A plain painted widget rather than a native video window: it follows its
// control wherever full screen moves it, lets the control panel lie over it
// and works under any window system, offscreen too.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class TBaseMMWrapper;

class TMMVideoView : public QWidget
{
public:
    TMMVideoView(QWidget *Parent, TBaseMMWrapper *Owner, std::function<void()> Click);

protected:
    // The picture to show now; a null image leaves the view black.
    virtual QImage CurrentPicture() = 0;

    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    TBaseMMWrapper *FOwner;
    std::function<void()> FClick;
};
