#include "TLATBinHex.h"

#include "TLCodePages.h"
#include "platform/nativefs/TLNativePath.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The file behind the view: read through a small window that follows the
// positions asked for. pread (not a mapping) so that a file truncated by
// another program reads as zeros instead of killing the process.

class TTLATBinHexFile
{
public:
    ~TTLATBinHexFile() { Close(); }

    bool Open(const QString &AName)
    {
        Close();
        const QByteArray native = ToNativePath(AName);
        FFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0)
            return false;
        const off_t end = ::lseek(FFd, 0, SEEK_END);
        if (end < 0) {
            Close();
            return false;
        }
        FSize = end;
        FName = AName;
        FWinStart = 0;
        FWin.clear();
        return true;
    }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FSize = 0;
        FWin.clear();
        FWin.squeeze();
        FWinStart = 0;
        FName.clear();
    }
    void Refresh()
    {
        if (FFd < 0)
            return;
        const off_t end = ::lseek(FFd, 0, SEEK_END);
        FSize = end < 0 ? 0 : end;
        FWin.clear();
        FWinStart = 0;
    }
    bool IsOpen() const { return FFd >= 0; }
    int64_t Size() const { return FSize; }
    const QString &Name() const { return FName; }

    inline int Byte(int64_t APos) const
    {
        if (APos < 0 || APos >= FSize)
            return -1;
        const uint64_t off = uint64_t(APos - FWinStart);
        if (off < uint64_t(FWin.size()))
            return uchar(FWin.constData()[off]);
        Load(APos);
        return uchar(FWin.constData()[APos - FWinStart]);
    }

    // Reads [APos, APos+ALen) clipped to the file; missing bytes read as 0.
    int64_t Read(int64_t APos, char *ABuf, int64_t ALen) const
    {
        if (APos < 0 || APos >= FSize || ALen <= 0)
            return 0;
        ALen = std::min(ALen, FSize - APos);
        int64_t done = 0;
        while (done < ALen) {
            const ssize_t n = ::pread(FFd, ABuf + done, size_t(ALen - done), off_t(APos + done));
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                std::memset(ABuf + done, 0, size_t(ALen - done));
                break;
            }
            done += n;
        }
        return ALen;
    }
    int64_t WindowBytes() const { return FWin.capacity(); }

private:
    static constexpr int64_t cWindow = 256 * 1024;
    void Load(int64_t APos) const
    {
        int64_t start = std::max<int64_t>(0, APos - cWindow / 2) & ~int64_t(4095);
        const int64_t len = std::min(cWindow, FSize - start);
        FWin.resize(len);
        Read(start, FWin.data(), len);
        FWinStart = start;
    }

    int FFd = -1;
    int64_t FSize = 0;
    QString FName;
    mutable int64_t FWinStart = 0;
    mutable QByteArray FWin;
};

// ---------------------------------------------------------------------------
// 8-bit decoding: UTF-8 sequences, or one character per byte from a table.

class TTLATBinHexDecoder
{
public:
    explicit TTLATBinHexDecoder(int ACodePage) { SetCodePage(ACodePage); }
    void SetCodePage(int ACodePage)
    {
        FUtf8 = ACodePage == kCodePageUtf8;
        FConv = FUtf8 ? TTLCodePageConverter() : TTLCodePageConverter::ForCodePage(ACodePage);
        const std::array<char16_t, 256> *table = FConv.SingleByteTable();
        for (int i = 0; i < 256; ++i)
            FTable[i] = table ? QChar((*table)[i]) : QChar(char16_t(i)); // Latin-1 without a table
        FMultiByte = !FUtf8 && FConv.IsValid() && !FConv.IsSingleByte();
    }
    bool IsUtf8() const { return FUtf8; }
    bool IsSingleByte() const { return !FUtf8 && !FMultiByte; }
    QChar TableChar(int AByte) const { return FTable[AByte & 0xFF]; }

    // Length in bytes of the character at Pos and its code point; a byte
    // that starts no valid character gives one byte and U+FFFD.
    int Decode(const TTLATBinHexFile &F, int64_t APos, char32_t &ACode) const
    {
        const int b = F.Byte(APos);
        if (b < 0) {
            ACode = 0;
            return 1;
        }
        if (FMultiByte)
            return DecodeMultiByte(F, APos, ACode);
        if (!FUtf8 || b < 0x80) {
            ACode = FUtf8 ? char32_t(b) : FTable[b].unicode();
            return 1;
        }
        int n;
        char32_t cp;
        char32_t minCp;
        if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1F;
            minCp = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0F;
            minCp = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            cp = b & 0x07;
            minCp = 0x10000;
        } else {
            ACode = 0xFFFD;
            return 1;
        }
        for (int i = 1; i < n; ++i) {
            const int c = F.Byte(APos + i);
            if (c < 0 || (c & 0xC0) != 0x80) {
                ACode = 0xFFFD;
                return 1;
            }
            cp = (cp << 6) | char32_t(c & 0x3F);
        }
        if (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ACode = 0xFFFD;
            return 1;
        }
        ACode = cp;
        return n;
    }

    QString DecodeBytes(const QByteArray &ABytes) const
    {
        if (FUtf8)
            return QString::fromUtf8(ABytes); // invalid bytes become U+FFFD
        if (FMultiByte)
            return FConv.Decode(ABytes);
        QString s;
        s.reserve(ABytes.size());
        for (char c : ABytes)
            s.append(FTable[uchar(c)]);
        return s;
    }
    QByteArray EncodeText(const QString &AText) const
    {
        if (FUtf8)
            return AText.toUtf8();
        if (FConv.IsValid())
            return FConv.Encode(AText);
        return AText.toLatin1();
    }

