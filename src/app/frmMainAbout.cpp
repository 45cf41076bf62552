// The About box of the Help menu.
#include "app/frmMain.h"

#include "launcher/frmAbout.h"

#include <QDesktopServices>

void TfrmMainGui::CreateAboutActions()
{
    if (Act(QStringLiteral("itAbout")))
        return;
    NewAction(QStringLiteral("itAbout"), QStringLiteral("About"), [this] { ShowAbout(); });
}

void TfrmMainGui::ShowAbout()
{
    // Made on first use and kept: its credits page is loaded once.
    if (!FrmAbout) {
        FrmAbout = new TFrmAbout(this);
        FrmAbout->OnOpenUrl = [this](const QUrl &url) {
            if (OnOpenUrlForTests)
                OnOpenUrlForTests(url);
            else
                QDesktopServices::openUrl(url);
        };
    }
    FrmAbout->Run(OnAboutBoxForTests);
}
