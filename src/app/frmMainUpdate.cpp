// The main window's part of the update check: the Help menu's "Check for
// updates" command and the automatic check once the splash is gone.
#include "app/SplashForm.h"
#include "app/frmMain.h"
#include "launcher/uAutoUpdate.h"
#include "settings/TLSettingsGeneral.h"

#include <QAction>

void TfrmMainGui::CreateUpdateActions()
{
    if (Act(QStringLiteral("itCheckForUpdates")))
        return;
    QAction *a = NewAction(QStringLiteral("itCheckForUpdates"), QStringLiteral("Check for updates"),
                           [] { CheckForUpdates(true); });
    // A build that knows no information file has nothing to check.
    a->setVisible(AutoUpdateInfoAddress().isValid());
}

void TfrmMainGui::IdleUpdateCheck()
{
    // Nothing is asked of the network while the splash shows or when the user
    // turned the check off; CheckForUpdates itself decides whether one is due.
    if ((Splash && Splash->isVisible()) || TrovelanderSetting::AutoUpdateFrequency == TrovelanderSetting::aufNever)
        return;
    CheckForUpdates(false);
}
