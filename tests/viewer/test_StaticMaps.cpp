// The map of a GPS position: the services' requests, the projection, the
// picture's point and cut, the tile cache, and the requester and the frame's
// map panel against a loopback HTTP server.
#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLSkins.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/maps/TLMapsSettings.h"
#include "viewer/maps/TLStaticMapView.h"
#include "viewer/maps/TLStaticMaps.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include <memory>

using testsupport::WaitFor;

namespace {

// ---------------------------------------------------------------------------
// Pure parts

TEST(StaticMapsProjection, TilesAndExactPositions)
{
    // ColumnExt and RowExt are positions in tiles with their fraction, and Column and RowIdx their
    // whole parts. At zoom 13 an axis has 8192 tiles, so longitude 2.3522 gives (2.3522 + 180) /
    // 360 * 8192 = 4149.5256, column 4149.
    struct Row
    {
        const char *Lat, *Lon;
        int Zoom, Column, RowIdx;
        double ColumnExt, RowExt;
    };
    // The zero rows hit exact borders: at zoom 1 the equator and the zero meridian lie at 1.0 of 2
    // tiles, and longitude -180 is the left edge, 0.0. At zoom 13 the equator is at 4096, half of
    // 8192.
    const Row rows[] = {
        {"48.8566", "2.3522", 13, 4149, 2818, 4149.525617, 2818.280677},
        {"-33.8688", "151.2093", 13, 7536, 4915, 7536.851626, 4915.955723},
        {"0", "0", 1, 1, 1, 1.0, 1.0},
        {"0", "-180", 13, 0, 4096, 0.0, 4096.0},
        // "," is read as the decimal separator.
        {"48,8566", "2,3522", 13, 4149, 2818, 4149.525617, 2818.280677},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.Lat) + " " + r.Lon);
        const TMercatorTile t = GPS2MercatorProjection(QString::fromLatin1(r.Lat), QString::fromLatin1(r.Lon), r.Zoom);
        EXPECT_EQ(t.Column, r.Column);
        EXPECT_EQ(t.Row, r.RowIdx);
        // The expected figures have six decimals, so the tolerance is a little wider than their
        // last digit.
        EXPECT_NEAR(t.ColumnExt, r.ColumnExt, 1e-5);
        EXPECT_NEAR(t.RowExt, r.RowExt, 1e-5);
    }
}

