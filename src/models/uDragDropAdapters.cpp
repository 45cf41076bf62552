// Everything read here comes from another program (or another instance of
// ours) and is checked before use: item-ID list bytes are validated, file
// URLs are decoded byte for byte so names that are not UTF-8 survive.
#include "models/uDragDropAdapters.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QMimeData>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");
const QString kNetscapeUrl = QStringLiteral("_NETSCAPE_URL");
const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");

void FreeAll(TIDListArray &lists)
{
    for (PItemIDList p : lists)
        ILFree(p);
    lists.clear();
}

// Our own format: a 32-bit little-endian count, then per list a 32-bit
// little-endian byte length and the list's bytes (terminator included).
QByteArray EncodePIDLs(const TIDListArray &lists)
{
    QByteArray out;
    auto putU32 = [&out](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    putU32(uint32_t(lists.size()));
    for (PCItemIDList p : lists) {
        const QByteArray bytes = ILToBytes(p);
        putU32(uint32_t(bytes.size()));
        out += bytes;
    }
    return out;
}

// All lists or none: one damaged list makes the whole blob suspect.
bool DecodePIDLs(const QByteArray &data, TIDListArray &lists)
{
    const auto size = uint64_t(data.size());
    uint64_t pos = 0;
    auto getU32 = [&](uint32_t &v) {
        if (size - pos < 4)
            return false;
        v = qFromLittleEndian<uint32_t>(data.constData() + pos);
        pos += 4;
        return true;
    };
    uint32_t count = 0;
    if (!getU32(count) || count == 0 || uint64_t(count) > (size - pos) / 6)
        return false; // each list needs its length and at least a terminator
    TIDListArray out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        if (!getU32(len) || len < 2 || len > size - pos || !ILIsValidBytes(data.constData() + pos, size_t(len))) {
            FreeAll(out);
            return false;
        }
        PItemIDList p = ILFromBytes(data.mid(qsizetype(pos), qsizetype(len)));
        if (!p) {
            FreeAll(out);
            return false;
        }
        out.push_back(p);
        pos += len;
    }
    if (pos != size) {
        FreeAll(out);
        return false;
    }
    lists = std::move(out);
    return true;
}

// The URI lines of a text/uri-list (comments and blank lines dropped).
QList<QByteArray> UriLines(const QByteArray &data)
{
    QList<QByteArray> out;
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            out << line;
    }
    return out;
}

bool IsFileUri(const QByteArray &uri)
{
    return uri.size() >= 5 && uri.left(5).toLower() == "file:";
}

bool IsWebUri(const QByteArray &uri)
{
    const QByteArray lower = uri.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

// The local path of a file URI, decoded to bytes and then through the native
// name conversion (QUrl::toLocalFile would lose bytes that are not UTF-8).
// Empty for another host or a path that is not absolute.
QString LocalPathOfFileUri(const QByteArray &uri)
{
    QByteArray rest = uri.mid(5);
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return {};
        const QByteArray host = rest.left(slash).toLower();
        if (!host.isEmpty() && host != "localhost")
            return {};
        rest = rest.mid(slash);
    }
    const qsizetype cut = rest.indexOf('?') >= 0 ? rest.indexOf('?') : rest.indexOf('#');
    if (cut >= 0)
        rest.truncate(cut);
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest);
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return {};
    return LexicallyNormalAbsolutePath(FromNativePath(bytes));
}

QString DecodeMozUrl(const QByteArray &data)
{
    if (data.size() >= 2) {
        const auto b0 = uchar(data[0]), b1 = uchar(data[1]);
        if (b0 == 0xFE && b1 == 0xFF)
            return QStringDecoder(QStringDecoder::Utf16BE).decode(data.mid(2));
        if (b0 == 0xFF && b1 == 0xFE)
            return QStringDecoder(QStringDecoder::Utf16LE).decode(data.mid(2));
    }
    return QStringDecoder(QStringDecoder::Utf16LE).decode(data);
}

// "URL" line, then an optional title line.
void SplitLink(const QString &text, QString &url, QString &title)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = t.split(u'\n');
    url = lines.value(0).trimmed();
    title = lines.value(1).trimmed();
    url.remove(QChar(0));
    title.remove(QChar(0));
}

QByteArray FileUri(const QString &path)
{
    return QByteArrayLiteral("file://") + ToNativePath(path).toPercentEncoding("/");
}

} // namespace

TDropComboTarget::~TDropComboTarget()
{
    FreeAll(PIDLs);
}

std::unique_ptr<TDropComboTarget> TDropComboTarget::FromMimeData(const QMimeData &data)
{
    auto target = std::make_unique<TDropComboTarget>();
    const QString ownType = QString::fromLatin1(kTLPIDLListMimeType);
    if (data.hasFormat(ownType))
        DecodePIDLs(data.data(ownType), target->PIDLs);

    QString singleUrl;
    if (data.hasFormat(kUriList)) {
        const QList<QByteArray> uris = UriLines(data.data(kUriList));
        if (target->PIDLs.empty()) {
            for (const QByteArray &uri : uris) {
                if (!IsFileUri(uri))
                    continue;
                const QString path = LocalPathOfFileUri(uri);
                if (path.isEmpty())
                    continue;
                if (PItemIDList p = GetPIDLFromPath(path))
                    target->PIDLs.push_back(p);
            }
        }
        if (uris.size() == 1 && IsWebUri(uris.first()))
            singleUrl = QString::fromUtf8(uris.first());
    }
    if (!target->PIDLs.empty())
        return target;

    QString url, title;
    if (data.hasFormat(kMozUrl))
        SplitLink(DecodeMozUrl(data.data(kMozUrl)), url, title);
    if (url.isEmpty() && data.hasFormat(kNetscapeUrl))
        SplitLink(QString::fromUtf8(data.data(kNetscapeUrl)), url, title);
    if (url.isEmpty()) {
        url = singleUrl;
        title.clear();
    }
    target->URL = url;
    target->Title = url.isEmpty() ? QString() : title;
    return target;
}

TDropPIDLSource::~TDropPIDLSource()
{
    FreeAll(PIDLs);
}

QMimeData *TDropPIDLSource::MakeMimeData() const
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTLPIDLListMimeType), EncodePIDLs(PIDLs));
    QByteArray uriList;
    QByteArray gnome = Cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList paths;
    for (PCItemIDList p : PIDLs) {
        const QString path = GetPathNameFromAbsoluteID(p);
        if (!path.startsWith(u'/'))
            continue;
        const QByteArray uri = FileUri(path);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
        paths << path;
    }
    if (!paths.isEmpty()) {
        mime->setData(kUriList, uriList);
        mime->setData(kGnomeCopied, gnome);
        mime->setText(paths.join(u'\n'));
    }
    return mime;
}
