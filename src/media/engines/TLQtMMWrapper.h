// The back-end of kind mmselDS: the system's own media framework through Qt
// Multimedia (GStreamer on this system). Opening plays the media and waits,
// for a bounded time, until it really plays (its clock moves); what the
// framework refuses, cannot start or never loads fails the open, so that the
// caller moves on to the next kind. A sound output is always set: the
// framework fails without one. The picture comes through a video sink and is
// painted by a widget of ours in the destination control.
#pragma once

#include "media/TLMMWrappers.h"
#include "media/engines/TLVLCMMWrapper.h"

#include <QObject>

#include <optional>

class QAudioOutput;
class QMediaPlayer;
class TQtVideoView;

class TQtMMWrapper : public TBaseMMWrapper
{
public:
    TQtMMWrapper();
    ~TQtMMWrapper() override;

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

    // How long OpenMedia waits for the media to play: a slow but valid file
    // on a busy machine starts well within it.
    static constexpr int kStartWaitMSec = 5000;
    void SetOpenWaitMSec(int Value) { FOpenWaitMSec = Value; }
    QMediaPlayer *Player() const { return FPlayer; }

private:
    void CreatePlayer(QWidget *DestControl);
    bool WaitUntilPlaying();
    void ReadFacts();
    void ReadTracks();
    void NameFromContainer(QList<TTrackDescription> &Tracks, TStreamKind Kind);
    void MediaEnded();

    QObject FContext; // connections of this back-end die with it
    QMediaPlayer *FPlayer = nullptr;
    QAudioOutput *FAudioOutput = nullptr;
    QPointer<TQtVideoView> FVideoView;
    bool FOpening = false;
    bool FOpened = false;
    bool FEndRaised = false;
    int FOpenWaitMSec = kStartWaitMSec;
    // What the current medium's container says of its streams, read the
    // first time a stream comes without a name.
    std::optional<QList<TContainerStream>> FContainerStreams;
};
