// Placeholder so dependents build before this part lands.
#include "panel/frmLV.h"

#include <QColor>
#include <QPoint>

void TFrame2::LVInit() {}
void TFrame2::LVClose() {}
void TFrame2::FrameEnter(QObject *) {}
void TFrame2::FrameExit(QObject *) {}
void TFrame2::FrameResize(QObject *) {}
void TFrame2::DKLCLanguageChanged(QObject *) {}
QColor TFrame2::ProgressColor(uint8_t) { return {}; }
void TFrame2::WMTIMER(int32_t) {}
void TFrame2::SetPanelTimer(int32_t, int32_t) {}
void TFrame2::KillPanelTimer(int32_t) {}
bool TFrame2::PanelTimerActive(int32_t) const { return false; }
int32_t TFrame2::WMAppCommand(int32_t) { return 0; }
void TFrame2::WMCommonThreadCallback(TWMThreadRequest &) {}
#include "models/frmLVControler.h"
#include <QEvent>
TFrame2::TFrame2(QWidget *owner) : QWidget(owner) { frmLVSyncsManager1 = new TfrmLVSyncsManager(this); }
TFrame2::~TFrame2() = default;
bool TFrame2::event(QEvent *e) { return QWidget::event(e); }
void TFrame2::mousePressEvent(QMouseEvent *e) { QWidget::mousePressEvent(e); }
void TFrame2::resizeEvent(QResizeEvent *e) { QWidget::resizeEvent(e); }
uint32_t TFrame2::TickCount() const { return 0; }
void TFrame2::ReportProperty(TPropertyChanged, bool) {}
void TFrame2::SetShowSystemAndHidden(bool v) { FShowSystemAndHidden = v; }
void TFrame2::SetbSortFolders(bool v) { FbSortFolders = v; }
void TFrame2::SetbSortWithLogicalOrder(bool v) { FbSortWithLogicalOrder = v; }
