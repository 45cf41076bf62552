#include "media/engines/TLQtMMWrapper.h"

#include "media/engines/TLMMVideoView.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

// Shows the frames the framework hands to its sink. The framework calls the
// sink on its own threads; the frame is taken over here, in the interface
// thread, and turned into a picture only when it is painted.
class TQtVideoView : public TMMVideoView
{
public:
    TQtVideoView(QWidget *Parent, TBaseMMWrapper *Owner, std::function<void()> Click)
        : TMMVideoView(Parent, Owner, std::move(Click)), FSink(new QVideoSink(this))
    {
        setObjectName(QStringLiteral("QtPlayerControl"));
        QObject::connect(FSink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &Frame) {
            FFrame = Frame;
            FPicture = QImage();
            update();
        });
    }
    QVideoSink *Sink() const { return FSink; }
    // The last medium's picture is not the next one's.
    void Clear()
    {
        FFrame = QVideoFrame();
        FPicture = QImage();
        update();
    }

protected:
    QImage CurrentPicture() override
    {
        if (FPicture.isNull() && FFrame.isValid())
            FPicture = FFrame.toImage();
        return FPicture;
    }

private:
    QVideoSink *FSink;
    QVideoFrame FFrame;
    QImage FPicture;
};

namespace {

// A stream's name from what the framework says of it: its title, else its
// language.
QString TrackName(const QMediaMetaData &Data)
{
    const QVariant lang = Data.value(QMediaMetaData::Language);
    const auto language = lang.isValid() ? lang.value<QLocale::Language>() : QLocale::AnyLanguage;
    const QString code =
        language == QLocale::AnyLanguage || language == QLocale::C ? QString() : QLocale::languageToCode(language);
    return TBaseMMWrapper::StreamName(Data.stringValue(QMediaMetaData::Title), code);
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
        FPlayer->setVideoOutput(nullptr);
        FPlayer->setSource(QUrl());
    }
    // The picture widget lives in the frame's control; it goes with us.
    delete FVideoView.data();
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
    if (!FVideoView || FVideoView->parentWidget() != DestControl) {
        QPointer<TQtVideoView> old = FVideoView;
        FVideoView = new TQtVideoView(DestControl, this, [this] { Raise(OnClick); });
        FPlayer->setVideoOutput(FVideoView->Sink());
        delete old.data();
        FVideoView->show();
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
    FContainerStreams.reset();
    CreatePlayer(DestControl);
    // This framework hands out no decoded sound: whoever fed on the last
    // back-end's samples learns it here.
    if (OnMediaFilterGraphChanged)
        OnMediaFilterGraphChanged(this, false);

    // Input is held back during the wait, so the user cannot re-enter the
    // player meanwhile.
    FOpening = true;
    FPlayer->stop();
    FVideoView->Clear();
    FPlayer->setSource(SourceOf(MediaPath));
    const bool playing = WaitUntilPlaying();
    FOpening = false;
    if (!playing) {
        FLastError = LangText("TLViewMMUnableToRender");
        FPlayer->stop();
        FPlayer->setSource(QUrl());
        return false;
    }
    FOpened = true;
    ReadFacts();
    FMediaVolume10 = std::lround(FAudioOutput->volume() * 10);
    Raise(OnMediaOpen);
    ReadTracks();
    // A medium short enough to end during the wait ends now, once its
    // opening is complete for the caller too.
    if (FPlayer->mediaStatus() == QMediaPlayer::EndOfMedia)
        PostToUi(
            [this] {
                if (FOpened && FPlayer->mediaStatus() == QMediaPlayer::EndOfMedia)
                    MediaEnded();
            },
            &FContext);
    return true;
}

// The framework loads a picture under a sound file's name, or a film whose
// data is noise, and then "plays" it with a clock that never moves; it may
// also never finish loading. Only a clock that moves (also up to the end of
// a short medium) is playing; an error, a refusal or the time running out
// is a failed open.
bool TQtMMWrapper::WaitUntilPlaying()
{
    enum TVerdict
    {
        vWaiting,
        vPlaying,
        vFailed
    };
    auto verdict = [this] {
        if (FPlayer->error() != QMediaPlayer::NoError)
            return vFailed;
        switch (FPlayer->mediaStatus()) {
        case QMediaPlayer::InvalidMedia:
            return vFailed;
        case QMediaPlayer::EndOfMedia:
            return FPlayer->position() > 0 ? vPlaying : vFailed;
        default:
            return FPlayer->position() > 0 ? vPlaying : vWaiting;
        }
    };
    FPlayer->play();
    if (verdict() != vWaiting)
        return verdict() == vPlaying;
    QEventLoop loop;
    auto judge = [&] {
        if (verdict() != vWaiting)
            loop.quit();
    };
    QObject::connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &loop, judge);
    QObject::connect(FPlayer, &QMediaPlayer::positionChanged, &loop, judge);
    QObject::connect(FPlayer, &QMediaPlayer::errorOccurred, &loop, judge);
    QTimer::singleShot(FOpenWaitMSec, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return verdict() == vPlaying;
}

void TQtMMWrapper::ReadFacts()
{
    if (!FPlayer)
        return;
    FMediaDurationMSec = std::max<qint64>(0, FPlayer->duration());
    FHasVideo = FPlayer->hasVideo();
    FCanSeek = FPlayer->isSeekable();
    QSize size = FPlayer->metaData().value(QMediaMetaData::Resolution).toSize();
    if (!size.isValid() && FVideoView)
        size = FVideoView->Sink()->videoSize();
    FOriginalVideoRect = size.isValid() ? QRect(QPoint(0, 0), size) : QRect();
}

// The framework keeps a stream's language only when GStreamer hands it over
// as a three-letter code, and GStreamer gives the common languages as two
// letters ("en"): those streams come without one. Their container says it,
// and its streams come in the same order, so where the counts agree a stream
// without a name takes its container's.
void TQtMMWrapper::NameFromContainer(QList<TTrackDescription> &Tracks, TStreamKind Kind)
{
    const bool unnamed =
        std::any_of(Tracks.begin(), Tracks.end(), [](const TTrackDescription &t) { return t.Name.isEmpty(); });
    if (!unnamed || !QFileInfo(FCurrentMediaPath).isFile())
        return;
    if (!FContainerStreams)
        FContainerStreams = ParseContainerStreams(FCurrentMediaPath);
    QList<TContainerStream> streams;
    for (const TContainerStream &s : *FContainerStreams)
        if (s.Kind == Kind)
            streams << s;
    if (streams.size() != Tracks.size())
        return;
    for (int i = 0; i < Tracks.size(); ++i)
        if (Tracks[i].Name.isEmpty())
            Tracks[i].Name = StreamName(streams.at(i).Title, streams.at(i).Language);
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
    // Only where there is a choice: a lone sound stream is not worth a
    // parse of its file at every track.
    if (a.size() > 1 || !s.isEmpty()) {
        NameFromContainer(a, skAudio);
        NameFromContainer(s, skText);
    }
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
    return FVideoView;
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
    if (FVideoView && FVideoView->parentWidget())
        FVideoView->setGeometry(FVideoView->parentWidget()->rect());
}

void TQtMMWrapper::VisualisationShowHide(bool Show)
{
    if (!FHasVideo && FVideoView)
        FVideoView->setVisible(Show);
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
