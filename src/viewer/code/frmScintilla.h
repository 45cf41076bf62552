// The code view: a read-only QScintilla editor that shows a source file with
// the lexer and styles of our own settings files ("Lexers" beside the
// program), line numbers, folding and an optional minimap beside it.
// Positions and lines count from 0 in bytes of the editor's (UTF-8) document.
#pragma once

#include "foundation/TLCommons.h"
#include "viewer/code/TLSciProperties.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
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
    // file name; false when the file cannot be read (the editor then keeps
    // what it showed).
    bool OpenFile(const QString &Path, const TEncoding *Encoding = nullptr);
    // The languages whose extension masks match the file name, in the
    // settings' order (empty when none does).
    QStringList getAllHighlighterByFileName(const QString &FileName) const;
    // The first language for the current file (empty when none).
    QString getHighlighterForCurrentFile();
    void setHighlighterForCurrentFileName();
    // "null" (or empty) means plain text.
    void SetCurrentLanguage(const QString &Language);
    QString CurrentLanguage() const { return FCurrentLanguage; }
    // The masks of the current language (';'-separated; empty for "null").
    QString CurrentExtensions() const { return FCurrentExtensions; }
    QStringList LexerForMask() const { return FLexerForMask; }
    // Loads a settings file once per ClearStyles cycle and applies it; false
    // when already loaded or unreadable.
    bool SetStyles(const QString &Path);
    void ClearStyles();
    QString Styles() const { return FStyles; }
    const TSciLanguageManager &LanguageManager() const { return FLanguages; }
    TSciLanguageManager &LanguageManager() { return FLanguages; }
    void SetColorBackground(const QColor &c);
    void SetColorForeground(const QColor &c);
    void SetColorSelBackground(const QColor &c);
    void SetColorSelForeground(const QColor &c);
    void SetColorFocusForeground(const QColor &c);
    void SetColorFocusBackground(const QColor &c);
    void EvaluateIfColorsNeedInversion();
    bool ColorsAreInverted() const { return FColorsAreInverted; }
    QColor InvertColor(const QColor &c) const;
    // The editor's font (every style starts from it).
    void SetEditorFont(const QFont &f);
    QFont EditorFont() const { return FFont; }
    void SetShowNonPrintable(bool Show);
    void SetCodeFoldingVisibility(bool Visible);
    void adjustLineNumberingSize();
    int LineNumberMarginWidth() const;
    void SetPosLine(int64_t Line);       // 0-based
    void SetPosOffset(int64_t Offset);   // a position of the document
    void SetPosPercent(int64_t Percent); // length * Percent / 100
    // The minimap beside the editor.
    void ShowMinimap();
    void HideMinimap();
    void SetMinimapVisible(bool Visible);
    void SetMinimapOnRight(bool OnRight);
    bool MinimapVisible() const { return FMinimapVisible; }
    bool MinimapOnRight() const { return FMinimapOnRight; }
    TTLSciMinimap *Minimap() const { return FMinimap; }
    // The minimap panel's width when it shows (151 at the design font size).
    void SetMinimapPanelWidth(int Width) { FMinimapPanelWidth = Width; }
    int MinimapPanelWidth() const { return FMinimapPanelWidth; }
    // The encoding the file was read in.
    TEncoding CharSet() const { return FCharSet; }
    void SetCharSet(TEncoding e) { FCharSet = e; }
    QString FileName() const { return FFilename; }
    // Opens the file in the encoding of the last one.
    bool SetFilename(const QString &Path)
    {
        const TEncoding e = FCharSet;
        return OpenFile(Path, &e);
    }
    // The 8-bit code page of files without a byte-order mark that are no
    // UTF-8 (the text view's ANSI page unless told otherwise).
    void SetAnsiCodePage(int32_t CodePage) { FAnsiCodePage = CodePage; }
    // The code page the last such file was read with (65001 when its XML
    // declaration said UTF-8).
    int32_t LoadedCodePage() const { return FLoadedCodePage; }
    // The selection as the file's bytes would hold it for 8-bit files, and as
    // UTF-8 for the others.
    QByteArray SelectedBytes() const;
    // Empties the editor (the file stays named).
    void Clear();

    // Controls, by the names the tests look for.
    QsciScintilla *editor = nullptr;
    QWidget *mdckLeft = nullptr, *mdckRight = nullptr, *dckpnlDocumentMap = nullptr;
    QLabel *lblDocumentMap = nullptr; // the panel's title
    QSplitter *SpTBXSplitter1 = nullptr, *SpTBXSplitter2 = nullptr;

    // Raised on every caret, selection, scroll or zoom change of the editor.
    std::function<void(TfrmScintilla *)> OnScintillaUpdateUI;
    // Never raised: the minimap has no close control of its own here.
    std::function<void(TfrmScintilla *)> OnCloseMinimap;

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    void ApplyLanguage();
    void ApplyColors();
    void ApplyMinimapColors();
    void EditorUpdateUI();
    void EditorMarginClick(int Position, int Margin);
    void LoadItem(TSciPropertyItem &Item);
    void SizeDock(QWidget *Dock);

    TSciLanguageManager FLanguages;
    QString FCurrentLanguage = QStringLiteral("null");
    QString FCurrentExtensions;
    QString FFilename;
    TEncoding FCharSet = TEncoding::ANSI();
    QString FStyles;
    QStringList FLexerForMask;
    QStringList FLoadedStyles; // compared case-insensitively
    bool FShowNonPrintable = false;
    bool FColorsAreInverted = false;
    bool FFolding = true;
    QFont FFont;
    QColor FColorBackground, FColorForeground, FColorSelBackground, FColorSelForeground, FColorFocusForeground,
        FColorFocusBackground;
    TTLSciMinimap *FMinimap = nullptr;
    bool FMinimapVisible = false;
    bool FMinimapOnRight = true;
    int FMinimapPanelWidth = 151;
    int32_t FAnsiCodePage = 1252;
    int32_t FLoadedCodePage = 1252;
};
