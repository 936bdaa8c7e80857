/*
 * Runs the map page for the map tab. The constructor makes only an empty frame and registers the
 * thumbnail source; Load creates the host object and the browser and starts the page. From then on
 * each call to the page is a signal of the host, sent only while FLoaded is set, which happens
 * once the map page has loaded and ends with Clear.
 */
#include "uGeoLocation.h"

#include "uBrowserEmbedDraw.h"
#include "uWebJSExternalContainer.h"

#include <QUrl>
#include <QVBoxLayout>

QVariantMap MapPageStartValues(const TMapPageStart& start, const QString& thumbnail) {
    return {
        {QStringLiteral("lat"), start.Lat},
        {QStringLiteral("lng"), start.Lng},
        {QStringLiteral("zoom"), start.Zoom},
        {QStringLiteral("lang"), start.Language},
        {QStringLiteral("yes"), start.Yes},
        {QStringLiteral("no"), start.No},
        {QStringLiteral("nameLabel"), start.NameLabel},
        {QStringLiteral("dateLabel"), start.DateLabel},
        {QStringLiteral("zoomText"), start.ZoomText},
        {QStringLiteral("saveText"), start.SaveText},
        {QStringLiteral("tileAddress"), start.TileAddress},
        {QStringLiteral("geocoderAddress"), start.GeocoderAddress},
        {QStringLiteral("thumbnailAddress"), thumbnail},
    };
}

TGeoLocationPane::TGeoLocationPane(QWidget* parent, IWebJSExternal& external, TMapThumbnailSource thumbnail)
    : FFrame(new QWidget(parent)), FExternal(external),
      FThumbnailID(TBrowserEmbedDraw::Register(std::move(thumbnail))) {
    FFrame->setObjectName(QStringLiteral("PnMap"));
    auto* layout = new QVBoxLayout(FFrame);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Unregistering first makes a late picture request fail as an unknown number instead of calling a
// source whose window is going. The host has no parent, so it must be deleted here; the browser
// and the frame are guarded pointers, null if the tab has already deleted them.
TGeoLocationPane::~TGeoLocationPane() {
    TBrowserEmbedDraw::Unregister(FThumbnailID);
    // The browser calls the host and the window: it goes first.
    delete FBrowser;
    delete FHost;
    delete FFrame;
}

TWebJSExternalContainer* TGeoLocationPane::Browser() const {
    return FBrowser.data();
}

QWidget* TGeoLocationPane::Widget() {
    return FFrame;
}

void TGeoLocationPane::Load(const TMapPageStart& start) {
    // Only the first call counts; the start values of a later one are ignored.
    if (FBrowser)
        return;
    // The host comes before the browser, whose constructor puts it on the web channel by
    // reference.
    FHost = new TMapPageHost(MapPageStartValues(start, TBrowserEmbedDraw::Address(FThumbnailID)), nullptr);
    FBrowser = new TWebJSExternalContainer(
        FFrame, MapHostTemplates({start.TileAddress, start.GeocoderAddress}), FExternal, *FHost);
    FBrowser->setObjectName(QStringLiteral("WebBrowser"));
    FFrame->layout()->addWidget(FBrowser);
    connect(FBrowser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // The empty page loaded by Clear also ends up here. Comparing the address keeps it from
        // marking the map as loaded, though LoadFinished is still emitted.
        if (ok && FBrowser->url() == QUrl(MapPageAddress))
            FLoaded = true;
        emit LoadFinished(ok);
    });
    FBrowser->load(QUrl(MapPageAddress));
}

void TGeoLocationPane::SaveImageInfo(const QString& name, const QString& date) {
    // A call made before the page has loaded is dropped, not kept for later. FLoaded also implies
    // that FHost exists, since only a browser made by Load can set it.
    if (FLoaded)
        emit FHost->saveImageInfo(name, date);
}

void TGeoLocationPane::ShowImageLocation(double lat, double lng, const QString& name, const QString& date) {
    if (FLoaded)
        emit FHost->showImageLocation(lat, lng, name, date);
}

void TGeoLocationPane::ClearMarkers() {
    if (FLoaded)
        emit FHost->clearMarkers();
}

void TGeoLocationPane::FindLocation(const QString& address) {
    if (FLoaded)
        emit FHost->findLocation(address);
}

void TGeoLocationPane::TryToResolvePosition(const QString& json) {
    if (FLoaded)
        emit FHost->tryToResolvePosition(json);
}

void TGeoLocationPane::SetPhotoLayerShown(bool shown) {
    if (FLoaded)
        emit FHost->photoLayerShown(shown);
}

void TGeoLocationPane::UpdateEmbed() {
    // Counted up before sending, so the first refresh carries 1 and each later one a new number.
    if (FLoaded)
        emit FHost->updateEmbed(++FGeneration);
}

void TGeoLocationPane::Clear() {
    // Reset before the empty page starts loading, so no further signals go to a page that is being
    // taken down.
    FLoaded = false;
    if (FBrowser)
        FBrowser->ClearWebBrowserDocument();
}
