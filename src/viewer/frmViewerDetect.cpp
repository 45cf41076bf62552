#include "viewer/frmViewerDetect.h"

#include "platform/nativefs/TLNativePath.h"

#include <cerrno>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool StartsWithNoCase(const QByteArray &data, qsizetype at, const char *word)
{
    const qsizetype n = qsizetype(qstrlen(word));
    if (at + n > data.size())
        return false;
    return qstrnicmp(data.constData() + at, word, n) == 0;
}

// Controls other than tab, line feed, form feed and carriage return (and
// the DOS end-of-file mark) make a block binary.
bool IsBinaryByte(uchar c)
{
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x1A && c != 0x1B;
}

// UTF-16 text without a byte-order mark: most odd (or even) bytes are zero
// and the others are mostly printable.
bool LooksLikeUtf16(const QByteArray &d, bool &bigEndian)
{
    const qsizetype pairs = d.size() / 2;
    if (pairs < 4)
        return false;
    qsizetype zeroLow = 0, zeroHigh = 0;
    for (qsizetype i = 0; i + 1 < d.size(); i += 2) {
        if (d[i] == 0 && d[i + 1] != 0)
            ++zeroLow;
        else if (d[i + 1] == 0 && d[i] != 0)
            ++zeroHigh;
    }
    if (zeroHigh * 10 >= pairs * 9) {
        bigEndian = false;
        return true;
    }
    if (zeroLow * 10 >= pairs * 9) {
        bigEndian = true;
        return true;
    }
    return false;
}

} // namespace

TViewerContentKind DetectViewerContent(const QByteArray &HeadIn)
{
    const QByteArray Head = HeadIn.left(kViewerDetectBlock);
    if (Head.isEmpty())
        return TViewerContentKind::Text;
    const auto *u = reinterpret_cast<const uchar *>(Head.constData());
    // Byte-order marks decide first.
    if (Head.size() >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)))
        return TViewerContentKind::Unicode;
    qsizetype start = 0;
    if (Head.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        start = 3;
    bool be = false;
    if (start == 0 && LooksLikeUtf16(Head, be))
        return TViewerContentKind::Unicode;
    for (qsizetype i = start; i < Head.size(); ++i)
        if (IsBinaryByte(u[i]))
            return TViewerContentKind::Binary;
    if (StartsWithNoCase(Head, start, "{\\rtf"))
        return TViewerContentKind::RTF;
    // A web page: its first tag (after blanks and an XML declaration or a
    // comment) is a document type of HTML or the html element itself.
    qsizetype i = start;
    while (i < Head.size() && (u[i] == ' ' || u[i] == '\t' || u[i] == '\r' || u[i] == '\n'))
        ++i;
    if (StartsWithNoCase(Head, i, "<!doctype html") || StartsWithNoCase(Head, i, "<html"))
        return TViewerContentKind::Web;
    return TViewerContentKind::Text;
}

TViewerContentKind DetectViewerFileContent(const QString &Path)
{
    // Non-blocking, so a named pipe given by mistake cannot hang the viewer.
    const QByteArray native = ToNativePath(Path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TViewerContentKind::None;
    QByteArray buf(kViewerDetectBlock, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, size_t(buf.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    buf.truncate(got);
    return DetectViewerContent(buf);
}
