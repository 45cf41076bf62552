// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::QueryRefreshBothLists() {}
void TfrmMainGui::FormResize() {}
void TfrmMainGui::CreateViewActions() {}
