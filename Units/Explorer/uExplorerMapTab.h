#pragma once
// The explorer window's map tab: its links and search box, the map page made on first use, what the
// window sends to the page, the page's five calls (IWebJSExternal) and writing or deleting the GPS
// position of the selected photos. Without a map page factory (no Units/WebJS) nothing is made and
// every call that needs the page does nothing. GUI thread only.
//
// The page is driven only after it has reported its start (the tool bars' map-start timer); before
// that the links, texts and the photo-layer flag still change.

#include "uExplorerMapRules.h"
#include "uIMapPage.h"
#include "uMapPane.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;
namespace Zarvik {
class TWebLink;
}

// What the map tab asks of its window.
class IExplorerMapTabHost {
public:
    virtual ~IExplorerMapTabHost() = default;
    // The window: owner of boxes and progress, disabled while locations are written.
    virtual QWidget* Window() = 0;
    virtual QString L(const QString& text) = 0;
    virtual QString LanguageCode() = 0;
    virtual QList<TMapSelectedItem> SelectedItems() = 0;
    // The selected item's position as the selection code holds it, with its name and date.
    virtual std::optional<TMapLocation> HeldLocation() = 0;
    // The selected file and its date plus time (the position unused).
    virtual TMapLocation CurrentItem() = 0;
    virtual void ShowRightPanelOnMap() = 0;
    virtual void ScrollFocusedIntoView() = 0;
    // The page's start as the tool bars' timer completes it.
    virtual bool MapStarted() = 0;
    virtual void StartMapStartTimer() = 0;
    virtual int CurrentPlaceType() = 0;
    virtual void ReloadItemByID(qint32 id) = 0;
    virtual QImage SelectedThumbnail(int width, int height) = 0;
};

class TExplorerMapTab : public QObject, public IMapPage, public IWebJSExternal {
    Q_OBJECT
public:
    static inline const QString SaveErrorText =
        QStringLiteral("Geo location can't be saved to this file type!");
    static inline const QString ExceptionText =
        QStringLiteral("An error occurred while saving location: {0}!");

    // Builds the links and the search box into the tab page (which has a vertical layout).
    TExplorerMapTab(QWidget& tabPage, IExplorerMapTabHost& host);
    // Clears the page before it goes.
    ~TExplorerMapTab() override;

    Zarvik::TWebLink* WlSaveLocation() const { return FWlSaveLocation; }
    Zarvik::TWebLink* WlDeleteLocation() const { return FWlDeleteLocation; }
    Zarvik::TWebLink* WlPanoramio() const { return FWlPanoramio; }
    QLineEdit* WedGeoSearch() const;
    QToolButton* SbDoSearchLocation() const { return FSbDoSearchLocation; }
    IMapPane* Pane() const { return FPane.get(); }
    // The page exists and its tab is on screen.
    bool MapInUse() const;
    bool PanoramioShown() const { return FPanoramio; }
    double SaveLat() const { return FSaveLat; }
    double SaveLng() const { return FSaveLng; }

    void InitMap(bool showPanel);
    void WlGeoLocationClick();
    void ShowLocation(const QString& title, TDateTime dateTime, double lat, double lng);
    void SendLocationToMap(const QString& title, TDateTime dateTime, double lat, double lng);
    void SendImageInfoToMap(const QString& fileName, TDateTime dateTime);
    void ClearMapMarkers();
    void WlPanoramioClick();
    void WlSaveLocationClick();
    void WlDeleteLocationClick();
    void SbDoSearchLocationClick();
    void EnableDeleteLocation(bool enabled);
    // A spot chosen on the map belongs to the place it was chosen in.
    void DisableSaveLocation();

    // IMapPage: the map start and the frame's view of the map.
    int Tag() const override { return FTag; }
    void SetTag(int tag) override { FTag = tag; }
    bool ScriptWindowKnown() const override;
    void ShowLocation(const TMapLocation& location) override;
    void SendCurrentItem() override;
    void TryToResolvePosition(const QString& reply) override;
    void SetPanoramioShown(bool shown) override;

    // IWebJSExternal: the page's calls.
    bool SaveLocation(double lat, double lng, const QString& fileName) override;
    void ZoomPan(double lat, double lng, int zoom) override;
    void UpdateEmbed() override;
    void MapStarted() override;
    bool CanSaveLocation(double lat, double lng, int value) override;

private:
    void ApplyTexts();
    void LayOutLinks();
    TMapPageStart PageStart();
    void ChangeLocations(bool save);
    bool Started() const;

    QWidget& FTabPage;
    IExplorerMapTabHost& FHost;
    Zarvik::TWebLink* FWlSaveLocation = nullptr;
    Zarvik::TWebLink* FWlDeleteLocation = nullptr;
    Zarvik::TWebLink* FWlPanoramio = nullptr;
    QPointer<QLineEdit> FWedGeoSearch;
    QToolButton* FSbDoSearchLocation = nullptr;
    std::unique_ptr<IMapPane> FPane;
    int FTag = 0;
    bool FPanoramio = false;
    bool FInGeoLocationClick = false;
    double FSaveLat = 0;
    double FSaveLng = 0;
};
