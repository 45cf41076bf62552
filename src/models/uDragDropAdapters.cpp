// Everything read here comes from another program (or another instance of
// ours) and is checked before use; the files themselves are read by the
// clipboard-files routines, shared with copy and paste.
#include "models/uDragDropAdapters.h"

#include "platform/shellns/TLItemIDList.h"
#include "platform/xdg/TLXdg.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");
const QString kNetscapeUrl = QStringLiteral("_NETSCAPE_URL");


bool IsWebUri(const QByteArray &uri)
{
    const QByteArray lower = uri.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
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

// Picture formats a drag may carry, in the order we prefer them, with the
// extension of the file they become. Their bytes are written as they came.
struct TImageFormat
{
    const char *Mime;
    const char *Ext;
};
constexpr TImageFormat kImageFormats[] = {{"image/png", ".png"},   {"image/jpeg", ".jpg"}, {"image/gif", ".gif"},
                                          {"image/webp", ".webp"}, {"image/bmp", ".bmp"},  {"image/tiff", ".tif"}};
// Characters of a first line kept as a file name.
constexpr qsizetype kMaxTextNameChars = 64;

// A content held in memory, read once by the drop.
TDropStream MemoryStream(const QString &name, QByteArray bytes)
{
    auto data = std::make_shared<QByteArray>(std::move(bytes));
    auto at = std::make_shared<qint64>(0);
    return {name, [data, at](char *out, qint64 maxLen) -> qint64 {
                const qint64 n = std::min<qint64>(maxLen, data->size() - *at);
                if (n <= 0)
                    return 0;
                std::memcpy(out, data->constData() + *at, size_t(n));
                *at += n;
                return n;
            }};
}

// A name stem from another program's text: one line, separators turned into
// "_" so that no part of it is lost (the drop sanitises the rest), and no
// leading dot, which would hide the new file.
QString StemFromText(const QString &text)
{
    QString stem = text.trimmed().section(u'\n', 0, 0).trimmed().left(kMaxTextNameChars).trimmed();
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    for (QChar &c : stem)
        if (c == u'/' || c == u'\\')
            c = u'_';
    qsizetype dots = 0;
    while (dots < stem.size() && stem[dots] == u'.')
        ++dots;
    return stem.mid(dots).trimmed();
}

// The file part of a web address, without its extension ("photo" for
// ".../photo.jpg?x=1"); empty when it has none.
QString StemFromUrl(const QString &url)
{
    QString path = url.section(u'?', 0, 0).section(u'#', 0, 0);
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (scheme >= 0 && path.lastIndexOf(u'/') <= scheme + 2)
        return {}; // the host itself
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0)
        last.truncate(dot);
    return StemFromText(last);
}

// Dragged contents without files: a picture becomes an image file, text a
// text file. Nothing is fetched: a picture's address only names the file.
void ReadContents(const QMimeData &data, const QString &url, TDropComboTarget &target)
{
    for (const TImageFormat &f : kImageFormats) {
        const QString mime = QLatin1String(f.Mime);
        if (!data.hasFormat(mime))
            continue;
        const QByteArray bytes = data.data(mime);
        if (bytes.isEmpty())
            continue;
        QString stem = StemFromUrl(url);
        if (stem.isEmpty())
            stem = XdgMimeTypeComment(mime);
        target.Streams << MemoryStream(stem + QLatin1String(f.Ext), bytes);
        return;
    }
    if (data.hasImage()) {
        // A picture of this process, handed over as an image object.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            QString stem = StemFromUrl(url);
            if (stem.isEmpty())
                stem = XdgMimeTypeComment(QStringLiteral("image/png"));
            target.Streams << MemoryStream(stem + QLatin1String(".png"), png);
            return;
        }
    }
    if (url.isEmpty() && data.hasText()) {
        const QString text = data.text();
        if (text.trimmed().isEmpty())
            return;
        QString stem = StemFromText(text);
        if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
            stem = XdgMimeTypeComment(QStringLiteral("text/plain"));
        target.Streams << MemoryStream(stem + QLatin1String(".txt"), text.toUtf8());
    }
}

} // namespace

TDropComboTarget::~TDropComboTarget()
{
    ILFreeArray(PIDLs);
}

std::unique_ptr<TDropComboTarget> TDropComboTarget::FromMimeData(const QMimeData &data)
{
    auto target = std::make_unique<TDropComboTarget>();
    if (ReadFilesMimeData(data, target->PIDLs))
        return target;

    QString singleUrl;
    if (data.hasFormat(kUriList)) {
        const QList<QByteArray> uris = UriListLines(data.data(kUriList));
        if (uris.size() == 1 && IsWebUri(uris.first()))
            singleUrl = QString::fromUtf8(uris.first());
    }

    QString url, title;
    if (data.hasFormat(kMozUrl))
        SplitLink(DecodeMozUrl(data.data(kMozUrl)), url, title);
    if (url.isEmpty() && data.hasFormat(kNetscapeUrl))
        SplitLink(QString::fromUtf8(data.data(kNetscapeUrl)), url, title);
    if (url.isEmpty()) {
        url = singleUrl;
        title.clear();
    }
    // A picture wins over its own address; a link wins over its text.
    ReadContents(data, url, *target);
    if (target->Streams.isEmpty()) {
        target->URL = url;
        target->Title = url.isEmpty() ? QString() : title;
    }
    return target;
}

TDropPIDLSource::~TDropPIDLSource()
{
    ILFreeArray(PIDLs);
}

QMimeData *TDropPIDLSource::MakeMimeData() const
{
    return MakeFilesMimeData(PIDLs, Cut);
}
