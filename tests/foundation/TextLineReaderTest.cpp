// The text-line reader: character-set marks, binary test, line ends and their
// style, long lines, decoding; the UTF-8 test and encoding detector of text
// files. Line ends are compared with dos2unix and the legacy code page with
// iconv.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "foundation/TLCommons.h"
#include "foundation/uWideBufferedStreamReader.h"
#include "platform/core/TLExceptions.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

using namespace testsupport;

namespace {

QByteArray Utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}
// Text of Latin-1 characters and the euro sign in windows-1252.
QByteArray AnsiEncodeForTest(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        out += c.unicode() == 0x20AC ? '\x80' : char(c.unicode());
    return out;
}
const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kLeBom("\xFF\xFE", 2);
const QByteArray kBeBom("\xFE\xFF", 2);

struct TReadResult
{
    QStringList Lines;
    QList<int32_t> Lengths;
    TStreamCharSet Charset = csAnsi;
    TEOLStyle EOLStyle = esUnknown;
    TFileTypeFamily Family = ftfText;
};

class TextLineReaderTest : public ::testing::Test
{
protected:
    QString Write(const QByteArray &content, const QString &name = QStringLiteral("t.txt"))
    {
        const QString path = FDir.filePath(name);
        EXPECT_TRUE(WriteFile(path, content));
        return path;
    }

    // Every line of a file, read as the text compare reads it.
    TReadResult ReadAll(const QByteArray &content, int32_t bufSize = TextReaderBufSize, int32_t maxLine = 2048)
    {
        const std::unique_ptr<QFile> file = NativeOpenFile(Write(content), QIODevice::ReadOnly);
        EXPECT_TRUE(file);
        TWideBufferedStreamReader reader(file.get(), false, bufSize);
        reader.SetMaxLineLength(maxLine);
        TReadResult r;
        QString line;
        int32_t len;
        // Generous guard: a reader that never reaches the end fails, not hangs.
        for (int guard = 0; (len = reader.GetWideLine(line)) >= 0 && guard < 100000; ++guard) {
            r.Lines << line;
            r.Lengths << len;
        }
        r.Charset = reader.Charset();
        r.EOLStyle = reader.EOLStyle();
        r.Family = reader.FileTypeFamily();
        return r;
    }

    QTemporaryDir FDir;
};

// ---------------------------------------------------------------------------
// Construction and settings

TEST_F(TextLineReaderTest, ConstructionErrorsAndLineLengthLimit)
{
    try {
        TWideBufferedStreamReader reader(nullptr, false, TextReaderBufSize);
        FAIL() << "a missing stream was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TBufferedStreamReader.Create: need a valid TFileStream"));
    }

    std::unique_ptr<QFile> file = NativeOpenFile(Write("abc"), QIODevice::ReadOnly);
    ASSERT_TRUE(file);
    try {
        TWideBufferedStreamReader reader(file.get(), false, 0);
        FAIL() << "an empty buffer was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TBufferedStreamReader.Create: AllocBuffer out of memory"));
    }

    TWideBufferedStreamReader reader(file.get(), false, TextReaderBufSize);
    EXPECT_EQ(reader.MaxLineLength(), 2048);
    try {
        reader.SetMaxLineLength(2049);
        FAIL() << "2049 was taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Please choose a shorter line length value. Maximum autorized : 2048"));
    }
    EXPECT_EQ(reader.MaxLineLength(), 2048);
    reader.SetMaxLineLength(100);
    EXPECT_EQ(reader.MaxLineLength(), 100);
}

