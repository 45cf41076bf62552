// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::MinimizeToTray() {}
void TfrmMainGui::OuvrirTrovelander2Click(QObject *) {}
void TfrmMainGui::ExitApplicationClick(QObject *) {}
