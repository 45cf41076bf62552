#include "fileops/TLCmdFile.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bigger than any work list a desktop could hand over; a larger file is
// not read into memory.
constexpr qint64 kMaxCmdFileBytes = qint64(512) << 20;

void AppendUtf16(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
}

// A decimal number as the reader takes it: anything else is -1.
qint64 NumberOr(const QString &text, qint64 fallback = -1)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : fallback;
}

// A path field holds an absolute path; the walk acts on it as root, so a
// name with a NUL (which the kernel would cut) is refused too.
bool AcceptablePath(const QString &path)
{
    return path.startsWith(u'/') && !path.contains(QChar(0));
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

} // namespace

QString EscapeCmdFilePath(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        switch (c.unicode()) {
        case u'%':
            out += QLatin1String("%25");
            break;
        case u'|':
            out += QLatin1String("%7C");
            break;
        case u'\r':
            out += QLatin1String("%0D");
            break;
        case u'\n':
            out += QLatin1String("%0A");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool UnescapeCmdFilePath(const QString &field, QString &path)
{
    path.clear();
    path.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'%') {
            path += field[i];
            continue;
        }
        if (i + 2 >= field.size())
            return false;
        const int hi = HexDigit(field[i + 1]);
        const int lo = HexDigit(field[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        const char16_t c = char16_t(hi * 16 + lo);
        // Only what the writer escapes: anything else is no file of ours.
        if (c != u'%' && c != u'|' && c != u'\r' && c != u'\n')
            return false;
        path += QChar(c);
        i += 2;
    }
    return true;
}

QByteArray EncodeCmdFile(TOperationKind kind, const std::vector<TOperationItem> &items)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(0xFE));
    const QString crlf = QStringLiteral("\r\n");
    AppendUtf16(out, QString::number(int(kind)) + crlf);
    for (const TOperationItem &item : items) {
        const QString line = EscapeCmdFilePath(item.Src) + u'|' + EscapeCmdFilePath(item.Dst) + u'|' +
                             QString::number(qlonglong(item.Size)) + u'|' + QString::number(int(item.Status));
        AppendUtf16(out, line + crlf);
    }
    AppendUtf16(out, QString::number(qulonglong(items.size())) + crlf);
    return out;
}

bool DecodeCmdFile(const QByteArray &data, TOperationKind &kind, std::vector<TOperationItem> &items)
{
    items.clear();
    if (data.size() < 2 || (data.size() % 2) != 0 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xFE)
        return false;
    // The code units as they are: a name that is not UTF-8 travels as the
    // lone surrogates the path conversion made of its bytes.
    QString text;
    text.resize((data.size() - 2) / 2);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(data[2 + 2 * i]) | (uchar(data[3 + 2 * i]) << 8)));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Every line ends with CR LF: the text after the last one is empty.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.size() < 3)
        return false;
    const qint64 k = NumberOr(lines.front());
    if (k < okCopy || k > okCreateShortcut)
        return false;
    if (NumberOr(lines.back()) != lines.size() - 2)
        return false;
    items.reserve(size_t(lines.size() - 2));
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString &line = lines[i];
        // Source, destination and size: each ends at a "|" and is not empty.
        qsizetype start = 0;
        QString fields[3];
        for (QString &field : fields) {
            const qsizetype bar = line.indexOf(u'|', start);
            if (bar <= start) {
                items.clear();
                return false;
            }
            field = line.mid(start, bar - start);
            start = bar + 1;
        }
        TOperationItem item;
        if (!UnescapeCmdFilePath(fields[0], item.Src) || !UnescapeCmdFilePath(fields[1], item.Dst) ||
            !AcceptablePath(item.Src) || !AcceptablePath(item.Dst)) {
            items.clear();
            return false;
        }
        item.Size = NumberOr(fields[2]);
        const qint64 status = NumberOr(line.mid(start));
        if (item.Size == -1 || status < osPending || status > osRetryItem) {
            items.clear();
            return false;
        }
        item.Status = TOperationStatus(status);
        items.push_back(std::move(item));
    }
    kind = TOperationKind(k);
    return true;
}

QString WriteNewCmdFile(TOperationKind kind, const std::vector<TOperationItem> &items)
{
    // Made with O_EXCL in the private folder (0700, ours): nobody else can
    // put a file or a link under the name in between.
    const QString path = GetTempFileName(GetTLTempFolder(), QStringLiteral("TLO"));
    if (path.isEmpty())
        return {};
    const QByteArray content = EncodeCmdFile(kind, items);
    TSafeFileWriter writer;
    bool written = writer.Begin(path, 0600) == 0;
    for (qsizetype done = 0; written && done < content.size();) {
        const ssize_t n = ::write(writer.Fd(), content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    written = written && writer.CloseData() == 0 && writer.Commit(true) == 0;
    if (!written) {
        writer.Discard();
        ::unlink(ToNativePath(path).constData());
        return {};
    }
    return path;
}

uid_t CmdFileInvokingUid()
{
    const QByteArray uid = qgetenv("PKEXEC_UID");
    bool ok = false;
    const qulonglong v = uid.toULongLong(&ok, 10);
    if (ok && v <= qulonglong(UINT_MAX - 1))
        return uid_t(v);
    return ::getuid();
}

TCmdFileRefusal ReadAndDeleteCmdFile(const QString &path, uid_t owner, QByteArray &data)
{
    data.clear();
    if (!path.startsWith(u'/'))
        return TCmdFileRefusal::Missing;
    const QByteArray native = ToNativePath(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP ? TCmdFileRefusal::NotRegular : TCmdFileRefusal::Missing;
    struct stat st;
    TCmdFileRefusal refusal = TCmdFileRefusal::None;
    if (::fstat(fd, &st) != 0)
        refusal = TCmdFileRefusal::Unreadable;
    else if (!S_ISREG(st.st_mode))
        refusal = TCmdFileRefusal::NotRegular;
    else if (st.st_uid != owner)
        refusal = TCmdFileRefusal::WrongOwner;
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refusal = TCmdFileRefusal::WritableByOthers;
    else if (st.st_size > kMaxCmdFileBytes)
        refusal = TCmdFileRefusal::Unreadable;
    if (refusal == TCmdFileRefusal::None) {
        data.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(done);
        // Deleted at once, valid or not: a list is never replayed twice.
        ::unlink(native.constData());
    }
    ::close(fd);
    if (refusal != TCmdFileRefusal::None)
        data.clear();
    return refusal;
}
