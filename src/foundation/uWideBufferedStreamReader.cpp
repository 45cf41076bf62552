#include "foundation/uWideBufferedStreamReader.h"

#include "foundation/TLCommons.h"
#include "platform/core/TLExceptions.h"

#include <QIODevice>
#include <QStringDecoder>

#include <new>

// ---------------------------------------------------------------------------
// TBufferedStreamReader

TBufferedStreamReader::TBufferedStreamReader(QIODevice *stream, bool ownsStream, int32_t bufSize)
    // Two bytes at least, so that a UTF-16 unit always fits.
    : FStream(stream), FOwnsStream(ownsStream), FBufSize(bufSize == 1 ? 2 : bufSize)
{
    if (!FStream)
        throw EStreamError(QStringLiteral("TBufferedStreamReader.Create: need a valid TFileStream"));
    // An empty buffer could never hold a byte: as good as no buffer at all.
    if (bufSize > 0)
        FBuffer.reset(new (std::nothrow) char[size_t(FBufSize)]);
    if (!FBuffer) {
        if (FOwnsStream)
            delete FStream;
        throw Exception(QStringLiteral("TBufferedStreamReader.Create: AllocBuffer out of memory"));
    }
}

TBufferedStreamReader::~TBufferedStreamReader()
{
    if (FOwnsStream)
        delete FStream;
}

void TBufferedStreamReader::FillBuffer()
{
    const qint64 got = FStream->read(FBuffer.get(), FBufSize);
    FBufPos = 0;
    FBytesLeft = got < 0 ? 0 : int32_t(got);
}

int TBufferedStreamReader::GetChar()
{
    if (FBytesLeft <= 0) {
        FillBuffer();
        if (FBytesLeft <= 0)
            return -1;
    }
    --FBytesLeft;
    return static_cast<unsigned char>(FBuffer[FBufPos++]);
}

// ---------------------------------------------------------------------------
// Detection

TStreamCharSet uWideBufferedStreamReader::AutoDetectCharacterSet(QIODevice *stream)
{
    if (!stream)
        return csAnsi;
    const qint64 start = stream->pos();
    const qint64 left = stream->size() - start;
    if (left >= 2) {
        const QByteArray mark = stream->read(2);
        if (mark == QByteArray("\xFF\xFE", 2))
            return csUnicode;
        if (mark == QByteArray("\xFE\xFF", 2))
            return csUnicodeSwapped;
        stream->seek(start);
    }
    if (left >= 3) {
        if (stream->read(3) == QByteArray("\xEF\xBB\xBF", 3))
            return csUtf8;
        stream->seek(start);
    }
    return csAnsi;
}

// ---------------------------------------------------------------------------
// TWideBufferedStreamReader

TWideBufferedStreamReader::TWideBufferedStreamReader(QIODevice *stream, bool ownsStream, int32_t bufSize)
    : TBufferedStreamReader(stream, ownsStream, bufSize)
{
    const qint64 noted = FStream->pos();
    FStream->seek(0);
    FCharSet = uWideBufferedStreamReader::AutoDetectCharacterSet(FStream);
    if (FCharSet != csAnsi)
        FFileTypeFamily = ftfText;
    else
        FFileTypeFamily = IsFileBinary(FMaxLineLength) ? ftfBinary : ftfText;
    FStream->seek(noted);
}

void TWideBufferedStreamReader::SetMaxLineLength(int32_t value)
{
    if (value > MaxAllowedLineLength)
        throw Exception(QStringLiteral("Please choose a shorter line length value. Maximum autorized : 2048"));
    FMaxLineLength = uint16_t(value < 0 ? 0 : value);
}

bool TWideBufferedStreamReader::IsFileBinary(int32_t maxBytesToCheck)
{
    if (maxBytesToCheck <= 0)
        return false;
    const qint64 noted = FStream->pos();
    const QByteArray head = FStream->read(maxBytesToCheck);
    bool binary = false;
    // The last byte read is not examined.
    for (qsizetype i = 0; i + 1 < head.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(head[i]);
        if (b < 32 && b != 9 && b != 10 && b != 13) {
            binary = true;
            break;
        }
    }
    FStream->seek(noted);
    return binary;
}

