// The viewer frame's map of a GPS position, under the metadata pane.
#include "viewer/frmViewer.h"

#include "platform/lang/TLLanguage.h"
#include "ui/TLSkins.h"
#include "viewer/maps/TLMapsSettings.h"
#include "viewer/maps/TLStaticMapView.h"
#include "viewer/maps/TLStaticMaps.h"

#include <QCoreApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps the plain caption and link as properties beside the HTML that the label shows. An empty
// caption hides the label, which is how SetMapAttribution clears it.
void SetLinkCaption(QLabel *label, const QString &caption, const QString &link)
{
    label->setProperty("MapCaption", caption);
    label->setProperty("MapLink", link);
    // Both values go into one arg() call, so a percent sequence inside the link, such as "%20", is
    // not taken for a placeholder.
    if (link.isEmpty())
        label->setText(caption.toHtmlEscaped());
    else
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), caption.toHtmlEscaped()));
    label->setVisible(!caption.isEmpty());
}

} // namespace

void TFrmViewer::CreateMapPanel()
{
    pnlMap = new QWidget(dckpnlMetadata);
    pnlMap->setObjectName(QStringLiteral("pnlMap"));
    // With the 27 of the caption taken off, 127 is left for the picture. A hidden caption gives
    // its share back, since ImgMap has the stretch.
    pnlMap->setFixedHeight(154);
    auto *lay = new QVBoxLayout(pnlMap);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    ImgMap = new TTLStaticMapView(pnlMap);
    ImgMap->setObjectName(QStringLiteral("ImgMap"));
    ImgMap->OnClick = [this] { ImgMapClick(); };
    lay->addWidget(ImgMap, 1);

    lblOSMCopyright = new QLabel(pnlMap);
    lblOSMCopyright->setObjectName(QStringLiteral("lblOSMCopyright"));
    lblOSMCopyright->setFixedHeight(27);
    lblOSMCopyright->setAlignment(Qt::AlignCenter);
    // SetLinkCaption escapes captions even without a link, so the label must read them as HTML, or
    // "&amp;" would show literally.
    lblOSMCopyright->setTextFormat(Qt::RichText);
    lblOSMCopyright->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(lblOSMCopyright, &QLabel::linkActivated, this, [](const QString &link) { OpenStaticMapsUrl(QUrl(link)); });
    SetLinkCaption(lblOSMCopyright, TLText("TLMapsOSMCopyright"), CStaticMapsProviders()[kMapServiceOSM].CopyRightLink);
    lay->addWidget(lblOSMCopyright);

    // Over the picture's top-left corner.
    btnMapProvider = new QToolButton(pnlMap);
    btnMapProvider->setObjectName(QStringLiteral("btnMapProvider"));
    btnMapProvider->setAutoRaise(true);
    btnMapProvider->setFixedSize(22, 22);
    btnMapProvider->setToolTip(TLText("TLMapsSelectProvider"));
    btnMapProvider->setIcon(QIcon(QPixmap::fromImage(StaticMapsImage(1))));
    // The button is in no layout, so it stays where it is put here and has to be raised over its
    // sibling ImgMap.
    btnMapProvider->move(0, 0);
    btnMapProvider->raise();
    connect(btnMapProvider, &QToolButton::clicked, this, [this] { btnMapProviderClick(); });

    // Stretch 0 leaves the remaining height of the pane to the metadata tree.
    if (auto *metaLay = qobject_cast<QVBoxLayout *>(dckpnlMetadata->layout()))
        metaLay->addWidget(pnlMap, 0, Qt::AlignBottom);
    pnlMap->hide();
}

