/*
 * Shows a file as text, fixed-width characters or hex rows in a Qt scroll area, laying rows out on
 * demand from the byte at the top of the view, FViewPos. RowAt turns a row start into the row's
 * end and the next row's start, and BuildCells turns those bytes into cells on a column grid;
 * painting, hit testing and caret placement share both, which keeps them in agreement. Scrolling
 * goes back through RowStartFor to find a row start, then the bars and the caret are brought in
 * line. Line numbers come from a separate table of checkpoints that grows as positions are asked
 * for. Positions are byte offsets, even in the two-byte modes.
 */
#include "TLATBinHex.h"

#include "TLATBinHexFile.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace {

// An even size, so a two-byte unit does not straddle two blocks and ExtendLineTable can pair bytes
// from the start of its buffer.
constexpr int64_t cLineBlock = 1 << 20;     // bytes per line-table checkpoint
// Equals 32 blocks. When it runs out GetLineNumberForPos answers 0, but the table keeps what was
// counted: on a fresh table a caret at 100 MiB gets its number on the fourth call.
constexpr int64_t cLineBudget = 32ll << 20; // bytes counted per caret move at most
constexpr int cTabSize = 8;

// Takes an int so that the -1 Unit gives for an unreadable position passes through as "no line
// end".
inline bool IsLineEndChar(int c)
{
    return c == '\n' || c == '\r';
}

// Uses the low eight bits of b, so callers can pass a shifted 16-bit unit: 0x3F gives "3F".
QString HexByte(int b)
{
    static const char digits[] = "0123456789ABCDEF";
    QString s(2, QChar(u'0'));
    s[0] = QChar(digits[(b >> 4) & 15]);
    s[1] = QChar(digits[b & 15]);
    return s;
}

// A drawn cell of a row: the first byte it shows and the column it starts at.
struct TCell
{
    // -1 for the offset column, which hit testing, selection and highlighting pass over.
    int64_t Pos;
    // Counted in digit widths from the row's left edge, before the horizontal scroll is taken off.
    int Col;
    int Width; // columns
    // Can be longer than Width: a character outside the basic plane is two QChars in one column.
    QString Text;
    int Kind; // 0 text, 1 hex digits, 2 offset/decoration
};

} // namespace

// ---------------------------------------------------------------------------

TTLATBinHex::TTLATBinHex(QWidget *Owner)
    : QAbstractScrollArea(Owner), FFile(std::make_unique<TTLATBinHexFile>()),
      FDecoder(std::make_unique<TTLATBinHexDecoder>(65001))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole viewport itself before drawing rows, so Qt's own fill would be
    // wasted work.
    viewport()->setAutoFillBackground(false);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(f);
    // Called here because setFont raises no font change event when the font stays the same, and
    // FDrawFont must be ready before the first paint.
    UpdateDrawFont();
    FTextColor = palette().color(QPalette::Text);
    FTextBackColor = palette().color(QPalette::Base);
    FTextColorHex = QColor(0x00, 0x00, 0x80);
    FTextColorHex2 = QColor(0x00, 0x00, 0xFF);
    FTextColorHexBack = FTextBackColor;
    FCaretTimer = new QTimer(this);
    // cursorFlashTime covers a full on and off cycle, so the timer runs at half of it: 1000 ms
    // gives a toggle every 500 ms. Zero or less falls back to 500.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    FCaretTimer->setInterval(flash > 0 ? flash / 2 : 500);
    QObject::connect(FCaretTimer, &QTimer::timeout, this, [this] {
        FCaretBlinkOn = !FCaretBlinkOn;
        viewport()->update(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)));
    });
    FNiceScrollTimer = new QTimer(this);
    FNiceScrollTimer->setInterval(40);
    QObject::connect(FNiceScrollTimer, &QTimer::timeout, this, [this] { TimerNiceScrollTimer(); });
    // Line and page steps of the bar scroll by rows; dragging maps the bar
    // value onto the file proportionally.
    QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        int lines = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            lines = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            lines = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            // One row less than the page, so the last row read stays visible at the top: a 40-row
            // page moves by 39. The minimum of 1 keeps a one-row viewport moving.
            lines = std::max(1, RowCountOnPage() - 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            lines = -std::max(1, RowCountOnPage() - 1);
            break;
        default:
            // Dragging and jumps to either end are left to the bar and reach the view through
            // scrollContentsBy.
            return;
        }
        ScrollLines(lines);
        // Qt emits actionTriggered after moving the slider position but before the value follows
        // it. Resetting the position to the value ScrollLines produced cancels the bar's own step,
        // which would otherwise scroll a second time; the flag keeps scrollContentsBy out of it.
        FInBarUpdate = true;
        const int v = verticalScrollBar()->value();
        verticalScrollBar()->setSliderPosition(v);
        FInBarUpdate = false;
        AfterScroll();
    });
}

// Defaulted here and not inline because unique_ptr needs the complete type of what it deletes.
TTLATBinHex::~TTLATBinHex() = default;

// --- file --------------------------------------------------------------------

bool TTLATBinHex::Open(const QString &FileName)
{
    // Closing first means a failed open leaves an empty view, not the previous file with stale
    // positions.
    Close();
    if (!FFile->Open(FileName))
        return false;
    // The bytes FE FF at the start select big-endian units; other beginnings mean little-endian.
    // Set in every mode, so a later switch to a two-byte mode finds it ready, and before
    // LayoutChanged, whose rows depend on it.
    FUnicodeBE = FFile->Byte(0) == 0xFE && FFile->Byte(1) == 0xFF;
    LayoutChanged();
    return true;
}

void TTLATBinHex::Close()
{
    FFile->Close();
    FViewPos = 0;
    FHScroll = 0;
    FSelStart = FSelLength = 0;
    // -1 stands for "no anchor"; SetMode leaves negative positions unaligned for that reason.
    FMouseStart = -1;
    FSearchResultStart = -1;
    FSearchResultLength = 0;
    FCaretTextPosition = 0;
    FTextShiftPosition = 0;
    FCaretRowNumber = FCaretColumnNumber = FCaretPositionOffset = 0;
    FCaretVerticallyOutOfView = false;
    // The checkpoints, the end offset, the line count and the trailing CR flag describe one scan
    // and have to be reset together, or the next extension would continue from a wrong count.
    FLineCheckpoints.clear();
    FLineTableEnd = FLineTableLines = 0;
    FLineTableLastCR = false;
    UpdateScrollBars();
    viewport()->update();
}

bool TTLATBinHex::IsFileOpened() const
{
    return FFile->IsOpen();
}

QString TTLATBinHex::FileName() const
{
    return FFile->Name();
}

int64_t TTLATBinHex::FileSize() const
{
    return FFile->Size();
}

void TTLATBinHex::Reload()
{
    // The file may have shrunk or changed, so positions are clamped to the new size and the line
    // table starts over.
    FFile->Refresh();
    FLineCheckpoints.clear();
    FLineTableEnd = FLineTableLines = 0;
    FLineTableLastCR = false;
    const int64_t size = FileSize();
    // The start is clamped before the length so that size minus start cannot go negative: with a
    // new size of 100, a selection of 50 bytes at 80 becomes 20 bytes at 80.
    FSelStart = std::min(FSelStart, size);
    FSelLength = std::min(FSelLength, size - FSelStart);
    // Changed content can move line ends, so the old top position may now lie inside a row.
    FViewPos = RowStartFor(std::min(FViewPos, size));
    LayoutChanged();
}

int64_t TTLATBinHex::ReadWindowBytes() const
{
    return FFile->WindowBytes();
}

// --- look ---------------------------------------------------------------------

