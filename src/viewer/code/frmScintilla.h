// The code view: a read-only QScintilla editor that shows a source file with
// the lexer and styles of our own settings files ("Lexers" beside the
// program), line numbers, folding and an optional minimap beside it.
// Positions and lines count from 0 in bytes of the editor's (UTF-8) document.
#pragma once

#include "foundation/TLCommons.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QsciScintilla;
class QSplitter;
class TTLSciMinimap;

class TfrmScintilla : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmScintilla(QWidget *parent = nullptr);
    ~TfrmScintilla() override;

    // Loads the file into the editor (emptied first) in the given encoding
    // (or the detected one when Encoding is nullptr) and picks its lexer by
    // file name; false when the file cannot be read.
    bool OpenFile(const QString &Path, const TEncoding *Encoding = nullptr);
    // The languages whose extension masks match the file name, in the
    // settings' order.
    QStringList getAllHighlighterByFileName(const QString &FileName) const;
    QString getHighlighterForCurrentFile() const;
    void setHighlighterForCurrentFileName(const QString &FileName);
    // "null" (or empty) means plain text.
    void SetCurrentLanguage(const QString &Language);
    QString CurrentLanguage() const { return FCurrentLanguage; }
    // Loads a property file ("key=value" lines) of styles and applies it.
    bool SetStyles(const QString &Path);
    void ClearStyles();
    void SetColorBackground(const QColor &c);
    void SetColorForeground(const QColor &c);
    void SetColorSelBackground(const QColor &c);
    void SetColorSelForeground(const QColor &c);
    void SetColorFocusForeground(const QColor &c);
    void SetColorFocusBackground(const QColor &c);
    void EvaluateIfColorsNeedInversion();
    bool ColorsAreInverted() const { return FColorsAreInverted; }
    void SetShowNonPrintable(bool Show);
    void SetCodeFoldingVisibility(bool Visible);
    void adjustLineNumberingSize();
    void SetPosLine(int64_t Line);       // 0-based
    void SetPosOffset(int64_t Offset);   // a position of the document
    void SetPosPercent(int64_t Percent); // length * Percent / 100
    // The minimap beside the editor.
    void ShowMinimap();
    void HideMinimap();
    void SetMinimapOnRight(bool OnRight);
    bool MinimapVisible() const { return FMinimapVisible; }
    bool MinimapOnRight() const { return FMinimapOnRight; }
    // The encoding the file was read in.
    TEncoding CharSet() const { return FCharSet; }
    void SetCharSet(TEncoding e) { FCharSet = e; }
    QString FileName() const { return FFilename; }

    // Controls, by the names the tests look for.
    QsciScintilla *editor = nullptr;
    QWidget *mdckLeft = nullptr, *mdckRight = nullptr, *dckpnlDocumentMap = nullptr;
    QSplitter *SpTBXSplitter1 = nullptr, *SpTBXSplitter2 = nullptr;

    // Raised on every caret, selection or scroll change of the editor.
    std::function<void(TfrmScintilla *)> OnScintillaUpdateUI;
    // Never raised: the minimap has no close control of its own here.
    std::function<void(TfrmScintilla *)> OnCloseMinimap;

private:
    QString FCurrentLanguage = QStringLiteral("null");
    QStringList FCurrentExtensions;
    QString FFilename;
    TEncoding FCharSet = TEncoding::ANSI();
    bool FShowNonPrintable = false;
    bool FColorsAreInverted = false;
    QColor FColorBackground, FColorForeground, FColorSelBackground, FColorSelForeground, FColorFocusForeground,
        FColorFocusBackground;
    TTLSciMinimap *FMinimap = nullptr;
    bool FMinimapVisible = false;
    bool FMinimapOnRight = true;
};
