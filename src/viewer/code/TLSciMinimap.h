// The code view's minimap: a second, tiny editor over the same document
// beside the main one, with a translucent rectangle over the part the main
// editor shows; clicking or dragging in it scrolls the main editor.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>

class TTLSciMinimapLayer;

// The scroll arithmetic of the minimap, free of widgets. Lines are the small
// editor's display lines (it has no folds, so they are the document lines).
struct TMinimapScrollInput
{
    int FirstDoc = 0;   // document line of the main view's first shown line
    int LastDoc = 0;    // document line of the main view's last shown line
    int MiniLines = 0;  // lines of the small editor
    int MiniLineH = 1;  // pixel height of one small line
    int MiniHeight = 0; // pixel height of the small editor
    int MiniFirst = 0;  // the small editor's first shown line
};
struct TMinimapScrollResult
{
    int NewFirst = 0; // where the small editor scrolls to (its first shown line)
    int Top = 0;      // the rectangle's top inside the small editor
    int RectH = 0;    // the rectangle's height
    bool operator==(const TMinimapScrollResult &) const = default;
};
TMinimapScrollResult MinimapSyncScroll(const TMinimapScrollInput &In);
// The display line of the small editor at pixel Y of its whole document
// (Y counted from the top of its first line).
int MinimapLineAtY(int Y, int MiniLineH, int DisplayLineOfDoc0);
// The main view's document line for the small editor's document line D:
// D / MiniLines x MainLines, halves rounded to even.
int MinimapMainDocLine(int D, int MiniLines, int MainLines);

class TTLSciMinimap : public QObject
{
    Q_OBJECT
public:
    TTLSciMinimap(QObject *Owner, QWidget *Parent, QsciScintilla *MasterScintilla);
    ~TTLSciMinimap() override;

    QsciScintilla *Minimap() const { return FMinimap; }
    QsciScintilla *MainView() const { return FMainView; }
    // The control that holds the small editor and the rectangle's layer.
    QWidget *Control() const { return FControl; }
    // The rectangle, in the control's coordinates.
    QRect VisibleRect() const { return FVisibleRect; }
    bool Dragging() const { return FDragging; }

    void InitMinimap();
    // Follows the main editor's scroll position.
    void SyncScroll();
    void RefreshScrollPos();
    // Takes the main editor's styles again (after a lexer or style change).
    void RefreshStyling();
    void AdaptOnResize();
    void OnZoom();
    // Y: pixel offset from the top of the small editor's whole document.
    void ScrollMainTo(int Y);
    void InvisibleRectCenterOnClick(int Y);

    // The layer's mouse (control coordinates).
    void LayerMouseDown(Qt::MouseButton Button, int Y);
    void LayerMouseMove(int Y);
    void LayerMouseUp(Qt::MouseButton Button);
    void LayerWheel(bool Up);

    static constexpr int cMinimapZoom = -8;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int MiniLineHeight() const;

    QPointer<QWidget> FControl;
    QPointer<QsciScintilla> FMinimap;
    QPointer<QsciScintilla> FMainView;
    TTLSciMinimapLayer *FLayer = nullptr;
    bool FUpdating = false;
    QRect FVisibleRect;
    bool FDragging = false;
    int32_t FDragOffsetY = 0;
    long FSharedDoc = 0;
};