void TTLATBinHex::SetMode(TATBinHexMode AMode)
{
    if (AMode == FMode)
        return;
    // Set before anything below, since CharSize and RowStartFor answer for the current mode.
    FMode = AMode;
    const int c = CharSize();
    // Rounds down to a whole unit counted from the start of the file: 7 becomes 6 in a two-byte
    // mode. Negative markers pass unchanged.
    auto align = [c](int64_t p) { return p < 0 ? p : p - p % c; };
    FSelStart = align(FSelStart);
    FSelLength = align(FSelLength);
    FCaretTextPosition = align(FCaretTextPosition);
    FTextShiftPosition = align(FTextShiftPosition);
    if (FMouseStart >= 0)
        FMouseStart = align(FMouseStart);
    // Two-byte modes recognise line ends by unit and not by byte, so counts made in the old mode
    // do not carry over.
    FLineCheckpoints.clear();
    FLineTableEnd = FLineTableLines = 0;
    FLineTableLastCR = false;
    FHScroll = 0;
    FViewPos = RowStartFor(std::clamp<int64_t>(FViewPos, 0, FileSize()));
    LayoutChanged();
    // The same bytes take a different number of rows in the new layout, which can push the caret
    // off the page.
    if (FCaretTextPosition >= 0 && !IsPosInView(FCaretTextPosition))
        ScrollToPos(FCaretTextPosition);
    PlaceCaretAgain();
}

int TTLATBinHex::CharSize() const
{
    // The step in bytes between neighbouring positions, used by the row, caret, selection and
    // line-counting code alike.
    return (FMode == vbmodeUnicode || FMode == vbmodeUHex) ? 2 : 1;
}

void TTLATBinHex::SetTextWrap(bool AValue)
{
    if (FTextWrap == AValue)
        return;
    FTextWrap = AValue;
    // A horizontal offset kept from long unwrapped rows would hide the start of the rewrapped
    // ones.
    FHScroll = 0;
    LayoutChanged();
}

void TTLATBinHex::SetTextWidth(int AValue)
{
    // The lower bound matters: RowStartFor takes a remainder by the row width, so zero would
    // divide by zero.
    FTextWidth = std::clamp(AValue, 1, 100000);
    LayoutChanged();
}

void TTLATBinHex::SetTextWidthFit(bool AValue)
{
    FTextWidthFit = AValue;
    LayoutChanged();
}

void TTLATBinHex::SetTextMaxLineLength(int AValue)
{
    // Caps the characters RowAt decodes for one row, and with that the cost of painting a file
    // without line ends.
    FTextMaxLineLength = std::clamp(AValue, 1, 1000000);
    LayoutChanged();
}

void TTLATBinHex::SetTextNonPrintable(bool AValue)
{
    FTextNonPrintable = AValue;
    viewport()->update();
}

void TTLATBinHex::SetTextColor(const QColor &AColor)
{
    FTextColor = AColor;
    viewport()->update();
}

void TTLATBinHex::SetTextBackColor(const QColor &AColor)
{
    FTextBackColor = AColor;
    viewport()->update();
}

void TTLATBinHex::SetTextColorHex(const QColor &AColor)
{
    FTextColorHex = AColor;
    viewport()->update();
}

void TTLATBinHex::SetTextColorHex2(const QColor &AColor)
{
    FTextColorHex2 = AColor;
    viewport()->update();
}

void TTLATBinHex::SetTextColorHexBack(const QColor &AColor)
{
    FTextColorHexBack = AColor;
    viewport()->update();
}

void TTLATBinHex::SetTextEncoding(int ACodePage)
{
    // The line table survives a change of encoding because it counts raw CR and LF bytes, not
    // decoded characters.
    FTextEncoding = ACodePage;
    FDecoder->SetCodePage(ACodePage);
    LayoutChanged();
}

void TTLATBinHex::SetUnicodeBigEndian(bool AValue)
{
    if (FUnicodeBE == AValue)
        return;
    FUnicodeBE = AValue;
    LayoutChanged();
}

QString TTLATBinHex::DecodeBytes(const QByteArray &ABytes) const
{
    return FDecoder->DecodeBytes(ABytes);
}

QByteArray TTLATBinHex::EncodeText(const QString &AText) const
{
    return FDecoder->EncodeText(AText);
}

void TTLATBinHex::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The letter spacing is adjusted before the layout is redone, so the repaint already has a
        // font that fits the new grid.
        UpdateDrawFont();
        LayoutChanged();
    }
}

// Run after a change that can move row boundaries: the top position is pulled back to the start of
// the row that now holds it. In binary mode, a view at 160 with rows going from 80 to 100 bytes
// moves to 100. The caret is not placed here; resizeEvent and SetMode do that afterwards.
void TTLATBinHex::LayoutChanged()
{
    if (FViewPos > 0)
        FViewPos = RowStartFor(std::min(FViewPos, FileSize()));
    UpdateScrollBars();
    viewport()->update();
}

// --- metrics and rows ----------------------------------------------------------

void TTLATBinHex::UpdateDrawFont()
{
    FDrawFont = font();
    const qreal real = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    FDrawFont.setLetterSpacing(QFont::AbsoluteSpacing, qreal(GetFontWidthDigit()) - real);
    // PaintRow joins cells into runs only when this holds.
    FFixedPitch = QFontInfo(font()).fixedPitch();
}

int TTLATBinHex::GetFontHeight() const
{
    const QFontMetrics fm(font());
    const int h = fm.height();
    // Stays at 1 or more because row counts and mouse rows are divided by it.
    return h > 0 ? h : std::max(1, font().pixelSize());
}

