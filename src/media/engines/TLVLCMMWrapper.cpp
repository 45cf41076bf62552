#include "media/engines/TLVLCMMWrapper.h"

#include "media/engines/TLMMVideoView.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMediaDevices>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

QStringList &ExtraOptions()
{
    static QStringList o;
    return o;
}

// libvlc unloads every plugin when its last instance goes, and loads them
// again with the next one. Its tag-reading plugin registers objects of its
// own with the tag library, which keeps pointers to them across that
// unloading: when the plugin comes back elsewhere in memory the next file
// read crashes. One instance kept for the life of the process keeps the
// plugins where they are (and spares every open the reload).
void KeepPluginsLoaded()
{
    static libvlc_instance_t *const keeper = [] {
        const char *args[] = {"--intf=dummy", "--quiet", "--no-video", "--aout=adummy"};
        return libvlc_new(int(std::size(args)), args);
    }();
    (void)keeper;
}

// libvlc takes the options of an instance as C strings.
libvlc_instance_t *NewInstance(const QStringList &Options)
{
    KeepPluginsLoaded();
    QList<QByteArray> bytes;
    for (const QString &o : Options)
        bytes << o.toUtf8();
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    return libvlc_new(int(argv.size()), argv.data());
}

libvlc_media_t *NewMedia(libvlc_instance_t *Instance, const QString &Path)
{
    // Streaming addresses and file URLs go as locations, everything else is
    // a path of the local file system.
    const int colon = Path.indexOf(QLatin1Char(':'));
    if (colon > 1 && !Path.startsWith(QLatin1Char('/')))
        return libvlc_media_new_location(Instance, Path.toUtf8().constData());
    return libvlc_media_new_path(Instance, QFile::encodeName(Path).constData());
}

QString Utf8Name(const char *Name)
{
    if (!Name)
        return {};
    const QString decoded = QString::fromUtf8(Name);
    return decoded.isEmpty() ? QString::fromLatin1(Name) : decoded;
}

