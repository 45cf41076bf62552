// Placeholder so dependents build before this part lands.
#include "panel/frmLV.h"

#include <QColor>
#include <QPoint>

void TFrame2::RenameFocused() {}
void TFrame2::GoUpDir() {}
void TFrame2::SortListItems(int32_t) {}
void TFrame2::CalcDirSize(bool) {}
void TFrame2::ContextPopup(bool, bool) {}
bool TFrame2::frmExtractThumb(int32_t, bool) { return false; }
bool TFrame2::SaveCurrentSelection() { return false; }
void TFrame2::RestoreSelection() {}
void TFrame2::SaveTabFolderToIni() {}
void TFrame2::HideDrivesPane() {}