int TTLATBinHex::GetFontWidthDigit() const
{
    // At least 1, as viewport widths are divided by it.
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

int TTLATBinHex::RowCountOnPage() const
{
    // Counts full rows: 405 pixels at 20 per row is 20. paintEvent draws one more for the cut-off
    // row at the bottom.
    return std::max(1, viewport()->height() / GetFontHeight());
}

// Units per row in the fixed layouts and the character limit of a row in the text ones. Both hex
// layouts cover 16 bytes: 16 units of one byte or 8 units of two.
int TTLATBinHex::RowChars() const
{
    switch (FMode) {
    case vbmodeBinary:
        if (FTextWidthFit)
            return std::max(1, viewport()->width() / GetFontWidthDigit());
        return FTextWidth;
    case vbmodeHex:
        return 16;
    case vbmodeUHex:
        return 8;
    default:
        break;
    }
    int n = FTextMaxLineLength;
    // One column is held back when wrapping: 800 pixels at 8 per digit allow 99 characters, or
    // fewer if the maximum line length is smaller.
    if (FTextWrap)
        n = std::min(n, std::max(1, viewport()->width() / GetFontWidthDigit() - 1));
    return std::max(1, n);
}

int TTLATBinHex::LeftMargin() const
{
    // CellX, MousePosition and PaintRow apply the same margin, so the caret, clicks and drawing
    // share one origin.
    return 0;
}

// The byte or 16-bit unit at Pos. In two-byte modes the result is -1 if either byte is
// unavailable, so a lone last byte of an odd-sized file is not a unit. Little-endian bytes 0D 00
// give 0x0D.
int TTLATBinHex::Unit(int64_t Pos) const
{
    if (CharSize() == 1)
        return FFile->Byte(Pos);
    const int a = FFile->Byte(Pos);
    const int b = FFile->Byte(Pos + 1);
    if (a < 0 || b < 0)
        return -1;
    return FUnicodeBE ? (a << 8) | b : (b << 8) | a;
}

// CR followed by LF is one line end, reported as 2 bytes or 4 in two-byte modes; a lone CR or LF
// is one unit. ALen is left untouched when the answer is false. Asked at the LF of such a pair it
// still answers true, so callers that may land there check for the preceding CR themselves.
bool TTLATBinHex::IsLineEndAt(int64_t Pos, int *ALen) const
{
    const int c = Unit(Pos);
    if (!IsLineEndChar(c))
        return false;
    if (ALen) {
        const int cs = CharSize();
        *ALen = (c == '\r' && Unit(Pos + cs) == '\n') ? 2 * cs : cs;
    }
    return true;
}

bool TLATIsWordSeparator(int AChar, int ACharSize)
{
    // A negative unit, past the end of the data, closes a word like a blank would.
    if (AChar < 0)
        return true;
    // A single byte of 0x80 or more may be part of a multi-byte character and cannot be classified
    // alone, so it counts as part of a word. A 16-bit unit is judged by its Unicode class.
    if (AChar >= 0x80)
        return ACharSize == 2 ? !QChar(char16_t(AChar)).isLetterOrNumber() : false;
    // The value is within 0 to 0x7F here, as std::isalnum requires. An underscore belongs to a
    // word, a hyphen does not.
    return !(std::isalnum(AChar) || AChar == '_');
}

bool TTLATBinHex::IsWordSep(int AChar) const
{
    return TLATIsWordSeparator(AChar, CharSize());
}

// The bounds of a URL for SelectLineAtPos: quotes and angle brackets end it along with blanks, so
// an address inside an HTML attribute is picked without its quotes.
bool TTLATBinHex::IsBlank(int AChar) const
{
    return AChar < 0 || AChar == ' ' || AChar == '\t' || IsLineEndChar(AChar) || AChar == '"' || AChar == '<' ||
           AChar == '>';
}

// A row from its first byte: text layouts stop at a line end or at the wrap
// width, the fixed layouts take a fixed number of bytes.
TTLATBinHex::TRow TTLATBinHex::RowAt(int64_t ARowStart) const
{
    // End is where the shown text stops, Next where the following row begins. They differ only
    // when a line end closes the row, and other methods use End == Next to recognise a wrapped row
    // or a last row without a line end. At the end of the file Start, End and Next are equal,
    // which tells loops to stop.
    TRow r;
    const int64_t size = FileSize();
    r.Start = std::clamp<int64_t>(ARowStart, 0, size);
    const int cs = CharSize();
    const int chars = RowChars();
    if (FMode == vbmodeBinary || FMode == vbmodeHex || FMode == vbmodeUHex) {
        r.End = r.Next = std::min(size, r.Start + int64_t(chars) * cs);
        return r;
    }
    int64_t p = r.Start;
    int n = 0;
    while (p < size) {
        int len = 0;
        // Tested before the width limit, so a line that exactly fills the row takes its line end
        // along instead of leaving an empty row behind. For "ab", CR, LF at offset 0, End is 2 and
        // Next is 4.
        if (IsLineEndAt(p, &len)) {
            r.End = p;
            r.Next = std::min(size, p + len);
            return r;
        }
        if (n >= chars)
            break;
        if (cs == 1) {
            char32_t code;
            p += FDecoder->Decode(*FFile, p, code);
        } else {
            const int u = Unit(p);
            // A surrogate pair counts as one character of four bytes, so wrapping does not cut it
            // in half.
            p += (QChar::isHighSurrogate(char16_t(u)) && QChar::isLowSurrogate(char16_t(Unit(p + 2)))) ? 4 : 2;
        }
        ++n;
    }
    // The last step may go past the end when the final unit is incomplete.
    r.End = r.Next = std::min(p, size);
    return r;
}

// The start of the line around Pos, scanning back a bounded distance; a line
// longer than that is cut into rows on a fixed grid so that every position
// maps to the same row whichever way it was reached.
int64_t TTLATBinHex::LineStartBefore(int64_t Pos) const
{
    const int cs = CharSize();
    int64_t q = Pos;
    // A position on the LF of a CRLF pair belongs to the line that the CR ends; without this step
    // the scan would meet that CR at once and take the LF for a line start.
    if (q > 0 && Unit(q) == '\n' && Unit(q - cs) == '\r')
        q -= cs;
    // Counted in units: 65536 bytes' worth, or four rows if that is more.
    const int64_t limit = std::max<int64_t>(int64_t(RowChars()) * 4, 65536 / cs);
    int64_t k = q - cs;
    int64_t steps = 0;
    while (k >= 0 && steps < limit) {
        if (IsLineEndChar(Unit(k)))
            return k + cs;
        k -= cs;
        ++steps;
    }
    if (k < 0)
        return 0;
    // With 100 one-byte characters per row, a position of 250037 with no line end in reach maps to
    // 250000. The grid starts at the file's first byte, so the result does not depend on where the
    // scan began.
    const int64_t grid = int64_t(RowChars()) * cs;
    return q - q % grid;
}

int64_t TTLATBinHex::RowStartFor(int64_t Pos) const
{
    const int64_t size = FileSize();
    const int cs = CharSize();
    Pos = std::clamp<int64_t>(Pos, 0, size);
    // A position in the middle of a two-byte unit is moved to the unit's first byte.
    Pos -= Pos % cs;
    if (FMode == vbmodeBinary || FMode == vbmodeHex || FMode == vbmodeUHex) {
        const int64_t w = int64_t(RowChars()) * cs;
        // Fixed rows need no scan: in hex mode position 37 lies in the row at 32.
        return Pos - Pos % w;
    }
    // Walks forward from the line's start because a wrap position depends on the characters before
    // it and cannot be computed backwards.
    int64_t s = LineStartBefore(Pos);
    for (int guard = 0; guard < 1000000; ++guard) {
        const TRow r = RowAt(s);
        if (Pos < r.Next)
            return s;
        if (r.Next <= s) // the empty row at the end of the file
            return s;
        // Decides where the end of the file is shown: "abc" has position 3 on the row at 0, while
        // "abc" plus LF has position 4 on an empty row of its own at 4, caught by the test above.
        if (r.Next >= size && r.End == r.Next)
            return s; // the last row, without a line end
        s = r.Next;
    }
    return s;
}

int64_t TTLATBinHex::PrevRowStart(int64_t ARowStart) const
{
    if (ARowStart <= 0)
        return 0;
    // The byte before a row start is the previous row's last character or line end, so the row
    // that holds it is the one wanted.
    return RowStartFor(ARowStart - 1);
}

// Cells of a row in the current layout.
static void BuildCells(const TTLATBinHex &V, const TTLATBinHexFile &F, const TTLATBinHexDecoder &D, TATBinHexMode AMode,
                       int64_t AStart, int64_t AEnd, int ARowChars, bool ANonPrintable, bool AUnicodeBE,
                       std::vector<TCell> &ACells)
{
    Q_UNUSED(V);
    ACells.clear();
    // Control characters, DEL and the range 0x80 to 0x9F become a dot, so they neither vanish nor
    // disturb the grid.
    auto shown = [](char32_t c) -> QString {
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral(".");
        if (c >= 0x80 && c < 0xA0)
            return QStringLiteral(".");
        return QString::fromUcs4(&c, 1);
    };
    if (AMode == vbmodeHex || AMode == vbmodeUHex) {
        const int64_t size = F.Size();
        // Eight digits cover sizes below 4 GiB; a size of 0x100000000 needs ten. Stopping at 16
        // also keeps the shift below 64 bits.
        int digits = 8;
        while (digits < 16 && (uint64_t(size) >> (digits * 4)) != 0)
            digits += 2;
        QString off = QString::number(AStart, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
        ACells.push_back({-1, 0, digits, off, 2});
        const int offW = digits + 2;
        if (AMode == vbmodeHex) {
            for (int i = 0; i < 16; ++i) {
                const int64_t p = AStart + i;
                if (p >= AEnd)
                    break;
                // Three columns per byte with one more after the eighth: with eight offset digits,
                // byte 7 sits at column 31 and byte 8 at 35.
                ACells.push_back({p, offW + i * 3 + (i >= 8 ? 1 : 0), 2, HexByte(F.Byte(p)), 1});
            }
            // Computed from the full row width, so the characters column stays in place when the
            // last row is short. With eight offset digits it starts at column 60.
            const int chars = offW + 16 * 3 + 2;
            for (int i = 0; i < 16; ++i) {
                const int64_t p = AStart + i;
                if (p >= AEnd)
                    break;
                ACells.push_back({p, chars + i, 1, shown(D.TableChar(F.Byte(p)).unicode()), 0});
            }
        } else {
            for (int i = 0; i < 8; ++i) {
                const int64_t p = AStart + 2 * i;
                if (p + 1 >= AEnd + 1 && p >= AEnd)
                    break;
                const int a = F.Byte(p), b = F.Byte(p + 1);
                // The digits show the unit's value and not its byte order: bytes 41 00 read
                // little-endian appear as 0041. A missing second byte counts as 0.
                const int u = AUnicodeBE ? (a << 8) | std::max(b, 0) : (std::max(b, 0) << 8) | a;
                ACells.push_back({p, offW + i * 5 + (i >= 4 ? 1 : 0), 4, HexByte(u >> 8) + HexByte(u & 0xFF), 1});
            }
            const int chars = offW + 8 * 5 + 2;
            for (int i = 0; i < 8; ++i) {
                const int64_t p = AStart + 2 * i;
                if (p >= AEnd)
                    break;
                const int a = F.Byte(p), b = std::max(F.Byte(p + 1), 0);
                const int u = AUnicodeBE ? (a << 8) | b : (b << 8) | a;
                // Half of a surrogate pair is no character by itself and this layout shows unit by
                // unit, hence the dot.
                QString s =
                    (u < 0x20 || QChar::isSurrogate(char16_t(u))) ? QStringLiteral(".") : QString(QChar(char16_t(u)));
                ACells.push_back({p, chars + i, 1, s, 0});
            }
        }
        return;
    }
    if (AMode == vbmodeBinary) {
        int col = 0;
        for (int64_t p = AStart; p < AEnd; ++p)
            ACells.push_back({p, col++, 1, shown(D.TableChar(F.Byte(p)).unicode()), 0});
        return;
    }
    Q_UNUSED(ARowChars);
    int col = 0;
    int64_t p = AStart;
    while (p < AEnd) {
        char32_t code;
        int len;
        if (AMode == vbmodeUnicode) {
            auto unit = [&](int64_t q) {
                const int a = F.Byte(q), b = F.Byte(q + 1);
                if (a < 0 || b < 0)
                    return -1;
                return AUnicodeBE ? (a << 8) | b : (b << 8) | a;
            };
            const int u = unit(p);
            const int u2 = unit(p + 2);
            if (u >= 0 && QChar::isHighSurrogate(char16_t(u)) && u2 >= 0 && QChar::isLowSurrogate(char16_t(u2))) {
                code = QChar::surrogateToUcs4(char16_t(u), char16_t(u2));
                len = 4;
            } else {
                // An unpaired surrogate or an incomplete last unit is shown as the replacement
                // character and takes two bytes, so the walk goes on.
                code = (u < 0 || QChar::isSurrogate(char16_t(u))) ? 0xFFFD : char32_t(u);
                len = 2;
            }
        } else {
            len = D.Decode(F, p, code);
        }
        // No cell is made for the mark, so CellX places position 0 at the first real character.
        if (p == 0 && code == 0xFEFF) {
            // The byte-order mark says how to read the text; it is not part of it.
            p += len;
            continue;
        }
        if (code == '\t') {
            // Tab stops are counted from the row's start: at column 5 the tab takes 3 columns, at
            // column 8 it takes 8. The visible arrow is padded to the same width, so showing marks
            // does not shift the text.
            const int w = cTabSize - col % cTabSize;
            QString t = ANonPrintable ? QString(QChar(0x2192)) + QString(w - 1, QLatin1Char(' '))
                                      : QString(w, QLatin1Char(' '));
            ACells.push_back({p, col, w, t, 0});
            col += w;
        } else if (code == ' ' && ANonPrintable) {
            ACells.push_back({p, col++, 1, QString(QChar(0x00B7)), 0});
        } else {
            ACells.push_back({p, col++, 1, shown(code), 0});
        }
        p += len;
    }
}

int TTLATBinHex::CellX(int64_t ARowStart, int64_t Pos) const
{
    const TRow r = RowAt(ARowStart);
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    const int cw = GetFontWidthDigit();
    int lastEnd = 0;
    for (const TCell &c : cells) {
        if (c.Pos < 0)
            continue;
        // Takes the first cell at or after Pos, so a position inside a multi-byte character lands
        // on the next one. In hex layouts only digit cells qualify, which keeps the caret out of
        // the offset and characters columns.
        if (c.Pos >= Pos && (c.Kind == 1 || FMode == vbmodeText || FMode == vbmodeUnicode || FMode == vbmodeBinary))
            return LeftMargin() + c.Col * cw;
        if (c.Kind == 1 || FMode == vbmodeText || FMode == vbmodeUnicode || FMode == vbmodeBinary)
            lastEnd = c.Col + c.Width;
    }
    // Past the last cell the result is that cell's right edge, where the caret stands at the end
    // of a line; an empty row gives the left margin.
    return LeftMargin() + lastEnd * cw;
}

// --- scrolling -------------------------------------------------------------------

void TTLATBinHex::UpdateScrollBars()
{
    // Setting ranges and values makes Qt call scrollContentsBy, which would turn the rounded bar
    // value back into a position and move the view. The flag blocks that.
    FInBarUpdate = true;
    const int64_t size = FileSize();
    QScrollBar *vb = verticalScrollBar();
    const int64_t units = size / CharSize();
    // The bar works in int, so it is capped at a million steps; in a 10 GB file read as single
    // bytes one step stands for about 10000 bytes.
    const int max = int(std::min<int64_t>(units, 1000000));
    vb->setRange(0, max);
    vb->setPageStep(std::max(1, int(std::min<int64_t>(max, RowCountOnPage()))));
    vb->setSingleStep(1);
    vb->setValue(size > 0 ? int(double(FViewPos) / double(size) * max) : 0);
    // Horizontal: as wide as the widest row of the page.
    const int cw = GetFontWidthDigit();
    int cols = 0;
    if (FMode == vbmodeHex)
        cols = 10 + 16 * 3 + 2 + 16 + 2;
    else if (FMode == vbmodeUHex)
        cols = 10 + 8 * 5 + 2 + 8 + 2;
    else if (FMode == vbmodeBinary)
        cols = RowChars() + 1;
    else if (!FTextWrap && IsFileOpened()) {
        // Only the rows on the page are measured, so the horizontal range can change while
        // scrolling vertically.
        int64_t s = FViewPos;
        const int n = RowCountOnPage() + 1;
        std::vector<TCell> cells;
        for (int i = 0; i < n && s <= size; ++i) {
            const TRow r = RowAt(s);
            BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE,
                       cells);
            if (!cells.empty())
                cols = std::max(cols, cells.back().Col + cells.back().Width + 1);
            if (r.Next <= s)
                break;
            s = r.Next;
        }
    }
    QScrollBar *hb = horizontalScrollBar();
    const int hmax = std::max(0, cols * cw - viewport()->width());
    // The range is kept at least as far as the current offset; otherwise setValue would cut it
    // back when a page of shorter rows comes into view.
    hb->setRange(0, std::max(hmax, FHScroll));
    hb->setPageStep(std::max(1, viewport()->width()));
    hb->setSingleStep(cw);
    hb->setValue(FHScroll);
    FInBarUpdate = false;
}

// Clamps to the file but does not look for a row start: the callers here pass one already.
void TTLATBinHex::SetViewPos(int64_t APos, bool AUpdateBar)
{
    FViewPos = std::clamp<int64_t>(APos, 0, FileSize());
    if (AUpdateBar)
        UpdateScrollBars();
    viewport()->update();
}

void TTLATBinHex::ScrollLines(int ALines)
{
    int64_t s = FViewPos;
    if (ALines > 0) {
        // never past the page that shows the end of the file
        int64_t maxTop = RowStartFor(FileSize());
        for (int i = 1; i < RowCountOnPage() && maxTop > 0; ++i)
            maxTop = PrevRowStart(maxTop);
        for (int i = 0; i < ALines && s < maxTop; ++i) {
            const TRow r = RowAt(s);
            if (r.Next <= s)
                break;
            s = r.Next;
        }
        // Stops at maxTop, but a view that is already below it, for instance after the window
        // grew, stays where it is instead of jumping up.
        s = std::min(s, std::max(maxTop, FViewPos));
    } else {
        for (int i = 0; i < -ALines && s > 0; ++i)
            s = PrevRowStart(s);
    }
    SetViewPos(s);
}

// Puts the row holding APos at the top, or higher up when the file's end would leave blank space
// below.
void TTLATBinHex::ShowPage(int64_t APos)
{
    int64_t s = RowStartFor(APos);
    int64_t maxTop = RowStartFor(FileSize());
    for (int i = 1; i < RowCountOnPage() && maxTop > 0; ++i)
        maxTop = PrevRowStart(maxTop);
    SetViewPos(std::min(s, maxTop));
}

void TTLATBinHex::ScrollToPos(int64_t Pos)
{
    Pos = std::clamp<int64_t>(Pos, 0, FileSize());
    if (!IsPosInView(Pos))
        ShowPage(Pos);
    // Taken after the vertical scroll, because GetCoordinatesFromPos answers (0, 0) for a position
    // off the page.
    const int x = GetCoordinatesFromPos(Pos).x();
    // Brings the position to the middle: in an 800-pixel view x = 1000 scrolls by 600 and ends at
    // 400.
    if (x < 0 || x >= viewport()->width())
        ScrollHoriz(x - viewport()->width() / 2);
}

void TTLATBinHex::ScrollHoriz(int APixels)
{
    const int old = FHScroll;
    // Limited on the left here; on the right UpdateScrollBars stretches the range to fit.
    FHScroll = std::max(0, FHScroll + APixels);
    if (FHScroll == old)
        return;
    UpdateScrollBars();
    viewport()->update();
}

void TTLATBinHex::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    if (FInBarUpdate)
        return;
    const int h = horizontalScrollBar()->value();
    if (h != FHScroll) {
        FHScroll = h;
        viewport()->update();
        PlaceCaretAgain();
    }
    QScrollBar *vb = verticalScrollBar();
    const int max = vb->maximum();
    const int64_t size = FileSize();
    // The same formula as in UpdateScrollBars, so an equal value means the bar did not move.
    // Without the check a horizontal scroll would round the top position to the bar's coarse
    // steps.
    const int cur = size > 0 ? int(double(FViewPos) / double(size) * max) : 0;
    if (vb->value() != cur && max > 0) {
        const int64_t pos = vb->value() >= max ? size : int64_t(double(vb->value()) / max * double(size));
        const int64_t s = RowStartFor(pos);
        // Written directly, without resetting the bar, so the thumb stays where the user drags it.
        FViewPos = s;
        // At the bottom the view shows a full last page rather than the last row alone.
        if (vb->value() >= max)
            ShowPage(size);
        viewport()->update();
        AfterScroll();
    }
}

