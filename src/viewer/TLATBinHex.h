#pragma once
// The large-file text view: text, binary, hex, Unicode (UTF-16) and
// Unicode-hex layouts of a file of any size, with a blinking caret, keyboard
// and mouse selection and a fast search. The file is never loaded whole: a
// small read window (pread) follows what is painted or scanned, so a
// multi-gigabyte file opens at once and a file that shrinks under us reads as
// zeros instead of faulting.
//
// Positions are 0-based byte offsets into the file (two bytes per character in
// the Unicode layouts, see CharSize). The user-facing offsets (PosOffset,
// CaretPositionOffset) are 1-based: text position + 1.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QPainter;
class TTLATBinHexFile;
class TTLATBinHexDecoder;

enum TATBinHexMode : int
{
    vbmodeText = 0,
    vbmodeBinary = 1,
    vbmodeHex = 2,
    vbmodeUnicode = 3,
    vbmodeUHex = 4
};

enum TATLineType : int
{
    vbLineAll = 0,  // up to line ends
    vbLineWord = 1, // up to word separators
    vbLineURL = 2   // up to blanks (a link-like run)
};

enum TATDirection : int
{
    vdirUp = 0,  // backwards
    vdirDown = 1 // forwards
};

// Search options (bit set).
enum TATFindOption : int
{
    ftfNone = 0,
    ftfWholeWords = 1,
    ftfCaseSens = 2,
    ftfBackward = 4,
    ftfHex = 8
};
using TATFindOptions = int;

// Starts of the occurrences of APattern that intersect the byte range
// [ARangeStart, ARangeEnd). AData holds file bytes from ADataStart on; a
// match must lie wholly inside it, and a character beyond its ends counts as
// a word separator (so the caller passes one character more on each side
// unless that side is the file's edge). The rules are the view's find: matches
// start on character boundaries, overlapping ones all count, the case is
// ignored for ASCII letters unless ACaseSens, AWholeWords wants separators on
// both sides.
std::vector<int64_t> TLATOccurrencesInRange(const QByteArray &AData, int64_t ADataStart, const QByteArray &APattern,
                                            int64_t ARangeStart, int64_t ARangeEnd, int ACharSize, bool AUnicodeBE,
                                            bool ACaseSens, bool AWholeWords);
// A character (byte, or UTF-16 unit with ACharSize 2; -1 beyond the file)
// that ends a word.
bool TLATIsWordSeparator(int AChar, int ACharSize);

// The line-scan limit of the view (characters stepped by PosBefore).
inline constexpr int cTLATMaxPosBeforeSteps = 8192;

class TTLATBinHex : public QAbstractScrollArea
{
public:
    explicit TTLATBinHex(QWidget *Owner = nullptr);
    ~TTLATBinHex() override;

    // --- file -----------------------------------------------------------
    // Opens the file for reading (shared); false when it cannot be read.
    bool Open(const QString &FileName);
    void Close();
    bool IsFileOpened() const;
    QString FileName() const;
    int64_t FileSize() const;
    // Re-reads the size and the data (the file changed on disk).
    void Reload();

    // --- layout and look ----------------------------------------------------
    TATBinHexMode Mode() const { return FMode; }
    void SetMode(TATBinHexMode AMode);
    int CharSize() const; // 1, or 2 in the Unicode layouts
    bool TextWrap() const { return FTextWrap; }
    void SetTextWrap(bool AValue);
    int TextWidth() const { return FTextWidth; } // bytes per row in Binary
    void SetTextWidth(int AValue);
    bool TextWidthFit() const { return FTextWidthFit; } // Binary rows fill the width
    void SetTextWidthFit(bool AValue);
    int TextMaxLineLength() const { return FTextMaxLineLength; }
    void SetTextMaxLineLength(int AValue);
    bool TextNonPrintable() const { return FTextNonPrintable; }
    void SetTextNonPrintable(bool AValue);
    // Font: QWidget::setFont. Colours:
    void SetTextColor(const QColor &AColor);
    void SetTextBackColor(const QColor &AColor);
    void SetTextColorHex(const QColor &AColor);  // offsets column
    void SetTextColorHex2(const QColor &AColor); // every second hex group
    void SetTextColorHexBack(const QColor &AColor);
    QColor TextColor() const { return FTextColor; }
    QColor TextBackColor() const { return FTextBackColor; }
    QColor TextColorHexBack() const { return FTextColorHexBack; }
    // Code page of the 8-bit layouts (65001 = UTF-8, 28591 = Latin-1, ...).
    int TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(int ACodePage);
    // Decodes 8-bit bytes with the current code page (for selection texts).
    QString DecodeBytes(const QByteArray &ABytes) const;
    QByteArray EncodeText(const QString &AText) const;
    // UTF-16 byte order of the Unicode layouts (BOM FE FF = big endian).
    bool UnicodeBigEndian() const { return FUnicodeBE; }
    // The user's choice of byte order (until the next Open reads the mark).
    void SetUnicodeBigEndian(bool AValue);

