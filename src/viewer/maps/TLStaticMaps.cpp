/*
 * Turns a GPS position into a request to one of several web map services and brings the picture
 * that comes back into the viewer. Coordinates are shortened, projected to a tile and filled into
 * a URL mask from the provider table; TStaticMapRequester then takes the picture from the disk
 * cache or the network. Only tile services are cached, under service, column, row and zoom. A
 * decoded picture gets its marker, is cropped to the control and reaches the view only if the
 * viewer still plays the same file. The requester's fields must be set before Execute, and
 * Finished is emitted after pictures and failures alike.
 */
#include "viewer/maps/TLStaticMaps.h"

#include "platform/lang/TLLanguage.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/frmViewer.h"
#include "viewer/maps/TLMapsSettings.h"
#include "viewer/maps/TLStaticMapView.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// While this is empty, requests go to the hosts named in the URL masks.
QUrl GHostOverride;
std::function<void(const QUrl &)> GUrlOpener;

// Builds one style parameter per row, such as
// "style=feature:poi|element:labels.text.fill|color:0xd59563&". A row without a feature leaves
// that part out. Broad rows come before narrow ones (road, then road.highway) because a later
// style overrides an earlier one. Each parameter ends in "&", so the result can only stand in
// front of another query item.
QString GoogleDarkStyles()
{
    struct TStyle
    {
        const char *Feature, *Element, *Colour;
    };
    static const TStyle styles[] = {
        {"", "geometry", "242f3e"},
        {"", "labels.text.stroke", "242f3e"},
        {"", "labels.text.fill", "746855"},
        {"administrative.locality", "labels.text.fill", "d59563"},
        {"poi", "labels.text.fill", "d59563"},
        {"poi.park", "geometry", "263c3f"},
        {"poi.park", "labels.text.fill", "6b9a76"},
        {"road", "geometry", "38414e"},
        {"road", "geometry.stroke", "212a37"},
        {"road", "labels.text.fill", "9ca5b3"},
        {"road.highway", "geometry", "746855"},
        {"road.highway", "geometry.stroke", "1f2835"},
        {"road.highway", "labels.text.fill", "f3d19c"},
        {"transit", "geometry", "2f3948"},
        {"transit.station", "labels.text.fill", "d59563"},
        {"water", "geometry", "17263c"},
        {"water", "labels.text.fill", "515c6d"},
        {"water", "labels.text.stroke", "17263c"},
    };
    QString out;
    for (const TStyle &s : styles) {
        out += QStringLiteral("style=");
        if (*s.Feature)
            out += QStringLiteral("feature:") + QLatin1String(s.Feature) + u'|';
        out += QStringLiteral("element:") + QLatin1String(s.Element) + QStringLiteral("|color:0x") +
               QLatin1String(s.Colour) + u'&';
    }
    return out;
}

