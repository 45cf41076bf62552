// Placeholder so dependents build before the rename editor lands.
#include "panel/frmLVSyncs.h"

void TfrmLVSyncsManager::EditBegin(int32_t) {}
void TfrmLVSyncsManager::EditStop() {}
