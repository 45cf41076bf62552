#include "media/frmPopupVol.h"

TfrmPopupVolume *frmPopupVolume = nullptr;

TfrmPopupVolume::TfrmPopupVolume(QWidget *Parent) : QWidget(Parent, Qt::Popup) {}
TfrmPopupVolume::~TfrmPopupVolume() = default;
void TfrmPopupVolume::SetVolumePercentLevel(int) {}
void TfrmPopupVolume::PopupAt(const QPoint &) {}
int TfrmPopupVolume::PositionFromPress(int, int, int, int Min, int)
{
    return Min;
}
void TfrmPopupVolume::trckVolumeChange() {}
void TfrmPopupVolume::btnMuteVolClick() {}
bool TfrmPopupVolume::eventFilter(QObject *Watched, QEvent *Event)
{
    return QWidget::eventFilter(Watched, Event);
}