TEST(StaticMapsProjection, CoordinateTextIsCutNotRounded)
{
    // A comma becomes a point and decimals after the sixth are dropped: -0.1234569 gives
    // -0.123456, where rounding would give -0.123457. Shorter numbers are not padded, and an empty
    // text stays empty. In the last row the cut also removes the second separator.
    const std::pair<const char *, const char *> rows[] = {
        {"48,85661299", "48.856612"},
        {"2.3522", "2.3522"},
        {"-0.1234569", "-0.123456"},
        {"12", "12"},
        {"1,5", "1.5"},
        {"48.000000", "48.000000"},
        {"", ""},
        {"7.1234567,8", "7.123456"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(FormatGPSCoord(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(StaticMapsPicture, PointInTileRoundsPercentHalfToEven)
{
    // With Mercator the fraction of the tile position becomes a whole percentage, which is then
    // applied to the picture's size and cut to a whole pixel: 53 % of 256 is 135.68, so 135.
    // Without it the point is the middle of the picture, 300 / 2 = 150 and 127 / 2 = 63, and the
    // tile position plays no part.
    struct Row
    {
        bool Mercator;
        double ColExt, RowExt;
        QSize Picture;
        QPoint Expected;
    };
    const Row rows[] = {
        // Paris at zoom 13: fractions .5256/.2807 -> 53 % / 28 % of 256.
        {true, 4149.525617, 2818.280677, {256, 256}, {135, 71}},
        {true, 10.125, 10.375, {256, 256}, {30, 97}}, // 12.5 -> 12, 37.5 -> 38
        {true, 3.0, 7.999, {256, 256}, {0, 256}},     // 99.9 -> 100 % is the far edge
        {false, 4149.5, 2818.2, {300, 127}, {150, 63}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(StaticMapPoint(r.Mercator, r.ColExt, r.RowExt, r.Picture), r.Expected) << r.ColExt << " " << r.RowExt;
}

TEST(StaticMapsPicture, CutStaysInsideThePicture)
{
    struct Row
    {
        QPoint Point;
        QSize Picture, Control;
        QRect Expected;
    };
    // The cut starts half a control before the point, in whole numbers: 135 - 100 = 35 and 71 - 63
    // = 8. It is then pushed back inside the picture: 250 - 100 = 150 becomes 256 - 200 = 56, and
    // a negative start becomes 0.
    const Row rows[] = {
        {{135, 71}, {256, 256}, {200, 127}, QRect(35, 8, 200, 127)},    // centred
        {{10, 5}, {256, 256}, {200, 127}, QRect(0, 0, 200, 127)},       // near the top-left corner
        {{250, 250}, {256, 256}, {200, 127}, QRect(56, 129, 200, 127)}, // near the bottom-right corner
        {{135, 71}, {256, 256}, {201, 127}, QRect(35, 8, 201, 127)},    // odd width
        // A control larger than the picture along one axis takes the whole axis.
        {{135, 71}, {256, 256}, {400, 127}, QRect(0, 8, 256, 127)},
    };
    for (const Row &r : rows) {
        const QRect got = GetTruncatedRect(r.Point, r.Picture, r.Control);
        EXPECT_EQ(got, r.Expected) << r.Point.x() << "," << r.Point.y() << " in " << r.Control.width();
        EXPECT_TRUE(QRect(QPoint(0, 0), r.Picture).contains(got));
    }
}

TEST(StaticMapsRequests, TemplatesFilledInOrder)
{
    TStaticMapFill f;
    f.Lat = QStringLiteral("48.8566");
    f.Lon = QStringLiteral("2.3522");
    // The tile comes from the same coordinates as the texts, so the tile services and the services
    // that take a position are asked for the same place.
    f.Tile = GPS2MercatorProjection(f.Lat, f.Lon, 13);
    f.MapW = 300;
    f.MapH = 127;
    f.Zoom = 13;
    f.APIKey = QStringLiteral("k3y");
    const auto &p = CStaticMapsProviders();
    // Gives the path and query without scheme and host. The query stays fully encoded so that
    // escapes such as %26 can be checked. f is captured by reference, so a key changed later is
    // used by the next call.
    const auto path = [&](int i) {
        const QUrl u(FillStaticMapTemplate(p[size_t(i)].MapURLMask, f));
        return u.path() + (u.hasQuery() ? u'?' + u.query(QUrl::FullyEncoded) : QString());
    };
    EXPECT_EQ(path(0), QStringLiteral("/13/4149/2818.png"));
    // This service takes the longitude before the latitude; the centre of service 4 below is the
    // other way round.
    EXPECT_EQ(path(1), QStringLiteral("/1.x/?lang=en_US&ll=2.3522,48.8566&size=300,127&z=13&l=map"));
    EXPECT_EQ(path(2), QStringLiteral("/v3/base/mc/13/4149/2818/png?size=256&apiKey=k3y"));
    EXPECT_EQ(path(3), QStringLiteral("/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=13&x=4149&y=2818"
                                      "&format=png&subscription-key=k3y"));
    // The width goes in before the height, so "TLMapWxTLMapH" is a size.
    EXPECT_EQ(path(4), QStringLiteral("/maps/api/staticmap?center=48.8566,2.3522&zoom=13&scale=1&size=300x127"
                                      "&maptype=roadmap&key=k3y&format=png&visual_refresh=true"));
    // Light and dark masks alike must be filled completely; a placeholder left in place would show
    // as text with TLM or TLGPS.
    for (int i = 0; i < kStaticMapsProviderCount; ++i)
        for (const QString &mask : {p[size_t(i)].MapURLMask, p[size_t(i)].MapURLMaskDark}) {
            const QString filled = FillStaticMapTemplate(mask, f);
            EXPECT_FALSE(filled.contains(QStringLiteral("TLM")) || filled.contains(QStringLiteral("TLGPS"))) << i;
            EXPECT_EQ(p[size_t(i)].TileZoom, 13);
        }

    // A key cannot bring query items of its own; no key still asks.
    f.APIKey = QStringLiteral("a&key=evil");
    // "&" and "=" inside the key are escaped to %26 and %3D, so the whole text stays the value of
    // one query item.
    EXPECT_TRUE(path(4).contains(QStringLiteral("&key=a%26key%3Devil&")));
    f.APIKey.clear();
    EXPECT_TRUE(path(2).endsWith(QStringLiteral("&apiKey=")));
}

TEST(StaticMapsRequests, DarkTemplatesAndWebLinks)
{
    const auto &p = CStaticMapsProviders();
    // Services 0 and 1 use the same request for light and dark; under a dark skin the frame
    // inverts their pictures instead.
    EXPECT_EQ(p[0].MapURLMaskDark, p[0].MapURLMask);
    EXPECT_EQ(p[1].MapURLMaskDark, p[1].MapURLMask);
    EXPECT_TRUE(p[2].MapURLMaskDark.endsWith(QStringLiteral("?size=256&style=explore.night&apiKey=TLMapAPIKey")));
    // Apart from the name of the tile set, the dark request must equal the light one.
    EXPECT_EQ(QString(p[3].MapURLMaskDark).replace(QStringLiteral("darkgrey"), QStringLiteral("road")),
              p[3].MapURLMask);
    const QString g = p[4].MapURLMaskDark;
    const qsizetype q = g.indexOf(u'?');
    EXPECT_EQ(g.count(QStringLiteral("style=")), 18);
    EXPECT_TRUE(
        g.mid(q).startsWith(QStringLiteral("?style=element:geometry|color:0x242f3e&style=element:labels.text."
                                           "stroke|color:0x242f3e&style=element:labels.text.fill|color:0x746855&"
                                           "style=feature:administrative.locality|element:labels.text.fill|"
                                           "color:0xd59563&")));
    EXPECT_TRUE(g.contains(QStringLiteral("&style=feature:water|element:labels.text.stroke|color:0x17263c&center=")));
    // Taking out every style item together with its "&" must leave exactly the light template, so
    // the two cannot drift apart in centre, zoom, size or key.
    EXPECT_EQ(QString(g).remove(QRegularExpression(QStringLiteral("style=[^&]*&"))), p[4].MapURLMask);

    struct Row
    {
        int Service;
        const char *Link;
    };
    // Just the end of each link, with the web map at zoom 15 and not the 13 of the pictures.
    // Service 1 wants longitude first in ll but latitude first in text.
    const Row links[] = {
        {0, "/?mlat=48.8566&mlon=2.3522#map=15/48.8566/2.3522"},
        {1, "/maps/?ll=2.3522%2C48.8566&text=48.8566%2C2.3522&z=15&l=map"},
        {2, "/location/?map=48.8566,2.3522,15,normal"},
        {3, "/maps?cp=48.8566~2.3522&lvl=15&where1=48.8566,2.3522"},
        {4, "/maps/search/48.8566,2.3522/@48.8566,2.3522,15z"},
    };
    for (const Row &r : links) {
        // The placeholders are filled by hand here; replace changes every occurrence, which
        // matters as these links name the position more than once.
        const QString link = QString(p[size_t(r.Service)].MapURLMaskForBrowser)
                                 .replace(QStringLiteral("TLGPSLat"), QStringLiteral("48.8566"))
                                 .replace(QStringLiteral("TLGPSLon"), QStringLiteral("2.3522"));
        EXPECT_TRUE(link.startsWith(QStringLiteral("https://"))) << link.toStdString();
        EXPECT_TRUE(link.endsWith(QString::fromLatin1(r.Link))) << link.toStdString();
    }
}

TEST(StaticMapsAttribution, AzureBoundsAndCaptions)
{
    // The order is south, west, north, east. Tile 0/0 at zoom 1 is the north-west quarter of the
    // map, and 85.051129 is the latitude where Web Mercator ends.
    EXPECT_EQ(AzureTileBounds(0, 0, 1), QStringLiteral("0.000000,-180.000000,85.051129,0.000000"));
    // The box of the Paris tile: 48.8566 lies between its south and north, 2.3522 between its west
    // and east.
    EXPECT_EQ(AzureTileBounds(4149, 2818, 13), QStringLiteral("48.835797,2.329102,48.864715,2.373047"));

    struct Row
    {
        const char *Json, *Caption;
    };
    // Tags are stripped, "&copy;" becomes the sign and several entries are joined with ", ". An
    // empty list, a missing list or text that is not JSON gives the fallback caption. The number
    // in the last row ends the reading, so "two" is lost but "one" stays.
    const Row rows[] = {
        {R"({"copyrights":["<b>&copy;2025 TomTom</b>"]})", "\u00A92025 TomTom"},
        {R"({"copyrights":["<a href=\"x\">&copy; TomTom</a>","<span>&copy; OSM</span>"]})",
         "\u00A9 TomTom, \u00A9 OSM"},
        {R"({"copyrights":["Plain text"]})", "Plain text"},
        {R"({"copyrights":[]})", "\u00A9 Microsoft"},
        {R"({"other":1})", "\u00A9 Microsoft"},
        {"not json", "\u00A9 Microsoft"},
        {R"({"copyrights":["<i>one</i>", 5, "<i>two</i>"]})", "one"}, // a bad entry keeps what was built
    };
    for (const Row &r : rows)
        EXPECT_EQ(ParseCopyrightSimple(QByteArray(r.Json)), QString::fromUtf8(r.Caption)) << r.Json;

    EXPECT_EQ(GetHereMapsAttribution(), QStringLiteral("\u00A9 %1 HERE").arg(QDate::currentDate().year()));
}

// With a picture of one colour, a pixel of another colour must come from the marker or the service
// mark.
QImage Solid(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

TEST(StaticMapsPicture, MarkerCutInversionAndServiceMark)
{
    // The Paris position in a 256 x 256 tile gives the point (135, 71) and the cut (35, 8, 200,
    // 127), the first rows of the two tables above.
    TStaticMapComposeArgs a;
    a.Mercator = true;
    a.ColumnExt = 4149.525617;
    a.RowExt = 2818.280677;
    a.Control = QSize(200, 127);
    a.Service = kMapServiceYandex; // no service mark
    const QImage light = ComposeStaticMapImage(Solid({256, 256}, Qt::white), a);
    ASSERT_EQ(light.size(), QSize(200, 127));
    // The point (135, 71) lies at (100, 63) of the cut; the marker is
    // centred there.
    const QColor head = light.pixelColor(100 + 5, 63);
    EXPECT_GT(head.red(), 150);
    EXPECT_LT(head.green(), 100);
    // Both samples lie away from the marker near the lower corners, where the picture must be
    // unchanged because this service draws no mark.
    EXPECT_EQ(light.pixelColor(5, 120), QColor(Qt::white));
    EXPECT_EQ(light.pixelColor(195, 120), QColor(Qt::white));

    // The order of steps shows in the result: marker first, then inversion, then the service mark.
    // The red marker turns to low red and high green, while the mark keeps its own colours.
    a.ForceDarkMode = true;
    a.Service = kMapServiceOSM;
    const QImage dark = ComposeStaticMapImage(Solid({256, 256}, Qt::white), a);
    EXPECT_EQ(dark.pixelColor(5, 120), QColor(Qt::black));
    const QColor darkHead = dark.pixelColor(100 + 5, 63); // the marker is inverted too
    EXPECT_LT(darkHead.red(), 100);
    EXPECT_GT(darkHead.green(), 150);
    // The service mark lies over the bottom-right corner, not inverted.
    const QColor mark = dark.pixelColor(200 - 12, 127 - 4);
    EXPECT_GT(mark.green(), mark.red() + 20) << mark.name().toStdString();

    // A picture no larger than the control is not cut.
    a.Mercator = false;
    // 256 x 200 fits into 300 x 300 on both axes, so the picture keeps its size and is not
    // enlarged.
    a.Control = QSize(300, 300);
    EXPECT_EQ(ComposeStaticMapImage(Solid({256, 200}, Qt::white), a).size(), QSize(256, 200));
}

// ---------------------------------------------------------------------------
// Tile cache

class StaticMapsCacheTest : public ViewerFrameFixture
{
protected:
    // Points the application data path at the test's own folder, so that no test sees tiles cached
    // by another or by the user.
    StaticMapsCacheTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        FSavedAppData = TrovelanderSetting::TLAppDataPath;
        // The cache folder's name is appended directly to this path, so it has to end with a
        // slash.
        TrovelanderSetting::TLAppDataPath = Dir.path() + u'/';
    }
    void TearDown() override
    {
        // The path is a global setting and is put back last, after the base class has finished
        // with the test's folder.
        ViewerFrameFixture::TearDown();
        TrovelanderSetting::TLAppDataPath = FSavedAppData;
    }
    // A tile file with the modification time "touch -d" makes of when.
    QString TouchTile(int service, int col, int row, const char *when)
    {
        // The content is a single byte and no picture: HasValidCache judges a tile by its age
        // alone. The folders are made first, as each tile lies three levels deep in the cache.
        const QString path = StaticMapTilePath(service, col, row, 13);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        EXPECT_TRUE(testsupport::WriteFile(path, "x"));
        EXPECT_EQ(
            testsupport::Run(QStringLiteral("touch"), {QStringLiteral("-d"), QString::fromLatin1(when), path}).ExitCode,
            0);
        return path;
    }
    QString FSavedAppData;
};

TEST_F(StaticMapsCacheTest, LayoutAndFreshness)
{
    EXPECT_EQ(GetMapTilesCacheFolder(), Dir.path() + QStringLiteral("/MapTilesCache/"));
    // The layout is service/column/row/zoom.png, with the zoom as the file name.
    EXPECT_EQ(StaticMapTilePath(2, 4149, 2818, 13), Dir.path() + QStringLiteral("/MapTilesCache/2/4149/2818/13.png"));

    struct Row
    {
        const char *When;
        bool Valid;
    };
    // Whole days count: 30 days and 23 hours is still fresh. The expired
    // row keeps an hour's margin against a clock that steps back.
    const Row rows[] = {
        {"now", true}, {"29 days ago", true}, {"30 days ago 23 hours ago", true}, {"31 days ago 1 hour ago", false}};
    // Each row gets a column of its own, so the tiles do not overwrite each other.
    int col = 0;
    for (const Row &r : rows) {
        const QString path = TouchTile(0, ++col, 1, r.When);
        // The call itself deletes an expired tile, so the file's existence is checked after it and
        // not before.
        EXPECT_EQ(HasValidCache(path), r.Valid) << r.When;
        // An expired tile is deleted; a fresh one stays.
        EXPECT_EQ(QFileInfo::exists(path), r.Valid) << r.When;
    }
    // A tile that was never stored is not valid either.
    EXPECT_FALSE(HasValidCache(StaticMapTilePath(0, 99, 99, 13)));
}

// ---------------------------------------------------------------------------
// A loopback HTTP server: answers by path, records every request, and can
// hold the answer of a path until the test lets it go.

QByteArray PngBytes(QColor colour, QSize size = {256, 256})
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    Solid(size, colour).save(&buf, "PNG");
    return bytes;
}

// Works through signals on the test's own thread, so requests are read and answered only while the
// test runs the event loop. Each connection carries one request, and a path without a route is
// answered with 404.
class TMapHttpServer : public QObject
{
public:
    struct TAnswer
    {
        // An answer built from the defaults is an empty picture with status 200, sent at once.
        int Status = 200;
        QByteArray ContentType = "image/png";
        QByteArray Body;
        // A held request is recorded and counted, but its socket stays open without an answer
        // until Release.
        bool Hold = false;
    };
    struct TRequest
    {
        // The target as it stands in the request line, query included. Routes must therefore match
        // the whole request to the last character.
        QByteArray Path;
        QHash<QByteArray, QByteArray> Headers; // lower-case names
    };

    TMapHttpServer()
    {
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are all taken in a
            // loop.
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { OnRead(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, which Base then reports; tests running side
        // by side do not collide.
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    QUrl Base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort())); }
    // A second call for a path replaces its answer, which is how the tests change what the service
    // says halfway through.
    void Route(const QByteArray &path, TAnswer answer) { FRoutes[path] = std::move(answer); }
    // Sends the held answers of a path.
    void Release(const QByteArray &path)
    {
        // Cleared first, so that later requests for the path are answered directly. Below, a
        // socket that has gone in the meantime is null and is passed over.
        FRoutes[path].Hold = false;
        for (auto it = FHeld.begin(); it != FHeld.end();) {
            if (it->first == path && it->second) {
                Answer(it->second, path);
                it = FHeld.erase(it);
            } else
                ++it;
        }
    }
    const QList<TRequest> &Requests() const { return FRequests; }
    int Count(const QByteArray &path) const
    {
        int n = 0;
        for (const TRequest &r : FRequests)
            n += r.Path == path;
        return n;
    }

private:
    void OnRead(QTcpSocket *s)
    {
        // A request may arrive in pieces, so the bytes are collected per socket until the blank
        // line that ends the headers. A body is not read, which is enough for GET requests.
        QByteArray &buf = FBuffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        TRequest req;
        // The lines were split at the line feed, and trimmed removes the carriage return. "GET
        // /13/4149/2818.png HTTP/1.1" gives the second word as the path; a malformed line gives an
        // empty one.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.Path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon separates name and value, so a value such as an https address
            // stays whole.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.Headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // buf refers to this entry and must not be used after the removal.
        FBuffers.remove(s);
        // Recorded before it is answered, so Count may rise while the client still waits. Tests
        // that need the finished result must wait for more than the count.
        FRequests.append(req);
        if (FRoutes.value(req.Path).Hold)
            FHeld.append({req.Path, QPointer<QTcpSocket>(s)});
        else
            Answer(s, req.Path);
    }
    void Answer(QTcpSocket *s, const QByteArray &path)
    {
        const auto it = FRoutes.constFind(path);
        TAnswer a = it != FRoutes.constEnd() ? *it : TAnswer{404, "text/html", "<html>not found</html>", false};
        // The length and "Connection: close" tell the client where the answer ends;
        // disconnectFromHost sends what was written before it closes.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.Status) + " X\r\nContent-Type: " + a.ContentType +
                         "\r\nContent-Length: " + QByteArray::number(a.Body.size()) + "\r\nConnection: close\r\n\r\n" +
                         a.Body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QByteArray, TAnswer> FRoutes;
    QHash<QTcpSocket *, QByteArray> FBuffers;
    // Guarded pointers, because a client may drop its connection while the answer is held, and the
    // socket then deletes itself.
    QList<QPair<QByteArray, QPointer<QTcpSocket>>> FHeld;
    QList<TRequest> FRequests;
};

// ---------------------------------------------------------------------------
// The frame's map panel

class StaticMapsFrameTest : public StaticMapsCacheTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StaticMapsCacheTest::SetUp());
        ResetMapsParamsForTests();
        // The host and the opener are replaced before the frame exists, so its requests go to the
        // loopback server and clicked links end up in Opened instead of a browser.
        SetStaticMapsHostOverride(Server.Base());
        SetStaticMapsUrlOpener([this](const QUrl &u) { Opened.append(u); });
        MakeFrame(nullptr, QSize(900, 600));
        Frame->show();
        ImgMap = Frame->findChild<TTLStaticMapView *>(QStringLiteral("ImgMap"));
        ASSERT_NE(ImgMap, nullptr);
        // A fixed picture size keeps the cut figures simple.
        ImgMap->setFixedSize(200, 127);
        FileA = Make(QStringLiteral("a.txt"), "some text\n");
        FileB = Make(QStringLiteral("b.txt"), "some text\n");
    }
    void TearDown() override
    {
        // The frame goes first, while the replacements are still in place. The opener holds a
        // pointer to this fixture and so must be removed before the fixture is destroyed.
        Frame.reset();
        SetStaticMapsHostOverride(QUrl());
        SetStaticMapsUrlOpener(nullptr);
        ResetMapsParamsForTests();
        StaticMapsCacheTest::TearDown();
    }
    QString ParisTile() const { return StaticMapTilePath(0, 4149, 2818, 13); }
    // Opens a file and lets the tool's answer for it arrive (it hides the
    // map of a file without a position), so the map the test asks for next
    // is the one left showing.
    bool OpenAndRead(const QString &path)
    {
        return Frame->Open(path) && WaitFor([&] { return !Frame->MetadataPending(); }, 30000);
    }

    TMapHttpServer Server;
    QString FileA, FileB;
    QList<QUrl> Opened;
    TTLStaticMapView *ImgMap = nullptr;
};

// The tile of the position 48.8566, 2.3522 at zoom 13, as service 0 asks for it. ParisTile is the
// cache file that belongs to it.
const QByteArray kParisPath = "/13/4149/2818.png";

TEST_F(StaticMapsFrameTest, PanelControls)
{
    auto *pnl = Frame->findChild<QWidget *>(QStringLiteral("pnlMap"));
    auto *btn = Frame->findChild<QToolButton *>(QStringLiteral("btnMapProvider"));
    auto *lbl = Frame->findChild<QLabel *>(QStringLiteral("lblOSMCopyright"));
    ASSERT_TRUE(pnl && btn && lbl);
    EXPECT_EQ(pnl->parentWidget(), Frame->dckpnlMetadata);
    EXPECT_EQ(pnl->height(), 154);
    EXPECT_EQ(btn->size(), QSize(22, 22));
    EXPECT_EQ(btn->toolTip(), QStringLiteral("Select a map provider"));
    EXPECT_EQ(lbl->height(), 27);
    EXPECT_EQ(lbl->property("MapCaption").toString(), QStringLiteral("\u00A9 OpenStreetMap"));
    EXPECT_FALSE(pnl->isVisible());
    // No route is set, so the tile request gets a 404; the panel must show right away all the
    // same.
    Frame->ShowMapPosition(48.8566, 2.3522);
    EXPECT_TRUE(pnl->isVisible());
    // Across the whole pane, at its bottom.
    QCoreApplication::processEvents();
    // The layout is applied while events are processed, so the geometry is read only after that
    // call.
    EXPECT_EQ(pnl->geometry().width(), Frame->dckpnlMetadata->width());
    EXPECT_EQ(pnl->geometry().bottom(), Frame->dckpnlMetadata->rect().bottom());
    Frame->HideMap();
    EXPECT_FALSE(pnl->isVisible());
}

TEST_F(StaticMapsFrameTest, TileFetchedCachedShownAndReused)
{
    const QByteArray png = PngBytes(Qt::white);
    Server.Route(kParisPath, {200, "image/png", png, false});
    ASSERT_TRUE(OpenAndRead(FileA));
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->HasPicture(); }));

    // The request names the program and its site.
    ASSERT_EQ(Server.Count(kParisPath), 1);
    // Refers into the server's list of requests, so it is used up before the next request is
    // appended.
    const auto &h = Server.Requests().last().Headers;
    EXPECT_TRUE(h.value("user-agent").startsWith("Trovelander/")) << h.value("user-agent").toStdString();
    EXPECT_TRUE(h.value("user-agent").endsWith(" (+https://www.trovelander.org/)"));
    EXPECT_FALSE(h.value("user-agent").startsWith("Trovelander/ ")) << "a version is always named";
    EXPECT_EQ(h.value("referer"), "https://www.trovelander.org/");

    // Kept byte for byte under the cache layout; shown cut to the control.
    EXPECT_EQ(testsupport::ReadFile(ParisTile()), png);
    EXPECT_EQ(ImgMap->Picture().size(), QSize(200, 127));
    auto *lbl = Frame->lblOSMCopyright;
    EXPECT_EQ(lbl->property("MapCaption").toString(), QStringLiteral("\u00A9 OpenStreetMap"));
    EXPECT_FALSE(lbl->isHidden());

    // The web map of the position opens on a click.
    ImgMap->OnClick();
    ASSERT_EQ(Opened.size(), 1);
    // The coordinates were given as numbers and come out with six decimals, so 48.8566 reads
    // 48.856600.
    EXPECT_EQ(Opened[0].toString(), QStringLiteral("https://www.openstreetmap.org/?mlat=48.856600&mlon=2.352200#map=15/"
                                                   "48.856600/2.352200"));

    // Shown again from the cache, without a request.
    const int shown = ImgMap->PicturesShown();
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->PicturesShown() == shown + 1; }));
    EXPECT_EQ(Server.Count(kParisPath), 1);

    // A tile older than 30 days is fetched again.
    ASSERT_EQ(testsupport::Run(QStringLiteral("touch"),
                               {QStringLiteral("-d"), QStringLiteral("31 days ago 1 hour ago"), ParisTile()})
                  .ExitCode,
              0);
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->PicturesShown() == shown + 2; }));
    EXPECT_EQ(Server.Count(kParisPath), 2);
    EXPECT_TRUE(HasValidCache(ParisTile()));

    // So is a damaged one, and the good answer replaces it.
    ASSERT_TRUE(testsupport::WriteFile(ParisTile(), "<html>not a picture</html>"));
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->PicturesShown() == shown + 3; }));
    EXPECT_EQ(Server.Count(kParisPath), 3);
    EXPECT_EQ(testsupport::ReadFile(ParisTile()), png);
}

