/*
 * Hosts a preset-driven visualiser in a black frame and starts it anew when the default playback
 * device moves. open makes the view, wires its callbacks and then sets up a device watcher; Close
 * drops the watcher first and leaves the view to the event loop for deletion. The path, title and
 * sound settings live in the frame, so they outlast a view and are handed to the next one. View
 * and device source come from a test factory when one is set, else from symbols of the media
 * engines' module.
 */
#include "media/frmBeatDrop.h"

#include "media/TLMMWrappers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// ---------------------------------------------------------------------------
// TAudioDevicesWatcher

TAudioDevicesWatcher::TAudioDevicesWatcher(std::unique_ptr<TAudioDeviceSource> Source) : FSource(std::move(Source))
{
    if (!FSource)
        return;
    // The present defaults are read before the callback is set, so the first notification is
    // compared with real values and not with empty ones.
    FLastRender = FSource->DefaultDeviceId(eRender);
    FLastCapture = FSource->DefaultDeviceId(eCapture);
    FSource->OnDevicesChanged = [this] { DevicesChanged(); };
}

TAudioDevicesWatcher::~TAudioDevicesWatcher()
{
    // The callback captures this, so it is taken back before the watcher's members go.
    if (FSource)
        FSource->OnDevicesChanged = nullptr;
}

// The source only says "the lists changed"; which default moved is found by
// comparing with the ones seen before. Playback devices serve multimedia.
void TAudioDevicesWatcher::DevicesChanged()
{
    const QByteArray render = FSource->DefaultDeviceId(eRender);
    const QByteArray capture = FSource->DefaultDeviceId(eCapture);
    const bool renderChanged = render != FLastRender;
    const bool captureChanged = capture != FLastCapture;
    // Both values are stored before an event goes out. If playback moves from A to B one event is
    // raised, and a further notification that still reads B raises none.
    FLastRender = render;
    FLastCapture = capture;
    if (captureChanged)
        DefaultDeviceChanged(eCapture, eMultimedia, capture);
    if (renderChanged)
        DefaultDeviceChanged(eRender, eMultimedia, render);
}

void TAudioDevicesWatcher::DefaultDeviceChanged(TAudioDataFlow Flow, TAudioRole Role, const QByteArray &)
{
    if (OnDefaultDeviceChangedEvent && Flow == eRender && Role == eMultimedia)
        OnDefaultDeviceChangedEvent(this);
}

// ---------------------------------------------------------------------------
// Factories

namespace {

TfrmBeatDrop::TViewFactory &TestViewFactory()
{
    static TfrmBeatDrop::TViewFactory factory;
    return factory;
}

TfrmBeatDrop::TDeviceSourceFactory &TestDeviceSourceFactory()
{
    static TfrmBeatDrop::TDeviceSourceFactory factory;
    return factory;
}

TBeatDropView *NewView(QWidget *Parent, const QString &Folder, TPcmRing *Ring)
{
    if (TestViewFactory())
        return TestViewFactory()(Parent, Folder, Ring);
    // The symbol comes back untyped, so the cast must match the factory's real signature. A
    // missing symbol gives a null view, which makes open return false.
    auto factory = reinterpret_cast<TBeatDropViewFactoryFn>(MediaEngineSymbol(BeatDropViewFactorySymbol));
    return factory ? factory(Parent, Folder, Ring) : nullptr;
}

std::unique_ptr<TAudioDeviceSource> NewDeviceSource()
{
    if (TestDeviceSourceFactory())
        return TestDeviceSourceFactory()();
    auto factory = reinterpret_cast<TAudioDeviceSourceFactoryFn>(MediaEngineSymbol(AudioDeviceSourceFactorySymbol));
    // With no factory the watcher gets a null source and the visualiser runs without restarts on
    // device changes.
    return std::unique_ptr<TAudioDeviceSource>(factory ? factory() : nullptr);
}

} // namespace

QString DefaultBeatDropPresetFolder()
{
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                 QStringLiteral("projectM/presets"), QStandardPaths::LocateDirectory);
    // The fallback is returned without a look at the disk; open does that check.
    return found.isEmpty() ? QStringLiteral("/usr/share/projectM/presets") : found;
}

void TfrmBeatDrop::SetViewFactoryForTests(TViewFactory Factory)
{
    TestViewFactory() = std::move(Factory);
}

void TfrmBeatDrop::SetDeviceSourceFactoryForTests(TDeviceSourceFactory Factory)
{
    TestDeviceSourceFactory() = std::move(Factory);
}

// ---------------------------------------------------------------------------
// TfrmBeatDrop

