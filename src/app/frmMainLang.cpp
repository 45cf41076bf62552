// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::DKLCLanguageChanged(QObject *) {}
void TfrmMainGui::EnableEditShortcuts() { FEditShortcutsEnabled = true; }
void TfrmMainGui::DisableEditShortcuts() { FEditShortcutsEnabled = false; }
void TfrmMainGui::CreateLangActions() {}