TEST_F(StaticMapsFrameTest, ErrorAnswersAreNeverCached)
{
    ASSERT_TRUE(OpenAndRead(FileA));
    struct Row
    {
        const char *Name;
        TMapHttpServer::TAnswer Answer;
        bool Shown;
    };
    // Even a picture sent with an error status (a rate-limit tile) stays
    // out of the cache.
    const Row rows[] = {
        {"500 page", {500, "text/html", "<html><body>Internal error</body></html>", false}, false},
        {"200 page", {200, "text/html", "<html><body>Blocked</body></html>", false}, false},
        {"429 picture", {429, "image/png", PngBytes(Qt::red), false}, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        Server.Route(kParisPath, r.Answer);
        const int before = Server.Count(kParisPath), shown = ImgMap->PicturesShown();
        Frame->ShowMapPosition(48.8566, 2.3522);
        // The request is counted before the answer goes out, so the count alone would be too
        // early. The requester is a child of the frame, and once it is gone the answer has been
        // dealt with.
        ASSERT_TRUE(WaitFor(
            [&] { return Server.Count(kParisPath) == before + 1 && !Frame->findChild<TStaticMapRequester *>(); }));
        EXPECT_EQ(ImgMap->PicturesShown(), shown + (r.Shown ? 1 : 0));
        EXPECT_FALSE(QFileInfo::exists(ParisTile()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(ParisTile()).path())) << "no folders for a tile never kept";
    }
}

TEST_F(StaticMapsFrameTest, AnswerForAPreviousFileIsDropped)
{
    // File A's answer is held until file B shows with its own position.
    Server.Route(kParisPath, {200, "image/png", PngBytes(Qt::white), true});
    const QByteArray sydneyPath = "/13/7536/4915.png";
    Server.Route(sydneyPath, {200, "image/png", PngBytes(Qt::blue), false});
    ASSERT_TRUE(OpenAndRead(FileA));
    Frame->ShowMapPosition(48.8566, 2.3522);
    // File B may be opened only once A's request has reached the server; otherwise there might be
    // no late answer to drop.
    ASSERT_TRUE(WaitFor([&] { return Server.Count(kParisPath) == 1; }));
    ASSERT_TRUE(OpenAndRead(FileB));
    Frame->ShowMapPosition(-33.8688, 151.2093);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->HasPicture(); }));
    Server.Release(kParisPath);
    // Lets a released answer travel through the event loop, so that the count below would show a
    // picture wrongly taken over.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ImgMap->PicturesShown(), 1);
    EXPECT_EQ(ImgMap->Picture().pixelColor(5, 5), QColor(Qt::blue));

    // A requester whose file is no longer shown hands its picture to nobody.
    Server.Route(kParisPath, {200, "image/png", PngBytes(Qt::white), false});
    auto *req = new TStaticMapRequester(StaticMapsNetwork(), Frame.get());
    req->MapURL = QStringLiteral("https://tile.openstreetmap.org") + QString::fromLatin1(kParisPath);
    // The frame shows FileB at this point, so this requester belongs to a file that is no longer
    // shown.
    req->Filepath = FileA;
    req->frmViewer = Frame.get();
    req->Mercator = true;
    req->MercatorZoom = 13;
    req->MercatorColumn = 4149;
    req->MercatorRow = 2818;
    int pictures = 0;
    // Set before Execute. It reports that the picture did arrive, which proves that the unchanged
    // count below is a refusal and not a missing answer.
    req->OnPicture = [&](TStaticMapRequester &) { ++pictures; };
    req->Execute();
    ASSERT_TRUE(WaitFor([&] { return pictures == 1; }));
    EXPECT_EQ(ImgMap->PicturesShown(), 1);
    delete req;
}

