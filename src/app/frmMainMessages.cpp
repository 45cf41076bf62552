// What the main window answers beyond its commands: the system's minimise,
// close and restore, the end of the session, the tray icon and its menu,
// the refocus timer, and the requests of other processes of the program
// and of its own search pages.
#include "app/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

using namespace TrovelanderSetting;

namespace {

constexpr uint32_t kScMinimize = 0xF020;
constexpr uint32_t kScClose = 0xF060;
constexpr uint32_t kScRestore = 0xF120;

// The volume list of a pane is read again when the pane has one.
template <class TPane> void RefreshVolumes(TPane *pane)
{
    if constexpr (requires { pane->UpdateVolumeList(); })
        pane->UpdateVolumeList();
}

} // namespace

bool TfrmMainGui::TrayAvailable()
{
    return FTrayAvailableForTests ? FTrayAvailableForTests() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool TfrmMainGui::CloseToTrayOn() const
{
    return ActChecked("ActCloseToTray", PutInSysTrayOnClose);
}

void TfrmMainGui::WMREFRESHLISTS()
{
    for (TFrame2 *f : {Frame21, Frame22})
        if (f)
            f->RefreshListIfChangeInFolder();
}

void TfrmMainGui::WMShNotify()
{
    RefreshVolumes(Frame21);
    RefreshVolumes(Frame22);
}

void TfrmMainGui::WMQueryEndSession()
{
    FSessionEnding = true;
}

bool TfrmMainGui::WMSYSCOMMAND(uint32_t command)
{
    switch (command & 0xFFF0u) {
    case kScMinimize:
        // Only with a tray to come back from: a hidden window without one
        // could never be reached again.
        if (PutInSysTray && TrayAvailable()) {
            MinimizeToTray();
            return true;
        }
        // The panes are not laid out while the window is minimised.
        if (!FLayoutSuspended) {
            FLayoutSuspended = true;
            SpTBXMainPanel->hide();
        }
        if (!(windowState() & Qt::WindowMinimized))
            setWindowState(windowState() | Qt::WindowMinimized);
        return true;
    case kScClose:
        if (QWidget *active = QApplication::activeWindow(); active && active != this)
            active->close();
        close();
        return true;
    case kScRestore:
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        if (FLayoutSuspended) {
            FLayoutSuspended = false;
            SpTBXMainPanel->show();
        }
        return true;
    default:
        return false;
    }
}

void TfrmMainGui::MinimizeToTray()
{
    if (!TrayAvailable())
        return;
    hide();
    EnsureTrayIcon();
    TrayIcon1->show();
}

void TfrmMainGui::OuvrirTrovelander2Click(QObject *)
{
    TrayIcon1->hide();
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (FLayoutSuspended) {
        FLayoutSuspended = false;
        SpTBXMainPanel->show();
    }
    show();
    raise();
    activateWindow();
}

void TfrmMainGui::ExitApplicationClick(QObject *)
{
    CheckAct("ActCloseToTray", false);
    FExitRequested = true;
    if (isHidden())
        TrayIcon1->hide();
    close();
}

void TfrmMainGui::StartRefocusTimer(QWidget *lastFocused)
{
    FLastFocusedCtrlBeforeQuickView = lastFocused;
    FTimer1->start(700);
}

void TfrmMainGui::WMTimer(int32_t timerId)
{
    if (timerId != 1)
        return;
    FTimer1->stop();
    if (QWidget *page = PCLeft->currentWidget(); page && page->isVisible() && page->isEnabled())
        page->setFocus();
    if (QWidget *w = FLastFocusedCtrlBeforeQuickView;
        w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus();
    FLastFocusedCtrlBeforeQuickView = nullptr;
}
