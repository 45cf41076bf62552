// Placeholder so dependents build before the layer itself lands.
#include "panel/frmLVSyncs.h"

#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncsAdapters.h"

namespace
{
int32_t gCount = 0;
int32_t gFocus = -1;
} // namespace

TfrmLVSyncsManager::TfrmLVSyncsManager(QWidget *parent) : QWidget(parent)
{
    FIncrementalSearch = std::make_unique<TIncrementalSearch>();
}
TfrmLVSyncsManager::~TfrmLVSyncsManager() = default;
int TfrmLVSyncsManager::VisibleWidth() const { return width(); }
void TfrmLVSyncsManager::SetItemsCount(int32_t count) { gCount = count; FPreviousIndexFocused = -1; }
int32_t TfrmLVSyncsManager::GetItemsCount() const { return gCount; }
int32_t TfrmLVSyncsManager::GetFocusedItemIndex() const { return gFocus; }
void TfrmLVSyncsManager::SetFocusedItemIndex(int32_t i) { if (i >= 0 && i < gCount) gFocus = i; }
void TfrmLVSyncsManager::MakeVisible(int32_t, bool) {}
void TfrmLVSyncsManager::RepaintItem(int32_t) {}
void TfrmLVSyncsManager::RepaintAll() {}
int32_t TfrmLVSyncsManager::GetItemAt(int32_t, int32_t) const { return -1; }
void TfrmLVSyncsManager::SetSortingHeaderIcon(int32_t, int32_t) {}
void TfrmLVSyncsManager::BeginUpdate() {}
void TfrmLVSyncsManager::EndUpdate() {}
void TfrmLVSyncsManager::SetViewMode(TLVViewMode mode) { FViewMode = mode; }
TTLColumnHeader *TfrmLVSyncsManager::GetTLColumnHeaders() { return nullptr; }
QPoint TfrmLVSyncsManager::OffsetXY() const { return {}; }
void TfrmLVSyncsManager::SetOffsetXY(QPoint) {}
void TfrmLVSyncsManager::SetVertOffset(int32_t) {}
QRect TfrmLVSyncsManager::GetDisplayRect(int32_t) const { return {}; }
QRect TfrmLVSyncsManager::GetLabelRect(int32_t) const { return {}; }
QPoint TfrmLVSyncsManager::LVClientToScreen(QPoint p) const { return mapToGlobal(p); }
QPoint TfrmLVSyncsManager::LVScreenToClient(QPoint p) const { return mapFromGlobal(p); }
QHeaderView *TfrmLVSyncsManager::ReportHeader() const { return nullptr; }
int32_t TfrmLVSyncsManager::HeaderHeight() const { return 0; }
void TfrmLVSyncsManager::SetShowGridLineInReport(bool v) { FShowGridLines = v; }
void TfrmLVSyncsManager::SetListCursor(Qt::CursorShape c) { FListCursor = c; }
void TfrmLVSyncsManager::SetListModeIndentation(int32_t v) { FListModeIndentation = v < 1 ? 1 : v; }
void TfrmLVSyncsManager::SetColorWindowBackground(TColor c) { FColors.ColorWindowBackground = c; }
void TfrmLVSyncsManager::SetColorTexte(TColor c) { FColors.ColorTexte = c; }
bool TfrmLVSyncsManager::QuerySelected(int32_t) const { return false; }
bool TfrmLVSyncsManager::QueryBolded(int32_t) const { return false; }
bool TfrmLVSyncsManager::QueryFolder(int32_t) const { return false; }
bool TfrmLVSyncsManager::QueryUpDir(int32_t) const { return false; }
bool TfrmLVSyncsManager::QueryCompressed(int32_t) const { return false; }
QString TfrmLVSyncsManager::QueryText(int32_t, int32_t) const { return {}; }
bool TfrmLVSyncsManager::event(QEvent *e) { return QWidget::event(e); }
void TfrmLVSyncsManager::resizeEvent(QResizeEvent *e) { QWidget::resizeEvent(e); }
