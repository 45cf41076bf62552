// The one interface the player frame talks to for playback, whatever engine
// plays: the back-end base class, the choice of the kind that opens a file,
// the three kinds' live instances and the loader of the engines' module.
//
// The engines themselves (libvlc, Qt Multimedia) live in the module
// libtrovelander-media.so, which the viewer process loads the first time it
// plays; OpenMedia finds their factory through MediaEngineSymbol.
#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class TFullScreenForm;
class TBaseMMWrapper;

enum TMMState : int
{
    mmsUninitialized,
    mmsStopped,
    mmsPaused,
    mmsPlaying
};

// The ordinals are what the "MMFrameworkOrder" setting stores: 0 is the
// system's own media framework (Qt Multimedia over GStreamer here), 1 has no
// engine on this system and always fails to open, 2 is libvlc.
enum TMMSelection : int
{
    mmselDS,
    mmselWMP9,
    mmselVLC
};

// Framework-menu captions, indexed by TMMSelection. Kind 1 keeps a caption so
// that indexes stay aligned, but a menu should leave it out (see
// MMFrameworkAvailable).
inline constexpr const char *CMMFrameWorks[3] = {"Qt Multimedia", "WMP", "VLC"};

// False for the kind that has no engine on this system; menus hide it.
bool MMFrameworkAvailable(TMMSelection Kind);

struct TTrackDescription
{
    int32_t ID = 0;
    QString Name;
};

using TNotify = std::function<void(TBaseMMWrapper *Sender)>;
// Raised when the back-end starts or stops offering decoded PCM (the sound
// tap); the strip and the visualiser are fed only while it is offered.
using TFilterGraphEvent = std::function<void(TBaseMMWrapper *Sender, bool TapAvailable)>;
using TOnMediaFilterGraphChanged = TFilterGraphEvent;

// Receives decoded 16-bit PCM. Called on the engine's audio thread: it must
// only copy the samples (into a ring) and return.
using TPcmTapFn = std::function<void(const int16_t *interleaved, int frames, int channels, int sampleRate)>;

class TBaseMMWrapper
{
public:
    TBaseMMWrapper();
    virtual ~TBaseMMWrapper();
    TBaseMMWrapper(const TBaseMMWrapper &) = delete;
    TBaseMMWrapper &operator=(const TBaseMMWrapper &) = delete;

    // --- Operations -------------------------------------------------------
    // Full screen is a state, not a nested event loop: SetFullScreen(true)
    // returns at once with the picture and the panel in the full-screen
    // window; leaving (by key, by SetFullScreen(false) or by the window being
    // closed) puts them back. OnMediaChangedFullscreenStatus follows each.
    virtual void SetFullScreen(bool Value);
    virtual bool GetFullScreen() const;
    // Checks and stores the destination; throws when it or its parent is
    // missing. Every back-end calls it first.
    virtual bool OpenMedia(const QString &MediaPath, QWidget *DestControl);
    virtual TMMState GetPlayState() = 0;
    virtual int64_t GetMediaPositionMSec() = 0;
    virtual void SetMediaPositionMSec(int64_t Value) = 0;
    virtual void SetMediaVolume10(int64_t Value) = 0;
    virtual void SetPopupMenu(QMenu *Value) = 0;
    virtual QString GetCurrentMediaPath() const = 0;
    virtual QString GetLastError() const = 0;
    // The widget that shows the picture, or none.
    virtual QWidget *GetVideoHandle() const = 0;
    virtual int32_t GetAudioCurrent() = 0;
    virtual void SetAudioCurrent(int32_t Value) = 0;
    virtual int32_t GetSubtitleCurrent() = 0;
    virtual void SetSubtitleCurrent(int32_t Value) = 0;
    // Mouse moved over the picture (X, Y in Sender's coordinates).
    virtual void InternalOnMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual double GetSpeedRate() = 0;
    virtual void SetSpeedRate(double Value) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void AdjustAspectRatio() = 0;
    virtual void VisualisationShowHide(bool Show) = 0;
    virtual QString AudioDescription(int32_t Index) = 0;
    virtual int32_t AudioID(int32_t Index) = 0;
    virtual QString SubtitleDescription(int32_t Index) = 0;
    virtual int32_t SubtitleID(int32_t Index) = 0;

    // The sound tap. A back-end that can hand out decoded PCM says so here;
    // the function is then called on its audio thread for every block while
    // it plays. An empty function stops the calls.
    virtual bool OffersPcmTap() const;
    virtual void SetPcmTap(TPcmTapFn Fn);

