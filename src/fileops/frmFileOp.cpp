#include "fileops/frmFileOp.h"
void TformFileOp::SetShowInterceptorForTests(TShowInterceptor) {}
TformFileOp::TformFileOp(QWidget *owner, const QString &, const QString &) : QDialog(owner) {}
TformFileOp::~TformFileOp() { for (auto &i : FItems) ILFree(i.FullPIDL); ILFree(PIDLTarget); }
int32_t TformFileOp::AddFOToList() { FItems.append(TFileOperated()); return int32_t(FItems.size() - 1); }
void TformFileOp::ListFOParams(int32_t, const TShellFolderPtr &, PCItemIDList, PItemIDList fullPIDL, int32_t, bool) { ILFree(fullPIDL); }
int TformFileOp::ShowModal() { return 0; }
void TformFileOp::ShowNonModal(QWidget *) {}
bool TformFileOp::LaunchOperation() { return false; }
void TformFileOp::RefreshList() {}