private:
    // The shortest run of bytes (up to 4) the page turns into one character.
    int DecodeMultiByte(const TTLATBinHexFile &F, int64_t APos, char32_t &ACode) const
    {
        char bytes[4];
        int have = 0;
        for (int n = 1; n <= 4; ++n) {
            const int c = F.Byte(APos + n - 1);
            if (c < 0)
                break;
            bytes[have++] = char(c);
            const QString s = FConv.Decode(QByteArrayView(bytes, have));
            const QList<uint> ucs = s.toUcs4();
            if (ucs.size() == 1 && ucs[0] != 0xFFFD) {
                ACode = ucs[0];
                return n;
            }
        }
        ACode = 0xFFFD;
        return 1;
    }

    bool FUtf8 = true;
    bool FMultiByte = false;
    mutable TTLCodePageConverter FConv; // converting keeps state between calls
    QChar FTable[256];
};

namespace {

constexpr int64_t cLineBlock = 1 << 20;     // bytes per line-table checkpoint
constexpr int64_t cLineBudget = 32ll << 20; // bytes counted per caret move at most
constexpr int64_t cSearchBlock = 4ll << 20; // search read size
constexpr int cTabSize = 8;

inline bool IsLineEndChar(int c)
{
    return c == '\n' || c == '\r';
}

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
    int64_t Pos;
    int Col;
    int Width; // columns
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
    viewport()->setAutoFillBackground(false);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(f);
    FTextColor = palette().color(QPalette::Text);
    FTextBackColor = palette().color(QPalette::Base);
    FTextColorHex = QColor(0x00, 0x00, 0x80);
    FTextColorHex2 = QColor(0x00, 0x00, 0xFF);
    FTextColorHexBack = FTextBackColor;
    FCaretTimer = new QTimer(this);
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    FCaretTimer->setInterval(flash > 0 ? flash / 2 : 500);
    QObject::connect(FCaretTimer, &QTimer::timeout, this, [this] {
        FCaretBlinkOn = !FCaretBlinkOn;
        viewport()->update(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)));
    });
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
            lines = std::max(1, RowCountOnPage() - 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            lines = -std::max(1, RowCountOnPage() - 1);
            break;
        default:
            return;
        }
        ScrollLines(lines);
        FInBarUpdate = true;
        const int v = verticalScrollBar()->value();
        verticalScrollBar()->setSliderPosition(v);
        FInBarUpdate = false;
        AfterScroll();
    });
}

TTLATBinHex::~TTLATBinHex() = default;

// --- file --------------------------------------------------------------------

bool TTLATBinHex::Open(const QString &FileName)
{
    Close();
    if (!FFile->Open(FileName))
        return false;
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
    FMouseStart = -1;
    FSearchResultStart = -1;
    FSearchResultLength = 0;
    FCaretTextPosition = 0;
    FTextShiftPosition = 0;
    FCaretRowNumber = FCaretColumnNumber = FCaretPositionOffset = 0;
    FCaretVerticallyOutOfView = false;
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
    FFile->Refresh();
    FLineCheckpoints.clear();
    FLineTableEnd = FLineTableLines = 0;
    FLineTableLastCR = false;
    const int64_t size = FileSize();
    FSelStart = std::min(FSelStart, size);
    FSelLength = std::min(FSelLength, size - FSelStart);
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
    FMode = AMode;
    const int c = CharSize();
    auto align = [c](int64_t p) { return p < 0 ? p : p - p % c; };
    FSelStart = align(FSelStart);
    FSelLength = align(FSelLength);
    FCaretTextPosition = align(FCaretTextPosition);
    FTextShiftPosition = align(FTextShiftPosition);
    if (FMouseStart >= 0)
        FMouseStart = align(FMouseStart);
    FLineCheckpoints.clear();
    FLineTableEnd = FLineTableLines = 0;
    FLineTableLastCR = false;
    FHScroll = 0;
    FViewPos = RowStartFor(std::clamp<int64_t>(FViewPos, 0, FileSize()));
    LayoutChanged();
    if (FCaretTextPosition >= 0 && !IsPosInView(FCaretTextPosition))
        ScrollToPos(FCaretTextPosition);
    PlaceCaretAgain();
}

int TTLATBinHex::CharSize() const
{
    return (FMode == vbmodeUnicode || FMode == vbmodeUHex) ? 2 : 1;
}

void TTLATBinHex::SetTextWrap(bool AValue)
{
    if (FTextWrap == AValue)
        return;
    FTextWrap = AValue;
    FHScroll = 0;
    LayoutChanged();
}

void TTLATBinHex::SetTextWidth(int AValue)
{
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
    FTextEncoding = ACodePage;
    FDecoder->SetCodePage(ACodePage);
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
    if (event->type() == QEvent::FontChange)
        LayoutChanged();
}

void TTLATBinHex::LayoutChanged()
{
    if (FViewPos > 0)
        FViewPos = RowStartFor(std::min(FViewPos, FileSize()));
    UpdateScrollBars();
    viewport()->update();
}

