// The media player the viewer shows for audio, video and streams. It plays
// one playlist item at a time through one playback back-end, and offers
// transport, seeking, steps, speeds, stream menus, the back-end choice, full
// screen, volume, the track's tags and cover and, for audio, a visualisation
// and the wave and spectrum strip. The viewer decides what comes next; the
// player only asks for the previous or next item and reports a track's end.
#pragma once

#include "media/TLMMWrappers.h"
#include "media/TLPlayListsMngr.h"

#include <QColor>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TDisplayRender;
class TPcmVisualFeed;
class TfrmBeatDrop;

// What the player shows while audio plays.
enum TVisualType : int
{
    vtNone,
    vtAlbumCover,
    vtAudioVisualizer
};

// The seek bar: a press jumps to the pressed point at once (a plain slider
// only pages towards it).
class TTLTrackBarMM : public QSlider
{
    Q_OBJECT
public:
    explicit TTLTrackBarMM(QWidget *parent);
    std::function<void(int X)> OnLeftPress;
    std::function<void()> OnLeftRelease;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TfrmMMPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMMPlayer(QWidget *parent = nullptr);
    ~TfrmMMPlayer() override;

    // --- What the viewer calls ------------------------------------------------
    bool Open(PTLPlaylistItem PItem);
    void Play();
    void Pause();
    void Stop(bool FreeBeatDrop);
    void Close(bool FreeBeatDrop);
    TMMState PlaybackState() const;
    bool PlayingFullScreen() const;
    void PlayFullScreen();
    void PlayNormalScreen();
    void SetSpeedRate(double Value);
    double SpeedRate() const { return FSpeedRate; }
    QString MMFrameworkFriendlyName() const;
    void SetWaveFFTRendererColors(const QColor &Background, const QColor &ChannelRight, const QColor &ChannelLeft,
                                  const QColor &ChannelMiddel, const QColor &Peaks2And3, const QColor &ChannelDiff,
                                  bool AllowClNone);
    void SetAudioVisualType(TVisualType Value);
    TVisualType AudioVisualType() const { return FAudioVisualType; }
    void SetAudioVisBeatDropShowPresetName(bool Value);
    bool AudioVisBeatDropShowPresetName() const { return FAudioVisBeatDropShowPresetName; }
    void SetBeatDropPath(const QString &Path);
    QString BeatDropPath() const { return FBeatDropPath; }
    int OscilloRenderMode() const { return FoscilloRM; }
    void SetOscilloRenderMode(int Value);
    bool IsStopped() const { return FIsStopped; }
    bool IsPlaying() const { return FIsPlaying; }
    bool IsPaused() const { return FIsPaused; }
    QWidget *OwnerForm() const { return FOwnerForm; }
    void SetOwnerForm(QWidget *Form) { FOwnerForm = Form; }
    TBaseMMWrapper *MMWrapper() const { return FMMWrapper; }
    // Re-reads the track's tags into the labels and the cover (also after a
    // language change).
    void UpdateTrackMeta();

    // Where a press on the seek bar puts it: a margin of 7 pixels on each
    // side, halves rounded to even.
    static int SeekClickPosition(int X, int Width, int Min, int Max);
    // A speed's caption: "0.25x" ... "2x" in the user's number format.
    static QString SpeedCaption(int Tag);
    // The time label's form: hours do not wrap at a day.
    static QString FormatTrackTime(int64_t MSec);

    // --- Fields the viewer writes or reads ---------------------------------------
    PTLPlaylistItem CurrentPLItem = nullptr;
    int64_t CurrentMediaDuration = 0;
    QString LastError;
    TMMSelection MMFramework = mmselDS;
    bool RepeatList = false;

    // Events (the frame is the sender).
    std::function<void(TfrmMMPlayer *)> OnMediaError, OnMediaOpen, OnMediaEnded, MMNeedPrevFile, MMNeedNextFile;

