/*
 * Builds and runs the volume pop-up, whose slider counts from the top, so the level is 100 minus
 * its position. A left press goes through eventFilter and PositionFromPress to the slider, and its
 * valueChanged signal calls trckVolumeChange, which updates level and label before raising
 * OnVolumeChange. SetVolumePercentLevel ends in that same method for values other than 0. Mute is
 * a separate flag that leaves the level alone.
 */
#include "media/frmPopupVol.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

TfrmPopupVolume *frmPopupVolume = nullptr;

namespace {
constexpr int kClientWidth = 42;
constexpr int kClientHeight = 162;
constexpr int kMuteBand = 33;
constexpr int kLabelHeight = 18;
} // namespace

TfrmPopupVolume::TfrmPopupVolume(QWidget *Parent) : QWidget(Parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmPopupVolume"));
    setFixedSize(kClientWidth, kClientHeight);

    btnMuteVol = new QToolButton(this);
    btnMuteVol->setObjectName(QStringLiteral("btnMuteVol"));
    btnMuteVol->setGeometry(0, 0, kClientWidth, kMuteBand);
    btnMuteVol->setAutoRaise(true);
    btnMuteVol->setFocusPolicy(Qt::NoFocus);
    connect(btnMuteVol, &QToolButton::clicked, this, [this] { btnMuteVolClick(); });
    ShowMuteState();

    // Position 0 is at the top, so that the top is loudest
    // (level = 100 - position).
    trckVolume = new QSlider(Qt::Vertical, this);
    trckVolume->setObjectName(QStringLiteral("trckVolume"));
    trckVolume->setRange(0, 100);
    trckVolume->setPageStep(10);
    trckVolume->setSingleStep(1);
    trckVolume->setTickInterval(10);
    trckVolume->setTickPosition(QSlider::TicksBothSides);
    // A vertical slider normally has its maximum at the top; this puts 0 there, and inverted
    // controls make wheel and keys match.
    trckVolume->setInvertedAppearance(true);
    trckVolume->setInvertedControls(true);
    trckVolume->setFocusPolicy(Qt::NoFocus);
    // Set before the connect below, because trckVolumeChange writes to lblVol, which is still null
    // here.
    trckVolume->setValue(50);
    trckVolume->setGeometry(0, kMuteBand, kClientWidth, kClientHeight - kMuteBand - kLabelHeight);
    trckVolume->installEventFilter(this);
    connect(trckVolume, &QSlider::valueChanged, this, [this] { trckVolumeChange(); });

    lblVol = new QLabel(QStringLiteral("50"), this);
    lblVol->setObjectName(QStringLiteral("lblVol"));
    lblVol->setAlignment(Qt::AlignCenter);
    lblVol->setGeometry(0, kClientHeight - kLabelHeight, kClientWidth, kLabelHeight);
}

TfrmPopupVolume::~TfrmPopupVolume()
{
    // Destroying another instance must not clear the pointer to the one in use.
    if (frmPopupVolume == this)
        frmPopupVolume = nullptr;
}

void TfrmPopupVolume::SetVolumePercentLevel(int Value)
{
    // 0 is how the player says "muted": the level the user set stays.
    if (Value == 0) {
        FMuted = true;
        ShowMuteState();
        return;
    }
    Value = std::min(Value, 100);
    FVolumePercentLevel = Value;
    {
        // Unblocked, a moved slider would raise OnVolumeChange twice; the direct call below raises
        // it once, even when the position stays the same.
        const QSignalBlocker block(trckVolume);
        trckVolume->setValue(100 - Value);
    }
    trckVolumeChange();
}

void TfrmPopupVolume::PopupAt(const QPoint &GlobalPos)
{
    move(GlobalPos);
    show();
    raise();
}

int TfrmPopupVolume::PositionFromPress(int Y, int Height, int Thumb, int Min, int Max)
{
    // A slider no longer than its thumb has no travel, and the division below would be by zero.
    const int travel = Height - Thumb;
    if (travel <= 0)
        return Min;
    // In this pop-up the slider is 162 - 33 - 18 = 111 high, so the 15-pixel thumb travels 96. A
    // press at Y 55 gives offset 55 - 7 = 48, hence position 50.
    const int offset = std::clamp(Y - Thumb / 2, 0, travel);
    // Multiplied first, the quotient rounded half to even.
    return Min + int(std::nearbyint(double(offset) * double(Max - Min) / double(travel)));
}

void TfrmPopupVolume::trckVolumeChange()
{
    FVolumePercentLevel = 100 - trckVolume->value();
    lblVol->setText(QString::number(FVolumePercentLevel));
    if (OnVolumeChange)
        OnVolumeChange(this);
}

void TfrmPopupVolume::btnMuteVolClick()
{
    // Flipped before the callback, so a handler reading Muted() gets the new state.
    FMuted = !FMuted;
    ShowMuteState();
    if (OnMuteToggled)
        OnMuteToggled(this);
}

// The icon theme's speaker, struck through while muted; the style's own
// where the theme has none, so the button never shows blank.
void TfrmPopupVolume::ShowMuteState()
{
    btnMuteVol->setIcon(QIcon::fromTheme(FMuted ? QStringLiteral("audio-volume-muted")
                                                : QStringLiteral("audio-volume-high"),
                                         style()->standardIcon(FMuted ? QStyle::SP_MediaVolumeMuted
                                                                      : QStyle::SP_MediaVolume)));
}

// A press on the slider puts the thumb under the pointer instead of paging.
bool TfrmPopupVolume::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == trckVolume && Event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton) {
            trckVolume->setValue(PositionFromPress(int(mouse->position().y()), trckVolume->height(), ThumbLength,
                                                   trckVolume->minimum(), trckVolume->maximum()));
            // Consumed, so QSlider's own press handling does not run after the jump; other buttons
            // still reach it.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
