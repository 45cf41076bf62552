// Placeholder so dependents build before this part lands.
#include "panel/frmLV.h"

#include <QColor>
#include <QPoint>

void TFrame2::DisplayItemInfoTip(int32_t, bool) {}
QPoint TFrame2::CalcInfoTipScreenPos(int32_t, QRect, bool) { return {}; }
void TFrame2::OnLVQueryDisplayInfotip(int32_t) {}
void TFrame2::SetAppHintToFolderStats() {}
void TFrame2::SetAppHintToSelectionState() {}
void TFrame2::AdjustHeightStatusBarsContainer() {}
void TFrame2::SetCrumbHint() {}
void TFrame2::OnLVQueryThumbnail(int32_t, QRect, QPainter &) {}
void TFrame2::OnQueryAfterNodePaint(int32_t, QPainter &, QRect, int32_t) {}
void TFrame2::AfterPaintDrawOnlineStatusIcon(int32_t, QPainter &, QRect, int32_t) {}
void TFrame2::ApplyTextScale(int32_t, int32_t) {}
