#include "media/engines/TLProjectMView.h"

#include "media/TLAudioAnalysis.h"

#include <QAudioDevice>
#include <QDirIterator>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QTimer>

#include <libprojectM/projectM.hpp>

#include <algorithm>

namespace {

constexpr int kFrameIntervalMSec = 33;
// A GL widget that was shown but never got its context is a failure too
// (a platform without GL never calls initializeGL).
constexpr int kInitialiseDeadlineMSec = 5000;
// projectM takes at most this many new frames per picture.
constexpr int kMaxFramesPerPicture = 2048;

// Queued: the host may close (and delete) the view in its handler. Nothing
// is raised once the view is gone.
void RaiseFailedLater(QObject *Context, TBeatDropView *View, const QString &Reason)
{
    QMetaObject::invokeMethod(
        Context,
        [View, Reason] {
            if (View->OnFailed)
                View->OnFailed(Reason);
        },
        Qt::QueuedConnection);
}

} // namespace

TProjectMView::TProjectMView(QWidget *Parent, const QString &PresetFolder, TPcmRing *Ring)
    : QOpenGLWidget(Parent), FPresetFolder(PresetFolder), FRing(Ring)
{
    setObjectName(QStringLiteral("BeatDropView"));
    // Moves go on to the host (and to whatever watches it, like the
    // full-screen window's rest timer).
    setMouseTracking(true);
    setFormat(ViewFormat());

    FFrameTimer = new QTimer(this);
    FFrameTimer->setInterval(kFrameIntervalMSec);
    connect(FFrameTimer, &QTimer::timeout, this, [this] { update(); });
}

QSurfaceFormat TProjectMView::ViewFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

bool TProjectMView::OpenGLAvailable()
{
    QOpenGLContext probe;
    probe.setFormat(ViewFormat());
    if (!probe.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(probe.format());
    surface.create();
    const bool current = surface.isValid() && probe.makeCurrent(&surface);
    if (current)
        probe.doneCurrent();
    return current;
}

TProjectMView::~TProjectMView()
{
    // projectM frees GL objects: its context must be current.
    CleanupGL();
}

bool TProjectMView::HasPresets(const QString &Folder)
{
    if (Folder.isEmpty())
        return false;
    QDirIterator it(Folder, {QStringLiteral("*.milk"), QStringLiteral("*.prjm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext();
}

void TProjectMView::Fail(const QString &Reason)
{
    if (FFailed)
        return;
    FFailed = true;
    FReady = false;
    FFrameTimer->stop();
    RaiseFailedLater(this, this, Reason);
}

void TProjectMView::showEvent(QShowEvent *Event)
{
    QOpenGLWidget::showEvent(Event);
    QTimer::singleShot(kInitialiseDeadlineMSec, this, [this] {
        if (!FReady && !FFailed && !FProjectM)
            Fail(QStringLiteral("the OpenGL view was never initialised"));
    });
}

void TProjectMView::initializeGL()
{
    if (FFailed)
        return;
    if (!context() || !context()->isValid()) {
        Fail(QStringLiteral("no OpenGL context"));
        return;
    }
    // Moved under another window (full screen and back), the widget gets a
    // new context: the old one's projectM goes with the old context.
    connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { CleanupGL(); }, Qt::UniqueConnection);
    projectM::Settings s;
    const qreal ratio = devicePixelRatioF();
    s.windowWidth = std::max(1, int(width() * ratio));
    s.windowHeight = std::max(1, int(height() * ratio));
    s.fps = 1000 / kFrameIntervalMSec;
    s.presetURL = FPresetFolder.toStdString();
    s.smoothPresetDuration = 3;
    s.presetDuration = 30;
    s.shuffleEnabled = true;
    try {
        FProjectM = std::make_unique<projectM>(s);
    } catch (...) {
        FProjectM.reset();
    }
    if (!FProjectM || FProjectM->getPlaylistSize() == 0) {
        Fail(QStringLiteral("projectM could not load the presets of %1").arg(FPresetFolder));
        return;
    }
    FProjectM->selectRandom(true);
    if (FRing)
        FLastTotal = FRing->TotalFrames();
    FReady = true;
    UpdateFrameTimer();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnReady)
                OnReady();
        },
        Qt::QueuedConnection);
}

void TProjectMView::CleanupGL()
{
    FFrameTimer->stop();
    FReady = false;
    if (FProjectM) {
        makeCurrent();
        FProjectM.reset();
        doneCurrent();
    }
}

void TProjectMView::resizeGL(int w, int h)
{
    if (FProjectM) {
        const qreal ratio = devicePixelRatioF();
        FProjectM->projectM_resetGL(std::max(1, int(w * ratio)), std::max(1, int(h * ratio)));
    }
}

