#include "media/frmBeatDrop.h"

TAudioDevicesWatcher::TAudioDevicesWatcher(std::unique_ptr<TAudioDeviceSource> Source) : FSource(std::move(Source)) {}
TAudioDevicesWatcher::~TAudioDevicesWatcher() = default;
void TAudioDevicesWatcher::DefaultDeviceChanged(TAudioDataFlow, TAudioRole, const QByteArray &) {}
void TAudioDevicesWatcher::DevicesChanged() {}

QString DefaultBeatDropPresetFolder()
{
    return QString();
}

TfrmBeatDrop::TfrmBeatDrop(QWidget *Parent) : QWidget(Parent) {}
TfrmBeatDrop::~TfrmBeatDrop() = default;
bool TfrmBeatDrop::open(const QString &, qintptr)
{
    return false;
}
void TfrmBeatDrop::Close() {}
QWidget *TfrmBeatDrop::GetBeatDropHandle() const
{
    return nullptr;
}
void TfrmBeatDrop::PresetNextHardCut() {}
void TfrmBeatDrop::PresetNextSoftCut() {}
void TfrmBeatDrop::PresetPrevious() {}
void TfrmBeatDrop::PresetShowHideTitle() {}
void TfrmBeatDrop::SetViewFactoryForTests(TViewFactory) {}
void TfrmBeatDrop::SetDeviceSourceFactoryForTests(TDeviceSourceFactory) {}
void TfrmBeatDrop::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
}
void TfrmBeatDrop::DefaultDeviceChanged() {}
void TfrmBeatDrop::ViewFailed() {}