// --- metrics and rows ----------------------------------------------------------

int TTLATBinHex::GetFontHeight() const
{
    const QFontMetrics fm(font());
    const int h = fm.height();
    return h > 0 ? h : std::max(1, font().pixelSize());
}

int TTLATBinHex::GetFontWidthDigit() const
{
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

int TTLATBinHex::RowCountOnPage() const
{
    return std::max(1, viewport()->height() / GetFontHeight());
}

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
    if (FTextWrap)
        n = std::min(n, std::max(1, viewport()->width() / GetFontWidthDigit() - 1));
    return std::max(1, n);
}

int TTLATBinHex::LeftMargin() const
{
    return 0;
}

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

bool TTLATBinHex::IsWordSep(int AChar) const
{
    if (AChar < 0)
        return true;
    if (AChar >= 0x80)
        return CharSize() == 2 ? !QChar(char16_t(AChar)).isLetterOrNumber() : false;
    return !(std::isalnum(AChar) || AChar == '_');
}

bool TTLATBinHex::IsBlank(int AChar) const
{
    return AChar < 0 || AChar == ' ' || AChar == '\t' || IsLineEndChar(AChar) || AChar == '"' || AChar == '<' ||
           AChar == '>';
}

// A row from its first byte: text layouts stop at a line end or at the wrap
// width, the fixed layouts take a fixed number of bytes.
TTLATBinHex::TRow TTLATBinHex::RowAt(int64_t ARowStart) const
{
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
            p += (QChar::isHighSurrogate(char16_t(u)) && QChar::isLowSurrogate(char16_t(Unit(p + 2)))) ? 4 : 2;
        }
        ++n;
    }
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
    if (q > 0 && Unit(q) == '\n' && Unit(q - cs) == '\r')
        q -= cs;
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
    const int64_t grid = int64_t(RowChars()) * cs;
    return q - q % grid;
}

int64_t TTLATBinHex::RowStartFor(int64_t Pos) const
{
    const int64_t size = FileSize();
    const int cs = CharSize();
    Pos = std::clamp<int64_t>(Pos, 0, size);
    Pos -= Pos % cs;
    if (FMode == vbmodeBinary || FMode == vbmodeHex || FMode == vbmodeUHex) {
        const int64_t w = int64_t(RowChars()) * cs;
        return Pos - Pos % w;
    }
    int64_t s = LineStartBefore(Pos);
    for (int guard = 0; guard < 1000000; ++guard) {
        const TRow r = RowAt(s);
        if (Pos < r.Next)
            return s;
        if (r.Next <= s) // the empty row at the end of the file
            return s;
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
    return RowStartFor(ARowStart - 1);
}

// Cells of a row in the current layout.
static void BuildCells(const TTLATBinHex &V, const TTLATBinHexFile &F, const TTLATBinHexDecoder &D, TATBinHexMode AMode,
                       int64_t AStart, int64_t AEnd, int ARowChars, bool ANonPrintable, bool AUnicodeBE,
                       std::vector<TCell> &ACells)
{
    Q_UNUSED(V);
    ACells.clear();
    auto shown = [](char32_t c) -> QString {
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral(".");
        if (c >= 0x80 && c < 0xA0)
            return QStringLiteral(".");
        return QString::fromUcs4(&c, 1);
    };
    if (AMode == vbmodeHex || AMode == vbmodeUHex) {
        const int64_t size = F.Size();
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
                ACells.push_back({p, offW + i * 3 + (i >= 8 ? 1 : 0), 2, HexByte(F.Byte(p)), 1});
            }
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
                code = (u < 0 || QChar::isSurrogate(char16_t(u))) ? 0xFFFD : char32_t(u);
                len = 2;
            }
        } else {
            len = D.Decode(F, p, code);
        }
        if (code == '\t') {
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
        if (c.Pos >= Pos && (c.Kind == 1 || FMode == vbmodeText || FMode == vbmodeUnicode || FMode == vbmodeBinary))
            return LeftMargin() + c.Col * cw;
        if (c.Kind == 1 || FMode == vbmodeText || FMode == vbmodeUnicode || FMode == vbmodeBinary)
            lastEnd = c.Col + c.Width;
    }
    return LeftMargin() + lastEnd * cw;
}

// --- scrolling -------------------------------------------------------------------

void TTLATBinHex::UpdateScrollBars()
{
    FInBarUpdate = true;
    const int64_t size = FileSize();
    QScrollBar *vb = verticalScrollBar();
    const int64_t units = size / CharSize();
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
    hb->setRange(0, std::max(hmax, FHScroll));
    hb->setPageStep(std::max(1, viewport()->width()));
    hb->setSingleStep(cw);
    hb->setValue(FHScroll);
    FInBarUpdate = false;
}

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
        s = std::min(s, std::max(maxTop, FViewPos));
    } else {
        for (int i = 0; i < -ALines && s > 0; ++i)
            s = PrevRowStart(s);
    }
    SetViewPos(s);
}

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
    const int x = GetCoordinatesFromPos(Pos).x();
    if (x < 0 || x >= viewport()->width())
        ScrollHoriz(x - viewport()->width() / 2);
}

