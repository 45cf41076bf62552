// Placeholder so dependents build before this part lands.
#include "panel/frmLV.h"

#include <QColor>
#include <QPoint>

void TFrame2::OnLVQuerySelectedState(int32_t, bool &) {}
void TFrame2::OnLVQueryBoldedState(int32_t, bool &) {}
void TFrame2::OnLVQueryFolderState(int32_t, bool &) {}
void TFrame2::OnLVQueryIsUpDirDotDot(int32_t, bool &) {}
void TFrame2::OnLVQueryIsNTFSCompressed(int32_t, bool &) {}
void TFrame2::OnLVQueryCustomColor(int32_t, TColor &) {}
void TFrame2::OnLVQueryGetText(int32_t, int32_t, QString &) {}
void TFrame2::OnLVQueryGetTooltip(int32_t, QString &) {}
void TFrame2::OnLVQueryImageIndex(uint32_t, int32_t, bool, bool &, int32_t &) {}
void TFrame2::OnLVQueryInitItem(int32_t) {}
void TFrame2::OnQuerySelectionSnapShot(TBooleanArray &) {}
void TFrame2::OnLVFocusChanged(QObject *, int32_t, int32_t) {}
void TFrame2::OnLVContextPopup(int32_t, QPoint) {}
void TFrame2::OnLVItemDoubleClick(int32_t) {}
void TFrame2::OnLVItemSelChngdByList(int32_t, bool) {}
void TFrame2::OnLVItemCheckClicked(int32_t) {}
void TFrame2::OnLVQueryEdited(int32_t, QString &) {}
void TFrame2::OnLVEditionAborted(QObject *) {}
void TFrame2::OnLVEnter(QObject *) {}
void TFrame2::OnLVExit(QObject *) {}
void TFrame2::OnLVQueryHeaderClick(int32_t, Qt::MouseButton, TLVShiftState, int32_t, int32_t) {}
void TFrame2::OnLVQueryKeyDown(int &, TLVShiftState) {}
void TFrame2::OnLVQueryMouseDown(Qt::MouseButton, TLVShiftState, int32_t, int32_t) {}
void TFrame2::OnLVQueryMouseMove(TLVShiftState, int32_t, int32_t) {}
void TFrame2::OnLVQueryMouseUp(Qt::MouseButton, TLVShiftState, int32_t, int32_t) {}
void TFrame2::OnLVQueryItemLongPress(int32_t) {}
void TFrame2::LVStateChange(QObject *, TLVStates, TLVStates) {}
TLVViewMode TFrame2::ViewMode() const { return {}; }
void TFrame2::SetLVViewMode(TLVViewMode) {}
void TFrame2::SetShowGridLines(bool) {}
QMenu * TFrame2::GetListsCheckBoxPopup() const { return {}; }
void TFrame2::SetListsCheckBoxPopup(QMenu *) {}
void TFrame2::EnumTroughShell(bool, bool) {}
void TFrame2::ExecuteFocusedItem() {}
void TFrame2::OnIdle(bool &) {}