TfrmBeatDrop::TfrmBeatDrop(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frmBeatDrop"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::TabFocus);
    // The view leaves mouse moves to the frame, so whatever watches the
    // frame (the full-screen window's rest timer) sees the mouse move over
    // the visualiser; moves without a button only arrive with tracking on.
    setMouseTracking(true);
}

TfrmBeatDrop::~TfrmBeatDrop()
{
    Close();
}

bool TfrmBeatDrop::open(const QString &wsBeatDropPath, qintptr JobHandle)
{
    if (FBeatDropLoaded)
        return false;
    // Stored before the checks, so BeatDropPath tells the last folder asked for even when open
    // fails.
    FBeatDropPath = wsBeatDropPath;
    FJobHandle = JobHandle;
    if (wsBeatDropPath.isEmpty() || !QFileInfo::exists(wsBeatDropPath))
        return false;
    TBeatDropView *view = NewView(this, wsBeatDropPath, FPcmRing);
    if (!view)
        return false;
    FView.reset(view);
    FBeatDropLoaded = true;
    FView->OnClicked = [this] {
        if (OnBeatDropClicked)
            OnBeatDropClicked(this);
    };
    FView->OnFailed = [this](const QString &) { ViewFailed(); };
    // A new view knows nothing of earlier settings; title and sound state are passed on before it
    // is shown.
    FView->SetPresetTitleShowing(FPresetNameShowing);
    FView->SetSoundPlaying(FSoundPlaying);
    QWidget *w = FView->Widget();
    w->setGeometry(rect());
    w->show();

    FAudioDevicesWatcher = std::make_unique<TAudioDevicesWatcher>(NewDeviceSource());
    FAudioDevicesWatcher->OnDefaultDeviceChangedEvent = [this](TAudioDevicesWatcher *) {
        // The restart deletes the watcher that is calling: run it after.
        QMetaObject::invokeMethod(
            this, [this] { DefaultDeviceChanged(); }, Qt::QueuedConnection);
    };
    return true;
}

void TfrmBeatDrop::Close()
{
    FAudioDevicesWatcher.reset();
    if (!FBeatDropLoaded)
        return;
    FBeatDropLoaded = false;
    if (FView) {
        // The view lives on until the event loop deletes it, so its callbacks into this frame are
        // cut now.
        FView->OnClicked = nullptr;
        FView->OnFailed = nullptr;
        FView->OnReady = nullptr;
        // The view's widget is the view; it may be the one calling (a
        // failure handler that closes), so it goes when control is back in
        // the event loop.
        QWidget *w = FView->Widget();
        w->hide();
        // Ownership passes to deleteLater; without the release the object would be freed twice.
        FView.release();
        w->deleteLater();
    }
}

QWidget *TfrmBeatDrop::GetBeatDropHandle() const
{
    return FView && FView->Ready() ? FView->Widget() : nullptr;
}

void TfrmBeatDrop::PresetNextHardCut()
{
    if (GetBeatDropHandle())
        FView->NextPreset(true);
}

void TfrmBeatDrop::PresetNextSoftCut()
{
    if (GetBeatDropHandle())
        FView->NextPreset(false);
}

void TfrmBeatDrop::PresetPrevious()
{
    if (GetBeatDropHandle())
        FView->PreviousPreset();
}

void TfrmBeatDrop::PresetShowHideTitle()
{
    if (!GetBeatDropHandle())
        return;
    // The toggle is kept in the frame, and open gives it to the next view.
    FPresetNameShowing = !FPresetNameShowing;
    FView->SetPresetTitleShowing(FPresetNameShowing);
}

void TfrmBeatDrop::SetSoundPlaying(bool Playing)
{
    FSoundPlaying = Playing;
    if (FView)
        FView->SetSoundPlaying(Playing);
}

void TfrmBeatDrop::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (FView)
        FView->Widget()->setGeometry(rect());
}

// A new default output: start over, as a visualiser listening to the device
// would have to.
void TfrmBeatDrop::DefaultDeviceChanged()
{
    // The queued call may arrive after Close; a closed visualiser must not come back to life.
    if (!FBeatDropLoaded)
        return;
    // Read at this moment, so a folder set with SetBeatDropPath since the start takes effect with
    // the restart.
    const QString path = FBeatDropPath;
    const qintptr job = FJobHandle;
    Close();
    open(path, job);
}

void TfrmBeatDrop::ViewFailed()
{
    // The frame does not close itself here; that is left to the handler.
    if (OnBeatDropFailed)
        OnBeatDropFailed(this);
}
