// The libvlc back-end (kind mmselVLC). Each open builds a fresh libvlc
// instance and player; the picture comes through libvlc's memory video
// output into an image that a widget inside the destination control paints
// (no native window is handed to libvlc, so it works offscreen and under any
// window system). libvlc reports on its own threads: every event is queued
// to the user-interface thread before the back-end looks at it.
#pragma once

#include "media/TLMMWrappers.h"

#include <QList>
#include <QStringList>

#include <memory>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

enum TDetectedMediaType : int
{
    dmtUnknown,
    dmtAudio,
    dmtVideo
};

// What a local file's container says of one of its streams.
enum TStreamKind : int
{
    skOther,
    skAudio,
    skVideo,
    skText
};

struct TContainerStream
{
    TStreamKind Kind = skOther;
    int32_t ID = 0; // the stream's id in libvlc's track lists
    QString Language;
    QString Title;
};

// The streams of a local file as libvlc's parser reads them from its
// container, in the container's order (nothing is read from the network);
// empty when the parser cannot tell in time.
QList<TContainerStream> ParseContainerStreams(const QString &Path);

class TVLCVideoView;
struct TVLCAudioRoute;
struct TVLCVideoTarget;

class TVLCMMWrapper : public TBaseMMWrapper
{
public:
    TVLCMMWrapper();
    ~TVLCMMWrapper() override;

    bool OpenMedia(const QString &MediaPath, QWidget *DestControl) override;
    TMMState GetPlayState() override;
    int64_t GetMediaPositionMSec() override;
    void SetMediaPositionMSec(int64_t Value) override;
    void SetMediaVolume10(int64_t Value) override;
    void SetPopupMenu(QMenu *Value) override;
    QString GetCurrentMediaPath() const override;
    QString GetLastError() const override;
    QWidget *GetVideoHandle() const override;
    int32_t GetAudioCurrent() override;
    void SetAudioCurrent(int32_t Value) override;
    int32_t GetSubtitleCurrent() override;
    void SetSubtitleCurrent(int32_t Value) override;
    double GetSpeedRate() override;
    void SetSpeedRate(double Value) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Close() override;
    void AdjustAspectRatio() override;
    void VisualisationShowHide(bool Show) override;
    QString AudioDescription(int32_t Index) override;
    int32_t AudioID(int32_t Index) override;
    QString SubtitleDescription(int32_t Index) override;
    int32_t SubtitleID(int32_t Index) override;

    // Decoded PCM can be handed out: when a tap is set by the time the media
    // starts (the frame sets it from OnMediaFilterGraphChanged, raised during
    // OpenMedia), the back-end takes the samples from libvlc and plays them
    // through the system's audio output itself, copying each block to the tap.
    bool OffersPcmTap() const override { return true; }
    void SetPcmTap(TPcmTapFn Fn) override;

    TDetectedMediaType DetectedMediaType() const { return FDetectedMediaType; }
    // The options the current player's libvlc instance was started with.
    QStringList InstanceOptions() const { return FInstanceOptions; }
    // The samples of the current media go through the back-end (tap route).
    bool PlaysPcmItself() const;

    // Options added to every instance this process starts (a test runs with
    // a silent audio output and no real video output).
    static void SetExtraInstanceOptions(const QStringList &Options);
    // How long Stop, Close and Pause wait for the player to leave "playing".
    void SetStopWaitMSec(int Value) { FStopWaitMSec = Value; }

protected:
    // The player's own word on whether it still plays; Stop's wait asks it.
    virtual bool EngineReportsPlaying();

private:
    void DetectMediaType();
    bool StartPlayer();
    void ReleasePlayer();
    void StopAndWait();
    void WaitWhilePlaying();
    void RefreshMediaFacts();
    // The streams' names from their container where it knows the stream.
    void NameStreams(QList<TTrackDescription> &Tracks) const;
    void OnTimeChanged();
    void HandleEvent(int Type, int64_t Value);
    static void EventCallback(const libvlc_event_t *Event, void *Data);

    libvlc_instance_t *FInstance = nullptr;
    libvlc_media_player_t *FPlayer = nullptr;
    // The player control: paints the picture inside the destination control.
    QPointer<TVLCVideoView> FPlayerControl;
    // Receives the queued engine events; replaced with every player, so the
    // events of a player that is gone are dropped with it.
    std::unique_ptr<QObject> FEventContext;
    std::shared_ptr<TVLCVideoTarget> FVideo;
    std::shared_ptr<TVLCAudioRoute> FAudio;
    // The tap to install when the next media starts.
    TPcmTapFn FPendingTap;
    bool FAlreadyOpen = false;
    // The current medium's clock has run (it played, if only a moment).
    bool FClockMoved = false;
    TDetectedMediaType FDetectedMediaType = dmtUnknown;
    // What the container says of the current medium's streams.
    QList<TContainerStream> FContainerStreams;
    QStringList FInstanceOptions;
    int FStopWaitMSec = 2000;
};