TEST_F(TextLineReaderTest, ConstructionKeepsStreamPositionAndOwnedStreamIsFreed)
{
    QFile *raw = NativeOpenFile(Write(kUtf8Bom + "line one\nline two"), QIODevice::ReadOnly).release();
    ASSERT_TRUE(raw);
    QPointer<QFile> watch(raw);
    raw->seek(5);
    {
        TWideBufferedStreamReader reader(raw, true, TextReaderBufSize);
        EXPECT_EQ(raw->pos(), 5);
        EXPECT_EQ(reader.Charset(), csUtf8);
        // Reading begins where the stream was: past the mark already.
        QString line;
        EXPECT_EQ(reader.GetWideLine(line), 6);
        EXPECT_EQ(line, QStringLiteral("ne one"));
    }
    EXPECT_TRUE(watch.isNull());
}

// ---------------------------------------------------------------------------
// Lines, marks and line-end styles

struct TLineCase
{
    const char *Name;
    QByteArray Content;
    QStringList Lines;
    QList<int32_t> Lengths;
    TStreamCharSet Charset;
    TEOLStyle Style;
    TFileTypeFamily Family = ftfText;
};

TEST_F(TextLineReaderTest, LinesMarksAndStyles)
{
    const QString e = QString::fromUtf8("\xC3\xA9"); // é
    const TLineCase cases[] = {
        {"utf8 mark is not part of the first line",
         kUtf8Bom + "h\xC3\xA9llo\nx",
         {"h" + e + "llo", "x"},
         {6, 1},
         csUtf8,
         esUnix},
        {"utf16 le with crlf", kLeBom + Utf16("a\r\nb", false), {"a", "b"}, {1, 1}, csUnicode, esDos},
        {"utf16 be with lf", kBeBom + Utf16("a\nb" + e, true), {"a", "b" + e}, {1, 2}, csUnicodeSwapped, esUnix},
        {"utf16 cr", kLeBom + Utf16("a\rb", false), {"a", "b"}, {1, 1}, csUnicode, esMac},
        {"lf lines and one crlf are mixed", "a\nb\nc\r\nd", {"a", "b", "c", "d"}, {1, 1, 1, 1}, csAnsi, esMixed},
        {"cr then lf lines are mixed", "a\rb\nc", {"a", "b", "c"}, {1, 1, 1}, csAnsi, esMixed},
        {"only a final lf counts no style", "a\n", {"a"}, {1}, csAnsi, esUnknown},
        {"only a final cr counts no style", "a\r", {"a"}, {1}, csAnsi, esUnknown},
        {"a final crlf counts", "a\r\n", {"a"}, {1}, csAnsi, esDos},
        {"lf cr is one unix end", "a\n\rb\n\rc", {"a", "b", "c"}, {1, 1, 1}, csAnsi, esUnix},
        {"lf cr lf is two ends", "a\n\r\nb", {"a", "", "b"}, {1, 0, 1}, csAnsi, esUnix},
        // A final line end adds no line, empty lines inside stay.
        {"empty line inside", "a\n\nb", {"a", "", "b"}, {1, 0, 1}, csAnsi, esUnix},
        {"empty line at the end", "a\n\n", {"a", ""}, {1, 0}, csAnsi, esUnix},
        {"line end alone", "\n", {""}, {0}, csAnsi, esUnknown},
        {"empty file", "", {}, {}, csAnsi, esUnknown},
        {"one byte", "\xFF", {QString(QChar(0xFF))}, {1}, csAnsi, esUnknown},
        {"two bytes of a utf16 mark only", kLeBom, {}, {}, csUnicode, esUnknown},
        {"utf8 mark only", kUtf8Bom, {}, {}, csUtf8, esUnknown},
        {"no utf8 sniffing without a mark",
         "caf\xC3\xA9",
         {QString::fromLatin1("caf\xC3\xA9")},
         {5},
         csAnsi,
         esUnknown},
        // The length is that of the undecoded bytes for UTF-8, of units for UTF-16.
        {"utf8 length in bytes", kUtf8Bom + "\xE2\x82\xAC", {QString(QChar(0x20AC))}, {3}, csUtf8, esUnknown},
        {"utf8 invalid line read as ansi",
         kUtf8Bom + "ok\ncaf\xE9\n\x80x",
         {"ok", "caf" + e, QString(QChar(0x20AC)) + "x"},
         {2, 4, 2},
         csUtf8,
         esUnix},
        {"text ends at nul", QByteArray("ab\0cd\nef", 8), {"ab", "ef"}, {2, 2}, csAnsi, esUnix, ftfBinary},
        {"utf16 text ends at nul",
         kLeBom + Utf16(QString("ab") + QChar(0) + "c\nd", false),
         {"ab", "d"},
         {2, 1},
         csUnicode,
         esUnix},
        {"odd last utf16 byte is a low byte", kLeBom + Utf16("a", false) + "b", {"ab"}, {2}, csUnicode, esUnknown},
        {"odd last utf16 byte big endian", kBeBom + Utf16("a", true) + "b", {"ab"}, {2}, csUnicodeSwapped, esUnknown},
    };
    for (const TLineCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TReadResult r = ReadAll(c.Content);
        EXPECT_EQ(r.Lines, c.Lines);
        EXPECT_EQ(r.Lengths, c.Lengths);
        EXPECT_EQ(r.Charset, c.Charset);
        EXPECT_EQ(r.EOLStyle, c.Style);
        EXPECT_EQ(r.Family, c.Family);
    }
}

