// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::GetUserSettings(bool) {}
void TfrmMainGui::GetUserSettingsCB(QObject *) { GetUserSettings(true); }
void TfrmMainGui::SetUserSettings() {}