void TTLATBinHex::ScrollHoriz(int APixels)
{
    const int old = FHScroll;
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
    const int cur = size > 0 ? int(double(FViewPos) / double(size) * max) : 0;
    if (vb->value() != cur && max > 0) {
        const int64_t pos = vb->value() >= max ? size : int64_t(double(vb->value()) / max * double(size));
        const int64_t s = RowStartFor(pos);
        FViewPos = s;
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
        if (Pos < r.Next)
            return true;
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
    return QPoint(CellX(row, Pos) - FHScroll, y);
}

int64_t TTLATBinHex::MousePosition(int X, int Y, bool StrictSelection) const
{
    if (!IsFileOpened())
        return -1;
    const int h = GetFontHeight();
    const int cw = GetFontWidthDigit();
    int row = Y < 0 ? 0 : Y / h;
    const int64_t size = FileSize();
    int64_t s = FViewPos;
    for (int i = 0; i < row; ++i) {
        const TRow r = RowAt(s);
        if (r.Next <= s || r.Next > size || (r.Next == size && r.End == r.Next))
            break;
        s = r.Next;
    }
    const TRow r = RowAt(s);
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    const int x = X + FHScroll - LeftMargin();
    int64_t best = r.End;
    // In hex layouts a click in the characters column counts too.
    for (const TCell &c : cells) {
        if (c.Pos < 0)
            continue;
        const int left = c.Col * cw;
        const int right = (c.Col + c.Width) * cw;
        if (StrictSelection) {
            if (x >= left && x < right)
                return c.Pos;
            continue;
        }
        if (x < left + (right - left) / 2) {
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
    if (FMode != vbmodeText || FDecoder->IsSingleByte())
        return (Pos - row) / CharSize() + 1;
    // characters, not bytes, of a multi-byte page
    int64_t col = 1;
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
    if (FLineCheckpoints.empty())
        FLineCheckpoints.push_back(0);
    QByteArray buf;
    while (FLineTableEnd < std::min(AUpTo + 1, size) && ABudget > 0) {
        const int64_t len = std::min(cLineBlock, size - FLineTableEnd);
        buf.resize(len);
        FFile->Read(FLineTableEnd, buf.data(), len);
        const char *d = buf.constData();
        int64_t lines = FLineTableLines;
        bool lastCR = FLineTableLastCR;
        if (cs == 1) {
            const bool hasCR = std::memchr(d, '\r', size_t(len)) != nullptr;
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
        if (FLineTableEnd % cLineBlock == 0)
            FLineCheckpoints.push_back(lines);
    }
}

int64_t TTLATBinHex::GetLineNumberForPos(int64_t Pos)
{
    if (!IsFileOpened())
        return 0;
    Pos = std::clamp<int64_t>(Pos, 0, FileSize());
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
    AStart = std::clamp<int64_t>(AStart, 0, size);
    ALength = std::clamp<int64_t>(ALength, 0, size - AStart);
    FSelStart = AStart;
    FSelLength = ALength;
    if (AScroll)
        ScrollToPos(AStart);
    if (AFireEvent)
        FireSelectionChange();
    if (ARepaint)
        viewport()->update();
}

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
    const QByteArray b = SelBytes(int64_t(cSelShortLimit) * CharSize());
    if (CharSize() == 2)
        return Utf16Text(b, FUnicodeBE);
    return FDecoder->DecodeBytes(b);
}

// --- caret ---------------------------------------------------------------------------------

void TTLATBinHex::ChangeCaretTextPos(int64_t TextPos)
{
    const QPoint pt = GetCoordinatesFromPos(TextPos);
    const QRect old(FCaretPosition, QSize(cCaretWidth, cCaretHeight));
    if (FCaretCreated && !FCaretVisible)
        FCaretVisible = true;
    FCaretPosition = pt;
    FCaretTextPosition = TextPos;
    FCaretRowNumber = GetLineNumberForPos(TextPos);
    FCaretColumnNumber = GetColNumberForPos(TextPos);
    FCaretPositionOffset = TextPos + 1;
    if (FUpdateTextShiftPosition) {
        FMouseStart = TextPos;
        FTextShiftPosition = TextPos;
        FUpdateTextShiftPosition = false;
    }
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
        SetSelection(std::max<int64_t>(0, FCaretTextPosition), 0, true, true, true);
        FCaretVerticallyOutOfView = false;
        ChangeCaretTextPos(FCaretTextPosition);
        return;
    }
    const int x = FCaretPosition.x();
    if (x < 0 || x > viewport()->width()) {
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
        if (FMode == vbmodeText || FMode == vbmodeUnicode) {
            start = PosBefore(APos, vbLineAll, vdirUp);
            const int c = Unit(APos);
            end = IsLineEndChar(c) || c < 0 ? APos : PosBefore(APos, vbLineAll, vdirDown) + cs;
        }
    } else {
        const int c = Unit(APos);
        const bool sep = ALineType == vbLineWord ? IsWordSep(c) : IsBlank(c);
        if (sep) {
            start = APos;
            end = (c < 0 || IsLineEndChar(c)) ? APos : APos + cs;
        } else {
            start = PosBefore(APos, ALineType, vdirUp);
            end = PosBefore(APos, ALineType, vdirDown) + cs;
        }
    }
    SetSelection(start, end - start, false, true, true);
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
    SetSelection(0, FileSize(), false, true, true);
}

void TTLATBinHex::UpdateForSelectionBySearch()
{
    if (FSearchResultStart < 0)
        return;
    ChangeCaretTextPos(FSearchResultStart + FSearchResultLength);
    FTextShiftPosition = FSearchResultStart;
    FMouseStart = FSearchResultStart;
}

void TTLATBinHex::SetPosOffset(int64_t Value)
{
    const int64_t size = FileSize();
    const int64_t pos = Value < size ? Value - 1 : size;
    if (!IsPosInView(pos))
        ScrollToPos(std::max<int64_t>(0, pos));
    FUpdateTextShiftPosition = true;
    ChangeCaretTextPos(pos);
    FUpdateTextShiftPosition = false;
    FCaretVerticallyOutOfView = false;
}

void TTLATBinHex::SetPosLine(int64_t Value)
{
    CountLines();
    int64_t cur = 0, offset = 0;
    if (GetLineNumberOffset(Value, false, cur, offset))
        SetPosOffset(offset + 1);
}

void TTLATBinHex::SetPosPercent(int64_t Value)
{
    Value = std::clamp<int64_t>(Value, 0, 100);
    const int64_t size = FileSize();
    // split to keep the product inside 64 bits for any size
    SetPosOffset(size / 100 * Value + size % 100 * Value / 100);
}

int64_t TTLATBinHex::GetPosOffset() const
{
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
    return int64_t(double(FViewPos) * 100.0 / double(size));
}

// --- search ---------------------------------------------------------------------------------

QByteArray TTLATBinHex::NeedleFor(const QString &AText, TATFindOptions AOptions, bool &AOk) const
{
    AOk = false;
    QByteArray n;
    if (AOptions & ftfHex) {
        QString digits;
        for (QChar c : AText)
            if (!c.isSpace())
                digits.append(c);
        if (digits.isEmpty() || digits.size() % 2)
            return {};
        for (int i = 0; i < digits.size(); i += 2) {
            bool ok = false;
            const int b = digits.mid(i, 2).toInt(&ok, 16);
            if (!ok)
                return {};
            n.append(char(b));
        }
    } else if (CharSize() == 2) {
        for (QChar c : AText) {
            const char16_t u = c.unicode();
            if (FUnicodeBE) {
                n.append(char(u >> 8));
                n.append(char(u & 0xFF));
            } else {
                n.append(char(u & 0xFF));
                n.append(char(u >> 8));
            }
        }
    } else {
        n = FDecoder->EncodeText(AText);
    }
    AOk = !n.isEmpty();
    return n;
}

namespace {

struct TFoldTable
{
    uchar T[256];
    TFoldTable()
    {
        for (int i = 0; i < 256; ++i)
            T[i] = uchar((i >= 'A' && i <= 'Z') ? i + 32 : i);
    }
};
const TFoldTable &Fold()
{
    static const TFoldTable t;
    return t;
}

} // namespace

int64_t TTLATBinHex::FindBytes(const QByteArray &APattern, int64_t AFrom, bool ABackward, bool ACaseSens,
                               bool AWholeWords) const
{
    const int64_t size = FileSize();
    const int64_t m = APattern.size();
    if (m == 0 || m > size || !IsFileOpened())
        return -1;
    const int cs = CharSize();
    const uchar *fold = Fold().T;
    bool hasLetters = false;
    for (char c : APattern)
        hasLetters = hasLetters || fold[uchar(c)] != uchar(c) || (c >= 'a' && c <= 'z');
    const bool folding = !ACaseSens && hasLetters;
    // Candidates of a case-blind search come from a coarse fold (bit 5 set on
    // every byte), which the compiler turns into wide instructions; each
    // candidate is then checked with the real folding.
    QByteArray needle = APattern;
    if (folding)
        for (char &c : needle)
            c = char(uchar(c) | 0x20);
    auto unitAt = [&](int64_t p) { return p < 0 || p >= size ? -1 : Unit(p); };
    auto accept = [&](const char *d, int64_t at, int64_t p) {
        if (p % cs)
            return false;
        if (folding && cs == 1) {
            for (int64_t i = 0; i < m; ++i)
                if (fold[uchar(d[at + i])] != fold[uchar(APattern.at(qsizetype(i)))])
                    return false;
        }
        if (folding && cs == 2) {
            // a folded low byte may belong to a unit that is not a letter
            for (int64_t i = 0; i < m; i += 2) {
                const QChar a(char16_t(Unit(p + i)));
                const int b0 = uchar(APattern.at(qsizetype(i))), b1 = uchar(APattern.at(qsizetype(i + 1)));
                const QChar b(char16_t(FUnicodeBE ? (b0 << 8) | b1 : (b1 << 8) | b0));
                if (a.toCaseFolded() != b.toCaseFolded())
                    return false;
            }
        }
        if (AWholeWords) {
            if (!IsWordSep(unitAt(p - cs)) || !IsWordSep(unitAt(p + m)))
                return false;
        }
        return true;
    };
    QByteArray buf;
    QByteArray folded;
    constexpr int64_t cFoldChunk = 256 * 1024; // stays in the cache between fold and scan
    // The first (or, with last, the final) accepted hit h in d[0, len) with
    // lo <= base + h <= hi.
    auto search = [&](const char *d, int64_t len, int64_t base, int64_t lo, int64_t hi, bool last) -> int64_t {
        int64_t found = -1;
        int64_t off = std::max<int64_t>(0, lo - base);
        while (off + m <= len) {
            const char *hay = d; // hay[i] stands for d[hayOff + i]
            int64_t hayOff = 0;
            int64_t chunkEnd = len;
            if (folding) {
                chunkEnd = std::min(len, off + cFoldChunk + m - 1);
                const int64_t n = chunkEnd - off;
                folded.resize(n);
                uchar *f = reinterpret_cast<uchar *>(folded.data());
                const uchar *src = reinterpret_cast<const uchar *>(d + off);
                for (int64_t i = 0; i < n; ++i)
                    f[i] = src[i] | 0x20;
                hay = folded.constData();
                hayOff = off;
            }
            int64_t scan = off;
            while (scan + m <= chunkEnd) {
                const void *h = memmem(hay + (scan - hayOff), size_t(chunkEnd - scan), needle.constData(), size_t(m));
                if (!h)
                    break;
                const int64_t at = static_cast<const char *>(h) - hay + hayOff;
                if (base + at > hi)
                    return found;
                if (accept(d, at, base + at)) {
                    found = base + at;
                    if (!last)
                        return found;
                }
                scan = at + 1;
            }
            if (chunkEnd >= len)
                break;
            off = chunkEnd - (m - 1);
        }
        return found;
    };
    if (!ABackward) {
        int64_t pos = std::max<int64_t>(0, AFrom);
        while (pos + m <= size) {
            const int64_t len = std::min(cSearchBlock + m - 1, size - pos);
            buf.resize(len);
            FFile->Read(pos, buf.data(), len);
            const int64_t hit = search(buf.constData(), len, pos, pos, size, false);
            if (hit >= 0)
                return hit;
            pos += cSearchBlock; // the m-1 bytes read past the block are read again
        }
        return -1;
    }
    int64_t hiStart = std::min(AFrom, size - m); // last allowed hit start
    while (hiStart >= 0) {
        const int64_t lo = std::max<int64_t>(0, hiStart - cSearchBlock + 1);
        const int64_t len = hiStart + m - lo;
        buf.resize(len);
        FFile->Read(lo, buf.data(), len);
        const int64_t hit = search(buf.constData(), len, lo, lo, hiStart, true);
        if (hit >= 0)
            return hit;
        hiStart = lo - 1;
    }
    return -1;
}

bool TTLATBinHex::FindFirst(const QString &AText, TATFindOptions AOptions, int64_t AFromPos)
{
    FSearchText = AText;
    FSearchOptions = AOptions;
    bool ok = false;
    const QByteArray needle = NeedleFor(AText, AOptions, ok);
    if (!ok)
        return false;
    const bool back = AOptions & ftfBackward;
    int64_t from = AFromPos;
    if (from < 0)
        from = back ? FCaretTextPosition - CharSize() : std::max<int64_t>(0, FCaretTextPosition);
    if (back && from < 0)
        return false;
    const int64_t hit =
        FindBytes(needle, from, back, (AOptions & ftfCaseSens) || (AOptions & ftfHex), AOptions & ftfWholeWords);
    if (hit < 0)
        return false;
    FSearchResultStart = hit;
    FSearchResultLength = needle.size();
    SetSelection(hit, needle.size(), true, true, true);
    return true;
}

bool TTLATBinHex::FindNext(bool AFindPrevious)
{
    if (FSearchText.isEmpty())
        return false;
    bool ok = false;
    const QByteArray needle = NeedleFor(FSearchText, FSearchOptions, ok);
    if (!ok)
        return false;
    const bool back = AFindPrevious != bool(FSearchOptions & ftfBackward);
    const int cs = CharSize();
    int64_t from;
    if (FSearchResultStart < 0)
        from = back ? FCaretTextPosition - cs : std::max<int64_t>(0, FCaretTextPosition);
    else
        from = back ? FSearchResultStart - cs : FSearchResultStart + cs;
    if (from < 0)
        return false;
    const int64_t hit = FindBytes(needle, from, back, (FSearchOptions & ftfCaseSens) || (FSearchOptions & ftfHex),
                                  FSearchOptions & ftfWholeWords);
    if (hit < 0)
        return false;
    FSearchResultStart = hit;
    FSearchResultLength = needle.size();
    SetSelection(hit, needle.size(), true, true, true);
    return true;
}

// --- painting ---------------------------------------------------------------------------------

void TTLATBinHex::PaintRow(QPainter &P, const TRow &R, int Y)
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
    // Runs of plain ASCII cells in one style are drawn at once; other cells
    // one by one so that wide glyphs keep the grid.
    size_t i = 0;
    while (i < cells.size()) {
        const TCell &c = cells[i];
        const int csz = CharSize();
        const bool sel = FSelLength > 0 && c.Pos >= 0 && c.Pos < selEnd && c.Pos + csz > FSelStart;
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
        if (ascii && c.Width == c.Text.size()) {
            while (j < cells.size()) {
                const TCell &d = cells[j];
                const bool dsel = FSelLength > 0 && d.Pos >= 0 && d.Pos < selEnd && d.Pos + csz > FSelStart;
                if (dsel != sel || d.Kind != c.Kind || d.Col != c.Col + int(run.size()) || d.Width != d.Text.size())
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
        const int w = int(run.size() == c.Text.size() ? c.Width : run.size()) * cw;
        if (sel) {
            P.fillRect(QRect(x, Y, w, h), selBack);
            P.setPen(selText);
        } else {
            P.setPen(fore);
        }
        P.drawText(x, Y + ascent, run);
        i = j;
    }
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
    if (!IsFileOpened())
        return;
    p.setFont(font());
    const int h = GetFontHeight();
    const int rows = viewport()->height() / h + 1;
    const int64_t size = FileSize();
    int64_t s = FViewPos;
    for (int i = 0; i < rows && s <= size; ++i) {
        const TRow r = RowAt(s);
        PaintRow(p, r, i * h);
        if (r.Next <= s || (r.Next >= size && r.End == r.Next))
            break;
        s = r.Next;
    }
    if (FCaretCreated && FCaretVisible && FCaretBlinkOn)
        p.fillRect(QRect(FCaretPosition, QSize(cCaretWidth, cCaretHeight)), FTextColor);
}

// --- keyboard ---------------------------------------------------------------------------------

void TTLATBinHex::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        break;
    default:
        if (event->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            const QString t = SelTextW();
            if (!t.isEmpty())
                QApplication::clipboard()->setText(t);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!IsFileOpened())
        return;
    ForceCaretInView();
    const int H = GetFontHeight();
    const int W = GetFontWidthDigit();
    const int C = CharSize();
    const int CW = viewport()->width();
    const int CH = viewport()->height();
    const int X = FCaretPosition.x();
    const int Y = FCaretPosition.y();
    const int64_t caret = FCaretTextPosition;
    const int page = std::max(1, RowCountOnPage() - 1);
    bool moved = true;
    auto setWish = [this] { FCaretUpDownWishedX = FCaretPosition.x(); };
    auto keepRow = [&] { ChangeCaretPos(FCaretUpDownWishedX, Y); };
    switch (key) {
    case Qt::Key_Left: {
        if (X <= 0)
            ScrollHoriz(-W * 8);
        int64_t p = caret - C;
        if (ctrl) {
            p = PosBefore(caret, vbLineWord, vdirUp);
            if (p > 0 && p == caret)
                p -= C;
        }
        if (p >= 0 && IsPosInView(p)) {
            const QPoint pt = GetCoordinatesFromPos(p);
            if (pt.y() == FCaretPosition.y()) {
                if (pt.x() < 0)
                    ScrollHoriz(pt.x());
                ChangeCaretTextPos(p);
            }
        }
        setWish();
        break;
    }
    case Qt::Key_Right: {
        if (X >= CW - W)
            ScrollHoriz(W * 8);
        int64_t p = caret + C;
        if (ctrl) {
            p = PosBefore(caret, vbLineWord, vdirDown) + C;
            if (p > 0 && p == caret)
                p += C;
        }
        if (p <= FileSize() && IsPosInView(p)) {
            const QPoint pt = GetCoordinatesFromPos(p);
            if (pt.y() == FCaretPosition.y()) {
                if (pt.x() > CW)
                    ScrollHoriz(pt.x() - CW);
                ChangeCaretTextPos(p);
            }
        }
        setWish();
        break;
    }
    case Qt::Key_Up:
        if (Y <= 0 || ctrl) {
            ScrollLines(-1);
            keepRow();
        } else {
            ChangeCaretPos(FCaretUpDownWishedX, Y - H);
        }
        break;
    case Qt::Key_Down:
        if (Y >= CH - 2 * H || ctrl) {
            ScrollLines(1);
            keepRow();
        } else {
            ChangeCaretPos(FCaretUpDownWishedX, Y + H);
        }
        break;
    case Qt::Key_PageUp:
        if (!ctrl || Y <= 0)
            ScrollLines(-page);
        if (!ctrl)
            keepRow();
        else
            ChangeCaretPos(FCaretUpDownWishedX, 0);
        break;
    case Qt::Key_PageDown:
        if (!ctrl || Y >= CH - 2 * H)
            ScrollLines(page);
        if (!ctrl)
            keepRow();
        else
            ChangeCaretPos(FCaretUpDownWishedX, CH - H);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            FHScroll = 0;
            SetViewPos(0);
            ChangeCaretTextPos(0);
        } else {
            const int64_t ls = PosBefore(std::max<int64_t>(0, caret), vbLineAll, vdirUp);
            if (GetCoordinatesFromPos(ls).x() < 0) {
                FHScroll = 0;
                UpdateScrollBars();
                viewport()->update();
            }
            ChangeCaretTextPos(ls);
        }
        setWish();
        break;
    case Qt::Key_End:
        if (ctrl) {
            SetPosOffset(FileSize());
            ChangeCaretPos(0, CH);
        } else {
            const int64_t start = std::max<int64_t>(0, caret);
            const int c = Unit(start);
            // on a line end (an empty line) the caret is already at the end
            const int64_t target = (c < 0 || IsLineEndChar(c)) ? start : PosBefore(start, vbLineAll, vdirDown) + C;
            const int x = GetCoordinatesFromPos(target).x();
            if (x >= CW)
                ScrollHoriz(x - CW + 4 * W);
            ChangeCaretTextPos(target);
        }
        setWish();
        break;
    default:
        moved = false;
        break;
    }
    if (!moved)
        return;
    ForceCaretInView();
    if (shift) {
        const int64_t a = std::max<int64_t>(0, std::min(FCaretTextPosition, FTextShiftPosition));
        const int64_t b = std::max<int64_t>(0, std::max(FCaretTextPosition, FTextShiftPosition));
        SetSelection(a, b - a, false, true, true);
    } else {
        SelectNone(true);
        FTextShiftPosition = FCaretTextPosition;
    }
}

bool TTLATBinHex::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false; // Tab stays in the view
}