// The position in this array is the service number: it also selects the API key and names the
// cache folder, so reordering entries would mix up stored keys and tiles. The braces fill the
// fields by position, so a new field in the struct must be added at the same place in each entry.
std::array<TStaticMapsProvider, kStaticMapsProviderCount> BuildProviders()
{
    std::array<TStaticMapsProvider, kStaticMapsProviderCount> p;
    p[0] = {QStringLiteral("OpenStreetMap"),
            false,
            QStringLiteral("OpenStreetMaps"),
            QStringLiteral("https://tile.openstreetmap.org/TLMapZoom/TLMercatorColumn/TLMercatorRow.png"),
            {},
            QStringLiteral("https://www.openstreetmap.org/?mlat=TLGPSLat&mlon=TLGPSLon#map=15/TLGPSLat/TLGPSLon"),
            13,
            true,
            false,
            QStringLiteral("\u00A9 OpenStreetMap"),
            QStringLiteral("https://www.openstreetmap.org/copyright")};
    p[1] = {QStringLiteral("Yandex.Maps"),
            false,
            QStringLiteral("YandexMaps"),
            QStringLiteral("https://static-maps.yandex.ru/1.x/"
                           "?lang=en_US&ll=TLGPSLon,TLGPSLat&size=TLMapW,TLMapH&z=TLMapZoom&l=map"),
            {},
            QStringLiteral("https://yandex.com/maps/?ll=TLGPSLon%2CTLGPSLat&text=TLGPSLat%2CTLGPSLon&z=15&l=map"),
            13,
            false,
            false,
            {},
            {}};
    p[2] = {QStringLiteral("HERE Maps"),
            true,
            QStringLiteral("HEREMaps"),
            QStringLiteral("https://maps.hereapi.com/v3/base/mc/TLMapZoom/TLMercatorColumn/TLMercatorRow/png"
                           "?size=256&apiKey=TLMapAPIKey"),
            {},
            QStringLiteral("https://wego.here.com/location/?map=TLGPSLat,TLGPSLon,15,normal"),
            13,
            true,
            true,
            {},
            QStringLiteral("https://legal.here.com/en-gb/terms")};
    p[3] = {
        QStringLiteral("Bing Maps (via Azure Maps)"),
        true,
        QStringLiteral("BingMaps"),
        QStringLiteral("https://atlas.microsoft.com/map/tile?api-version=2.1&tilesetId=microsoft.base.road"
                       "&zoom=TLMapZoom&x=TLMercatorColumn&y=TLMercatorRow&format=png&subscription-key=TLMapAPIKey"),
        {},
        QStringLiteral("https://www.bing.com/maps?cp=TLGPSLat~TLGPSLon&lvl=15&where1=TLGPSLat,TLGPSLon"),
        13,
        true,
        true,
        {},
        {}};
    p[4] = {
        QStringLiteral("Google Maps"),
        true,
        QStringLiteral("GoogleMaps"),
        QStringLiteral("https://maps.googleapis.com/maps/api/staticmap?center=TLGPSLat,TLGPSLon&zoom=TLMapZoom"
                       "&scale=1&size=TLMapWxTLMapH&maptype=roadmap&key=TLMapAPIKey&format=png&visual_refresh=true"),
        {},
        QStringLiteral("https://www.google.com/maps/search/TLGPSLat,TLGPSLon/@TLGPSLat,TLGPSLon,15z"),
        13,
        false,
        true,
        {},
        {}};
    // The first two services use one URL for both modes, so asking for the dark mask brings the
    // same picture as the light one.
    p[0].MapURLMaskDark = p[0].MapURLMask;
    p[1].MapURLMaskDark = p[1].MapURLMask;
    // Working on a copy matters: replace() edits in place and would otherwise change the light
    // mask as well.
    p[2].MapURLMaskDark =
        QString(p[2].MapURLMask).replace(QStringLiteral("&apiKey="), QStringLiteral("&style=explore.night&apiKey="));
    p[3].MapURLMaskDark =
        QString(p[3].MapURLMask)
            .replace(QStringLiteral("microsoft.base.road"), QStringLiteral("microsoft.base.darkgrey"));
    // One past the "?", so the styles become the first query items and their last "&" joins them
    // to "center=".
    const qsizetype q = p[4].MapURLMask.indexOf(u'?') + 1;
    p[4].MapURLMaskDark = QString(p[4].MapURLMask).insert(q, GoogleDarkStyles());
    return p;
}

} // namespace

// Built on the first call and then shared, so the reference stays valid and no other static
// initialiser can meet an unbuilt table.
const std::array<TStaticMapsProvider, kStaticMapsProviderCount> &CStaticMapsProviders()
{
    static const auto providers = BuildProviders();
    return providers;
}

void SetStaticMapsHostOverride(const QUrl &base)
{
    GHostOverride = base;
}

QUrl StaticMapsRequestUrl(const QString &filledTemplate)
{
    QUrl url(filledTemplate);
    // Only scheme, host and port are swapped; path and query stay as the mask made them, so a
    // local server sees the same request as the real service. A base without a port gives -1,
    // which clears any port in the URL.
    if (GHostOverride.isValid() && !GHostOverride.isEmpty()) {
        url.setScheme(GHostOverride.scheme());
        url.setHost(GHostOverride.host());
        url.setPort(GHostOverride.port());
    }
    return url;
}

void SetStaticMapsUrlOpener(std::function<void(const QUrl &)> opener)
{
    GUrlOpener = std::move(opener);
}

