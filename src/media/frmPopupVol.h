// The small borderless window that drops from the player's volume button: a
// level slider from 0 to 100 (top loudest) with the level below it and a mute
// button above. It keeps level and mute state; the player turns them into the
// back-end's volume.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;

class TfrmPopupVolume : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ThumbLength = 15;

    explicit TfrmPopupVolume(QWidget *Parent = nullptr);
    ~TfrmPopupVolume() override;

    int VolumePercentLevel() const { return FVolumePercentLevel; }
    // 0 only sets the muted state (no event, slider and label stay); other
    // values are limited to 100, move the slider and raise OnVolumeChange.
    void SetVolumePercentLevel(int Value);
    bool Muted() const { return FMuted; }

    // Shows the pop-up with its top-left corner at a global position.
    void PopupAt(const QPoint &GlobalPos);

    // Slider position for a press at Y on a slider Height pixels high: the
    // thumb's centre goes under the pointer.
    static int PositionFromPress(int Y, int Height, int Thumb, int Min, int Max);

    void trckVolumeChange();
    void btnMuteVolClick();

    std::function<void(TfrmPopupVolume *Sender)> OnVolumeChange;
    std::function<void(TfrmPopupVolume *Sender)> OnMuteToggled;

    QToolButton *btnMuteVol = nullptr;
    QSlider *trckVolume = nullptr;
    QLabel *lblVol = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowMuteState();

    int FVolumePercentLevel = 50;
    bool FMuted = false;
};

// The process's one pop-up, owned by the player frame that made it.
extern TfrmPopupVolume *frmPopupVolume;