TEST_F(TextLineReaderTest, GetLineGivesRawBytesAndDoesNotSkipMarks)
{
    const std::unique_ptr<QFile> file = NativeOpenFile(Write(kUtf8Bom + "x\xE9\r\ny"), QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(file.get(), false, TextReaderBufSize);
    QByteArray line;
    EXPECT_EQ(reader.GetLine(line), 5);
    EXPECT_EQ(line, kUtf8Bom + "x\xE9");
    EXPECT_EQ(reader.GetLine(line), 1);
    EXPECT_EQ(line, QByteArray("y"));
    EXPECT_EQ(reader.GetLine(line), -1);
    EXPECT_EQ(reader.GetLine(line), -1);
}

// ---------------------------------------------------------------------------
// Binary test

TEST_F(TextLineReaderTest, BinaryTestByBytePosition)
{
    struct
    {
        char Byte;
        int Position; // 0-based; -1: none
        int Size;
        TFileTypeFamily Expected;
    } cases[] = {
        {0, 0, 3000, ftfBinary},
        {7, 0, 3000, ftfBinary},
        {0, 2046, 3000, ftfBinary}, // the 2047th byte: the last one examined
        {7, 2046, 3000, ftfBinary},
        {0, 2047, 3000, ftfText}, // the 2048th byte is read but not examined
        {7, 2047, 3000, ftfText},
        {0, 2500, 3000, ftfText},
        {31, 100, 3000, ftfBinary},
        {9, 5, 3000, ftfText},
        {10, 5, 3000, ftfText},
        {13, 5, 3000, ftfText},
        {27, 5, 3000, ftfBinary},
        // The last byte read is never examined, in short files too.
        {0, 3, 4, ftfText},
        {0, 2, 4, ftfBinary},
        {0, 0, 1, ftfText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.Byte) << " at " << c.Position << " of " << c.Size);
        QByteArray content(c.Size, 'a');
        content[c.Position] = c.Byte;
        EXPECT_EQ(ReadAll(content).Family, c.Expected);
    }
    // Only ANSI content is tested: marked files are text whatever they hold.
    EXPECT_EQ(ReadAll(kUtf8Bom + QByteArray("a\0\x07", 3) + "bc").Family, ftfText);
    EXPECT_EQ(ReadAll(kLeBom + Utf16("abc", false)).Family, ftfText);
    // Without a mark, UTF-16 text is ANSI with NUL bytes: binary.
    EXPECT_EQ(ReadAll(Utf16("abc", false)).Family, ftfBinary);
}

