// Everything read here comes from another program (or another instance of
// ours) and is checked before use; the files themselves are read by the
// clipboard-files routines, shared with copy and paste.
#include "models/uDragDropAdapters.h"

#include "platform/shellns/TLItemIDList.h"

#include <QMimeData>
#include <QStringDecoder>

#include <algorithm>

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
    target->URL = url;
    target->Title = url.isEmpty() ? QString() : title;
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
