#pragma once
// The explorer's map page: our page (":/map/geolocation.html", on Leaflet) in its browser, driven by
// the map tab. What the page shows reaches it only as values: the start values and texts are a
// property it reads, the host's calls are signals it connects to its functions. GUI thread only.

#include "uMapPane.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class TWebJSExternalContainer;

inline const QString MapPageAddress = QStringLiteral("qrc:/map/geolocation.html");

// The "host" object of the page's channel.
class TMapPageHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap start READ Start CONSTANT)
public:
    TMapPageHost(QVariantMap start, QObject* parent) : QObject(parent), FStart(std::move(start)) {}
    QVariantMap Start() const { return FStart; }

signals:
    void saveImageInfo(const QString& name, const QString& date);
    void showImageLocation(double lat, double lng, const QString& name, const QString& date);
    void clearMarkers();
    void findLocation(const QString& address);
    void tryToResolvePosition(const QString& json);
    void photoLayerShown(bool shown);
    // The popup's pictures load again; the number makes each address new.
    void updateEmbed(int generation);

private:
    const QVariantMap FStart;
};

// The start values as the page reads them; `thumbnail` is the address of the window's popup picture.
QVariantMap MapPageStartValues(const TMapPageStart& start, const QString& thumbnail);

class TGeoLocationPane : public QObject, public IMapPane {
    Q_OBJECT
public:
    TGeoLocationPane(QWidget* parent, IWebJSExternal& external, TMapThumbnailSource thumbnail);
    ~TGeoLocationPane() override;

    QWidget* Widget() override;
    void Load(const TMapPageStart& start) override;
    bool Loaded() const override { return FLoaded; }
    void SaveImageInfo(const QString& name, const QString& date) override;
    void ShowImageLocation(double lat, double lng, const QString& name, const QString& date) override;
    void ClearMarkers() override;
    void FindLocation(const QString& address) override;
    void TryToResolvePosition(const QString& json) override;
    void SetPhotoLayerShown(bool shown) override;
    void UpdateEmbed() override;
    void Clear() override;

    TWebJSExternalContainer* Browser() const;
    TMapPageHost* Host() const { return FHost; }

signals:
    void LoadFinished(bool ok);

private:
    QPointer<QWidget> FFrame; // the browser's frame, a child of the tab
    IWebJSExternal& FExternal;
    int FThumbnailID;
    TMapPageHost* FHost = nullptr;
    QPointer<TWebJSExternalContainer> FBrowser;
    bool FLoaded = false;
    int FGeneration = 0;
};