    // --- base view operations ----------------------------------------------
    int64_t MousePosition(int X, int Y, bool StrictSelection = false) const;
    QPoint GetCoordinatesFromPos(int64_t Pos) const; // (0,0) when off page
    bool IsPosInView(int64_t Pos) const;
    int64_t PosBefore(int64_t Pos, TATLineType ALineType, TATDirection ADir) const;
    // 1-based line of Pos; 0 while the line table does not reach Pos (it
    // grows by a few MiB per call, CountLines completes it).
    int64_t GetLineNumberForPos(int64_t Pos);
    int64_t GetColNumberForPos(int64_t Pos) const; // 1-based within the row
    // Completes the line table (reads the rest of the file once; the size is
    // the view's own).
    void CountLines(int64_t BufferSize = 0);
    bool GetLineNumberOffset(int64_t ALine, bool AFromCurrent, int64_t &ACurrentLine, int64_t &AOffset);
    void ScrollHoriz(int APixels);
    void SetSelection(int64_t AStart, int64_t ALength, bool AScroll, bool AFireEvent = true, bool ARepaint = true);
    void SelectNone(bool ARepaint = true);
    int64_t SelStart() const { return FSelStart; }
    int64_t SelLength() const { return FSelLength; }
    int64_t SearchResultStart() const { return FSearchResultStart; }
    int64_t SearchResultLength() const { return FSearchResultLength; }
    // First byte of the page's first row.
    int64_t ViewPos() const { return FViewPos; }
    // Scrolls so that the page shows Pos (no caret change).
    void ScrollToPos(int64_t Pos);
    // Selected text: 8-bit text decoded with the code page, or the UTF-16 text
    // in the Unicode layouts. The short form stops at cSelShortLimit characters.
    QString SelTextW() const;
    QString SelTextShortW() const;
    QByteArray SelBytes(int64_t AMaxLen = -1) const;
    static constexpr int cSelShortLimit = 256;

    // --- caret -----------------------------------------------------------------
    void ChangeCaretPos(int X, int Y);
    void ChangeCaretTextPos(int64_t TextPos);
    void ForceCaretInView();
    void SelectAll();
    void SelectLine();
    void SelectLineAtPos(int64_t APos, TATLineType ALineType);
    void UpdateForSelectionBySearch();

    void SetPosOffset(int64_t Value);
    void SetPosLine(int64_t Value);
    void SetPosPercent(int64_t Value);
    int64_t GetPosOffset() const;  // 1-based offset of the first shown byte
    int64_t GetPosLine();          // line of the first shown byte
    int64_t GetPosPercent() const; // first shown byte in percent of the size

    std::function<void(QObject *Sender)> OnPositionChanged;
    std::function<void(QObject *Sender)> OnSelectionChange;
    int64_t CaretRowNumber() const { return FCaretRowNumber; }
    int64_t CaretColumnNumber() const { return FCaretColumnNumber; }
    int64_t CaretPositionOffset() const { return FCaretPositionOffset; }
    int64_t CaretTextPosition() const { return FCaretTextPosition; }
    QPoint CaretPosition() const { return FCaretPosition; }
    bool CaretVisible() const { return FCaretVisible; }
    bool CaretCreated() const { return FCaretCreated; }
    static constexpr int cCaretWidth = 2;
    static constexpr int cCaretHeight = 15;

    // --- search ------------------------------------------------------------
    // Searches from AFromPos (-1: from the caret), selects the hit
    // and keeps the state for FindNext. AText is a hex byte string with ftfHex.
    bool FindFirst(const QString &AText, TATFindOptions AOptions, int64_t AFromPos = -1);
    bool FindNext(bool AFindPrevious = false);
    QString SearchString() const { return FSearchText; }
    TATFindOptions SearchOptions() const { return FSearchOptions; }
    // The byte-level engine used by FindFirst/FindNext (exposed for tests and
    // benchmarks): the first hit at or after AFrom (before, backwards), -1 when none.
    int64_t FindBytes(const QByteArray &APattern, int64_t AFrom, bool ABackward, bool ACaseSens,
                      bool AWholeWords) const;
    // Paints the background of every occurrence of AText on screen in
    // AColor (AText and AOptions as for FindFirst, the backward flag aside);
    // an empty text turns it off. Only the rows shown are ever scanned.
    void SetHighlight(const QString &AText, TATFindOptions AOptions, const QColor &AColor);
    void ClearHighlight() { SetHighlight(QString(), ftfNone, FHighlightColor); }
    QString HighlightText() const { return FHighlightText; }
    TATFindOptions HighlightOptions() const { return FHighlightOptions; }
    QColor HighlightColor() const { return FHighlightColor; }
    // Starts of the highlighted occurrences in the byte range (what a paint
    // of that range marks).
    std::vector<int64_t> HighlightStartsIn(int64_t ARangeStart, int64_t ARangeEnd) const;

    // Metrics of the layout (monospace cells).
    int GetFontHeight() const;
    int GetFontWidthDigit() const;
    int RowCountOnPage() const; // whole rows that fit