TEST_F(TextLineReaderTest, IsFileBinaryKeepsStreamPosition)
{
    QByteArray content(100, 'a');
    content[60] = 1;
    const std::unique_ptr<QFile> file = NativeOpenFile(Write(content), QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(file.get(), false, TextReaderBufSize);
    EXPECT_EQ(reader.FileTypeFamily(), ftfBinary);
    file->seek(50);
    EXPECT_TRUE(reader.IsFileBinary(20));
    EXPECT_EQ(file->pos(), 50);
    EXPECT_FALSE(reader.IsFileBinary(11)); // byte 60 is the last read
    EXPECT_FALSE(reader.IsFileBinary(0));
    EXPECT_EQ(file->pos(), 50);
}

// ---------------------------------------------------------------------------
// Long lines

TEST_F(TextLineReaderTest, LongLinesComeInPiecesOf2047)
{
    const QString x5000(5000, u'x');
    for (const auto &[name, content] :
         {std::pair{"ansi", QByteArray(5000, 'x')}, std::pair{"utf8", kUtf8Bom + QByteArray(5000, 'x')},
          std::pair{"utf16", kLeBom + Utf16(x5000, false)}}) {
        SCOPED_TRACE(name);
        const TReadResult r = ReadAll(content);
        EXPECT_EQ(r.Lengths, (QList<int32_t>{2047, 2047, 906}));
        EXPECT_EQ(r.Lines.join(QString()), x5000);
    }
    // The line end after a full piece starts the next read.
    const TReadResult exact = ReadAll(QByteArray(2047, 'y') + "\r\nz");
    EXPECT_EQ(exact.Lengths, (QList<int32_t>{2047, 0, 1}));
    EXPECT_EQ(exact.EOLStyle, esDos);
    const TReadResult exactEnd = ReadAll(kBeBom + Utf16(QString(2047, u'y') + "\r\n", true));
    EXPECT_EQ(exactEnd.Lengths, (QList<int32_t>{2047, 0}));
    // One character short of a piece: no cut.
    EXPECT_EQ(ReadAll(QByteArray(2046, 'y') + "\r\nz").Lengths, (QList<int32_t>{2046, 1}));

    EXPECT_EQ(ReadAll("abcdefghijkl\nm", TextReaderBufSize, 10).Lines, (QStringList{"abcdefghi", "jkl", "m"}));
    // Below 2 every piece is one character; the reader still moves on.
    EXPECT_EQ(ReadAll("abc\nd", TextReaderBufSize, 0).Lines, (QStringList{"a", "b", "c", "", "d"}));
}

// Pieces of a UTF-8 line are cut by bytes, but never inside a character:
// otherwise both halves would fall back to the legacy code page.
TEST_F(TextLineReaderTest, LongUtf8LinesAreCutBetweenCharacters)
{
    const QString e = QString::fromUtf8("\xC3\xA9");
    const TReadResult split = ReadAll(kUtf8Bom + QByteArray(2046, 'a') + QString(3, e[0]).toUtf8() + "\nb");
    EXPECT_EQ(split.Lines, (QStringList{QString(2046, u'a'), QString(3, e[0]), "b"}));
    EXPECT_EQ(split.Lengths, (QList<int32_t>{2046, 6, 1}));

    const QString accents(5000, e[0]);
    const TReadResult longLine = ReadAll(kUtf8Bom + accents.toUtf8());
    EXPECT_EQ(longLine.Lines.join(QString()), accents);
    for (const QString &piece : longLine.Lines)
        EXPECT_EQ(piece, QString(piece.size(), e[0]));

    // Three- and four-byte characters, pieces of 9 bytes, small buffers.
    const QString mixed = QString::fromUtf8("ab\xE2\x82\xAC\xF0\x9F\x98\x80"
                                            "cd\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80x");
    for (int32_t bufSize : {2, 3, 5, TextReaderBufSize}) {
        SCOPED_TRACE(bufSize);
        const TReadResult r = ReadAll(kUtf8Bom + mixed.toUtf8() + "\r\nz", bufSize, 10);
        EXPECT_EQ(r.Lines.mid(0, r.Lines.size() - 1).join(QString()), mixed);
        EXPECT_EQ(r.Lines.back(), QStringLiteral("z"));
        EXPECT_EQ(r.EOLStyle, esDos);
    }
    // A character that is cut by the end of its line is not UTF-8: the
    // legacy code page reads it.
    EXPECT_EQ(ReadAll(kUtf8Bom + "abcdefghi\xC3\nz", TextReaderBufSize, 10).Lines,
              (QStringList{"abcdefghi", QString(QChar(0xC3)), "z"}));
}

// Read-aheads and odd UTF-16 bytes falling on buffer edges: every buffer
// size gives the lines the users' size gives.
TEST_F(TextLineReaderTest, BufferSizeDoesNotChangeTheLines)
{
    const QString text = QString::fromUtf8("ab\r\n\r\ncd\n\refg\rh\xC3\xA9\r\n\nij");
    const QByteArray contents[] = {
        text.toLatin1(),
        kUtf8Bom + text.toUtf8(),
        kLeBom + Utf16(text, false),
        kBeBom + Utf16(text, true),
        kLeBom + Utf16(text, false) + "k", // odd last byte
    };
    for (const QByteArray &content : contents) {
        const TReadResult expected = ReadAll(content);
        ASSERT_GE(expected.Lines.size(), 6);
        for (int32_t bufSize : {1, 2, 3, 4, 5, 7, 8, 13}) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufSize << " content " << content.toHex().constData());
            const TReadResult r = ReadAll(content, bufSize);
            EXPECT_EQ(r.Lines, expected.Lines);
            EXPECT_EQ(r.EOLStyle, expected.EOLStyle);
        }
    }
    EXPECT_EQ(ReadAll(kLeBom + Utf16("x", false) + "k", 3).Lines, (QStringList{"xk"}));
}