void TTLATBinHex::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    LayoutChanged();
    // A new width can rewrap the text, so the caret's pixel place is worked out again from its
    // text position.
    PlaceCaretAgain();
}

// --- positions and coordinates ---------------------------------------------------------

bool TTLATBinHex::IsPosInView(int64_t Pos) const
{
    if (!IsFileOpened() || Pos < FViewPos || Pos < 0)
        return false;
    const int64_t size = FileSize();
    if (Pos > size)
        return false;
    int64_t s = FViewPos;
    const int n = RowCountOnPage();
    for (int i = 0; i < n; ++i) {
        const TRow r = RowAt(s);
        // Rows are contiguous and Pos is not before the first, so the first row that ends beyond
        // Pos holds it.
        if (Pos < r.Next)
            return true;
        // Only Pos == size is left to settle at this point. "abc" has position 3 on its row; "abc"
        // plus LF sends position 4 on to the empty row after it, which counts only if the page has
        // room for it.
        if (r.Next >= size) {
            // the last row: its end is on it unless a line end closes it
            if (Pos == size && (r.End == r.Next || r.Next <= s))
                return true;
            if (r.Next <= s)
                return false;
        }
        if (r.Next <= s)
            return false;
        s = r.Next;
    }
    return false;
}

QPoint TTLATBinHex::GetCoordinatesFromPos(int64_t Pos) const
{
    // The same answer as for the top left corner, so a caller that must tell them apart asks
    // IsPosInView first.
    if (!IsPosInView(Pos))
        return QPoint(0, 0);
    const int64_t row = RowStartFor(Pos);
    int64_t s = FViewPos;
    int y = 0;
    const int h = GetFontHeight();
    while (s < row) {
        const TRow r = RowAt(s);
        if (r.Next <= s)
            break;
        s = r.Next;
        y += h;
    }
    // The view test is vertical only, so x can be negative or beyond the viewport's width.
    return QPoint(CellX(row, Pos) - FHScroll, y);
}

