// The options dialog as the main window runs it: the command, what the window
// hands the dialog, and the settings applied again after its Apply.
#include "app/frmMain.h"

#include "options/frmOptions.h"
#include "platform/lang/TLLanguage.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QToolBar>

namespace {

// The pane view-mode commands in the order the dialog lists them: details,
// large report, icons, list, thumbnails, thumb flow.
const char *const kDispLeft[] = {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL", "ActFlowL"};
const char *const kDispRight[] = {"ActReportR", "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR", "ActFlowR"};

// The viewer's captions of its modes 0 to 9, in the language in force.
const char *const kViewerModeTexts[] = {
    "frmViewerTBXItModeText", "frmViewerTBXItModeBinaire",   "frmViewerTBXItModeHexa", "frmViewerTBXItModeUnicode",
    "frmViewerTBXItModeUHex", "frmViewerTBXItModeRtf",       "frmViewerTBXItModeMM",   "frmViewerTBXItModeOLE",
    "frmViewerTBXItModeWeb",  "frmViewerTBXItModeSumatraPDF"};

} // namespace

void TfrmMainGui::CreateOptionsActions()
{
    if (Act(QStringLiteral("ActPreferences")))
        return;
    NewAction(QStringLiteral("ActPreferences"), QStringLiteral("Options..."), [this] { ActPreferencesExecute(); });
}

void TfrmMainGui::GetUserSettingsCB(QObject *)
{
    GetUserSettings(true);
    // The list colours (scheme, odd lines, bold selection) come with the skin.
    for (TFrame2 *pane : {Frame21, Frame22})
        if (pane)
            SetSkinOnFrmLV(pane);
}

void TfrmMainGui::ActPreferencesExecute()
{
    TTLOptions dlg(this);
    for (int i = 0; i < 6; ++i) {
        for (const auto &[names, list, selected] :
             {std::tuple{kDispLeft, &dlg.ListDispLeft, &dlg.SelectedDisplayModeLeft},
              std::tuple{kDispRight, &dlg.ListDispRight, &dlg.SelectedDisplayModeRight}}) {
            const QAction *a = Act(QLatin1String(names[i]));
            (*list)[i] = a ? a->text().remove(u'&') : QString();
            if (a && a->isChecked())
                *selected = (*list)[i];
        }
    }
    dlg.chkCentralToolBar->setChecked(tbCenterActions && !tbCenterActions->isHidden());
    if (Frame21)
        dlg.lbFileColorValue->setFont(Frame21->font());
    // The layout switch exists only where the window has both layouts.
    if (Act(QStringLiteral("itSwitchToMenuUI")) && Act(QStringLiteral("itSwitchToRibbonUI"))) {
        dlg.CallBackSwitchMenuToClassic = [this](QObject *) { ExecuteAct("itSwitchToMenuUI"); };
        dlg.CallBackSwitchMenuToRibbon = [this](QObject *) { ExecuteAct("itSwitchToRibbonUI"); };
    } else {
        dlg.chkShowClassicUI->hide();
    }
    dlg.CallBackApplySettings = [this](QObject *sender) { GetUserSettingsCB(sender); };
    dlg.CallBackRefreshLists = [this](QObject *) { ExecuteAct("ActRefreshBoth"); };
    for (const char *name : kViewerModeTexts)
        dlg.ListViewerModes << TLText(name);
    dlg.ActDisplayAppBarWithBigIcons = Act(QStringLiteral("ActDisplayAppBarWithBigIcons"));
    dlg.ActFolderTabBottom = Act(QStringLiteral("ActFolderTabBottom"));
    dlg.ActLVCheckBoxes = Act(QStringLiteral("ActLVCheckBoxes"));
    dlg.ActLVRectangleMarquee = Act(QStringLiteral("ActLVRectangleMarquee"));
    dlg.ActLVAutoShowInfotip = Act(QStringLiteral("ActLVAutoShowInfotip"));
    dlg.TrayAvailable = TrayAvailable();
    if (OnOpenUrlForTests)
        dlg.OnOpenUrl = OnOpenUrlForTests;
    if (OnStartDetachedForTests)
        dlg.OnStartDetached = OnStartDetachedForTests;
    if (OnBeepForTests)
        dlg.OnBeep = [this] { OnBeepForTests(0); };

    dlg.Run(OnOptionsDialogForTests);
}
