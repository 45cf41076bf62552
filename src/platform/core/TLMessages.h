// Window-message numbers become custom event types: WM_USER + n is
// QEvent::User + n, so the numbers the program was designed with stay visible.
#pragma once

#include <QEvent>

constexpr int WM_USER = QEvent::User;

constexpr QEvent::Type TLMessageEventType(int wmUserOffset)
{
    return static_cast<QEvent::Type>(WM_USER + wmUserOffset);
}

// A posted window message: the event type carries the message number, the
// event its two parameters.
class TLMessageEvent : public QEvent
{
public:
    TLMessageEvent(int wmUserOffset, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(TLMessageEventType(wmUserOffset)), WParam(wParam), LParam(lParam)
    {
    }
    qintptr WParam;
    qintptr LParam;
};