QList<TTrackDescription> ReadTracks(libvlc_track_description_t *List, int Skip)
{
    QList<TTrackDescription> out;
    int i = 0;
    for (libvlc_track_description_t *d = List; d; d = d->p_next, ++i)
        if (i >= Skip)
            out << TTrackDescription{d->i_id, Utf8Name(d->psz_name)};
    if (List)
        libvlc_track_description_list_release(List);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Picture: libvlc draws into our buffer; the widget paints the last frame.

struct TVLCVideoTarget
{
    std::mutex Lock;
    QImage Buffer;           // libvlc writes here between lock and unlock
    QImage Frame;            // the last whole picture, painted by the view
    QWidget *View = nullptr; // cleared by the view when it goes
    std::atomic<int> Width{0};
    QSize Visible; // the picture without the decoder's padding rows
};

class TVLCVideoView : public TMMVideoView
{
public:
    TVLCVideoView(QWidget *Parent, std::shared_ptr<TVLCVideoTarget> Target, TBaseMMWrapper *Owner,
                  std::function<void()> Click)
        : TMMVideoView(Parent, Owner, std::move(Click)), FTarget(std::move(Target))
    {
        setObjectName(QStringLiteral("VLCPlayerControl"));
        std::lock_guard g(FTarget->Lock);
        FTarget->View = this;
    }
    ~TVLCVideoView() override
    {
        std::lock_guard g(FTarget->Lock);
        if (FTarget->View == this)
            FTarget->View = nullptr;
    }

protected:
    QImage CurrentPicture() override
    {
        std::lock_guard g(FTarget->Lock);
        const QImage frame = FTarget->Frame;
        const QSize v = FTarget->Visible;
        if (!frame.isNull() && v.isValid() && v.width() <= frame.width() && v.height() <= frame.height())
            return frame.copy(QRect(QPoint(0, 0), v));
        return frame;
    }

private:
    std::shared_ptr<TVLCVideoTarget> FTarget;
};

namespace {

unsigned VideoFormat(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches, unsigned *lines)
{
    auto *t = static_cast<TVLCVideoTarget *>(*opaque);
    // A corrupt stream must not make us allocate gigabytes.
    const unsigned w = qBound(1u, *width, 8192u), h = qBound(1u, *height, 8192u);
    std::memcpy(chroma, "RV32", 4);
    *width = w;
    *height = h;
    std::lock_guard g(t->Lock);
    t->Buffer = QImage(int(w), int(h), QImage::Format_RGB32);
    t->Buffer.fill(Qt::black);
    t->Width = int(w);
    pitches[0] = unsigned(t->Buffer.bytesPerLine());
    lines[0] = h;
    return 1;
}

void VideoCleanup(void *opaque)
{
    auto *t = static_cast<TVLCVideoTarget *>(opaque);
    t->Width = 0;
}

void *VideoLock(void *opaque, void **planes)
{
    auto *t = static_cast<TVLCVideoTarget *>(opaque);
    t->Lock.lock();
    planes[0] = t->Buffer.bits();
    return nullptr;
}

void VideoUnlock(void *opaque, void *, void *const *)
{
    static_cast<TVLCVideoTarget *>(opaque)->Lock.unlock();
}

void VideoDisplay(void *opaque, void *)
{
    auto *t = static_cast<TVLCVideoTarget *>(opaque);
    std::lock_guard g(t->Lock);
    t->Frame = t->Buffer.copy();
    if (QWidget *view = t->View)
        TBaseMMWrapper::PostToUi([view] { view->update(); }, view);
}

} // namespace

// ---------------------------------------------------------------------------
// Sound through the back-end: libvlc hands over 16-bit PCM, which is copied
// to the tap and queued for the system's audio output.

class TPcmPullDevice;

struct TVLCAudioRoute
{
    std::mutex Lock;
    std::condition_variable Room;
    TPcmTapFn Tap;
    QByteArray Ring;  // samples waiting for the audio output
    int Capacity = 0; // bytes the ring may hold before the engine waits
    int Rate = 0;
    int Channels = 0;
    bool SinkReady = false; // an output takes the samples; else they are dropped
    bool Closing = false;   // the player goes: no more waiting for room
    bool Holding = false;   // a stop is under way: no waiting for room either
    std::weak_ptr<TVLCAudioRoute> Self;
    QAudioSink *Sink = nullptr; // user-interface thread only
    TPcmPullDevice *Device = nullptr;
    ~TVLCAudioRoute();
};

class TPcmPullDevice : public QIODevice
{
public:
    explicit TPcmPullDevice(TVLCAudioRoute *Route) : FRoute(Route) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        std::lock_guard g(FRoute->Lock);
        return FRoute->Ring.size() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        std::lock_guard g(FRoute->Lock);
        const qint64 n = qMin<qint64>(maxSize, FRoute->Ring.size());
        std::memcpy(data, FRoute->Ring.constData(), size_t(n));
        FRoute->Ring.remove(0, int(n));
        FRoute->Room.notify_all();
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TVLCAudioRoute *FRoute;
};

TVLCAudioRoute::~TVLCAudioRoute()
{
    if (Sink) {
        Sink->stop();
        delete Sink;
    }
    delete Device;
}

namespace {

// Runs on the user-interface thread: opens the system's default output for
// the format libvlc settled on (again when the format changes). Without an
// output the samples are dropped (the tap still gets them).
void OpenSink(const std::weak_ptr<TVLCAudioRoute> &Weak)
{
    auto route = Weak.lock();
    if (!route)
        return;
    QAudioFormat format;
    {
        std::lock_guard g(route->Lock);
        if (route->Closing || route->Rate <= 0)
            return;
        format.setSampleRate(route->Rate);
        format.setChannelCount(route->Channels);
    }
    format.setSampleFormat(QAudioFormat::Int16);
    if (route->Sink) {
        if (route->Sink->format() == format) {
            std::lock_guard g(route->Lock);
            route->SinkReady = true;
            return;
        }
        route->Sink->stop();
        delete route->Sink;
        route->Sink = nullptr;
        delete route->Device;
        route->Device = nullptr;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format))
        return;
    route->Device = new TPcmPullDevice(route.get());
    route->Device->open(QIODevice::ReadOnly);
    route->Sink = new QAudioSink(device, format);
    route->Sink->start(route->Device);
    if (route->Sink->error() != QAudio::NoError) {
        delete route->Sink;
        route->Sink = nullptr;
        return;
    }
    std::lock_guard g(route->Lock);
    route->SinkReady = true;
}

int AudioSetup(void **opaque, char *format, unsigned *rate, unsigned *channels)
{
    auto *route = static_cast<TVLCAudioRoute *>(*opaque);
    std::memcpy(format, "S16N", 4);
    *channels = qBound(1u, *channels, 2u);
    {
        std::lock_guard g(route->Lock);
        route->Rate = int(*rate);
        route->Channels = int(*channels);
        // A tenth of a second between libvlc and the output: libvlc does not
        // know of this delay, so more would show as sound late to the picture.
        route->Capacity = int(*rate) * int(*channels) * 2 / 10;
        route->Ring.clear();
        route->SinkReady = false;
    }
    // The output is opened on the interface thread; the samples that come
    // before it is ready are dropped.
    TBaseMMWrapper::PostToUi([weak = route->Self] { OpenSink(weak); });
    return 0;
}

void AudioPlay(void *opaque, const void *samples, unsigned count, int64_t)
{
    auto *route = static_cast<TVLCAudioRoute *>(opaque);
    const auto *pcm = static_cast<const int16_t *>(samples);
    std::unique_lock g(route->Lock);
    if (route->Tap)
        route->Tap(pcm, int(count), route->Channels, route->Rate);
    if (!route->SinkReady || route->Closing)
        return;
    const int bytes = int(count) * route->Channels * 2;
    // The output's pace is the engine's pace: wait for room, but never for
    // long (an output that stalled must not hold the engine forever).
    QElapsedTimer waited;
    waited.start();
    while (route->Ring.size() + bytes > route->Capacity && !route->Closing && !route->Holding &&
           waited.elapsed() < 1000)
        route->Room.wait_for(g, std::chrono::milliseconds(50));
    if (route->Ring.size() + bytes > route->Capacity * 2)
        route->Ring.clear();
    route->Ring.append(static_cast<const char *>(samples), bytes);
}

void AudioFlush(void *opaque, int64_t)
{
    auto *route = static_cast<TVLCAudioRoute *>(opaque);
    std::lock_guard g(route->Lock);
    route->Ring.clear();
    route->Room.notify_all();
}

} // namespace

