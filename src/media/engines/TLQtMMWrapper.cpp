#include "media/engines/TLQtMMWrapper.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QLocale>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>

namespace {

// Passes mouse moves over the picture to the back-end and clicks to the
// frame.
class TVideoMouse : public QObject
{
public:
    explicit TVideoMouse(TBaseMMWrapper *Owner, std::function<void()> Click, QObject *Parent)
        : QObject(Parent), FOwner(Owner), FClick(std::move(Click))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(Event);
            const QPoint p = e->position().toPoint();
            FOwner->InternalOnMouseMove(Watched, e->modifiers(), p.x(), p.y());
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(Event);
            if (e->button() == Qt::LeftButton && FClick)
                FClick();
            else if (e->button() == Qt::RightButton && FOwner->PopupMenu())
                FOwner->PopupMenu()->popup(e->globalPosition().toPoint());
        } else if (Event->type() == QEvent::Resize && Watched == parent()) {
            // Keep the picture over the whole destination control.
            if (auto *dest = qobject_cast<QWidget *>(Watched))
                for (QObject *c : dest->children())
                    if (auto *v = qobject_cast<QVideoWidget *>(c))
                        v->setGeometry(dest->rect());
        }
        return false;
    }

private:
    TBaseMMWrapper *FOwner;
    std::function<void()> FClick;
};

// A stream's name: its title, else its language as "<country> <language>"
// (for example "US en").
QString TrackName(const QMediaMetaData &Data)
{
    const QString title = Data.stringValue(QMediaMetaData::Title);
    if (!title.isEmpty())
        return title;
    const QVariant lang = Data.value(QMediaMetaData::Language);
    if (!lang.isValid())
        return {};
    const auto language = lang.value<QLocale::Language>();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return {};
    const QStringList parts = QLocale(language).name().split(QLatin1Char('_'));
    return parts.size() == 2 ? parts.at(1) + QLatin1Char(' ') + parts.at(0) : parts.value(0);
}

QUrl SourceOf(const QString &Path)
{
    const int colon = Path.indexOf(QLatin1Char(':'));
    if (colon > 1 && !Path.startsWith(QLatin1Char('/')))
        return QUrl(Path);
    return QUrl::fromLocalFile(Path);
}

} // namespace

TQtMMWrapper::TQtMMWrapper()
{
    // Qt's other media plugin crashes where there is no sound device; the
    // GStreamer one copes. The user's own choice stays.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

TQtMMWrapper::~TQtMMWrapper()
{
    if (FPlayer) {
        FPlayer->disconnect(&FContext);
        FPlayer->stop();
        FPlayer->setSource(QUrl());
    }
    // The picture widget lives in the frame's control; it goes with us, and
    // so does the filter that would call us.
    delete FMouseFilter.data();
    delete FVideoWidget.data();
    delete FPlayer;
    delete FAudioOutput;
}

void TQtMMWrapper::CreatePlayer(QWidget *DestControl)
{
    if (!FPlayer) {
        FPlayer = new QMediaPlayer;
        // Without an output the framework refuses to play sound at all.
        FAudioOutput = new QAudioOutput;
        FPlayer->setAudioOutput(FAudioOutput);
        QObject::connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &FContext, [this](QMediaPlayer::MediaStatus s) {
            if (FOpening)
                return;
            if (s == QMediaPlayer::EndOfMedia)
                MediaEnded();
            else if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia)
                ReadFacts();
        });
        QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, &FContext,
                         [this](QMediaPlayer::Error e, const QString &text) {
                             if (FOpening || e == QMediaPlayer::NoError)
                                 return;
                             FLastError = text.isEmpty() ? LangText("TLViewMMUnableToRender") : text;
                             Raise(OnMediaError);
                         });
        QObject::connect(FPlayer, &QMediaPlayer::tracksChanged, &FContext, [this] {
            if (!FOpening && FOpened)
                ReadTracks();
        });
        QObject::connect(FPlayer, &QMediaPlayer::durationChanged, &FContext,
                         [this](qint64 d) { FMediaDurationMSec = std::max<qint64>(0, d); });
        QObject::connect(FPlayer, &QMediaPlayer::hasVideoChanged, &FContext, [this](bool v) { FHasVideo = v; });
        QObject::connect(FPlayer, &QMediaPlayer::seekableChanged, &FContext, [this](bool v) { FCanSeek = v; });
    }
    if (!FVideoWidget || FVideoWidget->parentWidget() != DestControl) {
        delete FMouseFilter.data();
        delete FVideoWidget.data();
        FVideoWidget = new QVideoWidget(DestControl);
        FVideoWidget->setObjectName(QStringLiteral("QtPlayerControl"));
        FVideoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
        FVideoWidget->setMouseTracking(true);
        FVideoWidget->setGeometry(DestControl->rect());
        auto *mouse = new TVideoMouse(
            this, [this] { Raise(OnClick); }, DestControl);
        DestControl->installEventFilter(mouse);
        FVideoWidget->installEventFilter(mouse);
        for (QObject *c : FVideoWidget->children())
            if (auto *w = qobject_cast<QWidget *>(c)) {
                w->setMouseTracking(true);
                w->installEventFilter(mouse);
            }
        FMouseFilter = mouse;
        FPlayer->setVideoOutput(FVideoWidget.data());
        FVideoWidget->show();
    }
}

