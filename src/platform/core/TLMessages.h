// Window-message numbers become custom event types: WM_USER + n is
// QEvent::User + n, so the numbers the program was designed with stay visible.
#pragma once

#include <QEvent>

constexpr int WM_USER = QEvent::User;

constexpr QEvent::Type TLMessageEventType(int wmUserOffset)
{
    return static_cast<QEvent::Type>(WM_USER + wmUserOffset);
}

// WM_APP (0x8000) keeps its distance from WM_USER (0x0400), so WM_APP + n is
// QEvent::User + 0x7C00 + n, still inside Qt's user range.
constexpr int WM_APP = WM_USER + (0x8000 - 0x0400);

constexpr QEvent::Type TLAppMessageEventType(int wmAppOffset)
{
    return static_cast<QEvent::Type>(WM_APP + wmAppOffset);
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

// Messages a file panel posts to itself from its menus (so the action runs
// after the menu has closed), and the search's result count, which the panel's
// list layer takes as its item count. 558 is read by whichever window it is
// posted to: the list layer (result count) or the panel (create item).
constexpr int WM_TLRENAMEFOCUSED = 555;
constexpr int WM_TLRECYCLEFROMCTXMENU = 556;
constexpr int WM_TLKILLFROMCTXMENU = 557;
constexpr int WM_TLSHOWCREATEITEMDIALOG = 558;
constexpr int WM_SEARCH_UPDATES_RESULT_COUNT = 558;
constexpr int WM_TLFREEALTVIEW = 559;