// ---------------------------------------------------------------------------

TVLCMMWrapper::TVLCMMWrapper()
{
    FAudioCount = -1;
    FSubtitleCount = -1;
    FVideo = std::make_shared<TVLCVideoTarget>();
}

TVLCMMWrapper::~TVLCMMWrapper()
{
    if (FPlayer)
        Close();
    ReleasePlayer();
    delete FPlayerControl.data();
}

void TVLCMMWrapper::SetExtraInstanceOptions(const QStringList &Options)
{
    ExtraOptions() = Options;
}

void TVLCMMWrapper::ReleasePlayer()
{
    if (FAudio) {
        std::lock_guard g(FAudio->Lock);
        FAudio->Closing = true;
        FAudio->Room.notify_all();
    }
    if (FPlayer) {
        // Stopping joins libvlc's threads: no callback runs after this.
        libvlc_media_player_stop(FPlayer);
        libvlc_event_manager_t *em = libvlc_media_player_event_manager(FPlayer);
        for (libvlc_event_type_t t :
             {libvlc_MediaPlayerSeekableChanged, libvlc_MediaPlayerPlaying, libvlc_MediaPlayerLengthChanged,
              libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError})
            libvlc_event_detach(em, t, &TVLCMMWrapper::EventCallback, this);
        libvlc_media_player_release(FPlayer);
        FPlayer = nullptr;
    }
    if (FInstance) {
        libvlc_release(FInstance);
        FInstance = nullptr;
    }
    FEventContext.reset();
    FAudio.reset();
}

bool TVLCMMWrapper::PlaysPcmItself() const
{
    return FAudio != nullptr;
}

void TVLCMMWrapper::SetPcmTap(TPcmTapFn Fn)
{
    // Kept for the next media when the current one plays through libvlc's
    // own output; taken at once when the samples already pass through us.
    FPendingTap = Fn;
    if (FAudio) {
        std::lock_guard g(FAudio->Lock);
        FAudio->Tap = std::move(Fn);
    }
}

