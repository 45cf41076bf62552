#pragma once
// The viewer's file view: the large-file view TLBinHex for the text, binary,
// hex, Unicode and Unicode-hex layouts and a read-only rich-text view for RTF.
// Position, selection-text and search operations go to whichever is showing.

#include "TLATBinHex.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QStackedLayout;
class QTextEdit;

enum TATViewerMode : int
{
    vmodeText = 0,
    vmodeBinary = 1,
    vmodeHex = 2,
    vmodeUnicode = 3,
    vmodeUHex = 4,
    vmodeRTF = 5
};

class TTLATViewer : public QWidget
{
public:
    explicit TTLATViewer(QWidget *Owner = nullptr);
    ~TTLATViewer() override;

    // Opens a file in the current mode; false when it cannot be read.
    bool Open(const QString &FileName);
    void Close();
    bool IsFileOpened() const;
    QString FileName() const;
    int64_t FileSize() const;
    void Reload();

    TATViewerMode Mode() const { return FMode; }
    // Switching between the text layouts keeps the selection and the caret.
    void SetMode(TATViewerMode AMode);
    bool IsTextLayout() const { return FMode != vmodeRTF; }

    TTLATBinHex *TLBinHex() const { return FBinHex; }
    QTextEdit *RichEdit() const { return FRichEdit; }

    // Routed positions (1-based offsets).
    int64_t PosOffset() const;
    void SetPosOffset(int64_t Value);
    int64_t PosLine() const;
    void SetPosLine(int32_t Value);
    int64_t PosPercent() const;
    void SetPosPercent(int32_t Value);

    // Selection (byte positions in the text layouts, characters in RTF).
    int64_t SelStart() const;
    int64_t SelLength() const;
    void SetSelection(int64_t AStart, int64_t ALength, bool AScroll);
    void SelectAll();
    void SelectNone();
    // The W forms keep every character; the 8-bit forms are the same text
    // limited to the current 8-bit code page (Latin-1 when it has none), for
    // callers that need bytes. Copy commands use the W forms.
    QString TextSelText() const;
    QString TextSelTextW() const;
    QString TextSelTextShort() const;
    QString TextSelTextShortW() const;
    void CopyToClipboard() const;

    bool FindFirst(const QString &AText, TATFindOptions AOptions, int64_t AFromPos = -1);
    bool FindNext(bool AFindPrevious = false);
    int64_t SearchResultStart() const;
    int64_t SearchResultLength() const;

    // Settings the viewer options apply.
    void SetTextWrap(bool AValue);
    void SetTextWidth(int AValue);
    void SetTextWidthFit(bool AValue);
    void SetTextMaxLineLength(int AValue);
    void SetTextNonPrintable(bool AValue);
    void SetTextFont(const QFont &AFont);
    void SetTextColor(const QColor &AColor);
    void SetTextBackColor(const QColor &AColor);
    void SetTextColorHex(const QColor &AColor);
    void SetTextColorHex2(const QColor &AColor);
    void SetTextColorHexBack(const QColor &AColor);
    void SetTextEncoding(int ACodePage);
    int TextEncoding() const;
    // RTF shown black on white instead of the theme colours.
    void SetRtfBlackOnWhite(bool AValue);

    std::function<void(QObject *Sender)> OnPositionChanged;
    std::function<void(QObject *Sender)> OnSelectionChange;

private:
    void LoadRtf();
    void ApplyRtfColours();

    TATViewerMode FMode = vmodeText;
    QStackedLayout *FStack = nullptr;
    TTLATBinHex *FBinHex = nullptr;
    QTextEdit *FRichEdit = nullptr;
    bool FRtfLoaded = false;
    bool FRtfBlackOnWhite = false;
};