// --- mouse ------------------------------------------------------------------------------------

void TTLATBinHex::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool tri = FMouseTriClick && now - FMouseTriTime <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (tri)
        FSetCaretAtSelEnd = true;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const int64_t pos = MousePosition(pt.x(), pt.y(), false);
    if (event->button() == Qt::LeftButton && !FInDoubleClick) {
        if (tri) {
            SelectLineAtPos(pos, vbLineAll);
            FMouseTriClick = false;
        } else if (event->modifiers() & Qt::ShiftModifier) {
            const int64_t anchor = FMouseStart >= 0 ? FMouseStart : std::max<int64_t>(0, FCaretTextPosition);
            FMouseStart = anchor;
            SetSelection(std::min(anchor, pos), std::abs(pos - anchor), false, true, true);
        } else {
            FMouseStart = pos;
            FMouseTriClick = false;
            SelectNone(true);
        }
        FMouseDown = true;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        if (FSetCaretAtSelEnd) {
            ChangeCaretTextPos(FSelStart + FSelLength);
            FTextShiftPosition = FSelStart;
            FMouseStart = FSelStart;
        } else if (event->modifiers() & Qt::ShiftModifier && event->button() == Qt::LeftButton) {
            ChangeCaretPos(pt.x(), pt.y());
            FTextShiftPosition = FMouseStart;
            FCaretUpDownWishedX = pt.x();
        } else {
            ChangeCaretPos(pt.x(), pt.y());
            FTextShiftPosition = FCaretTextPosition;
            FCaretUpDownWishedX = pt.x();
        }
    }
    if (FSetCaretAtSelEnd || tri)
        FMouseDown = false; // a multiple click does not start a drag
    FSetCaretAtSelEnd = false;
}