// ---------------------------------------------------------------------------
// Line ends against dos2unix

// dos2unix counts LF CR as a Unix end and then a Mac end; the reader takes it
// as one Unix end. The corpus never puts an LF before a CR so both count alike;
// the table above pins LF CR. A lone final LF or CR counts no style in the
// reader while dos2unix counts it, so the corpus ends in CR LF or in text.
TEST_F(TextLineReaderTest, LineEndsAgreeWithDos2unix)
{
    const QString dos2unix = QStandardPaths::findExecutable(QStringLiteral("dos2unix"));
    if (dos2unix.isEmpty())
        GTEST_SKIP() << "dos2unix is not installed";

    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *ends[] = {"\r\n", "\n", "\r"};
    const QString alphabet = QString::fromUtf8("abc xyz\t019 \xC3\xA9\xC3\xBC\xE2\x82\xAC");

    for (int fileNo = 0; fileNo < 24; ++fileNo) {
        const int encoding = fileNo % 3; // ANSI, UTF-16 LE, UTF-16 BE
        QStringList lines;
        QString text;
        int prevEnd = -1;
        // Which ends the file uses varies: some files one style, others mixed.
        const int styles = 1 + pick(3);
        const int firstStyle = pick(3);
        const int lineCount = 1 + pick(40);
        for (int i = 0; i < lineCount; ++i) {
            QString line;
            for (int n = pick(i == 0 ? 30 : 8); n > 0; --n)
                line += alphabet[pick(int(alphabet.size()))];
            int end = (firstStyle + pick(styles)) % 3;
            const bool last = i == lineCount - 1;
            if (last && line.isEmpty())
                line = QStringLiteral("z");
            // An empty line keeps the end before it: LF then CR, or CR then
            // LF, would read as one end.
            if (line.isEmpty() && (prevEnd == 1 || prevEnd == 2))
                end = prevEnd;
            if (last && pick(2) == 0) {
                text += line;
                lines << line;
                break;
            }
            if (last)
                end = 0;
            text += line + QString::fromLatin1(ends[end]);
            lines << line;
            prevEnd = end;
        }
        const QByteArray content = encoding == 0   ? AnsiEncodeForTest(text)
                                   : encoding == 1 ? kLeBom + Utf16(text, false)
                                                   : kBeBom + Utf16(text, true);
        SCOPED_TRACE(testing::Message() << "file " << fileNo << ": " << content.toHex().constData());
        const TReadResult r = ReadAll(content);
        EXPECT_EQ(r.Lines, lines);

        const TRunResult info = testsupport::Run(dos2unix, {QStringLiteral("--info=dum"), Write(content)});
        ASSERT_EQ(info.ExitCode, 0) << info.StdErr.constData();
        const QList<QByteArray> fields = info.StdOut.simplified().split(' ');
        ASSERT_GE(fields.size(), 3);
        const int dos = fields[0].toInt(), unix = fields[1].toInt(), mac = fields[2].toInt();
        const bool endsInText = !text.endsWith(u'\n') && !text.endsWith(u'\r');
        EXPECT_EQ(r.Lines.size(), dos + unix + mac + (endsInText ? 1 : 0));
        const int kinds = (dos > 0) + (unix > 0) + (mac > 0);
        const TEOLStyle expected = kinds == 0  ? esUnknown
                                   : kinds > 1 ? esMixed
                                   : dos > 0   ? esDos
                                   : unix > 0  ? esUnix
                                               : esMac;
        EXPECT_EQ(r.EOLStyle, expected);
    }
}

