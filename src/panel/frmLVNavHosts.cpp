// Placeholder so dependents build before this part lands.
#include "panel/frmLVNavHosts.h"
THistorique::~THistorique() = default;
void THistorique::AddPIDL(PCItemIDList) {}
void THistorique::AddPath(const QString &, PCItemIDList) {}
bool THistorique::GetCanGoBackward() const { return false; }
bool THistorique::GetCanGoForward() const { return false; }
PCItemIDList THistorique::GetPreviousID() { return nullptr; }
PCItemIDList THistorique::GetNextID() { return nullptr; }
void THistorique::ChosenPathTagIndex(int32_t) {}
void THistorique::GetHistoryItems(QStringList &) const {}
void THistorique::GetPreviousItems(QStringList &) const {}
void THistorique::GetNextItems(QStringList &) const {}
QString THistorique::PathAt(int32_t) const { return {}; }