TEST_F(StaticMapsFrameTest, StaticServiceSizeAndAttributions)
{
    GetMapsParams();
    ASSERT_TRUE(OpenAndRead(FileA));
    struct Row
    {
        int Service;
        QByteArray Path;
        QString Caption;
        QString Link;
    };
    // The static service is asked for the control's size, 200 x 127, while the tile service always
    // sends 256. No key is stored, so apiKey stays empty. A service without a caption must hide
    // the label.
    const Row rows[] = {
        {kMapServiceYandex, "/1.x/?lang=en_US&ll=2.352200,48.856600&size=200,127&z=13&l=map", {}, {}},
        {kMapServiceHERE, "/v3/base/mc/13/4149/2818/png?size=256&apiKey=", GetHereMapsAttribution(),
         CStaticMapsProviders()[2].CopyRightLink},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Service);
        StaticMapsService = uint32_t(r.Service);
        Server.Route(r.Path, {200, "image/png", PngBytes(Qt::white, {200, 127}), false});
        const int shown = ImgMap->PicturesShown();
        Frame->ShowMapPosition(48.8566, 2.3522);
        ASSERT_TRUE(WaitFor([&] { return ImgMap->PicturesShown() == shown + 1; }));
        EXPECT_EQ(Server.Count(r.Path), 1);
        EXPECT_EQ(Frame->lblOSMCopyright->property("MapCaption").toString(), r.Caption);
        EXPECT_EQ(Frame->lblOSMCopyright->property("MapLink").toString(), r.Link);
        EXPECT_EQ(Frame->lblOSMCopyright->isHidden(), r.Caption.isEmpty());
    }
    // Static pictures are never cached.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("MapTilesCache/1"))));

    // Azure: the caption follows from the attribution service, which gets
    // the tile's box and the stored key.
    StaticMapsService = kMapServiceAzure;
    StaticMapsProviderAPIKeys[kMapServiceAzure] = QStringLiteral("azk");
    // Both strings are the routes themselves: a wrong tile, box or key would meet the 404 answer
    // and the expected caption would not appear.
    const QByteArray tile = "/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=13&x=4149&y=2818"
                            "&format=png&subscription-key=azk";
    const QByteArray attribution = "/map/attribution?api-version=2024-04-01&tilesetId=microsoft.base&zoom=13"
                                   "&bounds=48.835797,2.329102,48.864715,2.373047&subscription-key=azk";
    Server.Route(tile, {200, "image/png", PngBytes(Qt::white), false});
    Server.Route(attribution, {200, "application/json", R"({"copyrights":["<b>&copy; TomTom</b>"]})", false});
    Frame->ShowMapPosition(48.8566, 2.3522);
    // The wait is for the caption and not the picture, because the caption comes from a second
    // request.
    ASSERT_TRUE(WaitFor(
        [&] { return Frame->lblOSMCopyright->property("MapCaption").toString() == QStringLiteral("\u00A9 TomTom"); }));
    EXPECT_EQ(Server.Count(attribution), 1);
    EXPECT_FALSE(Frame->lblOSMCopyright->isHidden());

    // A failing attribution service gives the fallback caption.
    Server.Route(attribution, {500, "text/html", "<html>error</html>", false});
    // The tile is in the cache by now, so only the attribution request has to be made again, and
    // only its answer has changed.
    ASSERT_TRUE(HasValidCache(StaticMapTilePath(kMapServiceAzure, 4149, 2818, 13)));
    Frame->ShowMapPosition(48.8566, 2.3522);
    // The label is part of the condition because the server counts the request before it sends the
    // error.
    ASSERT_TRUE(WaitFor([&] { return Server.Count(attribution) == 2 && !Frame->lblOSMCopyright->isHidden(); }));
    EXPECT_EQ(Frame->lblOSMCopyright->property("MapCaption").toString(), QStringLiteral("\u00A9 Microsoft"));
}