int64_t TTLATBinHex::MousePosition(int X, int Y, bool StrictSelection) const
{
    if (!IsFileOpened())
        return -1;
    const int h = GetFontHeight();
    const int cw = GetFontWidthDigit();
    // A pointer above the viewport is treated as being on the top row.
    int row = Y < 0 ? 0 : Y / h;
    const int64_t size = FileSize();
    int64_t s = FViewPos;
    for (int i = 0; i < row; ++i) {
        const TRow r = RowAt(s);
        // Stays on the last row when the pointer is below the text.
        if (r.Next <= s || r.Next > size || (r.Next == size && r.End == r.Next))
            break;
        s = r.Next;
    }
    const TRow r = RowAt(s);
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    const int x = X + FHScroll - LeftMargin();
    // The answer for a click right of the last cell: before the line end, not after it.
    int64_t best = r.End;
    // In hex layouts a click in the characters column counts too.
    for (const TCell &c : cells) {
        if (c.Pos < 0)
            continue;
        const int left = c.Col * cw;
        const int right = (c.Col + c.Width) * cw;
        // Strict mode answers the cell right under the pointer, or -1 over a blank area.
        if (StrictSelection) {
            if (x >= left && x < right)
                return c.Pos;
            continue;
        }
        // The left half of a cell gives its own position, the right half the next cell's: for a
        // cell from 8 to 16 pixels, x = 11 is before the character and x = 13 after it.
        if (x < left + (right - left) / 2) {
            // A characters cell in a hex layout must be within one column of the pointer;
            // otherwise a click in the blank left of that column would jump back to the row's
            // first byte.
            if (c.Kind == 1 || FMode == vbmodeText || FMode == vbmodeUnicode || FMode == vbmodeBinary || x >= left - cw)
                return c.Pos;
        }
    }
    return StrictSelection ? -1 : best;
}

int64_t TTLATBinHex::PosBefore(int64_t Pos, TATLineType ALineType, TATDirection ADir) const
{
    const int cs = CharSize();
    const int64_t size = FileSize();
    auto isSep = [&](int c) {
        if (IsLineEndChar(c) || c < 0)
            return true;
        if (ALineType == vbLineWord)
            return IsWordSep(c);
        if (ALineType == vbLineURL)
            return IsBlank(c);
        return false;
    };
    // Upwards gives the first unit of the run around Pos, downwards its last unit, so callers add
    // one unit to get the end. In "foo bar" a word search from 5 gives 4 and 6. The unit at Pos
    // itself is not tested, and the step limit bounds the scan in a file without separators.
    int64_t p = Pos;
    int steps = 0;
    if (ADir == vdirUp) {
        while (steps < cTLATMaxPosBeforeSteps && p - cs >= 0 && !isSep(Unit(p - cs))) {
            p -= cs;
            ++steps;
        }
    } else {
        while (steps < cTLATMaxPosBeforeSteps && p + cs < size && !isSep(Unit(p + cs))) {
            p += cs;
            ++steps;
        }
    }
    return p;
}

int64_t TTLATBinHex::GetColNumberForPos(int64_t Pos) const
{
    if (!IsFileOpened() || Pos < 0)
        return 1;
    const int64_t row = RowStartFor(Pos);
    // Columns count from the start of the row, so they restart on wrapped rows. Where a character
    // has a fixed size the column is plain arithmetic.
    if (FMode != vbmodeText || FDecoder->IsSingleByte())
        return (Pos - row) / CharSize() + 1;
    // characters, not bytes, of a multi-byte page
    int64_t col = 1;
    // For the UTF-8 bytes 61 C3 A9 from the row's start, position 3 is column 3, not 4.
    for (int64_t p = row; p < Pos; ++col) {
        char32_t code;
        p += FDecoder->Decode(*FFile, p, code);
    }
    return col;
}

