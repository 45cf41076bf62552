// Reads text files line by line whatever their encoding: the character set
// from a byte-order mark, text told from binary content, line ends of any
// style (and which style the file uses), over-long lines cut into pieces.
// The text compare and the code view read their files with it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QIODevice;

// The buffer size both users give: large enough that a typical source file
// is one read.
constexpr int32_t TextReaderBufSize = 61440;

// A byte reader over a seekable stream through a buffer of its own.
class TBufferedStreamReader
{
public:
    // stream must be open for reading; the buffer starts empty. Raises when
    // stream is missing or the buffer cannot be had.
    TBufferedStreamReader(QIODevice *stream, bool ownsStream, int32_t bufSize);
    virtual ~TBufferedStreamReader();
    TBufferedStreamReader(const TBufferedStreamReader &) = delete;
    TBufferedStreamReader &operator=(const TBufferedStreamReader &) = delete;

    // The next byte (0..255), refilling the buffer when it is empty; -1 at
    // the end of the data.
    int GetChar();
    // Reads up to the buffer size from the stream's position, replacing what
    // was left in the buffer.
    void FillBuffer();

    QIODevice *Stream() const { return FStream; }

protected:
    // Gives back the last count bytes taken from the buffer (a read-ahead).
    void UngetBytes(int32_t count)
    {
        FBufPos -= count;
        FBytesLeft += count;
    }

    QIODevice *FStream;
    bool FOwnsStream;
    int32_t FBufSize;
    std::unique_ptr<char[]> FBuffer;
    int32_t FBufPos = 0;    // cursor: next byte to hand out
    int32_t FBytesLeft = 0; // bytes from the cursor to the end of what was read
};

enum TStreamCharSet : int
{
    csAnsi = 0,
    csUnicode = 1,        // UTF-16 little-endian
    csUnicodeSwapped = 2, // UTF-16 big-endian
    csUtf8 = 3,
};

enum TEOLStyle : int
{
    esUnknown = 0,
    esDos = 1,  // CR LF
    esUnix = 2, // LF
    esMac = 3,  // CR
    esMixed = 4,
};

enum TFileTypeFamily : int
{
    ftfBinary = 0,
    ftfText = 1,
};

namespace uWideBufferedStreamReader {
// The character set a byte-order mark gives, from the stream's position; the
// stream is left after a mark and where it was otherwise. Without a mark the
// text is ANSI: the bytes are not examined.
TStreamCharSet AutoDetectCharacterSet(QIODevice *stream);
} // namespace uWideBufferedStreamReader

class TWideBufferedStreamReader : public TBufferedStreamReader
{
public:
    static constexpr uint16_t MaxAllowedLineLength = 2048;

    // Detects the character set and whether the content is binary; the
    // stream's position is the same afterwards and reading begins there.
    TWideBufferedStreamReader(QIODevice *stream, bool ownsStream, int32_t bufSize);

    // The next line, decoded, without its line end. -1 at the end of the
    // data, else the line's length: characters for UTF-16, bytes of the
    // undecoded line for ANSI and UTF-8. A final line end adds no line.
    int32_t GetWideLine(QString &S);
    // The next line as bytes, without its line end; -1 at the end, else its
    // length.
    int32_t GetLine(QByteArray &S);
    // The next UTF-16 code unit; -1 at the end of the data. An odd last byte
    // is the low byte of a unit whose high byte is 0, in either byte order.
    int32_t GetWideChar(bool swapBytes);
    // A control byte other than TAB, LF and CR among the bytes read from the
    // stream's position (up to maxBytesToCheck; the last one read is not
    // examined). The stream's position is kept.
    bool IsFileBinary(int32_t maxBytesToCheck);

    TStreamCharSet Charset() const { return FCharSet; }
    TEOLStyle EOLStyle() const { return FEOLStyle; }
    TFileTypeFamily FileTypeFamily() const { return FFileTypeFamily; }
    uint16_t MaxLineLength() const { return FMaxLineLength; }
    // Lines longer than value - 1 characters come in pieces. Raises above
    // MaxAllowedLineLength; below 2 a piece is one character.
    void SetMaxLineLength(int32_t value);

private:
    void UpdateEOLStyle(TEOLStyle style);
    // The longest piece of a line: one less than the line length, and at
    // least one unit so that every read makes progress.
    size_t PieceLength() const { return FMaxLineLength > 2 ? size_t(FMaxLineLength - 1) : 1; }
    void SkipByteOrderMark();
    // One line of units from next(), given back with unget(); -1 at the end.
    template <typename Unit, typename Next, typename Unget>
    int32_t ReadLine(std::basic_string<Unit> &line, Next next, Unget unget);

    TStreamCharSet FCharSet = csAnsi;
    uint16_t FMaxLineLength = MaxAllowedLineLength;
    TEOLStyle FEOLStyle = esUnknown;
    TFileTypeFamily FFileTypeFamily = ftfText;
    QByteArray FCarry;              // the start of a UTF-8 character held back from a cut piece
    int32_t FLastWideCharBytes = 2; // what GetWideChar took, so a read-ahead is given back whole
};