void TProjectMView::FeedPcm()
{
    if (!FRing)
        return;
    const uint64_t total = FRing->TotalFrames();
    if (total < FLastTotal)
        FLastTotal = 0; // the ring started over
    const int fresh = int(std::min<uint64_t>(total - FLastTotal, kMaxFramesPerPicture));
    FLastTotal = total;
    if (fresh <= 0)
        return;
    const TPcmBlock block = FRing->Latest(fresh);
    if (block.Frames <= 0 || block.Channels <= 0)
        return;
    FMono.resize(size_t(block.Frames));
    for (int i = 0; i < block.Frames; ++i) {
        int sum = 0;
        for (int c = 0; c < block.Channels; ++c)
            sum += block.Samples[size_t(i) * size_t(block.Channels) + size_t(c)];
        FMono[size_t(i)] = float(sum) / float(block.Channels) / 32768.0f;
    }
    FProjectM->pcm()->addPCMfloat(FMono.data(), block.Frames);
}

void TProjectMView::paintGL()
{
    if (!FReady || !FProjectM) {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        return;
    }
    FeedPcm();
    FProjectM->renderFrame();
    if (FTitleShowing) {
        const QString name = CurrentPresetName();
        if (!name.isEmpty()) {
            QPainter p(this);
            p.setPen(Qt::white);
            p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, name);
        }
    }
}

QString TProjectMView::CurrentPresetName() const
{
    unsigned int index = 0;
    if (!FProjectM || !FProjectM->selectedPresetIndex(index))
        return QString();
    // The file's name without ".milk".
    return QFileInfo(QString::fromStdString(FProjectM->getPresetName(index))).completeBaseName();
}

void TProjectMView::NextPreset(bool HardCut)
{
    if (!FReady)
        return;
    makeCurrent();
    FProjectM->selectNext(HardCut);
    doneCurrent();
    update();
}

void TProjectMView::PreviousPreset()
{
    if (!FReady)
        return;
    makeCurrent();
    FProjectM->selectPrevious(true);
    doneCurrent();
    update();
}

void TProjectMView::SetPresetTitleShowing(bool Showing)
{
    FTitleShowing = Showing;
    update();
}

void TProjectMView::SetSoundPlaying(bool Playing)
{
    FSoundPlaying = Playing;
    UpdateFrameTimer();
}

bool TProjectMView::Animating() const
{
    return FFrameTimer->isActive();
}

// Without sound there is nothing new to show, and every picture costs a
// core's worth of software GL: the timer runs only while sound plays.
void TProjectMView::UpdateFrameTimer()
{
    if (FReady && FSoundPlaying) {
        if (!FFrameTimer->isActive())
            FFrameTimer->start();
    } else
        FFrameTimer->stop();
}

void TProjectMView::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && OnClicked)
        OnClicked();
    Event->accept();
}

void TProjectMView::mouseMoveEvent(QMouseEvent *Event)
{
    Event->ignore();
}

// ---------------------------------------------------------------------------
// The stand-in when the view cannot run

namespace {

// A black widget that reports its failure as soon as the host listens.
class TFailedBeatDropView : public QWidget, public TBeatDropView
{
public:
    TFailedBeatDropView(QWidget *Parent, const QString &Reason) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("BeatDropView"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        RaiseFailedLater(this, this, Reason);
    }
    QWidget *Widget() override { return this; }
    bool Ready() const override { return false; }
    void NextPreset(bool) override {}
    void PreviousPreset() override {}
    void SetPresetTitleShowing(bool) override {}
    void SetSoundPlaying(bool) override {}
};

// ---------------------------------------------------------------------------
// Default audio devices through Qt Multimedia

class TQtAudioDeviceSource : public QObject, public TAudioDeviceSource
{
public:
    TQtAudioDeviceSource()
    {
        // Qt raises both in the thread of the QMediaDevices object: this one.
        connect(&FDevices, &QMediaDevices::audioOutputsChanged, this, [this] { Changed(); });
        connect(&FDevices, &QMediaDevices::audioInputsChanged, this, [this] { Changed(); });
    }

    QByteArray DefaultDeviceId(TAudioDataFlow Flow) const override
    {
        return Flow == eRender ? QMediaDevices::defaultAudioOutput().id() : QMediaDevices::defaultAudioInput().id();
    }

private:
    void Changed()
    {
        if (OnDevicesChanged)
            OnDevicesChanged();
    }

    QMediaDevices FDevices;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TBeatDropView *
trove_media_create_projectm_view(QWidget *Parent, const QString &PresetFolder, TPcmRing *Ring)
{
    // A GL widget must not even be made where GL cannot run: once a window
    // holds one, Qt composes the whole window through GL, and without GL
    // that crashes when the window is painted.
    if (!TProjectMView::HasPresets(PresetFolder))
        return new TFailedBeatDropView(Parent, QStringLiteral("no preset in %1").arg(PresetFolder));
    if (!TProjectMView::OpenGLAvailable())
        return new TFailedBeatDropView(Parent, QStringLiteral("no OpenGL context"));
    return new TProjectMView(Parent, PresetFolder, Ring);
}

extern "C" __attribute__((visibility("default"))) TAudioDeviceSource *trove_media_create_audio_device_source()
{
    return new TQtAudioDeviceSource;
}
