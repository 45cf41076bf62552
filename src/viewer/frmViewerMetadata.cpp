// The viewer frame's metadata pane.
#include "viewer/frmViewer.h"

void TFrmViewer::CreateMetadataPane() {}
void TFrmViewer::ClearMetadata()
{
    FMetadataList.clear();
}
void TFrmViewer::ReadMetadata(bool) {}