// Line table: the number of line ends before each block of cLineBlock bytes,
// extended on demand so that opening never reads the whole file.
void TTLATBinHex::ExtendLineTable(int64_t AUpTo, int64_t ABudget)
{
    const int64_t size = FileSize();
    const int cs = CharSize();
    // Entry i holds the line ends before byte i * cLineBlock, so entry 0 is 0.
    if (FLineCheckpoints.empty())
        FLineCheckpoints.push_back(0);
    QByteArray buf;
    // AUpTo + 1 makes the block that begins at AUpTo count too. The budget is checked between
    // blocks, so a positive one reads at least one block.
    while (FLineTableEnd < std::min(AUpTo + 1, size) && ABudget > 0) {
        const int64_t len = std::min(cLineBlock, size - FLineTableEnd);
        buf.resize(len);
        FFile->Read(FLineTableEnd, buf.data(), len);
        const char *d = buf.constData();
        int64_t lines = FLineTableLines;
        bool lastCR = FLineTableLastCR;
        if (cs == 1) {
            const bool hasCR = std::memchr(d, '\r', size_t(len)) != nullptr;
            // Without a CR in this block or at the end of the last one, line ends are plain LFs
            // and memchr finds them quickly. A CR carried over needs the slow loop, or an LF
            // opening this block would be counted again.
            if (!hasCR && !lastCR) {
                const char *q = d;
                const char *e = d + len;
                while ((q = static_cast<const char *>(std::memchr(q, '\n', size_t(e - q))))) {
                    ++lines;
                    ++q;
                }
            } else {
                for (int64_t i = 0; i < len; ++i) {
                    const char c = d[i];
                    if (c == '\n') {
                        // The CR has already been counted: in CR LF CR LF the count goes up at
                        // each CR and stays put at each LF.
                        if (!lastCR)
                            ++lines;
                        lastCR = false;
                    } else if (c == '\r') {
                        ++lines;
                        lastCR = true;
                    } else {
                        lastCR = false;
                    }
                }
                // a CR counted; the LF of a CRLF was not counted again
            }
            if (!hasCR)
                lastCR = false;
        } else {
            // An odd last byte of the file forms no unit and is passed over.
            for (int64_t i = 0; i + 1 < len; i += 2) {
                const int u = FUnicodeBE ? (uchar(d[i]) << 8) | uchar(d[i + 1]) : (uchar(d[i + 1]) << 8) | uchar(d[i]);
                if (u == '\n') {
                    if (!lastCR)
                        ++lines;
                    lastCR = false;
                } else if (u == '\r') {
                    ++lines;
                    lastCR = true;
                } else {
                    lastCR = false;
                }
            }
        }
        FLineTableLines = lines;
        FLineTableLastCR = lastCR;
        FLineTableEnd += len;
        ABudget -= len;
        // A short final block adds no entry, since entries stand for full block boundaries.
        if (FLineTableEnd % cLineBlock == 0)
            FLineCheckpoints.push_back(lines);
    }
}

// The 1-based line number, or 0 when no file is open or the table has not reached the position
// within its budget.
int64_t TTLATBinHex::GetLineNumberForPos(int64_t Pos)
{
    if (!IsFileOpened())
        return 0;
    Pos = std::clamp<int64_t>(Pos, 0, FileSize());
    // The table supplies the count up to the block and the rest is counted by hand: position
    // 2500000 is in block 2, which starts at 2097152, leaving 402848 bytes to look at.
    const int64_t block = Pos / cLineBlock;
    const int64_t blockStart = block * cLineBlock;
    if (FLineCheckpoints.empty())
        FLineCheckpoints.push_back(0);
    if (FLineTableEnd < blockStart)
        ExtendLineTable(blockStart, cLineBudget);
    if (FLineTableEnd < blockStart || int64_t(FLineCheckpoints.size()) <= block)
        return 0;
    // count line ends in [blockStart, Pos)
    int64_t lines = FLineCheckpoints[size_t(block)];
    const int cs = CharSize();
    bool lastCR = false;
    // The table remembers a trailing CR only for its own end, so for an earlier block it is read
    // back from the file.
    if (blockStart > 0)
        lastCR = Unit(blockStart - cs) == '\r';
    for (int64_t p = blockStart; p < Pos; p += cs) {
        const int c = Unit(p);
        if (c == '\n') {
            if (!lastCR)
                ++lines;
            lastCR = false;
        } else if (c == '\r') {
            ++lines;
            lastCR = true;
        } else {
            lastCR = false;
        }
    }
    // Pos on the LF of a CRLF still belongs to the CR's line.
    if (Pos > 0 && Unit(Pos) == '\n' && Unit(Pos - cs) == '\r')
        --lines;
    return lines + 1;
}

void TTLATBinHex::CountLines(int64_t BufferSize)
{
    Q_UNUSED(BufferSize);
    // With no effective budget this reads the rest of the file before returning, which can take
    // long on a big one.
    ExtendLineTable(FileSize(), std::numeric_limits<int64_t>::max());
}

bool TTLATBinHex::GetLineNumberOffset(int64_t ALine, bool AFromCurrent, int64_t &ACurrentLine, int64_t &AOffset)
{
    Q_UNUSED(AFromCurrent);
    ACurrentLine = 0;
    AOffset = 0;
    if (!IsFileOpened() || ALine < 1)
        return false;
    if (FLineTableEnd < FileSize())
        CountLines();
    const int64_t want = ALine - 1; // line ends before the line's start
    if (want > FLineTableLines)
        return false;
    if (want == 0) {
        ACurrentLine = 1;
        AOffset = 0;
        return true;
    }
    // the last block whose count before it is below want
    auto it = std::lower_bound(FLineCheckpoints.begin(), FLineCheckpoints.end(), want);
    size_t block = size_t(std::max<ptrdiff_t>(0, (it - FLineCheckpoints.begin()) - 1));
    int64_t lines = FLineCheckpoints[block];
    const int cs = CharSize();
    const int64_t size = FileSize();
    for (int64_t p = int64_t(block) * cLineBlock; p < size; p += cs) {
        int len = 0;
        if (!IsLineEndAt(p, &len))
            continue;
        if (p > 0 && Unit(p) == '\n' && Unit(p - cs) == '\r')
            continue; // the LF half of a CRLF that started in the previous block
        ++lines;
        // Moves to the last unit of the line end; the loop's own step then passes it. For a CRLF
        // at 10, p becomes 11 and the next line starts at 12.
        p += len - cs;
        if (lines == want) {
            ACurrentLine = ALine;
            AOffset = p + cs;
            return true;
        }
    }
    return false;
}

// --- selection ------------------------------------------------------------------------