QList<TContainerStream> ParseContainerStreams(const QString &Path)
{
    QList<TContainerStream> streams;
    const QStringList options{QStringLiteral("--intf=dummy"), QStringLiteral("--quiet"), QStringLiteral("--no-video"),
                              QStringLiteral("--aout=adummy")};
    libvlc_instance_t *inst = NewInstance(options);
    if (!inst)
        return streams;
    libvlc_media_t *m = NewMedia(inst, Path);
    if (m) {
        libvlc_media_add_option(m, "--sout=\"#description\"");
        struct TWait
        {
            std::mutex Lock;
            std::condition_variable Done;
            bool Finished = false;
        } wait;
        libvlc_event_manager_t *em = libvlc_media_event_manager(m);
        auto cb = [](const libvlc_event_t *, void *d) {
            auto *w = static_cast<TWait *>(d);
            std::lock_guard g(w->Lock);
            w->Finished = true;
            w->Done.notify_all();
        };
        libvlc_event_attach(em, libvlc_MediaParsedChanged, cb, &wait);
        if (libvlc_media_parse_with_options(m, libvlc_media_parse_local, 5000) == 0) {
            std::unique_lock g(wait.Lock);
            wait.Done.wait_for(g, std::chrono::milliseconds(6000), [&] { return wait.Finished; });
        }
        libvlc_media_parse_stop(m);
        libvlc_event_detach(em, libvlc_MediaParsedChanged, cb, &wait);
        if (libvlc_media_get_parsed_status(m) == libvlc_media_parsed_status_done) {
            libvlc_media_track_t **tracks = nullptr;
            const unsigned n = libvlc_media_tracks_get(m, &tracks);
            for (unsigned i = 0; i < n; ++i) {
                TContainerStream s;
                switch (tracks[i]->i_type) {
                case libvlc_track_audio:
                    s.Kind = skAudio;
                    break;
                case libvlc_track_video:
                    s.Kind = skVideo;
                    break;
                case libvlc_track_text:
                    s.Kind = skText;
                    break;
                default:
                    break;
                }
                s.ID = tracks[i]->i_id;
                s.Language = Utf8Name(tracks[i]->psz_language);
                s.Title = Utf8Name(tracks[i]->psz_description);
                streams << s;
            }
            if (tracks)
                libvlc_media_tracks_release(tracks, n);
        }
        libvlc_media_release(m);
    }
    libvlc_release(inst);
    return streams;
}

void TVLCMMWrapper::DetectMediaType()
{
    FContainerStreams = ParseContainerStreams(FCurrentMediaPath);
    FDetectedMediaType = dmtUnknown;
    for (const TContainerStream &s : FContainerStreams) {
        if (s.Kind == skVideo)
            FDetectedMediaType = dmtVideo;
        else if (s.Kind == skAudio && FDetectedMediaType != dmtVideo)
            FDetectedMediaType = dmtAudio;
    }
}

bool TVLCMMWrapper::OpenMedia(const QString &MediaPath, QWidget *DestControl)
{
    TBaseMMWrapper::OpenMedia(MediaPath, DestControl);
    FCurrentMediaPath = MediaPath;
    FAlreadyOpen = false;
    FClockMoved = false;
    FAudioCount = -1;
    FSubtitleCount = -1;
    FAudioDescription.clear();
    FSubtitleDescription.clear();
    FHasVideo = false;
    FCanSeek = false;
    FMediaDurationMSec = 0;
    if (FPlayer)
        StopAndWait();
    ReleasePlayer();
    delete FPlayerControl.data();

    DetectMediaType();

    FInstanceOptions =
        QStringList{QStringLiteral("--intf=dummy"), QStringLiteral("--no-osd"), QStringLiteral("--no-video-title-show"),
                    QStringLiteral("--no-snapshot-preview"), QStringLiteral("--no-stats"),
                    // Pictures come back to us in memory: a
                    // hardware decoder's surfaces cannot.
                    QStringLiteral("--avcodec-hw=none")};
    // The engine's own visualisation for sound without a picture; without
    // the plugin libvlc simply shows none.
    if (FDetectedMediaType == dmtAudio && !QString::fromLatin1(libvlc_get_version()).startsWith(QLatin1String("1.")))
        FInstanceOptions << QStringLiteral("--audio-visual=goom");
    FInstanceOptions << ExtraOptions();
    FInstance = NewInstance(FInstanceOptions);
    if (!FInstance)
        return false; // no usable libvlc here: quietly, the next kind follows
    FPlayerControl = new TVLCVideoView(DestControl, FVideo, this, [this] { Raise(OnClick); });
    FPlayerControl->show();

    // The frame attaches its sound tap here, before the first sample flows.
    if (OnMediaFilterGraphChanged)
        OnMediaFilterGraphChanged(this, true);
    if (!StartPlayer()) {
        FLastError = LangText("TLViewMMVLCError") + QStringLiteral("\r\n") + Utf8Name(libvlc_errmsg());
        return false;
    }
    return true;
}

