// The viewer frame's status bar.
#include "viewer/frmViewer.h"

void TFrmViewer::CreateStatusBar() {}
void TFrmViewer::CheckSetStatusBar() {}
