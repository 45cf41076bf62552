// Small maps of a GPS position: the five web map services, how a request is
// made from a position, the tile cache, the worker that fetches a picture
// and the composition of the picture shown under the metadata pane.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class TFrmViewer;

struct TStaticMapsProvider
{
    QString ProviderName;
    bool APIKeyRequired = false;
    QString IniKey;
    QString MapURLMask;
    QString MapURLMaskDark;
    QString MapURLMaskForBrowser;
    int32_t TileZoom = 13;
    bool UsesMercator = false;
    bool DarkModeAvail = false;
    QString CopyRight;
    QString CopyRightLink;
};

constexpr int kStaticMapsProviderCount = 5;
constexpr int kMapServiceOSM = 0, kMapServiceYandex = 1, kMapServiceHERE = 2, kMapServiceAzure = 3,
              kMapServiceGoogle = 4;

// The services, indexed by the chosen service of the map settings.
const std::array<TStaticMapsProvider, kStaticMapsProviderCount> &CStaticMapsProviders();

// Every request to a map service (tiles, static pictures, attributions) goes
// to this scheme, host and port instead of the service's own when it is set
// (a test's loopback server); empty restores the services.
void SetStaticMapsHostOverride(const QUrl &base);
QUrl StaticMapsRequestUrl(const QString &filledTemplate);

// The product's address sent as referrer and in the user agent.
QString StaticMapsProductSite();
QString StaticMapsUserAgent(const QString &version);

// Coordinate text for the templates: "," read as ".", cut (not rounded)
// six digits after the point.
QString FormatGPSCoord(const QString &coord);

struct TMercatorTile
{
    int32_t Column = 0, Row = 0;
    double ColumnExt = 0, RowExt = 0;
};
TMercatorTile GPS2MercatorProjection(const QString &Lat, const QString &Lon, int32_t Zoom);

struct TStaticMapFill
{
    QString Lat, Lon; // as FormatGPSCoord gives them
    TMercatorTile Tile;
    int32_t MapW = 0, MapH = 0, Zoom = 13;
    QString APIKey;
};
// Replaces the placeholders one after the other in a fixed order: the width
// before the height, so a size written "TLMapWxTLMapH" comes out right.
QString FillStaticMapTemplate(const QString &mask, const TStaticMapFill &fill);

// The point of the position in a picture of the given size: in a tile from
// the fractions of the exact column and row, else the picture's centre.
QPoint StaticMapPoint(bool mercator, double columnExt, double rowExt, const QSize &picture);
// The part of the picture shown in a control of the given size: centred on
// the point, kept inside the picture.
QRect GetTruncatedRect(const QPoint &point, const QSize &picture, const QSize &control);

// "<data folder>MapTilesCache/" and a tile's file below it.
QString GetMapTilesCacheFolder();
QString StaticMapTilePath(int service, int32_t column, int32_t row, int32_t zoom);
constexpr int kMapTileMaxAgeDays = 30;
// The tile's file exists and is at most 30 whole days old; an older file is
// deleted.
bool HasValidCache(const QString &tilePath);

QString GetHereMapsAttribution();
// "S,W,N,E" of a tile with six decimals.
QString AzureTileBounds(int32_t X, int32_t Y, int32_t Zoom);
QString AzureAttributionRequest(int32_t X, int32_t Y);
QString ParseCopyrightSimple(const QByteArray &json);

// Opens a web-map or attribution link in the desktop's browser; tests put
// their own opener in (empty restores the desktop).
void SetStaticMapsUrlOpener(std::function<void(const QUrl &)> opener);
void OpenStaticMapsUrl(const QUrl &url);

// The one network access of the maps in this process (user-interface thread).
QNetworkAccessManager *StaticMapsNetwork();

// The two pictures of the maps image list: the service mark drawn on
// OpenStreetMap pictures (0) and the position marker (1).
QImage StaticMapsImage(int index);

// Everything the delivery does to a picture before it is shown.
struct TStaticMapComposeArgs
{
    bool Mercator = false;
    double ColumnExt = 0, RowExt = 0;
    QSize Control;
    bool ForceDarkMode = false;
    int Service = 0;
};
QImage ComposeStaticMapImage(const QImage &picture, const TStaticMapComposeArgs &args);

// One request for one file: reads the tile cache or downloads the picture,
// then hands it to the frame unless the frame shows another file by then.
// Dropping the object drops its download.
class TStaticMapRequester : public QObject
{
    Q_OBJECT
public:
    TStaticMapRequester(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~TStaticMapRequester() override;

    QByteArray ImgStr;
    QImage PNG;
    QString MapURL;
    QString Filepath;
    bool Mercator = false;
    bool ForceDarkMode = false;
    int32_t MercatorZoom = 0, MercatorColumn = 0, MercatorRow = 0;
    double MercatorColumnExt = 0, MercatorRowExt = 0;
    QString TLVersion;
    QPointer<TFrmViewer> frmViewer;
    int Service = 0;

    void Execute();
    // Runs in the user-interface thread with the decoded picture.
    void UpdateImage();
    // Runs in the user-interface thread when no picture came.
    void UpdateFailure();
    QString TilePath() const;

    // Test view: called with each decoded picture before the frame check.
    std::function<void(TStaticMapRequester &)> OnPicture;

signals:
    void Finished();

private:
    void ReplyFinished();
    QNetworkAccessManager *FManager;
    QPointer<QNetworkReply> FReply;
};
