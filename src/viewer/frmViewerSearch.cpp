// The viewer frame's find bar and its commands, and the go-to command.
#include "viewer/frmViewer.h"

void TFrmViewer::CreateSearchParts() {}
void TFrmViewer::CloseFindBar() {}
void TFrmViewer::SpTBXpopFindClick() {}
void TFrmViewer::SpTBXpopFindNextClick() {}
void TFrmViewer::SpTBXpopFindPrevClick() {}
void TFrmViewer::btnFindDoneClick() {}
void TFrmViewer::SpTBXpopGotoClick() {}