void TTLATBinHex::FireSelectionChange()
{
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TTLATBinHex::SetSelection(int64_t AStart, int64_t ALength, bool AScroll, bool AFireEvent, bool ARepaint)
{
    const int64_t size = FileSize();
    // Clamped start first, then length: in a file of 100 bytes, 20 bytes from 90 become 10.
    AStart = std::clamp<int64_t>(AStart, 0, size);
    ALength = std::clamp<int64_t>(ALength, 0, size - AStart);
    FSelStart = AStart;
    FSelLength = ALength;
    if (AScroll)
        ScrollToPos(AStart);
    // Raised after the new selection is stored and scrolled to, so a handler reads the final
    // state.
    if (AFireEvent)
        FireSelectionChange();
    if (ARepaint)
        viewport()->update();
}

// Unlike SetSelection this does not raise the selection event.
void TTLATBinHex::SelectNone(bool ARepaint)
{
    FSelStart = 0;
    FSelLength = 0;
    if (ARepaint)
        viewport()->update();
}

QByteArray TTLATBinHex::SelBytes(int64_t AMaxLen) const
{
    int64_t len = FSelLength;
    // A negative limit means the whole selection.
    if (AMaxLen >= 0)
        len = std::min(len, AMaxLen);
    if (len <= 0 || !IsFileOpened())
        return {};
    len = std::min<int64_t>(len, 256ll << 20); // a clipboard of more is no use
    QByteArray b;
    b.resize(len);
    FFile->Read(FSelStart, b.data(), len);
    return b;
}

static QString Utf16Text(const QByteArray &B, bool ABigEndian)
{
    QString s;
    // An odd last byte is dropped: 5 bytes give 2 characters.
    s.resize(B.size() / 2);
    for (qsizetype i = 0; i + 1 < B.size(); i += 2) {
        const uchar a = uchar(B[i]), b = uchar(B[i + 1]);
        s[i / 2] = QChar(char16_t(ABigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return s;
}

QString TTLATBinHex::SelTextW() const
{
    const QByteArray b = SelBytes();
    if (CharSize() == 2)
        return Utf16Text(b, FUnicodeBE);
    return FDecoder->DecodeBytes(b);
}

QString TTLATBinHex::SelTextShortW() const
{
    // The limit is in units, so two-byte modes read twice as many bytes for the same length of
    // text.
    const QByteArray b = SelBytes(int64_t(cSelShortLimit) * CharSize());
    if (CharSize() == 2)
        return Utf16Text(b, FUnicodeBE);
    return FDecoder->DecodeBytes(b);
}

// --- caret ---------------------------------------------------------------------------------

void TTLATBinHex::ChangeCaretTextPos(int64_t TextPos)
{
    // The common end of caret moves: works out the pixel place, line, column and 1-based offset
    // for TextPos, then notifies. It does not scroll, so callers bring the position into view
    // first.
    const QPoint pt = GetCoordinatesFromPos(TextPos);
    // The old rectangle is taken before the move so that both places are repainted and no trace of
    // the caret is left.
    const QRect old(FCaretPosition, QSize(cCaretWidth, cCaretHeight));
    if (FCaretCreated && !FCaretVisible)
        FCaretVisible = true;
    FCaretPosition = pt;
    FCaretTextPosition = TextPos;
    FCaretRowNumber = GetLineNumberForPos(TextPos);
    FCaretColumnNumber = GetColNumberForPos(TextPos);
    FCaretPositionOffset = TextPos + 1;
    // A one-time request, made by SetPosOffset, to start selection extension from the new place.
    if (FUpdateTextShiftPosition) {
        FMouseStart = TextPos;
        FTextShiftPosition = TextPos;
        FUpdateTextShiftPosition = false;
    }
    // Restarts the blink in its visible phase so the caret can be seen while it moves.
    FCaretBlinkOn = true;
    viewport()->update(old);
    viewport()->update(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)));
    if (OnPositionChanged)
        OnPositionChanged(this);
}

void TTLATBinHex::ChangeCaretPos(int X, int Y)
{
    FCaretTextPosition = MousePosition(X, Y, false);
    ChangeCaretTextPos(FCaretTextPosition);
}

// Needed whenever the view changes under an unchanged caret position: its pixel place is worked
// out anew, or it is hidden and marked as off the page for ForceCaretInView.
void TTLATBinHex::PlaceCaretAgain()
{
    if (!IsFileOpened())
        return;
    if (FCaretTextPosition < 0 || IsPosInView(FCaretTextPosition)) {
        FCaretVerticallyOutOfView = false;
        ChangeCaretTextPos(FCaretTextPosition);
    } else {
        HideCaret();
        FCaretVerticallyOutOfView = true;
    }
}

void TTLATBinHex::HideCaret()
{
    if (FCaretVisible) {
        FCaretVisible = false;
        viewport()->update(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)));
    }
}

// After a vertical scroll the caret keeps its text position: shown again
// where that position now is, or hidden while it is off the page.
void TTLATBinHex::AfterScroll()
{
    PlaceCaretAgain();
}

void TTLATBinHex::ForceCaretInView()
{
    if (FCaretVerticallyOutOfView) {
        // Coming back from off the page collapses the selection to the caret's position and
        // scrolls there.
        SetSelection(std::max<int64_t>(0, FCaretTextPosition), 0, true, true, true);
        FCaretVerticallyOutOfView = false;
        ChangeCaretTextPos(FCaretTextPosition);
        return;
    }
    const int x = FCaretPosition.x();
    if (x < 0 || x > viewport()->width()) {
        // On the right the caret is left four digits inside the edge: at x = 900 in an 800-pixel
        // view with 8-pixel digits the scroll is 132 and the caret ends at 768.
        ScrollHoriz(x < 0 ? x : x - viewport()->width() + 4 * GetFontWidthDigit());
        ChangeCaretTextPos(FCaretTextPosition);
    }
}

void TTLATBinHex::SelectLineAtPos(int64_t APos, TATLineType ALineType)
{
    if (!IsFileOpened() || APos < 0)
        return;
    const int cs = CharSize();
    int64_t start, end;
    if (ALineType == vbLineAll) {
        const int64_t row = RowStartFor(APos);
        const TRow r = RowAt(row);
        start = LineStartBefore(APos) < row && !FTextWrap ? LineStartBefore(APos) : row;
        end = r.End;
        // In text modes the whole logical line is taken, across wrapped rows, up to but without
        // its line end; the fixed layouts keep the single row chosen above.
        if (FMode == vbmodeText || FMode == vbmodeUnicode) {
            start = PosBefore(APos, vbLineAll, vdirUp);
            const int c = Unit(APos);
            end = IsLineEndChar(c) || c < 0 ? APos : PosBefore(APos, vbLineAll, vdirDown) + cs;
        }
    } else {
        const int c = Unit(APos);
        const bool sep = ALineType == vbLineWord ? IsWordSep(c) : IsBlank(c);
        // On a separator just that unit is selected, and nothing on a line end or at the end of
        // the file.
        if (sep) {
            start = APos;
            end = (c < 0 || IsLineEndChar(c)) ? APos : APos + cs;
        } else {
            start = PosBefore(APos, ALineType, vdirUp);
            end = PosBefore(APos, ALineType, vdirDown) + cs;
        }
    }
    SetSelection(start, end - start, false, true, true);
    // An empty result leaves the caret where it was.
    if (FSelLength > 0)
        ChangeCaretTextPos(FSelStart + FSelLength);
}

void TTLATBinHex::SelectLine()
{
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isVisible())
        setFocus();
    if (FCaretTextPosition >= 0)
        SelectLineAtPos(FCaretTextPosition, vbLineAll);
}

void TTLATBinHex::SelectAll()
{
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isVisible())
        setFocus();
    // Selects without scrolling or moving the caret.
    SetSelection(0, FileSize(), false, true, true);
}

void TTLATBinHex::UpdateForSelectionBySearch()
{
    if (FSearchResultStart < 0)
        return;
    // The caret goes behind the match first; the anchors are set afterwards because
    // ChangeCaretTextPos may overwrite them. With the anchor at the match's start, extending the
    // selection continues from the match.
    ChangeCaretTextPos(FSearchResultStart + FSearchResultLength);
    FTextShiftPosition = FSearchResultStart;
    FMouseStart = FSearchResultStart;
}

void TTLATBinHex::SetPosOffset(int64_t Value)
{
    const int64_t size = FileSize();
    // Value counts from 1, so 1 is the first byte; values from the file size upwards go to the
    // end.
    const int64_t pos = Value < size ? Value - 1 : size;
    if (!IsPosInView(pos))
        ScrollToPos(std::max<int64_t>(0, pos));
    // Makes ChangeCaretTextPos move the selection anchor along with the caret.
    FUpdateTextShiftPosition = true;
    ChangeCaretTextPos(pos);
    FUpdateTextShiftPosition = false;
    FCaretVerticallyOutOfView = false;
}

void TTLATBinHex::SetPosLine(int64_t Value)
{
    CountLines();
    int64_t cur = 0, offset = 0;
    // A line the file does not have leaves view and caret untouched.
    if (GetLineNumberOffset(Value, false, cur, offset))
        SetPosOffset(offset + 1);
}