bool TQtMMWrapper::OpenMedia(const QString &MediaPath, QWidget *DestControl)
{
    TBaseMMWrapper::OpenMedia(MediaPath, DestControl);
    FCurrentMediaPath = MediaPath;
    FOpened = false;
    FEndRaised = false;
    FHasVideo = false;
    FCanSeek = false;
    FMediaDurationMSec = 0;
    FOriginalVideoRect = QRect();
    FAudioCount = 0;
    FSubtitleCount = 0;
    FAudioDescription.clear();
    FSubtitleDescription.clear();
    CreatePlayer(DestControl);
    // This framework hands out no decoded sound: whoever fed on the last
    // back-end's samples learns it here.
    if (OnMediaFilterGraphChanged)
        OnMediaFilterGraphChanged(this, false);

    // Wait for the framework's verdict on the file. Input is held back
    // meanwhile, so the user cannot re-enter the player during the wait.
    FOpening = true;
    FPlayer->stop();
    FPlayer->setSource(SourceOf(MediaPath));
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    auto settled = [this] {
        const auto s = FPlayer->mediaStatus();
        return FPlayer->error() != QMediaPlayer::NoError || s == QMediaPlayer::LoadedMedia ||
               s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
               s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::EndOfMedia ||
               (s == QMediaPlayer::NoMedia && FPlayer->source().isEmpty());
    };
    QObject::connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (settled())
            loop.quit();
    });
    QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!settled()) {
        timeout.start(FOpenWaitMSec);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    FOpening = false;
    const auto status = FPlayer->mediaStatus();
    if (FPlayer->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia ||
        status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia) {
        FLastError = LangText("TLViewMMUnableToRender");
        FPlayer->setSource(QUrl());
        return false;
    }
    FOpened = true;
    ReadFacts();
    FMediaVolume10 = std::lround(FAudioOutput->volume() * 10);
    Raise(OnMediaOpen);
    ReadTracks();
    Play();
    return true;
}

void TQtMMWrapper::ReadFacts()
{
    if (!FPlayer)
        return;
    FMediaDurationMSec = std::max<qint64>(0, FPlayer->duration());
    FHasVideo = FPlayer->hasVideo();
    FCanSeek = FPlayer->isSeekable();
    QSize size = FPlayer->metaData().value(QMediaMetaData::Resolution).toSize();
    if (!size.isValid() && FVideoWidget && FVideoWidget->videoSink())
        size = FVideoWidget->videoSink()->videoSize();
    FOriginalVideoRect = size.isValid() ? QRect(QPoint(0, 0), size) : QRect();
}

void TQtMMWrapper::ReadTracks()
{
    const QList<QMediaMetaData> audio = FPlayer->audioTracks();
    const QList<QMediaMetaData> subs = FPlayer->subtitleTracks();
    QList<TTrackDescription> a, s;
    for (int i = 0; i < audio.size(); ++i)
        a << TTrackDescription{i, TrackName(audio.at(i))};
    for (int i = 0; i < subs.size(); ++i)
        s << TTrackDescription{i, TrackName(subs.at(i))};
    const bool audioChanged = a.size() != FAudioDescription.size();
    const bool subsChanged = s.size() != FSubtitleDescription.size();
    FAudioDescription = a;
    FSubtitleDescription = s;
    FAudioCount = int32_t(a.size());
    FSubtitleCount = int32_t(s.size());
    if (audioChanged && FAudioCount > 0)
        Raise(OnMediaMultiAudio);
    if (subsChanged && FSubtitleCount > 0)
        Raise(OnMediaSubsFound);
}