// Called by MetadataArrived once both coordinates are known to be numbers. It replaces the request
// of the previous position, fills the provider's address template and starts a new requester.
void TFrmViewer::ShowMapPosition(double Latitude, double Longitude)
{
    GetMapsParams();
    // These belong to the previous position. They go first, so that a late answer cannot land on
    // the new map.
    delete FMapRequester;
    delete FMapAttributionReply;
    ImgMap->ClearPicture();
    pnlMap->show();

    // Sizes of Qt widgets are already in 96-dots-per-inch units.
    const int mapW = ImgMap->width(), mapH = ImgMap->height();
    // An out-of-range setting falls back to provider 0, because the value indexes the provider
    // table.
    const int service = StaticMapsService < kStaticMapsProviderCount ? int(StaticMapsService) : 0;
    const TStaticMapsProvider &p = CStaticMapsProviders()[size_t(service)];

    TStaticMapFill fill;
    // The 'f' format keeps small values out of exponent form: 0.00001 becomes "0.00001000" and not
    // "1e-05".
    fill.Lat = FormatGPSCoord(QString::number(Latitude, 'f', 8));
    fill.Lon = FormatGPSCoord(QString::number(Longitude, 'f', 8));
    fill.Zoom = p.TileZoom;
    fill.Tile = GPS2MercatorProjection(fill.Lat, fill.Lon, fill.Zoom);
    fill.MapW = mapW;
    fill.MapH = mapH;
    fill.APIKey = StaticMapsApiKey(service);
    const bool dark = CurrentThemeIsDarker();

    // The tooltip is also the click target: ImgMapClick opens whatever address stands here.
    ImgMap->setToolTip(QString(p.MapURLMaskForBrowser)
                           .replace(QStringLiteral("TLGPSLat"), fill.Lat)
                           .replace(QStringLiteral("TLGPSLon"), fill.Lon));

    auto *req = new TStaticMapRequester(StaticMapsNetwork(), this);
    req->TLVersion = FVersionInfo.isEmpty() ? QCoreApplication::applicationVersion() : FVersionInfo;
    req->MapURL = FillStaticMapTemplate(dark ? p.MapURLMaskDark : p.MapURLMask, fill);
    req->Mercator = p.UsesMercator;
    // True just for a dark theme with a provider that has no dark map of its own.
    req->ForceDarkMode = !p.DarkModeAvail && dark;
    req->MercatorZoom = fill.Zoom;
    req->MercatorColumn = fill.Tile.Column;
    req->MercatorRow = fill.Tile.Row;
    req->MercatorColumnExt = fill.Tile.ColumnExt;
    req->MercatorRowExt = fill.Tile.RowExt;
    req->Filepath = FLongFilePath;
    req->frmViewer = this;
    req->Service = service;
    // Connected, like FMapRequester is set, before Execute, so that a request which finishes at
    // once is still cleaned up.
    connect(req, &TStaticMapRequester::Finished, req, &QObject::deleteLater);
    FMapRequester = req;
    req->Execute();
}

// May run before CreateMapPanel, hence the null checks.
void TFrmViewer::HideMap()
{
    delete FMapRequester;
    delete FMapAttributionReply;
    if (ImgMap)
        ImgMap->ClearPicture();
    if (pnlMap)
        pnlMap->hide();
}

// Clears the old caption first, so a provider without one ends with a hidden label. Service must
// be a valid provider index, as it is not checked here.
void TFrmViewer::SetMapAttribution(int Service, int32_t Column, int32_t Row)
{
    delete FMapAttributionReply;
    SetLinkCaption(lblOSMCopyright, {}, {});
    const TStaticMapsProvider &p = CStaticMapsProviders()[size_t(Service)];
    if (Service == kMapServiceAzure) {
        // Asked in the background: the picture is shown at once and the
        // caption follows, for this file only.
        QNetworkReply *reply =
            StaticMapsNetwork()->get(QNetworkRequest(StaticMapsRequestUrl(AzureAttributionRequest(Column, Row))));
        FMapAttributionReply = reply;
        // The reply belongs to the network manager, not to the frame, so it has to be released
        // when the frame goes first.
        connect(this, &QObject::destroyed, reply, &QObject::deleteLater);
        const QString file = FLongFilePath;
        connect(reply, &QNetworkReply::finished, this, [this, reply, file] {
            reply->deleteLater();
            // A newer request or another file makes this answer stale. The reply is released above
            // in either case.
            if (FMapAttributionReply != reply || FLongFilePath != file)
                return;
            QString caption = QStringLiteral("\u00A9 Microsoft");
            if (reply->error() == QNetworkReply::NoError) {
                const QString parsed = ParseCopyrightSimple(reply->readAll());
                if (!parsed.isEmpty())
                    caption = parsed;
            }
            SetLinkCaption(lblOSMCopyright, caption, {});
        });
    } else if (Service == kMapServiceHERE)
        SetLinkCaption(lblOSMCopyright, GetHereMapsAttribution(), p.CopyRightLink);
    else if (!p.CopyRight.isEmpty())
        SetLinkCaption(lblOSMCopyright, p.CopyRight, p.CopyRightLink);
}

void TFrmViewer::ImgMapClick()
{
    OpenStaticMapsUrl(QUrl(ImgMap->toolTip()));
}

// The forced read ends in MetadataArrived, which calls ShowMapPosition, and that loads the map
// settings again and draws with the chosen provider.
void TFrmViewer::btnMapProviderClick()
{
    ShowMapsSettings();
    ClearMetadata();
    ReadMetadata(true);
}
