// Placeholder so dependents build before the input routing lands.
#include "panel/frmLVSyncsInput.h"

#include "panel/frmLVSyncs.h"

TLVInputRouter::TLVInputRouter(TfrmLVSyncsManager *layer) : QObject(layer), FLayer(layer) {}
TLVInputRouter::~TLVInputRouter() = default;
void TLVInputRouter::ViewModeSwitched() {}
void TLVInputRouter::ItemsCountChanged() {}
bool TLVInputRouter::eventFilter(QObject *watched, QEvent *event) { return QObject::eventFilter(watched, event); }