void TTLATBinHex::mouseMoveEvent(QMouseEvent *event)
{
    if (!FMouseDown || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pt = event->position().toPoint();
    if (pt.y() < 0)
        ScrollLines(-1);
    else if (pt.y() > viewport()->height())
        ScrollLines(1);
    const int64_t pos = MousePosition(pt.x(), pt.y(), false);
    const int64_t anchor = FMouseStart >= 0 ? FMouseStart : pos;
    SetSelection(std::min(anchor, pos), std::abs(pos - anchor), false, false, true);
    ChangeCaretPos(pt.x(), pt.y());
    FCaretUpDownWishedX = pt.x();
    FireSelectionChange();
}

void TTLATBinHex::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    FMouseDown = false;
}

void TTLATBinHex::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    FDblClickPos = MousePosition(pt.x(), pt.y(), false);
    if (FDblClickPos < 0 || event->button() != Qt::LeftButton)
        return;
    SelectLineAtPos(FDblClickPos, vbLineWord);
    FSetCaretAtSelEnd = true;
    FMouseStart = FSelStart;
    FTextShiftPosition = FSelStart;
    // the press of the double click: the caret goes to the word's end
    FInDoubleClick = true;
    mousePressEvent(event);
    FInDoubleClick = false;
    FMouseDown = false;
    // a third click soon after selects the line
    FMouseTriClick = true;
    FMouseTriTime = QDateTime::currentMSecsSinceEpoch();
}