    // Middle-button auto-scroll: on while the pointer's distance from where
    // the middle button went down sets the speed.
    bool NiceScrolling() const;
    void TimerNiceScrollTimer();

    // Test hook: the read window's size in bytes (memory stays bounded).
    int64_t ReadWindowBytes() const;
    // The characters drawn for the row that starts at ARowStart (cells joined;
    // in the hex layouts the offset, the hex groups and the characters
    // separated by blanks as drawn).
    QString RowDisplayText(int64_t ARowStart) const;
    // Start of the displayed row holding Pos, and of the row after it.
    int64_t RowStartOf(int64_t Pos) const { return RowStartFor(Pos); }
    int64_t NextRowStart(int64_t ARowStart) const { return RowAt(ARowStart).Next; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct TRow
    {
        int64_t Start = 0;
        int64_t End = 0;  // after the last shown character
        int64_t Next = 0; // start of the next row
    };
    // layout helpers
    TRow RowAt(int64_t ARowStart) const;
    int64_t RowStartFor(int64_t Pos) const;
    int64_t PrevRowStart(int64_t ARowStart) const;
    int64_t LineStartBefore(int64_t Pos) const;
    int RowChars() const; // the wrap width in characters
    int LeftMargin() const;
    int CellX(int64_t ARowStart, int64_t Pos) const; // X of a position in its row (no scroll)
    void PaintRow(QPainter &P, const TRow &R, int Y, const std::vector<int64_t> &AHighlights, int64_t AHighlightLen);
    void UpdateScrollBars();
    void SetViewPos(int64_t APos, bool AUpdateBar = true);
    void ScrollLines(int ALines);
    void ShowPage(int64_t APos);
    int Unit(int64_t Pos) const; // character at Pos (byte, or UTF-16 unit), -1 out of file
    bool IsLineEndAt(int64_t Pos, int *ALen = nullptr) const;
    bool IsWordSep(int AChar) const;
    bool IsBlank(int AChar) const;
    void AfterScroll();
    void PlaceCaretAgain();
    void HideCaret();
    void FireSelectionChange();
    void LayoutChanged();
    void ExtendLineTable(int64_t AUpTo, int64_t ABudget);
    QByteArray NeedleFor(const QString &AText, TATFindOptions AOptions, bool &AOk) const;

    std::unique_ptr<TTLATBinHexFile> FFile;
    std::unique_ptr<TTLATBinHexDecoder> FDecoder;
    TATBinHexMode FMode = vbmodeText;
    bool FTextWrap = false;
    int FTextWidth = 80;
    bool FTextWidthFit = false;
    int FTextMaxLineLength = 1000;
    bool FTextNonPrintable = false;
    int FTextEncoding = 65001;
    bool FUnicodeBE = false;
    QColor FTextColor;
    QColor FTextBackColor;
    QColor FTextColorHex;
    QColor FTextColorHex2;
    QColor FTextColorHexBack;

    int64_t FViewPos = 0;
    int FHScroll = 0; // pixels
    bool FInBarUpdate = false;

    int64_t FSelStart = 0;
    int64_t FSelLength = 0;
    int64_t FMouseStart = -1; // the mouse selection anchor
    bool FMouseDown = false;
    int64_t FSearchResultStart = -1;
    int64_t FSearchResultLength = 0;
    QString FSearchText;
    TATFindOptions FSearchOptions = ftfNone;
    QString FHighlightText;
    TATFindOptions FHighlightOptions = ftfNone;
    QColor FHighlightColor = QColor(Qt::yellow);

    int64_t FDblClickPos = -1;
    bool FMouseTriClick = false;
    bool FInDoubleClick = false;
    qint64 FMouseTriTime = 0;

    // line table: count of line starts before each checkpoint block
    std::vector<int64_t> FLineCheckpoints;
    int64_t FLineTableEnd = 0;   // bytes covered by the checkpoints
    int64_t FLineTableLines = 0; // line ends counted within the covered bytes
    bool FLineTableLastCR = false;

    // caret state
    int64_t FCaretRowNumber = 0;
    int64_t FCaretColumnNumber = 0;
    int64_t FCaretPositionOffset = 0;
    bool FUpdateTextShiftPosition = false;
    bool FCaretCreated = false;
    bool FCaretVisible = false;
    QPoint FCaretPosition;
    int64_t FCaretTextPosition = 0;
    int64_t FTextShiftPosition = 0;
    int FCaretUpDownWishedX = 0;
    bool FCaretVerticallyOutOfView = false;
    bool FSetCaretAtSelEnd = false;
    bool FCaretBlinkOn = true;
    QTimer *FCaretTimer = nullptr;
    QTimer *FNiceScrollTimer = nullptr;
    // The font as drawn: spaced so that every character advances by exactly
    // the cell width, whatever fractions the font's own advance has.
    QFont FDrawFont;
    bool FFixedPitch = true;
    void UpdateDrawFont();
    QPoint FNiceScrollOrigin;
    QPoint FNiceScrollPointer;
    void StopNiceScroll();
};