    // --- Properties -------------------------------------------------------
    int64_t MediaPositionMSec() { return GetMediaPositionMSec(); }
    int64_t MediaDurationMSec() const { return FMediaDurationMSec; }
    int64_t MediaVolume10() const { return FMediaVolume10; }
    bool HasVideo() const { return FHasVideo; }
    bool CanSeek() const { return FCanSeek; }
    bool FullScreen() const { return GetFullScreen(); }
    QString LastError() const { return GetLastError(); }
    QString CurrentMediaPath() const { return GetCurrentMediaPath(); }
    TMMState PlayState() { return GetPlayState(); }
    QWidget *VideoHandle() const { return GetVideoHandle(); }
    int32_t AudioCount() const { return FAudioCount; }
    int32_t AudioCurrent() { return GetAudioCurrent(); }
    int32_t SubtitleCount() const { return FSubtitleCount; }
    int32_t SubtitleCurrent() { return GetSubtitleCurrent(); }
    double SpeedRate() { return GetSpeedRate(); }
    QRect OriginalVideoRect() const { return FOriginalVideoRect; }
    QMenu *PopupMenu() const { return FPopupMenu; }
    QWidget *PanelControl() const { return FPanelControl; }
    void SetPanelControl(QWidget *Value) { FPanelControl = Value; }
    bool BlockScreenSaverInFullScreen() const { return FBlockScrsvrFull; }
    void SetBlockScreenSaverInFullScreen(bool Value) { FBlockScrsvrFull = Value; }
    bool HideMouseCursorInFullScreen() const { return FHideMouseCurFull; }
    void SetHideMouseCursorInFullScreen(bool Value) { FHideMouseCurFull = Value; }
    // The full-screen window while full screen is on, else none.
    TFullScreenForm *FullScreenForm() const { return FFullScreenForm; }

    // --- Events (all raised in the user-interface thread) -----------------
    TNotify OnMediaOpen;
    TNotify OnMediaError;
    TNotify OnMediaEnded;
    TNotify OnMediaMultiAudio;
    TNotify OnMediaSubsFound;
    TFilterGraphEvent OnMediaFilterGraphChanged;
    TNotify OnMediaChangedFullscreenStatus;
    TNotify OnClick;

    // Localised text by constant name, for the engines' module, which
    // links no language table of its own.
    static QString LangText(const char *Name);
    // The name a stream goes by in the stream menus: its title, else its
    // language (by name where the code is known: "eng" and "en" are
    // "English"; else the code as written), else empty, which the frame
    // numbers.
    static QString StreamName(const QString &Title, const QString &LanguageCode);
    // Runs Fn later in the user-interface thread; callable from any thread
    // (the engines' own threads hand their news over with it). Fn is dropped
    // when Context is destroyed before it runs.
    static void PostToUi(std::function<void()> Fn, QObject *Context = nullptr);

protected:
    // Raise an event when it is set (helpers for the back-ends).
    void Raise(const TNotify &Event);

    int64_t FMediaDurationMSec = 0;
    bool FHasVideo = false;
    int64_t FMediaVolume10 = 0;
    QString FLastError;
    QString FCurrentMediaPath;
    QPointer<QMenu> FPopupMenu;
    QPointer<QWidget> FDestControl;
    QPointer<QWidget> FPanelControl;
    bool FCanSeek = false;
    QRect FOriginalVideoRect;
    bool FBlockScrsvrFull = true;
    bool FHideMouseCurFull = false;
    int32_t FAudioCount = 0;
    int32_t FSubtitleCount = 0;
    QList<TTrackDescription> FAudioDescription;
    QList<TTrackDescription> FSubtitleDescription;
    TFullScreenForm *FFullScreenForm = nullptr;
    bool FFullScreen = false;

private:
    void LeaveFullScreen(bool CloseWindow);

    // What full screen changed, to be put back when it ends.
    struct TSavedPlace
    {
        QPointer<QWidget> Parent;
        QRect Geometry;
        bool Visible = false;
        int LayoutIndex = -1;
        int Stretch = 0;
    };
    TSavedPlace FSavedDest;
    TSavedPlace FSavedPanel;
};

// Opens MediaPath with the back-end of kind PlayerToUse (only that kind),
// creating it when its variable is none (the handlers are set only then: a
// back-end that exists keeps those it was created with). On success the
// other kinds' back-ends are freed; on any failure this kind's back-end is
// freed and none is returned.
TBaseMMWrapper *OpenMedia(const QString &MediaPath, QWidget *DestControl, TNotify OnMediaOpen, TNotify OnMediaError,
                          TNotify OnMediaEnded, TNotify OnMediaMultiAudio, TNotify OnMediaSubtitlesFound,
                          TFilterGraphEvent OnMediaFilterGraphChanged, TMMSelection PlayerToUse);

// The live back-end of each kind, or none. A back-end's destructor clears
// its own variable.
extern TBaseMMWrapper *DSWrapper;
extern TBaseMMWrapper *WMP9Wrapper;
extern TBaseMMWrapper *VLCWrapper;

// Tests of the player frame put their own back-end behind OpenMedia; an
// empty function puts the real ones back.
using TMMWrapperFactory = std::function<TBaseMMWrapper *(TMMSelection)>;
void SetMMWrapperFactoryForTests(TMMWrapperFactory Factory);

// Creates the real back-end of a kind; none when the kind has no engine here
// or the engines' module cannot be loaded.
TBaseMMWrapper *NewMMWrapper(TMMSelection Kind);

// The engines' module exports one C factory under this name.
inline constexpr const char *kMMWrapperFactorySymbol = "TroveNewMMWrapper";
using TNewMMWrapperFn = TBaseMMWrapper *(*)(int Kind);

// A symbol of the engines' module: from the process itself when it links the
// module (tests), else from libtrovelander-media.so beside the executable,
// loaded once. None when the module or the symbol is missing.
void *MediaEngineSymbol(const char *name);
