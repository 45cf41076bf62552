// A playback back-end for tests: it records what it is asked and raises its
// events when the test says so.
#pragma once

#include "media/TLMMWrappers.h"

#include <QList>
#include <QMenu>
#include <QString>

// Stands in for a playback engine with no media behind it: the test sets the public fields, and
// the Raise methods copy them into the base class's fields before calling the matching handlers.
// Play, Pause, Stop and Close just count the call and set State, raising no event. Getters answer
// from the same fields, so a test can change what the player sees between two calls.
class TFakeMMWrapper : public TBaseMMWrapper
{
public:
    // Returned after the tap has been offered, so false plays an engine that fails late in
    // opening.
    bool OpenResult = true;
    bool Seekable = true;
    bool Video = false;
    int64_t Duration = 60000;
    int64_t Position = 0;
    double AcceptedRate = -1; // the rate the engine takes; -1: any
    double Rate = 1.0;
    TMMState State = mmsUninitialized;
    int Plays = 0, Pauses = 0, Stops = 0, Closes = 0;
    QList<int64_t> Volumes;
    QList<TTrackDescription> Audio, Subs;
    bool Full = false;

    bool OpenMedia(const QString &MediaPath, QWidget *DestControl) override
    {
        if (!TBaseMMWrapper::OpenMedia(MediaPath, DestControl))
            return false;
        // Stored before the tap offer, so a handler can already ask for the path; it stays stored
        // when OpenResult is false.
        FCurrentMediaPath = MediaPath;
        // As the libvlc back-end does: its sound is offered while it opens,
        // before the frame holds it.
        if (Tap && OnMediaFilterGraphChanged)
            OnMediaFilterGraphChanged(this, true);
        return OpenResult;
    }
    bool OffersPcmTap() const override { return Tap; }
    void SetPcmTap(TPcmTapFn Fn) override { PcmTap = std::move(Fn); }
    bool Tap = false;
    TPcmTapFn PcmTap;
    // The engine learns whether the medium can seek (after the start, too).
    void SetSeekable(bool Value)
    {
        // Seekable changes too, or a later RaiseOpen would put the old value back into FCanSeek.
        Seekable = Value;
        FCanSeek = Value;
    }
    // What the engine reports once the medium is open.
    void RaiseOpen()
    {
        // All fields and State are set before OnMediaOpen, because its handler may read them at
        // once.
        FMediaDurationMSec = Duration;
        FCanSeek = Seekable;
        FHasVideo = Video;
        State = mmsPlaying;
        if (OnMediaOpen)
            OnMediaOpen(this);
    }
    void RaiseStreams()
    {
        // Both track lists are in place before the first event, so the audio handler can read the
        // subtitles as well.
        FAudioCount = int32_t(Audio.size());
        FAudioDescription = Audio;
        FSubtitleCount = int32_t(Subs.size());
        FSubtitleDescription = Subs;
        if (OnMediaMultiAudio)
            OnMediaMultiAudio(this);
        if (OnMediaSubsFound)
            OnMediaSubsFound(this);
    }
    void SetFullScreen(bool Value) override
    {
        // Setting the current value raises nothing, which also ends the recursion if a handler
        // sets the same value again.
        if (Value == Full)
            return;
        Full = Value;
        if (OnMediaChangedFullscreenStatus)
            OnMediaChangedFullscreenStatus(this);
    }
    bool GetFullScreen() const override { return Full; }
    TMMState GetPlayState() override { return State; }
    int64_t GetMediaPositionMSec() override { return Position; }
    void SetMediaPositionMSec(int64_t Value) override { Position = Value; }
    void SetMediaVolume10(int64_t Value) override { Volumes << Value; }
    void SetPopupMenu(QMenu *Value) override { FPopupMenu = Value; }
    QString GetCurrentMediaPath() const override { return FCurrentMediaPath; }
    QString GetLastError() const override { return FLastError; }
    QWidget *GetVideoHandle() const override { return nullptr; }
    int32_t GetAudioCurrent() override { return 0; }
    void SetAudioCurrent(int32_t) override {}
    int32_t GetSubtitleCurrent() override { return 0; }
    void SetSubtitleCurrent(int32_t) override {}
    double GetSpeedRate() override { return Rate; }
    void SetSpeedRate(double Value) override
    {
        // A refused rate leaves the old one: with AcceptedRate 1.5, asking for 2.0 keeps Rate at
        // 1.0, which the caller learns from GetSpeedRate alone.
        if (AcceptedRate < 0 || Value == AcceptedRate)
            Rate = Value;
    }
    void Play() override
    {
        ++Plays;
        State = mmsPlaying;
    }
    void Pause() override
    {
        ++Pauses;
        State = mmsPaused;
    }
    void Stop() override
    {
        ++Stops;
        State = mmsStopped;
        // Stop rewinds; Close leaves Position as it was.
        Position = 0;
    }
    void Close() override
    {
        ++Closes;
        State = mmsUninitialized;
    }
    void AdjustAspectRatio() override {}
    void VisualisationShowHide(bool) override {}
    QString AudioDescription(int32_t Index) override
    {
        return Index >= 0 && Index < Audio.size() ? Audio[Index].Name : QString();
    }
    // Index is the place in the list, not the track's ID; out of range gives 0.
    int32_t AudioID(int32_t Index) override { return Index >= 0 && Index < Audio.size() ? Audio[Index].ID : 0; }
    QString SubtitleDescription(int32_t Index) override
    {
        return Index >= 0 && Index < Subs.size() ? Subs[Index].Name : QString();
    }
    int32_t SubtitleID(int32_t Index) override { return Index >= 0 && Index < Subs.size() ? Subs[Index].ID : 0; }
};