void TTLATBinHex::SetPosPercent(int64_t Value)
{
    // For a size of 250 and 50 percent the parts are 2 * 50 and 50 * 50 / 100, together 125.
    Value = std::clamp<int64_t>(Value, 0, 100);
    const int64_t size = FileSize();
    // split to keep the product inside 64 bits for any size
    SetPosOffset(size / 100 * Value + size % 100 * Value / 100);
}

int64_t TTLATBinHex::GetPosOffset() const
{
    // Reports the top of the view, not the caret.
    return FViewPos + 1;
}

int64_t TTLATBinHex::GetPosLine()
{
    return GetLineNumberForPos(FViewPos);
}

int64_t TTLATBinHex::GetPosPercent() const
{
    const int64_t size = FileSize();
    if (size <= 0)
        return 0;
    // Computed in double so that the product with 100 cannot overflow for a large file.
    return int64_t(double(FViewPos) * 100.0 / double(size));
}

// --- painting ---------------------------------------------------------------------------------

void TTLATBinHex::PaintRow(QPainter &P, const TRow &R, int Y, const std::vector<int64_t> &AHighlights,
                           int64_t AHighlightLen)
{
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, R.Start, R.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    const int cw = GetFontWidthDigit();
    const int h = GetFontHeight();
    const int ascent = QFontMetrics(font()).ascent();
    const int64_t selEnd = FSelStart + FSelLength;
    const QColor selBack = palette().color(QPalette::Highlight);
    const QColor selText = palette().color(QPalette::HighlightedText);
    const bool hex = FMode == vbmodeHex || FMode == vbmodeUHex;
    const int x0 = LeftMargin() - FHScroll;
    // The starts are sorted: the last one at or before a cell's end decides.
    auto marked = [&](int64_t pos, int csz) {
        if (pos < 0 || AHighlights.empty())
            return false;
        // Looks up the last match start not beyond the cell's last byte. Matches are equally long,
        // so that one reaches furthest: a match of 3 bytes at 10 marks positions 10 to 12 and not
        // 13.
        auto it = std::upper_bound(AHighlights.begin(), AHighlights.end(), pos + csz - 1);
        return it != AHighlights.begin() && *std::prev(it) + AHighlightLen > pos;
    };
    // Runs of plain ASCII cells in one style are drawn at once; other cells
    // one by one so that wide glyphs keep the grid.
    size_t i = 0;
    while (i < cells.size()) {
        const TCell &c = cells[i];
        const int csz = CharSize();
        // An overlap test between the cell's bytes and the selection, whose end is exclusive, so a
        // two-byte cell is shown selected even if only half of it is.
        const bool sel = FSelLength > 0 && c.Pos >= 0 && c.Pos < selEnd && c.Pos + csz > FSelStart;
        // Selection wins over a highlight where both cover a cell.
        const bool mark = !sel && marked(c.Pos, csz);
        // Hex digits alternate between two colours every four bytes of the row, which is every two
        // units in the two-byte layout.
        QColor fore = FTextColor;
        if (hex && c.Kind == 2)
            fore = FTextColorHex;
        else if (hex && c.Kind == 1)
            fore = ((c.Pos - R.Start) / (FMode == vbmodeHex ? 4 : 4)) % 2 ? FTextColorHex2 : FTextColor;
        size_t j = i + 1;
        QString run = c.Text;
        bool ascii = true;
        for (QChar ch : c.Text)
            if (ch.unicode() >= 0x80)
                ascii = false;
        if (ascii && FFixedPitch && c.Width == c.Text.size()) {
            while (j < cells.size()) {
                const TCell &d = cells[j];
                const bool dsel = FSelLength > 0 && d.Pos >= 0 && d.Pos < selEnd && d.Pos + csz > FSelStart;
                const bool dmark = !dsel && marked(d.Pos, csz);
                // A run goes on only while style and kind match and the next cell starts in the
                // column where the run's text ends.
                if (dsel != sel || dmark != mark || d.Kind != c.Kind || d.Col != c.Col + int(run.size()) ||
                    d.Width != d.Text.size())
                    break;
                if (hex && c.Kind == 1)
                    break;
                bool dascii = true;
                for (QChar ch : d.Text)
                    if (ch.unicode() >= 0x80)
                        dascii = false;
                if (!dascii)
                    break;
                run += d.Text;
                ++j;
            }
        }
        const int x = x0 + c.Col * cw;
        // A single cell uses its column width, since its text may hold two QChars for one column;
        // in a joined run the text length equals the columns.
        int w = int(run.size() == c.Text.size() ? c.Width : run.size()) * cw;
        // a selection over hex groups covers the blanks between them too
        if (sel && c.Kind == 1 && j < cells.size() && cells[j].Kind == 1 && cells[j].Pos < selEnd)
            w = (cells[j].Col - c.Col) * cw;
        else if (mark && c.Kind == 1 && j < cells.size() && cells[j].Kind == 1 && marked(cells[j].Pos, csz) &&
                 !(FSelLength > 0 && cells[j].Pos < selEnd && cells[j].Pos + csz > FSelStart))
            w = (cells[j].Col - c.Col) * cw;
        if (sel) {
            P.fillRect(QRect(x, Y, w, h), selBack);
            P.setPen(selText);
        } else {
            if (mark)
                P.fillRect(QRect(x, Y, w, h), FHighlightColor);
            P.setPen(fore);
        }
        P.drawText(x, Y + ascent, run);
        i = j;
    }
    // Next lies beyond End only if a line end closed the row, so wrapped rows get no paragraph
    // mark.
    if (FTextNonPrintable && (FMode == vbmodeText || FMode == vbmodeUnicode) && R.Next > R.End) {
        const int endCol = cells.empty() ? 0 : cells.back().Col + cells.back().Width;
        P.setPen(FTextColorHex2);
        P.drawText(x0 + endCol * cw, Y + ascent, QString(QChar(0x00B6)));
    }
}

void TTLATBinHex::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(viewport());
    const bool hex = FMode == vbmodeHex || FMode == vbmodeUHex;
    p.fillRect(viewport()->rect(), hex ? FTextColorHexBack : FTextBackColor);
    // Checked after the fill, so a closed viewer still gets a blank background.
    if (!IsFileOpened())
        return;
    p.setFont(FDrawFont);
    const int h = GetFontHeight();
    // The extra row covers the partly visible one at the bottom.
    const int rows = viewport()->height() / h + 1;
    const int64_t size = FileSize();
    std::vector<TRow> shown;
    int64_t s = FViewPos;
    for (int i = 0; i < rows && s <= size; ++i) {
        const TRow r = RowAt(s);
        shown.push_back(r);
        // Ends at the empty row after a final line end, or at a last row that has no line end.
        if (r.Next <= s || (r.Next >= size && r.End == r.Next))
            break;
        s = r.Next;
    }
    // Only the bytes of the rows on screen are looked at, whatever the size.
    std::vector<int64_t> marks;
    int64_t markLen = 0;
    if (!FHighlightText.isEmpty() && !shown.empty()) {
        bool ok = false;
        markLen = NeedleFor(FHighlightText, FHighlightOptions, ok).size();
        if (ok)
            marks = HighlightStartsIn(shown.front().Start, std::max(shown.back().End, shown.back().Next));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        PaintRow(p, shown[i], int(i) * h, marks, markLen);
    // Drawn last so that text does not cover it; in the off phase of the blink it is simply left
    // out.
    if (FCaretCreated && FCaretVisible && FCaretBlinkOn)
        p.fillRect(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)), FTextColor);
}

QString TTLATBinHex::RowDisplayText(int64_t ARowStart) const
{
    if (!IsFileOpened())
        return {};
    const TRow r = RowAt(ARowStart);
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    QString line;
    for (const TCell &c : cells) {
        // Pads with blanks up to the cell's column, so the gaps between offset, digits and
        // characters come out as on screen.
        if (line.size() < c.Col)
            line += QString(c.Col - line.size(), QLatin1Char(' '));
        line += c.Text;
    }
    return line;
}