bool TVLCMMWrapper::StartPlayer()
{
    libvlc_media_t *m = NewMedia(FInstance, FCurrentMediaPath);
    if (!m)
        return false;
    FPlayer = libvlc_media_player_new_from_media(m);
    libvlc_media_release(m);
    if (!FPlayer)
        return false;
    libvlc_video_set_mouse_input(FPlayer, 0);
    libvlc_video_set_key_input(FPlayer, 0);
    libvlc_video_set_format_callbacks(FPlayer, VideoFormat, VideoCleanup);
    libvlc_video_set_callbacks(FPlayer, VideoLock, VideoUnlock, VideoDisplay, FVideo.get());
    // Subtitles are chosen by the user from the frame's menu.
    libvlc_video_set_spu(FPlayer, -1);
    if (FPendingTap) {
        FAudio = std::make_shared<TVLCAudioRoute>();
        FAudio->Tap = FPendingTap;
        libvlc_audio_set_callbacks(FPlayer, AudioPlay, nullptr, nullptr, AudioFlush, nullptr, FAudio.get());
        libvlc_audio_set_format_callbacks(FPlayer, AudioSetup, nullptr);
        FAudio->Self = FAudio;
    }
    FEventContext = std::make_unique<QObject>();
    libvlc_event_manager_t *em = libvlc_media_player_event_manager(FPlayer);
    for (libvlc_event_type_t t :
         {libvlc_MediaPlayerSeekableChanged, libvlc_MediaPlayerPlaying, libvlc_MediaPlayerLengthChanged,
          libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError})
        libvlc_event_attach(em, t, &TVLCMMWrapper::EventCallback, this);
    return libvlc_media_player_play(FPlayer) == 0;
}

void TVLCMMWrapper::EventCallback(const libvlc_event_t *Event, void *Data)
{
    // libvlc's own thread: never call libvlc back from here, only queue.
    auto *self = static_cast<TVLCMMWrapper *>(Data);
    int64_t value = 0;
    if (Event->type == libvlc_MediaPlayerSeekableChanged)
        value = Event->u.media_player_seekable_changed.new_seekable;
    const int type = Event->type;
    QObject *context = self->FEventContext.get();
    if (context)
        PostToUi([self, type, value] { self->HandleEvent(type, value); }, context);
}

void TVLCMMWrapper::HandleEvent(int Type, int64_t Value)
{
    if (!FPlayer)
        return;
    switch (Type) {
    case libvlc_MediaPlayerSeekableChanged:
        FCanSeek = Value != 0;
        RefreshMediaFacts();
        break;
    case libvlc_MediaPlayerPlaying:
        RefreshMediaFacts();
        if (!FAlreadyOpen) {
            FAlreadyOpen = true;
            Raise(OnMediaOpen);
        }
        break;
    case libvlc_MediaPlayerLengthChanged:
        RefreshMediaFacts();
        break;
    case libvlc_MediaPlayerTimeChanged:
        OnTimeChanged();
        break;
    case libvlc_MediaPlayerEndReached:
        // A medium whose data libvlc could not play ends at once, with no
        // length and a clock that never moved: that is a failure to play
        // it (which a repeat would otherwise start again and again).
        if (!FClockMoved && FMediaDurationMSec <= 0) {
            FLastError = LangText("TLViewMMVLCError") + QStringLiteral("\r\n") + FCurrentMediaPath;
            Raise(OnMediaError);
        } else
            Raise(OnMediaEnded);
        break;
    case libvlc_MediaPlayerEncounteredError: {
        const char *msg = libvlc_errmsg();
        FLastError = msg ? Utf8Name(msg) : LangText("TLViewMMVLCError") + QStringLiteral("\r\n") + FCurrentMediaPath;
        Raise(OnMediaError);
        break;
    }
    default:
        break;
    }
}