TEST_F(StaticMapsFrameTest, DarkSkinInvertsOrAsksForDarkPictures)
{
    ASSERT_EQ(SkinManager().SetSkin(QStringLiteral("Dark")), QStringLiteral("Dark"));
    // The skin holds for the whole process, so it is put back even when an ASSERT leaves the test
    // early.
    const auto restore = qScopeGuard([] { SkinManager().SetSkin(QStringLiteral("Default")); });
    ASSERT_TRUE(OpenAndRead(FileA));
    GetMapsParams();
    struct Row
    {
        int Service;
        QByteArray Path;
        bool Inverted;
    };
    // Services without a dark map send the light one and the frame inverts it, white to black. The
    // third is asked for its dark style, so its picture must stay as sent, white here.
    const Row rows[] = {
        {kMapServiceOSM, kParisPath, true},
        {kMapServiceYandex, "/1.x/?lang=en_US&ll=2.352200,48.856600&size=200,127&z=13&l=map", true},
        {kMapServiceHERE, "/v3/base/mc/13/4149/2818/png?size=256&style=explore.night&apiKey=", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Service);
        StaticMapsService = uint32_t(r.Service);
        Server.Route(r.Path, {200, "image/png", PngBytes(Qt::white), false});
        const int shown = ImgMap->PicturesShown();
        Frame->ShowMapPosition(48.8566, 2.3522);
        ASSERT_TRUE(WaitFor([&] { return ImgMap->PicturesShown() == shown + 1; }));
        EXPECT_EQ(Server.Count(r.Path), 1);
        // The sample lies in the top-left corner, clear of the marker and the service mark.
        EXPECT_EQ(ImgMap->Picture().pixelColor(3, 3), r.Inverted ? QColor(Qt::black) : QColor(Qt::white));
    }
    // Light and dark share the tile's one cache file.
    EXPECT_TRUE(HasValidCache(ParisTile()));
}

