// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

void TfrmMainGui::FramePropertyChanged(QObject *, TPropertyChanged, bool) {}
void TfrmMainGui::FrameOnQueryMoreDiskInfos(QObject *) {}
void TfrmMainGui::FrameOnQueryFavorites(QObject *) {}
void TfrmMainGui::FrameOnQueryAddToFavorites(QObject *, PCItemIDList, const QString &) {}
void TfrmMainGui::FrameOnQueryShellNew(QObject *, int32_t) {}
void TfrmMainGui::FrameOnQueryHashVT(QObject *) {}
void TfrmMainGui::FrameOnQueryExpandDrives(QObject *) {}
void TfrmMainGui::Frame2DisplayDrivesPane(QObject *) {}
void TfrmMainGui::FrameLVEnter(QObject *) {}
void TfrmMainGui::FrameLVExit(QObject *) {}
TFrame2 *TfrmMainGui::FrmLVSlave() { return nullptr; }
void TfrmMainGui::CreatePaneActions() {}