// ---------------------------------------------------------------------------
// The legacy code page against iconv

// iconv refuses the five bytes windows-1252 leaves undefined; the reader maps
// them to the control characters of the same number, as the system's own
// conversion does, so every byte of a file decodes.
TEST_F(TextLineReaderTest, Windows1252DecodingAgreesWithIconv)
{
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (iconv.isEmpty())
        GTEST_SKIP() << "iconv is not installed";
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    QByteArray accepted;
    for (int b = 0; b < 256; ++b)
        if (!undefined.contains(char(b)))
            accepted += char(b);
    const TRunResult ref = testsupport::Run(iconv, {"-f", "CP1252", "-t", "UTF-8", Write(accepted, "cp1252.bin")});
    ASSERT_EQ(ref.ExitCode, 0) << ref.StdErr.constData();
    const QString expected = QString::fromUtf8(ref.StdOut);
    ASSERT_EQ(expected.size(), accepted.size());
    EXPECT_EQ(AnsiToUnicode(accepted), expected);
    for (char b : undefined) {
        SCOPED_TRACE(int(static_cast<unsigned char>(b)));
        EXPECT_NE(testsupport::Run(iconv, {"-f", "CP1252", "-t", "UTF-8", Write(QByteArray(1, b), "one.bin")}).ExitCode,
                  0);
        EXPECT_EQ(AnsiToUnicode(QByteArray(1, b)), QString(QChar(static_cast<unsigned char>(b))));
    }

    // Through the reader: the printable bytes as one ANSI line, and as a
    // UTF-8-marked line that is not UTF-8.
    QByteArray printable;
    QString printableText;
    for (int b = 0x20; b < 256; ++b) {
        printable += char(b);
        printableText += AnsiToUnicode(QByteArray(1, char(b)));
    }
    for (const QByteArray &content : {printable, kUtf8Bom + printable}) {
        const TReadResult r = ReadAll(content);
        ASSERT_EQ(r.Lines.size(), 1);
        EXPECT_EQ(r.Lines[0], printableText);
        EXPECT_EQ(r.Lengths[0], printable.size());
    }
    EXPECT_EQ(TEncoding::ANSI().GetString(accepted), expected);
}

// ---------------------------------------------------------------------------
// UTF-8 test and encoding detector of text files

class TextEncodingTest : public TextLineReaderTest
{
};

