// The visualiser's drawing: projectM presets rendered in a GL widget, fed
// from the player's PCM ring; and the default-device source over Qt
// Multimedia that the visualiser's host watches. Both are made through
// exported factories the viewer finds with MediaEngineSymbol.
#pragma once

#include "media/frmBeatDrop.h"

#include <QOpenGLWidget>

#include <memory>
#include <vector>

class projectM;
class QOpenGLContext;
class QTimer;
class TPcmRing;

class TProjectMView : public QOpenGLWidget, public TBeatDropView
{
public:
    TProjectMView(QWidget *Parent, const QString &PresetFolder, TPcmRing *Ring);
    ~TProjectMView() override;

    QWidget *Widget() override { return this; }
    bool Ready() const override { return FReady; }
    void NextPreset(bool HardCut) override;
    void PreviousPreset() override;
    void SetPresetTitleShowing(bool Showing) override;
    void SetSoundPlaying(bool Playing) override;
    // The picture is redrawn on a timer now.
    bool Animating() const;

    QString CurrentPresetName() const;
    // Whether the folder (or one below it) holds a preset file (".milk" or
    // ".prjm").
    static bool HasPresets(const QString &Folder);
    // A context of the view's format can be made current here.
    static bool OpenGLAvailable();
    static QSurfaceFormat ViewFormat();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void showEvent(QShowEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    void Fail(const QString &Reason);
    void CleanupGL();
    void FeedPcm();
    void UpdateFrameTimer();

    QString FPresetFolder;
    TPcmRing *FRing;
    std::unique_ptr<projectM> FProjectM;
    QTimer *FFrameTimer = nullptr;
    QOpenGLContext *FWatchedContext = nullptr; // only compared, never used
    bool FReady = false;
    bool FFailed = false;
    bool FTitleShowing = false;
    bool FSoundPlaying = false;
    uint64_t FLastTotal = 0;
    std::vector<float> FMono;
};