QNetworkAccessManager *StaticMapsNetwork()
{
    // The application object owns the manager and deletes it. The QPointer then turns null, so a
    // later call under a new application makes a fresh manager instead of returning a dangling
    // one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

// An empty URL is ignored; otherwise a set opener takes the place of the desktop's browser.
void OpenStaticMapsUrl(const QUrl &url)
{
    if (url.isEmpty())
        return;
    if (GUrlOpener)
        GUrlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

// Keeps only scheme and host of the welcome page, dropping its path and query. The result goes
// into both the user agent and the Referer header.
QString StaticMapsProductSite()
{
    const QUrl welcome(TrovelanderSetting::WelcomePageUrl);
    return welcome.scheme() + QStringLiteral("://") + welcome.host() + u'/';
}

QString StaticMapsUserAgent(const QString &version)
{
    // Map services ask that a program name itself and its version.
    const QString v = version.isEmpty() ? QStringLiteral(TROVE_VERSION) : version;
    return QStringLiteral("Trovelander/") + v + QStringLiteral(" (+") + StaticMapsProductSite() + u')';
}

// Makes the decimal sign a point and cuts, without rounding, after six decimals: "48,85837009"
// becomes "48.858370". Text without a decimal sign comes back whole.
QString FormatGPSCoord(const QString &coord)
{
    QString s = coord;
    s.replace(u',', u'.');
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0)
        s.truncate(dot + 7);
    return s;
}

// Web Mercator projection: the world is a square of 2^Zoom by 2^Zoom tiles, with column 0 at 180
// degrees west and row 0 in the north. Text that is no number reads as 0.
TMercatorTile GPS2MercatorProjection(const QString &Lat, const QString &Lon, int32_t Zoom)
{
    const double lat = QString(Lat).replace(u',', u'.').toDouble();
    const double lon = QString(Lon).replace(u',', u'.').toDouble();
    const double phi = lat * M_PI / 180.0;
    const double n = std::ldexp(1.0, Zoom);
    TMercatorTile t;
    // At zoom 13, n is 8192, so longitude 2.2945 gives 182.2945 / 360 * 8192, about 4148.21:
    // column 4148, a fifth of the way across.
    t.ColumnExt = n * ((lon + 180.0) / 360.0);
    // On the equator the logarithm is 0 and the row is n / 2, or 4096 at zoom 13. Row 0 begins
    // near 85.05 degrees north, so positions closer to the pole fall outside the tile grid.
    t.RowExt = n * (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / M_PI) / 2.0;
    t.Column = int32_t(std::trunc(t.ColumnExt));
    t.Row = int32_t(std::trunc(t.RowExt));
    return t;
}

// Lat and Lon go in exactly as given, so they must already use a decimal point; a comma would
// split the pair in masks that separate the two by one.
QString FillStaticMapTemplate(const QString &mask, const TStaticMapFill &fill)
{
    // The key is the user's text: encoded, so it cannot add query items of
    // its own.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(fill.APIKey));
    QString s = mask;
    s.replace(QStringLiteral("TLGPSLat"), fill.Lat);
    s.replace(QStringLiteral("TLGPSLon"), fill.Lon);
    s.replace(QStringLiteral("TLMercatorColumn"), QString::number(fill.Tile.Column));
    s.replace(QStringLiteral("TLMercatorRow"), QString::number(fill.Tile.Row));
    s.replace(QStringLiteral("TLMapW"), QString::number(fill.MapW));
    s.replace(QStringLiteral("TLMapH"), QString::number(fill.MapH));
    s.replace(QStringLiteral("TLMapZoom"), QString::number(fill.Zoom));
    // Filled last, so a key that happens to contain one of the other placeholder names is not
    // altered by the replacements above.
    s.replace(QStringLiteral("TLMapAPIKey"), key);
    return s;
}

// Finds the pixel of the position within the picture. A service that centres its picture on the
// position needs no projection; for a tile, the fraction of the tile coordinate gives the place.
QPoint StaticMapPoint(bool mercator, double columnExt, double rowExt, const QSize &picture)
{
    if (!mercator)
        return {picture.width() / 2, picture.height() / 2};
    // nearbyint rounds halves to even in the default rounding mode.
    const auto scaled = [](double ext, int size) {
        // The fraction is rounded to whole percents first: 4148.2126 gives 21, and 21 * 256 / 100
        // is pixel 53 of a 256 pixel tile.
        const int percent = int(std::nearbyint((ext - std::trunc(ext)) * 100.0));
        return percent * size / 100;
    };
    return {scaled(columnExt, picture.width()), scaled(rowExt, picture.height())};
}

// Chooses the part of the picture to show: as large as the control, centred on the point, but
// pushed back inside where it would cross an edge. Each axis is handled alone, so a picture may be
// cropped in width and kept whole in height.
QRect GetTruncatedRect(const QPoint &point, const QSize &picture, const QSize &control)
{
    const auto axis = [](int p, int pictureSize, int controlSize, int &lo, int &hi) {
        if (controlSize >= pictureSize) {
            // The control holds the whole axis: nothing outside the picture.
            lo = 0;
            hi = pictureSize;
            return;
        }
        lo = p - controlSize / 2;
        hi = p + controlSize / 2;
        // Halving an odd size loses one pixel: 101 around point 128 would give 78 to 178, so hi
        // moves to 179 to restore the full width.
        if (controlSize % 2)
            ++hi;
        // With a control of 100, point 20 gives -30 to 70 and is shifted to 0 to 100.
        if (lo < 0) {
            lo = 0;
            hi = controlSize;
        }
        // With a control of 100 and a picture of 256, point 240 gives 190 to 290 and is shifted to
        // 156 to 256. Here lo cannot turn negative, as the control is smaller than the picture.
        if (hi > pictureSize) {
            hi = pictureSize;
            lo = pictureSize - controlSize;
        }
    };
    int l, r, t, b;
    axis(point.x(), picture.width(), control.width(), l, r);
    axis(point.y(), picture.height(), control.height(), t, b);
    // QRect takes its bottom right corner as inclusive, while r and b lie one past the end.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QString GetMapTilesCacheFolder()
{
    return TrovelanderSetting::TLAppDataPath + QStringLiteral("MapTilesCache/");
}

// SaveTile splits this path at its slashes to create the folders, so it must stay below the cache
// folder.
QString StaticMapTilePath(int service, int32_t column, int32_t row, int32_t zoom)
{
    return GetMapTilesCacheFolder() + QStringLiteral("%1/%2/%3/%4.png").arg(service).arg(column).arg(row).arg(zoom);
}

// Not a pure test: a tile that is too old is deleted here. Missing paths and anything but a
// regular file count as no cache and are left alone.
bool HasValidCache(const QString &tilePath)
{
    struct stat st
    {
    };
    if (::stat(ToNativePath(tilePath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int64_t age = int64_t(::time(nullptr)) - int64_t(st.st_mtime);
    // Whole days are compared, with the remainder dropped: 200000 seconds count as 2 days. A tile
    // therefore stays valid through the entire last day of the limit.
    if (age / 86400 <= kMapTileMaxAgeDays)
        return true;
    NativeDeleteFile(tilePath);
    return false;
}

QString GetHereMapsAttribution()
{
    return QStringLiteral("\u00A9 ") + QString::number(QDate::currentDate().year()) + QStringLiteral(" HERE");
}

// The inverse of GPS2MercatorProjection: the edges of a tile in degrees, where the east and south
// edges are the west and north edges of the next tile.
QString AzureTileBounds(int32_t X, int32_t Y, int32_t Zoom)
{
    const double n = std::ldexp(1.0, Zoom);
    const double west = X / n * 360.0 - 180.0;
    const double east = (X + 1) / n * 360.0 - 180.0;
    const double north = std::atan(std::sinh(M_PI * (1.0 - 2.0 * Y / n))) * 180.0 / M_PI;
    const double south = std::atan(std::sinh(M_PI * (1.0 - 2.0 * (Y + 1) / n))) * 180.0 / M_PI;
    // The order is south, west, north, east. Tile 0,0 at zoom 1 gives
    // "0.000000,-180.000000,85.051129,0.000000".
    return QString::asprintf("%.6f,%.6f,%.6f,%.6f", south, west, north, east);
}

QString AzureAttributionRequest(int32_t X, int32_t Y)
{
    // X and Y must belong to the provider's own tile zoom, since the bounds are worked out with
    // it.
    const int32_t z = CStaticMapsProviders()[kMapServiceAzure].TileZoom;
    return QStringLiteral("https://atlas.microsoft.com/map/attribution") +
           QString::asprintf("?api-version=2024-04-01&tilesetId=%s&zoom=%d&bounds=%s&subscription-key=%s",
                             "microsoft.base", z, AzureTileBounds(X, Y, z).toLatin1().constData(),
                             QUrl::toPercentEncoding(StaticMapsApiKey(kMapServiceAzure)).constData());
}

QString ParseCopyrightSimple(const QByteArray &json)
{
    const QString fallback = QStringLiteral("\u00A9 Microsoft");
    QString caption = fallback;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return caption;
    const QJsonValue arr = doc.object().value(QStringLiteral("copyrights"));
    if (!arr.isArray())
        return caption;
    for (const QJsonValue &v : arr.toArray()) {
        // An entry that is no string ends the reading, but the text gathered so far is kept.
        if (!v.isString())
            return caption;
        QString text = v.toString();
        const qsizetype gt = text.indexOf(u'>');
        const qsizetype close = text.indexOf(QStringLiteral("</"));
        // Takes the text between the first tag's end and the first closing tag: "<a>&copy;
        // Example</a>" becomes "&copy; Example". Entries without such a pair are used whole.
        if (gt >= 0 && close >= 0 && gt < close)
            text = text.mid(gt + 1, close - gt - 1);
        text.replace(QStringLiteral("&copy;"), QStringLiteral("\u00A9"));
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        if (caption == fallback)
            caption = text;
        else
            caption += QStringLiteral(", ") + text;
    }
    return caption;
}

QImage StaticMapsImage(int index)
{
    // An odd size leaves one middle pixel, 11, which ComposeStaticMapImage lays exactly on the
    // position.
    QImage img(23, 23, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 1) {
        // A disc centred on the image's centre, where the position lies.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(11.5, 11.5), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11.5, 11.5), 2, 2);
    } else {
        // The service mark: a small tile of roads on green.
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(126, 188, 111));
        p.drawRoundedRect(QRectF(1.5, 1.5, 20, 20), 3, 3);
        p.setPen(QPen(QColor(250, 250, 240), 2.5));
        p.drawLine(QPointF(3, 16), QPointF(20, 8));
        p.drawLine(QPointF(9, 3), QPointF(14, 20));
    }
    return img;
}

// The order of steps matters: the marker is placed in coordinates of the full picture, so it must
// be drawn before the crop, which then carries it along.
QImage ComposeStaticMapImage(const QImage &picture, const TStaticMapComposeArgs &args)
{
    // A decoded PNG may be indexed, and QPainter cannot draw on such an image.
    QImage bmp = picture.convertToFormat(QImage::Format_ARGB32);
    const QPoint pt = StaticMapPoint(args.Mercator, args.ColumnExt, args.RowExt, bmp.size());
    {
        QPainter p(&bmp);
        p.drawImage(pt - QPoint(11, 11), StaticMapsImage(1));
    }
    // A picture that fits the control on both axes is left at its own size.
    if (bmp.width() > args.Control.width() || bmp.height() > args.Control.height())
        bmp = bmp.copy(GetTruncatedRect(pt, bmp.size(), args.Control));
    // The marker is already drawn and is inverted with the map; alpha stays as it was.
    if (args.ForceDarkMode)
        bmp.invertPixels(QImage::InvertRgb);
    // Drawn after crop and inversion, so the mark sits in the visible corner and keeps its own
    // colours.
    if (args.Service == kMapServiceOSM) {
        QPainter p(&bmp);
        const QImage mark = StaticMapsImage(0);
        p.drawImage(QPoint(bmp.width() - mark.width(), bmp.height() - mark.height()), mark);
    }
    return bmp;
}

// ---------------------------------------------------------------------------

TStaticMapRequester::TStaticMapRequester(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), FManager(manager)
{
}

TStaticMapRequester::~TStaticMapRequester()
{
    if (FReply) {
        // abort() emits finished, which would call ReplyFinished on an object being destroyed; the
        // connection has to go first.
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
}

QString TStaticMapRequester::TilePath() const
{
    return StaticMapTilePath(Service, MercatorColumn, MercatorRow, MercatorZoom);
}

// Tries the cache for tile services, then the network. Both ways end later through the event loop,
// so callers can rely on Finished not being emitted before Execute returns from a cached tile.
void TStaticMapRequester::Execute()
{
    if (Mercator && HasValidCache(TilePath())) {
        if (auto f = NativeOpenFile(TilePath(), QIODevice::ReadOnly))
            ImgStr = f->readAll();
        // A damaged tile would leave the map empty for a month: it is
        // fetched again instead.
        if (PNG.loadFromData(ImgStr, "PNG")) {
            // Delivered like a download, after the caller has returned.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    UpdateImage();
                    emit Finished();
                },
                Qt::QueuedConnection);
            return;
        }
        NativeDeleteFile(TilePath());
        ImgStr.clear();
    }
    // Reached when there is no usable cached tile, and for services that send centred pictures.
    QNetworkRequest req(StaticMapsRequestUrl(MapURL));
    req.setHeader(QNetworkRequest::UserAgentHeader, StaticMapsUserAgent(TLVersion));
    req.setRawHeader("Referer", StaticMapsProductSite().toUtf8());
    FReply = FManager->get(req);
    connect(FReply, &QNetworkReply::finished, this, &TStaticMapRequester::ReplyFinished);
}

namespace {

// Written beside the tile and renamed over it, so a reader never meets half
// a picture.
void SaveTile(const QString &path, const QByteArray &bytes)
{
    QString folder = GetMapTilesCacheFolder();
    // Path "0/4148/2818/13.png" below the cache folder yields three folders and the file name,
    // which the loop leaves out. Folders are made one level at a time, open to their owner only.
    const QStringList parts = path.mid(folder.size()).split(u'/');
    if (!NativeDirectoryExists(folder))
        NativeCreateDir(folder, 0700);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += parts[i] + u'/';
        if (!NativeDirectoryExists(folder))
            NativeCreateDir(folder, 0700);
    }
    // The process number keeps two running programs from writing into the same temporary file.
    const QString tmp = path + QStringLiteral(".%1.tmp").arg(::getpid());
    // writer: a tile of our own cache, fetched again when it is missing or unreadable
    const int fd = NativeOpen(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool ok = NativeWriteAll(fd, bytes.constData(), size_t(bytes.size()));
    // close() can report a late write error, so it is checked before the rename. On failure the
    // temporary file goes and the old tile, if there is one, stays.
    if (::close(fd) != 0 || !ok || !NativeRename(tmp, path))
        NativeDeleteFile(tmp);
}

} // namespace

void TStaticMapRequester::ReplyFinished()
{
    QNetworkReply *reply = FReply;
    // Cleared first, so the destructor will not abort a reply that has already finished.
    FReply = nullptr;
    if (!reply)
        return;
    // This runs inside the reply's own signal, so deleting it directly would pull the object away
    // from its caller.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No answer at all (no network, a refused connection).
        UpdateFailure();
        emit Finished();
        return;
    }
    ImgStr = reply->readAll();
    // Bytes that are no PNG leave a null image, which the checks below use to tell a picture from
    // an error page.
    PNG.loadFromData(ImgStr, "PNG");
    // Only a good answer that is a picture goes into the cache: an error or
    // rate-limit page kept there would stand for the tile for a month.
    if (Mercator && status.toInt() == 200 && !PNG.isNull())
        SaveTile(TilePath(), ImgStr);
    // The status is not asked here: a picture sent with an error status is still shown, just not
    // cached.
    if (!PNG.isNull())
        UpdateImage();
    else
        UpdateFailure();
    emit Finished();
}

void TStaticMapRequester::UpdateFailure()
{
    // The user may have moved to another file while the request ran; a late failure must not
    // replace that file's map.
    TFrmViewer *frame = frmViewer;
    if (!frame || !frame->ImgMap || frame->FilePlaying() != Filepath)
        return;
    frame->ImgMap->ShowFailure(TLText("TLMapsLoadFailed"));
}

void TStaticMapRequester::UpdateImage()
{
    // Called before the viewer is checked, so a listener gets the picture even when no viewer
    // shows it.
    if (OnPicture)
        OnPicture(*this);
    TFrmViewer *frame = frmViewer;
    if (!frame || !frame->ImgMap || frame->FilePlaying() != Filepath)
        return;
    TStaticMapComposeArgs args;
    args.Mercator = Mercator;
    args.ColumnExt = MercatorColumnExt;
    args.RowExt = MercatorRowExt;
    // The size is read now, not when the request began, so the crop fits a control resized in the
    // meantime.
    args.Control = frame->ImgMap->size();
    args.ForceDarkMode = ForceDarkMode;
    args.Service = Service;
    frame->ImgMap->SetPicture(ComposeStaticMapImage(PNG, args));
    // Set only together with a picture, so a dropped late answer leaves the attribution of the
    // current map in place.
    frame->SetMapAttribution(Service, MercatorColumn, MercatorRow);
}