TEST_F(TextEncodingTest, IsValidUTF8)
{
    const qint64 block = 32768;
    const struct
    {
        const char *Name;
        QByteArray Content;
        bool Expected;
    } cases[] = {
        {"pure ascii", "plain text\n", false},
        {"empty", "", false},
        {"valid two-byte sequence", "caf\xC3\xA9 au lait", true},
        {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"lone 0xA9", "copy \xA9 2026", false},
        {"invalid lead byte", "a\xF8\x88\x80\x80\x80", false},
        {"valid then invalid", "\xC3\xA9 then \xE9", false},
        {"sequence cut by the end", "abc\xE2\x82", false},
        // A sequence that crosses a read block is whole.
        {"two-byte across a block", QByteArray(block - 1, 'a') + "\xC3\xA9", true},
        {"four-byte across a block", QByteArray(block - 2, 'a') + "\xF0\x9F\x98\x80" + "tail", true},
        {"broken across a block", QByteArray(block - 1, 'a') + "\xC3" + "a", false},
        {"block-sized ascii", QByteArray(block, 'a'), false},
        // Only about the first megabyte is examined.
        {"bad byte past the first megabyte", "\xC3\xA9" + QByteArray(1100000, 'a') + "\xFF", true},
        {"first sequence past the first megabyte", QByteArray(1100000, 'a') + "\xC3\xA9", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<QFile> file = NativeOpenFile(Write(c.Content), QIODevice::ReadOnly);
        ASSERT_TRUE(file);
        file->seek(c.Content.size() / 2);
        EXPECT_EQ(IsValidUTF8(file.get()), c.Expected);
        EXPECT_EQ(file->pos(), 0);
    }
}

TEST_F(TextEncodingTest, AutoDetectCharacterSet)
{
    const struct
    {
        const char *Name;
        QByteArray Content;
        TEncoding Expected;
        qint64 PositionAfter;
    } cases[] = {
        {"utf8 mark", kUtf8Bom + "x", TEncoding::UTF8(), 3},
        {"utf16 le mark", kLeBom + "x", TEncoding::Unicode(), 2},
        {"utf16 be mark", kBeBom, TEncoding::BigEndianUnicode(), 2},
        {"utf8 without mark", "na\xC3\xAFve", TEncoding::UTF8(), 0},
        {"ansi", "na\xEFve", TEncoding::ANSI(), 0},
        {"ascii is ansi", "plain", TEncoding::ANSI(), 0},
        {"one byte", "\xFF", TEncoding::ANSI(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Write(c.Content);
        const std::unique_ptr<QFile> file = NativeOpenFile(path, QIODevice::ReadOnly);
        ASSERT_TRUE(file);
        EXPECT_EQ(AutoDetectCharacterSet(file.get()), c.Expected);
        EXPECT_EQ(file->pos(), c.PositionAfter);
        EXPECT_EQ(AutoDetectCharacterSet(path), c.Expected);
    }
    EXPECT_EQ(AutoDetectCharacterSet(FDir.filePath("missing.txt")), TEncoding::ANSI());
    EXPECT_EQ(TEncoding::BigEndianUnicode().GetString(Utf16(QStringLiteral("\u00E9t\u00E9"), true)),
              QStringLiteral("\u00E9t\u00E9"));

    // The reader's own detector looks at marks only and gives back other bytes.
    const std::unique_ptr<QFile> utf8 = NativeOpenFile(Write("na\xC3\xAFve"), QIODevice::ReadOnly);
    EXPECT_EQ(uWideBufferedStreamReader::AutoDetectCharacterSet(utf8.get()), csAnsi);
    EXPECT_EQ(utf8->pos(), 0);
    const std::unique_ptr<QFile> marked = NativeOpenFile(Write(kUtf8Bom + "a"), QIODevice::ReadOnly);
    EXPECT_EQ(uWideBufferedStreamReader::AutoDetectCharacterSet(marked.get()), csUtf8);
    EXPECT_EQ(marked->pos(), 3);
}

} // namespace