void TTLATBinHex::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        if (event->angleDelta().x() != 0)
            ScrollHoriz(-event->angleDelta().x() / 120 * GetFontWidthDigit() * 8);
        event->accept();
        return;
    }
    const int steps = std::max(1, std::abs(delta) / 40);
    ScrollLines(delta > 0 ? -steps : steps);
    AfterScroll();
    event->accept();
}

// --- focus ------------------------------------------------------------------------------------

void TTLATBinHex::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!FCaretCreated) {
        FCaretCreated = true;
        FCaretBlinkOn = true;
        FCaretTimer->start();
    }
    if (!FCaretVisible) {
        if (FCaretTextPosition < 0 || IsPosInView(FCaretTextPosition)) {
            ChangeCaretTextPos(FCaretTextPosition);
            FCaretVisible = true;
        } else {
            FCaretVerticallyOutOfView = true;
        }
    }
    FireSelectionChange();
}

void TTLATBinHex::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (FCaretCreated) {
        HideCaret();
        FCaretTimer->stop();
        FCaretCreated = false;
    }
}

void TTLATBinHex::UpdateCaretTimer() {}

QString TTLATBinHex::RowDisplayText(int64_t ARowStart) const
{
    if (!IsFileOpened())
        return {};
    const TRow r = RowAt(ARowStart);
    std::vector<TCell> cells;
    BuildCells(*this, *FFile, *FDecoder, FMode, r.Start, r.End, RowChars(), FTextNonPrintable, FUnicodeBE, cells);
    QString line;
    for (const TCell &c : cells) {
        if (line.size() < c.Col)
            line += QString(c.Col - line.size(), QLatin1Char(' '));
        line += c.Text;
    }
    return line;
}
