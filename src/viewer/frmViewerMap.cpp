// The viewer frame's map of a GPS position, under the metadata pane.
#include "viewer/frmViewer.h"

void TFrmViewer::CreateMapPanel() {}
void TFrmViewer::ShowMapPosition(double, double) {}
void TFrmViewer::HideMap() {}
