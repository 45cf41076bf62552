// The code view's minimap: a second, tiny editor over the same document
// beside the main one, with a translucent rectangle over the part the main
// editor shows; clicking or dragging in it scrolls the main editor.
#pragma once

#include <QObject>

class QWidget;
class QsciScintilla;

class TTLSciMinimap : public QObject
{
    Q_OBJECT
public:
    TTLSciMinimap(QObject *Owner, QWidget *Parent, QsciScintilla *MasterScintilla);
    ~TTLSciMinimap() override;

    QsciScintilla *Minimap() const { return FMinimap; }
    QsciScintilla *MainView() const { return FMainView; }
    // Follows the main editor's scroll position.
    void SyncScroll();
    void RefreshScrollPos();
    // Takes the main editor's styles again (after a lexer or style change).
    void RefreshStyling();
    void AdaptOnResize();

private:
    QsciScintilla *FMinimap = nullptr;
    QsciScintilla *FMainView = nullptr;
};