void TVLCMMWrapper::RefreshMediaFacts()
{
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(FPlayer, 0, &w, &h) != 0)
        w = h = 0;
    {
        std::lock_guard g(FVideo->Lock);
        FVideo->Visible = QSize(int(w), int(h));
    }
    FHasVideo = w != 0 || (FDetectedMediaType == dmtVideo && FVideo->Width != 0);
    const int vol = libvlc_audio_get_volume(FPlayer);
    FMediaVolume10 = vol >= 0 ? vol / 10 : 0;
    FMediaDurationMSec = qMax<int64_t>(0, libvlc_media_player_get_length(FPlayer));
}

void TVLCMMWrapper::OnTimeChanged()
{
    if (libvlc_media_player_get_time(FPlayer) > 0)
        FClockMoved = true;
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(FPlayer, 0, &w, &h) == 0 && w != 0) {
        FHasVideo = true;
        std::lock_guard g(FVideo->Lock);
        FVideo->Visible = QSize(int(w), int(h));
    }
    if (FAudioCount == -1) {
        // libvlc counts its "disable" choice as a track; it is not one.
        FAudioCount = qMax(-1, libvlc_audio_get_track_count(FPlayer) - 1);
        if (FAudioCount > 0) {
            FAudioDescription = ReadTracks(libvlc_audio_get_track_description(FPlayer), 1);
            NameStreams(FAudioDescription);
            FAudioCount = int32_t(FAudioDescription.size());
            Raise(OnMediaMultiAudio);
        }
    }
    if (FSubtitleCount == -1) {
        const int n = libvlc_video_get_spu_count(FPlayer);
        FSubtitleCount = qMax(0, n);
        if (FSubtitleCount > 0) {
            // Here the "disable" choice stays first in the list.
            FSubtitleDescription = ReadTracks(libvlc_video_get_spu_description(FPlayer), 0);
            NameStreams(FSubtitleDescription);
            FSubtitleCount = int32_t(FSubtitleDescription.size());
            Raise(OnMediaSubsFound);
        }
    }
}

void TVLCMMWrapper::NameStreams(QList<TTrackDescription> &Tracks) const
{
    // libvlc's own names ("Track 1 - [English]") are kept for the streams
    // the container was not asked about (an address) or did not list, and
    // for its "disable" choice.
    for (TTrackDescription &t : Tracks)
        for (const TContainerStream &s : FContainerStreams)
            if (s.ID == t.ID && s.Kind != skOther)
                t.Name = StreamName(s.Title, s.Language);
}

TMMState TVLCMMWrapper::GetPlayState()
{
    if (!FPlayer)
        return mmsUninitialized;
    switch (libvlc_media_player_get_state(FPlayer)) {
    case libvlc_Playing:
        return mmsPlaying;
    case libvlc_Paused:
        return mmsPaused;
    case libvlc_Stopped:
    case libvlc_Ended:
        return mmsStopped;
    default:
        return mmsUninitialized;
    }
}

int64_t TVLCMMWrapper::GetMediaPositionMSec()
{
    if (!FPlayer)
        return 0;
    // libvlc's clock stops at the last time it reported, which may be a
    // second or two before the end; a track that ended is at its end.
    if (libvlc_media_player_get_state(FPlayer) == libvlc_Ended && FMediaDurationMSec > 0)
        return FMediaDurationMSec;
    return qMax<int64_t>(0, libvlc_media_player_get_time(FPlayer));
}

void TVLCMMWrapper::SetMediaPositionMSec(int64_t Value)
{
    if (FPlayer)
        libvlc_media_player_set_time(FPlayer, Value);
}

void TVLCMMWrapper::SetMediaVolume10(int64_t Value)
{
    if (FPlayer)
        libvlc_audio_set_volume(FPlayer, int(std::clamp<int64_t>(Value, 0, 10) * 10));
}

void TVLCMMWrapper::SetPopupMenu(QMenu *Value)
{
    FPopupMenu = Value;
}

QString TVLCMMWrapper::GetCurrentMediaPath() const
{
    return FCurrentMediaPath;
}

QString TVLCMMWrapper::GetLastError() const
{
    return FLastError;
}

QWidget *TVLCMMWrapper::GetVideoHandle() const
{
    return FPlayer ? FPlayerControl.data() : nullptr;
}