    // --- Controls ---------------------------------------------------------------------
    QWidget *pnlView = nullptr, *PnlVideoOut = nullptr, *pnlControls = nullptr, *pnlTags = nullptr,
            *pnlCtrlVol = nullptr, *pnlOscillo = nullptr;
    QLabel *ImgAlbumCoverVis = nullptr, *ImgNoCoverArt = nullptr, *ImgAlbumCover = nullptr,
           *lblTrackArtistTitle = nullptr, *lblTrackAlbum = nullptr, *lblTrackTime = nullptr,
           *imgOscilloscope = nullptr;
    TTLTrackBarMM *SpTBXTrackBarMM = nullptr;
    TfrmBeatDrop *frmBeatDrop = nullptr;
    QToolBar *tbCtrls = nullptr;
    QAction *TBXItPlay = nullptr, *TBXItPause = nullptr, *TBXItStop = nullptr, *TBXItStepBackw = nullptr,
            *TBXItStepForw = nullptr, *itRepeat = nullptr, *itXXSecsMinus = nullptr, *itXXSecsPlus = nullptr,
            *itSpeedRateMenu = nullptr, *itVolume = nullptr, *TBXItFullScr = nullptr, *ItAudioList = nullptr,
            *itSubtitles = nullptr, *itVisList = nullptr, *TBXItFramework = nullptr;
    QMenu *PopupMMedia = nullptr, *mnuSpeed = nullptr, *mnuAudio = nullptr, *mnuSubtitles = nullptr, *mnuVis = nullptr,
          *mnuFramework = nullptr;
    QAction *mmPlay = nullptr, *mmPause = nullptr, *mmStop = nullptr, *mmStepForth = nullptr, *mmStepBack = nullptr,
            *mmXXSecsMinus = nullptr, *mmXXSecsPlus = nullptr, *mmFullScreen = nullptr, *mmAudio = nullptr,
            *mmSubtitles = nullptr;
    QAction *itAudioVisNone = nullptr, *itAudioVisCovertArt = nullptr, *itAudioVisShow = nullptr,
            *itBeatDropNextPresetSoftCut = nullptr, *itBeatDropNextPresetHardCut = nullptr,
            *itBeatDropPreviousPreset = nullptr, *itBeatDropShowHidePresetTitle = nullptr;
    std::vector<QAction *> SpeedItems; // itSpeedRate025 ... itSpeedRate200
    QTimer *TimerMM = nullptr;

    // --- Handlers (public so the viewer's menus and the tests reach them) ------------
    void TimerMMTimer();
    void TBXItStepBackwClick();
    void TBXItStepForwClick();
    void itXXSecsMinusClick();
    void itXXSecsPlusClick();
    void SpeedItemClick(QAction *Item);
    void TBXItFullScrClick();
    void itVolumeClick(QObject *Sender);
    void MMOutputClick();
    void PopupMMediaPopup();
    void FrameworkItemClick(QAction *Item);
    void itAudioVisClick(QAction *Item);
    void imgOscilloscopeClick();
    void OnBeatDropFailed();
    void SetHasVideo();
    // The strip's feed: the tap's sound, analysed and drawn every 40 ms.
    TPcmVisualFeed *VisualFeed() const { return FVisualFeed.get(); }
    TDisplayRender *Renderer() const { return dr.get(); }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void BuildLayout();
    void BuildToolbar();
    void BuildPopup();
    void BuildFrameworkItems();
    void MMWrapperOnOpen(TBaseMMWrapper *Sender);
    void MMWrapperOnError(TBaseMMWrapper *Sender);
    void MMWrapperOnEnd(TBaseMMWrapper *Sender);
    void MMWrapperOnMultiAudio(TBaseMMWrapper *Sender);
    void MMWrapperOnSubsFound(TBaseMMWrapper *Sender);
    void MMWrapperOnFilterGraphChanged(TBaseMMWrapper *Sender, bool TapAvailable);
    void MMWrapperOnFullscreenChanged(TBaseMMWrapper *Sender);
    void FillStreamMenu(bool Audio);
    void ApplyVolume();
    void OnVolumeChange();
    void OnMuteToggled();
    void PrepareStrip();
    void SizeStrip();
    void ClearStrip();
    void SetTapActive(TBaseMMWrapper *Wrapper, bool On);
    void UpdateVisualsRunning();
    bool HasTap() const;
    void DisableUntilOpen();
    void SetSpeedCaption();
    void Seek(int64_t MSec);
    // The seek bar and the step buttons as the engine can seek.
    void ShowCanSeek();
    // The time label and the seek bar at a place of the medium.
    void ShowPosition(int64_t MSec);

    QWidget *FOwnerForm = nullptr;
    TBaseMMWrapper *FMMWrapper = nullptr;
    bool FPosUpdatedByTimer = false;
    bool FBlckScrsvrFullscr = true;
    bool FHideMouseCurFullscr = true;
    QString FBeatDropPath;
    TVisualType FAudioVisualType = vtAudioVisualizer;
    bool FAudioVisBeatDropShowPresetName = false;
    double FSpeedRate = 1.0;
    bool FIsStopped = false, FIsPlaying = false, FIsPaused = false;
    int FoscilloRM = 0;
    // The strip's renderer; its wave and spectrum columns are the feed's.
    std::unique_ptr<TDisplayRender> dr;
    std::unique_ptr<TPcmVisualFeed> FVisualFeed;
    bool FTapActive = false;
    QColor FStripBrush;
};
