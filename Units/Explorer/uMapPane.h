#pragma once
// The map page of the explorer's map tab and the five calls the page makes back. The page itself lives
// in Units/WebJS (Qt WebEngine), which installs its factory at start-up; without it there is no map:
// the map tab and the map button stay disabled and the rest of the explorer works as before.
// Data reaches the page only as values (never as script text). GUI thread only.

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What the page calls; the window's map part implements it. Positions arrive checked (finite and in
// range); every call comes on the GUI thread, while the page's script waits only where a result is given.
class IWebJSExternal {
public:
    virtual ~IWebJSExternal() = default;
    // The page's "Yes" on its save question; the file name is the page's and not used.
    virtual bool SaveLocation(double lat, double lng, const QString& fileName) = 0;
    // The visible area changed.
    virtual void ZoomPan(double lat, double lng, int zoom) = 0;
    // The popup opened: its pictures are to show the selected item.
    virtual void UpdateEmbed() = 0;
    virtual void MapStarted() = 0;
    // A click on the map (value 1) or the page's reset (a negative value); true lets the page offer saving.
    virtual bool CanSaveLocation(double lat, double lng, int value) = 0;
};

// What the page starts with: its view, its translated texts and the services' addresses.
struct TMapPageStart {
    double Lat = 0;
    double Lng = 0;
    int Zoom = 1;
    QString Language;
    QString Yes;
    QString No;
    QString NameLabel;
    QString DateLabel;
    QString ZoomText;
    QString SaveText;
    QString TileAddress;     // with {z}, {x} and {y}
    QString GeocoderAddress; // a search answering JSON with "lat" and "lon" (Nominatim's)
};

// The page as the map tab drives it. Until the page has loaded, calls are dropped.
class IMapPane {
public:
    virtual ~IMapPane() = default;
    virtual QWidget* Widget() = 0;
    // Loads the page once; it reports its start through IWebJSExternal::MapStarted.
    virtual void Load(const TMapPageStart& start) = 0;
    // Whether the page is loaded and not cleared (its window object is known).
    virtual bool Loaded() const = 0;
    virtual void SaveImageInfo(const QString& name, const QString& date) = 0;
    // Puts the item's marker and centres the map there (the page's GotoLatLng).
    virtual void ShowImageLocation(double lat, double lng, const QString& name, const QString& date) = 0;
    virtual void ClearMarkers() = 0;
    virtual void FindLocation(const QString& address) = 0;
    // The IP-location service's reply, as data; the page uses it only at world zoom.
    virtual void TryToResolvePosition(const QString& json) = 0;
    // The photo layer's service is gone: the page keeps the calls and does nothing.
    virtual void SetPhotoLayerShown(bool shown) = 0;
    // The popup's pictures load again from the thumbnail source.
    virtual void UpdateEmbed() = 0;
    // Loads an empty page, so the map's scripts stop before the window goes.
    virtual void Clear() = 0;
};

// The selected item's picture for the popup: an icon is drawn as it is, a picture fitted; a null one
// draws nothing.
struct TMapThumbnail {
    QImage Picture;
    bool Icon = false;
};
// The thumbnail at most this size.
using TMapThumbnailSource = std::function<TMapThumbnail(int width, int height)>;
using TMapPaneFactory = std::function<std::unique_ptr<IMapPane>(QWidget* parent, IWebJSExternal& external,
                                                                TMapThumbnailSource thumbnail)>;

// Start-up (or a test): the factory of the map pages; an empty one takes the map away.
void SetMapPaneFactory(TMapPaneFactory factory);
bool MapPaneAvailable();
// Null without a factory. The pane must go before `external`.
std::unique_ptr<IMapPane> CreateMapPane(QWidget* parent, IWebJSExternal& external,
                                        TMapThumbnailSource thumbnail);