int32_t TVLCMMWrapper::GetAudioCurrent()
{
    return FPlayer ? libvlc_audio_get_track(FPlayer) : -1;
}

void TVLCMMWrapper::SetAudioCurrent(int32_t Value)
{
    if (FPlayer)
        libvlc_audio_set_track(FPlayer, Value);
}

int32_t TVLCMMWrapper::GetSubtitleCurrent()
{
    return FPlayer ? libvlc_video_get_spu(FPlayer) : -1;
}

void TVLCMMWrapper::SetSubtitleCurrent(int32_t Value)
{
    if (FPlayer)
        libvlc_video_set_spu(FPlayer, Value);
}

double TVLCMMWrapper::GetSpeedRate()
{
    if (!FPlayer)
        return 1.0;
    const float r = libvlc_media_player_get_rate(FPlayer);
    return r > 0 ? double(r) : 1.0;
}

void TVLCMMWrapper::SetSpeedRate(double Value)
{
    if (FPlayer)
        libvlc_media_player_set_rate(FPlayer, float(Value));
}

void TVLCMMWrapper::Play()
{
    if (!FPlayer)
        return;
    switch (libvlc_media_player_get_state(FPlayer)) {
    case libvlc_Paused:
        libvlc_media_player_set_pause(FPlayer, 0);
        return;
    case libvlc_Ended:
    case libvlc_Error:
        // The player keeps the input that ran out until it is stopped, and
        // play would only ask that input to go on: the track would stay at
        // its end. Stopped first, it starts again from the beginning.
        StopAndWait();
        break;
    default:
        break;
    }
    libvlc_media_player_play(FPlayer);
}

void TVLCMMWrapper::Pause()
{
    if (!FPlayer)
        return;
    libvlc_media_player_set_pause(FPlayer, 1);
    // The player pauses on its own thread, and the frame reads the state
    // once right after (its clock stops with the pause): it must not read
    // "playing" then.
    WaitWhilePlaying();
}

bool TVLCMMWrapper::EngineReportsPlaying()
{
    return FPlayer && libvlc_media_player_get_state(FPlayer) == libvlc_Playing;
}

void TVLCMMWrapper::StopAndWait()
{
    // libvlc's stop waits for its audio thread, which may be waiting for
    // room at the output that this thread feeds: let it go on at once.
    if (FAudio) {
        std::lock_guard g(FAudio->Lock);
        FAudio->Holding = true;
        FAudio->Room.notify_all();
    }
    if (FPlayer)
        libvlc_media_player_stop(FPlayer);
    if (FAudio) {
        std::lock_guard g(FAudio->Lock);
        FAudio->Holding = false;
    }
    WaitWhilePlaying();
}

void TVLCMMWrapper::WaitWhilePlaying()
{
    // A player that keeps saying "playing" must not hold the interface for
    // ever: wait a while, then carry on.
    QElapsedTimer t;
    t.start();
    while (EngineReportsPlaying() && t.elapsed() < FStopWaitMSec)
        QThread::msleep(10);
}

void TVLCMMWrapper::Stop()
{
    StopAndWait();
}

void TVLCMMWrapper::Close()
{
    StopAndWait();
}

void TVLCMMWrapper::AdjustAspectRatio()
{
    // The player control keeps the picture's proportions itself.
}

void TVLCMMWrapper::VisualisationShowHide(bool Show)
{
    if (!FHasVideo && FPlayerControl)
        FPlayerControl->setVisible(Show);
}

QString TVLCMMWrapper::AudioDescription(int32_t Index)
{
    return Index >= 0 && Index < FAudioDescription.size() ? FAudioDescription.at(Index).Name : QString();
}

int32_t TVLCMMWrapper::AudioID(int32_t Index)
{
    return Index >= 0 && Index < FAudioDescription.size() ? FAudioDescription.at(Index).ID : 0;
}

QString TVLCMMWrapper::SubtitleDescription(int32_t Index)
{
    return Index >= 0 && Index < FSubtitleDescription.size() ? FSubtitleDescription.at(Index).Name : QString();
}

int32_t TVLCMMWrapper::SubtitleID(int32_t Index)
{
    return Index >= 0 && Index < FSubtitleDescription.size() ? FSubtitleDescription.at(Index).ID : 0;
}