int32_t TWideBufferedStreamReader::GetWideChar(bool swapBytes)
{
    if (FBytesLeft < 2) {
        // An odd byte left over is kept in front of the next read, so a unit
        // that straddles two reads is whole whatever the buffer size.
        const int32_t kept = FBytesLeft > 0 ? 1 : 0;
        if (kept)
            FBuffer[0] = FBuffer[FBufPos];
        const qint64 got = FStream->read(FBuffer.get() + kept, FBufSize - kept);
        FBufPos = 0;
        FBytesLeft = kept + (got < 0 ? 0 : int32_t(got));
    }
    if (FBytesLeft <= 0)
        return -1;
    const unsigned first = static_cast<unsigned char>(FBuffer[FBufPos]);
    unsigned second;
    FLastWideCharBytes = FBytesLeft == 1 ? 1 : 2;
    FBufPos += FLastWideCharBytes;
    FBytesLeft -= FLastWideCharBytes;
    // An odd last byte is the low byte in either byte order.
    if (FLastWideCharBytes == 1)
        return int32_t(first);
    second = static_cast<unsigned char>(FBuffer[FBufPos - 1]);
    return int32_t(swapBytes ? (first << 8) + second : first + (second << 8));
}

void TWideBufferedStreamReader::UpdateEOLStyle(TEOLStyle style)
{
    if (FEOLStyle == esUnknown)
        FEOLStyle = style;
    else if (FEOLStyle != style)
        FEOLStyle = esMixed;
}

template <typename Unit, typename Next, typename Unget>
int32_t TWideBufferedStreamReader::ReadLine(std::basic_string<Unit> &line, Next next, Unget unget)
{
    constexpr int32_t CR = 13;
    constexpr int32_t LF = 10;
    line.clear();
    int32_t c = next();
    if (c < 0)
        return -1;
    const size_t maxPiece = PieceLength();
    for (;;) {
        if (c == CR || c == LF) {
            // The style is only known from what follows the end: nothing is
            // counted at the end of the data.
            const int32_t ahead = next();
            if (ahead >= 0) {
                if (c == LF) {
                    UpdateEOLStyle(esUnix);
                    if (ahead != CR)
                        unget();
                } else if (ahead == LF) {
                    UpdateEOLStyle(esDos);
                } else {
                    unget();
                    UpdateEOLStyle(esMac);
                }
            }
            break;
        }
        line.push_back(Unit(c));
        if (line.size() >= maxPiece)
            break;
        c = next();
        if (c < 0)
            break;
    }
    const size_t nul = line.find(Unit(0));
    if (nul != std::basic_string<Unit>::npos)
        line.resize(nul);
    return int32_t(line.size());
}

int32_t TWideBufferedStreamReader::GetLine(QByteArray &S)
{
    std::string line;
    // Bytes held back from the previous piece come first. They are never a
    // line end, so the read-ahead after one always comes from the buffer.
    const int32_t result = ReadLine(
        line,
        [this]() -> int32_t {
            if (!FCarry.isEmpty()) {
                const unsigned char b = static_cast<unsigned char>(FCarry.front());
                FCarry.remove(0, 1);
                return b;
            }
            return GetChar();
        },
        [this] { UngetBytes(1); });
    S = QByteArray(line.data(), qsizetype(line.size()));
    return result;
}

namespace {
// The bytes at the end of a piece that begin a UTF-8 sequence the piece does
// not complete; 0 when it ends on a character boundary.
int IncompleteUtf8Tail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char b = static_cast<unsigned char>(bytes[size - back]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}
} // namespace

void TWideBufferedStreamReader::SkipByteOrderMark()
{
    const qint64 pos = FStream->pos();
    if ((FCharSet == csUnicode || FCharSet == csUnicodeSwapped) && pos == 0)
        FStream->seek(2);
    else if (FCharSet == csUtf8 && pos < 3)
        FStream->seek(3);
}

int32_t TWideBufferedStreamReader::GetWideLine(QString &S)
{
    SkipByteOrderMark();
    if (FCharSet == csAnsi || FCharSet == csUtf8) {
        QByteArray bytes;
        int32_t result = GetLine(bytes);
        if (result < 0) {
            S.clear();
            return result;
        }
        if (FCharSet == csUtf8) {
            // A long line is cut by bytes; a character the cut would split
            // starts the next piece instead, so both pieces stay UTF-8.
            if (size_t(result) == PieceLength()) {
                const int tail = IncompleteUtf8Tail(bytes);
                if (tail > 0 && tail < bytes.size()) {
                    FCarry.prepend(bytes.right(tail));
                    bytes.chop(tail);
                    result -= tail;
                }
            }
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            S = utf8.decode(bytes);
            // Bytes that are not UTF-8 after all are read as the legacy code page.
            if (utf8.hasError() || S.isEmpty())
                S = AnsiToUnicode(bytes);
        } else {
            S = AnsiToUnicode(bytes);
        }
        return result;
    }
    const bool swap = FCharSet == csUnicodeSwapped;
    std::u16string line;
    const int32_t result = ReadLine(
        line, [this, swap] { return GetWideChar(swap); }, [this] { UngetBytes(FLastWideCharBytes); });
    if (result < 0)
        S.clear();
    else
        S = QString::fromStdU16String(line);
    return result;
}