void TQtMMWrapper::MediaEnded()
{
    if (FEndRaised)
        return;
    FEndRaised = true;
    if (FullScreen())
        SetFullScreen(false);
    Stop();
    Raise(OnMediaEnded);
}

TMMState TQtMMWrapper::GetPlayState()
{
    if (!FPlayer || FPlayer->source().isEmpty())
        return mmsUninitialized;
    switch (FPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        return mmsPlaying;
    case QMediaPlayer::PausedState:
        return mmsPaused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return mmsStopped;
}

int64_t TQtMMWrapper::GetMediaPositionMSec()
{
    return FPlayer ? FPlayer->position() : 0;
}

void TQtMMWrapper::SetMediaPositionMSec(int64_t Value)
{
    if (FPlayer)
        FPlayer->setPosition(Value);
}

void TQtMMWrapper::SetMediaVolume10(int64_t Value)
{
    if (FAudioOutput)
        FAudioOutput->setVolume(float(std::clamp<int64_t>(Value, 0, 10)) / 10.0f);
}

void TQtMMWrapper::SetPopupMenu(QMenu *Value)
{
    FPopupMenu = Value;
}

QString TQtMMWrapper::GetCurrentMediaPath() const
{
    return FCurrentMediaPath;
}

QString TQtMMWrapper::GetLastError() const
{
    return FLastError;
}

QWidget *TQtMMWrapper::GetVideoHandle() const
{
    return FVideoWidget;
}

int32_t TQtMMWrapper::GetAudioCurrent()
{
    return FPlayer ? FPlayer->activeAudioTrack() : -1;
}

void TQtMMWrapper::SetAudioCurrent(int32_t Value)
{
    if (FPlayer && Value >= 0 && Value < FAudioCount)
        FPlayer->setActiveAudioTrack(Value);
}

int32_t TQtMMWrapper::GetSubtitleCurrent()
{
    return FPlayer ? FPlayer->activeSubtitleTrack() : -1;
}

void TQtMMWrapper::SetSubtitleCurrent(int32_t Value)
{
    if (FPlayer && Value >= -1 && Value < FSubtitleCount)
        FPlayer->setActiveSubtitleTrack(Value);
}

double TQtMMWrapper::GetSpeedRate()
{
    return FPlayer ? FPlayer->playbackRate() : 1.0;
}

void TQtMMWrapper::SetSpeedRate(double Value)
{
    // A rate the framework refuses leaves the old one.
    if (FPlayer && Value > 0)
        FPlayer->setPlaybackRate(Value);
}

void TQtMMWrapper::Play()
{
    if (FPlayer && FOpened) {
        FEndRaised = false;
        FPlayer->play();
    }
}

void TQtMMWrapper::Pause()
{
    if (FPlayer && FOpened)
        FPlayer->pause();
}

void TQtMMWrapper::Stop()
{
    if (!FPlayer || !FOpened)
        return;
    if (FullScreen())
        SetFullScreen(false);
    FPlayer->setPosition(0);
    FPlayer->stop();
}

void TQtMMWrapper::Close()
{
    if (!FPlayer)
        return;
    FPlayer->stop();
    FOpened = false;
    FPlayer->setSource(QUrl());
}

void TQtMMWrapper::AdjustAspectRatio()
{
    // The picture widget letterboxes by itself; keep it over the whole
    // destination.
    if (FVideoWidget && FVideoWidget->parentWidget())
        FVideoWidget->setGeometry(FVideoWidget->parentWidget()->rect());
}

void TQtMMWrapper::VisualisationShowHide(bool Show)
{
    if (!FHasVideo && FVideoWidget)
        FVideoWidget->setVisible(Show);
}

QString TQtMMWrapper::AudioDescription(int32_t Index)
{
    return Index >= 0 && Index < FAudioDescription.size() ? FAudioDescription.at(Index).Name : QString();
}

int32_t TQtMMWrapper::AudioID(int32_t Index)
{
    return Index >= 0 && Index < FAudioDescription.size() ? FAudioDescription.at(Index).ID : 0;
}

QString TQtMMWrapper::SubtitleDescription(int32_t Index)
{
    return Index >= 0 && Index < FSubtitleDescription.size() ? FSubtitleDescription.at(Index).Name : QString();
}

int32_t TQtMMWrapper::SubtitleID(int32_t Index)
{
    return Index >= 0 && Index < FSubtitleDescription.size() ? FSubtitleDescription.at(Index).ID : 0;
}
