// The player's visualiser for audio: a black frame that hosts the projectM
// view from the engines' module, fed from the player's PCM ring, with preset
// commands, click and failure notifications, and a restart when the default
// audio output changes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TPcmRing;

// ---------------------------------------------------------------------------
// Default audio devices

enum TAudioDataFlow : int
{
    eRender = 0,
    eCapture = 1,
};

enum TAudioRole : int
{
    eConsole = 0,
    eMultimedia = 1,
    eCommunications = 2,
};

// Where the device watcher learns the system's default devices. The engines'
// module has the Qt Multimedia one; tests hand in their own.
class TAudioDeviceSource
{
public:
    virtual ~TAudioDeviceSource() = default;
    // An identifier of the default device of a direction ("" for none).
    virtual QByteArray DefaultDeviceId(TAudioDataFlow Flow) const = 0;
    // Raised in the user-interface thread whenever the device lists change.
    std::function<void()> OnDevicesChanged;
};

// Raises OnDefaultDeviceChangedEvent when the default playback device for
// multimedia changes; changes of recording devices or other roles are
// ignored.
class TAudioDevicesWatcher
{
public:
    explicit TAudioDevicesWatcher(std::unique_ptr<TAudioDeviceSource> Source);
    ~TAudioDevicesWatcher();

    TAudioDevicesWatcher(const TAudioDevicesWatcher &) = delete;
    TAudioDevicesWatcher &operator=(const TAudioDevicesWatcher &) = delete;

    void DefaultDeviceChanged(TAudioDataFlow Flow, TAudioRole Role, const QByteArray &DeviceId);

    std::function<void(TAudioDevicesWatcher *Sender)> OnDefaultDeviceChangedEvent;

private:
    void DevicesChanged();

    std::unique_ptr<TAudioDeviceSource> FSource;
    QByteArray FLastRender;
    QByteArray FLastCapture;
};

// ---------------------------------------------------------------------------
// The view the engines' module makes

// The drawing part of the visualiser (a GL widget in the engines' module).
// The host owns it and frees it through its widget's deleteLater, so
// Widget() must be the view object itself.
class TBeatDropView
{
public:
    virtual ~TBeatDropView() = default;
    virtual QWidget *Widget() = 0;
    // A GL context exists and a preset is loaded.
    virtual bool Ready() const = 0;
    virtual void NextPreset(bool HardCut) = 0;
    virtual void PreviousPreset() = 0;
    virtual void SetPresetTitleShowing(bool Showing) = 0;
    // Draws new pictures only while sound plays: paused, stopped or ended,
    // the view keeps its last picture and draws nothing.
    virtual void SetSoundPlaying(bool Playing) = 0;

    // Raised in the user-interface thread.
    std::function<void()> OnReady;
    std::function<void(const QString &Reason)> OnFailed;
    std::function<void()> OnClicked;
};

// The module's factory: a view for a preset folder, fed from a ring.
using TBeatDropViewFactoryFn = TBeatDropView *(*)(QWidget *Parent, const QString &PresetFolder, TPcmRing *Ring);
using TAudioDeviceSourceFactoryFn = TAudioDeviceSource *(*)();
inline constexpr const char *BeatDropViewFactorySymbol = "trove_media_create_projectm_view";
inline constexpr const char *AudioDeviceSourceFactorySymbol = "trove_media_create_audio_device_source";

// The preset folder of the distribution's projectM data.
QString DefaultBeatDropPresetFolder();

// ---------------------------------------------------------------------------
// The host frame

class TfrmBeatDrop : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmBeatDrop(QWidget *Parent = nullptr);
    ~TfrmBeatDrop() override;

    // Starts the visualiser on the preset folder wsBeatDropPath; false when
    // it runs already, the folder is missing or no view can be made. A view
    // that fails later (no GL context, no preset) raises OnBeatDropFailed.
    // The job handle is kept for the restart; nothing else uses it here.
    bool open(const QString &wsBeatDropPath, qintptr JobHandle = 0);
    void Close();

    QString BeatDropPath() const { return FBeatDropPath; }
    void SetBeatDropPath(const QString &Path) { FBeatDropPath = Path; }
    bool BeatDropLoaded() const { return FBeatDropLoaded; }
    // The view's widget once it is ready, else nullptr.
    QWidget *GetBeatDropHandle() const;

    // Each does nothing while the view is not ready.
    void PresetNextHardCut();
    void PresetNextSoftCut();
    void PresetPrevious();
    void PresetShowHideTitle();
    bool PresetNameShowing() const { return FPresetNameShowing; }

    // The ring the view draws from (not owned; may be nullptr).
    void SetPcmRing(TPcmRing *Ring) { FPcmRing = Ring; }

    // Whether sound plays, so that the view draws (kept for a view started
    // later too).
    void SetSoundPlaying(bool Playing);
    bool SoundPlaying() const { return FSoundPlaying; }

    std::function<void(TfrmBeatDrop *Sender)> OnBeatDropClicked;
    std::function<void(TfrmBeatDrop *Sender)> OnBeatDropFailed;

    // Test seams: nullptr restores the engines' module's factories.
    using TViewFactory = std::function<TBeatDropView *(QWidget *Parent, const QString &PresetFolder, TPcmRing *Ring)>;
    using TDeviceSourceFactory = std::function<std::unique_ptr<TAudioDeviceSource>()>;
    static void SetViewFactoryForTests(TViewFactory Factory);
    static void SetDeviceSourceFactoryForTests(TDeviceSourceFactory Factory);

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void DefaultDeviceChanged();
    void ViewFailed();

    QString FBeatDropPath;
    bool FBeatDropLoaded = false;
    qintptr FJobHandle = 0;
    bool FPresetNameShowing = false;
    bool FSoundPlaying = false;
    TPcmRing *FPcmRing = nullptr;
    std::unique_ptr<TBeatDropView> FView;
    std::unique_ptr<TAudioDevicesWatcher> FAudioDevicesWatcher;
};
