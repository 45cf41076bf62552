// Text files of any origin are opened in the text compare, the code view and
// the viewer: their character set guessed from a byte-order mark or the
// bytes, an XML declaration read, lines cut at any line end, and legacy code
// pages decoded. Whatever the bytes: no fault, every line read makes
// progress and respects the length limit, and valid text decoded in pieces
// is the text decoded whole.
#include "FuzzSupport.h"

#include "foundation/TLCommons.h"
#include "foundation/uWideBufferedStreamReader.h"
#include "viewer/TLCodePages.h"
#include "viewer/code/TLSciEncoding.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

const size_t kMaxInput = 64 * 1024;

void ReadAllLines(const QByteArray &input, int32_t bufSize, int32_t maxLine, bool wide)
{
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer, false, bufSize);
    reader.SetMaxLineLength(maxLine);
    // Every line takes at least one byte of the input, or ends it.
    const qsizetype bound = input.size() + 2;
    QString line;
    QByteArray bytes;
    for (qsizetype n = 0;; ++n) {
        if (n > bound)
            std::abort(); // a read that makes no progress
        const int32_t length = wide ? reader.GetWideLine(line) : reader.GetLine(bytes);
        if (length < 0)
            break;
        const qsizetype got = wide ? line.size() : bytes.size();
        if (got > qsizetype(TWideBufferedStreamReader::MaxAllowedLineLength) || got > qsizetype(input.size()))
            std::abort();
        if (maxLine > 2 && got > maxLine - 1)
            std::abort(); // longer lines come in pieces
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const uint8_t control = bytes[0];
    const QByteArray input(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
    fuzzsupport::TChoices c(input.constData(), size_t(input.size()));

    {
        QBuffer buffer;
        buffer.setData(input);
        buffer.open(QIODevice::ReadOnly);
        (void)AutoDetectCharacterSet(&buffer);
        if (buffer.pos() > 3)
            std::abort(); // left after a mark or at the start
        buffer.seek(0);
        (void)uWideBufferedStreamReader::AutoDetectCharacterSet(&buffer);
        if (buffer.pos() > 3)
            std::abort();
    }
    (void)XMLDetectEncoding(QString::fromLatin1(input.left(256)));

    // The program's buffer size, or small ones so refills fall inside
    // lines and line ends.
    const int32_t bufSizes[] = {TextReaderBufSize, 1, 2, 3, 7, 64};
    const int32_t maxLines[] = {TWideBufferedStreamReader::MaxAllowedLineLength, 0, 1, 2, 3, 80};
    ReadAllLines(input, bufSizes[control % 6], maxLines[(control / 6) % 6], (control & 0x80) == 0);

    // A code page of the table: the whole at once, and in pieces as the
    // code view reads a file in blocks.
    TTLCodePageConverter conv(int(c.Next(kTLCodePageCount)));
    if (conv.IsValid()) {
        if (std::getenv("FUZZ_TELL"))
            std::fprintf(stderr, "code page %d\n", conv.CodePage());
        const QString whole = conv.Decode(input);
        QString pieces;
        for (qsizetype at = 0; at < input.size();) {
            const qsizetype len = std::min<qsizetype>(input.size() - at, 1 + qsizetype(c.Next(16)));
            pieces += conv.DecodeChunk(QByteArrayView(input).sliced(at, len), false);
            at += len;
        }
        pieces += conv.DecodeChunk({}, true);
        // Valid text reads the same however it is cut; where a converter
        // refuses bytes, the marks may fall differently at a cut.
        if (!whole.contains(QChar(0xFFFD)) && pieces != whole) {
            std::fprintf(stderr, "code page %d: pieces differ from the whole\n", conv.CodePage());
            std::abort();
        }
        (void)conv.Encode(whole);
    }
    return 0;
}