TEST_F(StaticMapsFrameTest, NoAnswerSaysTheMapCouldNotBeLoaded)
{
    ASSERT_TRUE(OpenAndRead(FileA));
    // A port nobody listens on.
    QTcpServer closed;
    // Listening for a moment finds a port that is free; after closing it, a connection to that
    // port is refused at once.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    SetStaticMapsHostOverride(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    Frame->ShowMapPosition(48.8566, 2.3522);
    // The requester has to go away after a failure too, not only after a picture.
    ASSERT_TRUE(WaitFor([&] { return !Frame->findChild<TStaticMapRequester *>(); }));
    EXPECT_FALSE(ImgMap->HasPicture());
    EXPECT_TRUE(Frame->pnlMap->isVisible());
    EXPECT_FALSE(QFileInfo::exists(ParisTile()));
    // Not a blank box: the pane says why there is no map.
    EXPECT_EQ(ImgMap->text(), QStringLiteral("The map could not be loaded."));

    // An answer that is no picture says the same; the next picture replaces it.
    SetStaticMapsHostOverride(Server.Base());
    Server.Route(kParisPath, {200, "text/html", "<html>blocked</html>", false});
    // Removes the first message, so that the one checked below must come from the second failure.
    ImgMap->clear();
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return !Frame->findChild<TStaticMapRequester *>(); }));
    EXPECT_EQ(ImgMap->text(), QStringLiteral("The map could not be loaded."));
    Server.Route(kParisPath, {200, "image/png", PngBytes(Qt::white), false});
    Frame->ShowMapPosition(48.8566, 2.3522);
    ASSERT_TRUE(WaitFor([&] { return ImgMap->HasPicture(); }));
    EXPECT_TRUE(ImgMap->text().isEmpty());
}

} // namespace
