// A visualiser view for tests: it becomes ready when the test says so,
// counts the preset commands and remembers whether it was told that sound
// plays.
#pragma once

#include "media/frmBeatDrop.h"

#include <QWidget>

class TFakeBeatDropView : public QWidget, public TBeatDropView
{
public:
    explicit TFakeBeatDropView(QWidget *Parent) : QWidget(Parent)
    {
        ++Made;
        setMouseTracking(true); // and leaves the moves to its parent, as the real view does
    }
    ~TFakeBeatDropView() override { ++Freed; }
    QWidget *Widget() override { return this; }
    bool Ready() const override { return IsReady; }
    void NextPreset(bool HardCut) override { ++(HardCut ? Hard : Soft); }
    void PreviousPreset() override { ++Previous; }
    void SetPresetTitleShowing(bool Showing) override { Title = Showing; }
    void SetSoundPlaying(bool Playing) override { SoundPlaying = Playing; }

    bool IsReady = false;
    bool SoundPlaying = false;
    int Hard = 0, Soft = 0, Previous = 0;
    bool Title = false;
    static inline int Made = 0;
    static inline int Freed = 0;
};
