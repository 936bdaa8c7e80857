/*
 * Runs the map tab: the save and delete links, the address search box and the map pane with its
 * page. InitMap creates the pane when it is first needed, and calls to the page that depend on its
 * start wait until the host says the map has started. FSaveLat and FSaveLng hold the position that
 * a save would write; showing an item's location or a report from the page sets them, and
 * ChangeLocations reads them. Selection, texts and window come from the host, while the last view
 * and search are kept in the settings.
 */
#include "uExplorerMapTab.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBClasses.h"
#include "uExifWriting.h"
#include "uExplorerTypes.h"
#include "uFormatEx.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uOperationProgress.h"
#include "uProgramStatistics.h"
#include "uSettings.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLayout>
#include <QToolButton>

namespace {

const QString MarkerAddIcon = QStringLiteral("MAP_MARKER_ADD");
const QString MarkerDeleteIcon = QStringLiteral("MAP_MARKER_DELETE");
const QString SearchIcon = QStringLiteral("SEARCH");
constexpr int LinkSpacing = 10;
constexpr int LinkIconSize = 16;
constexpr int TopPanelHeight = 26;
constexpr int LinkLeft = 5;

Zarvik::TWebLink* MakeLink(QWidget* parent, const QString& name) {
    auto* link = new Zarvik::TWebLink(parent);
    link->setObjectName(name);
    link->SetIconWidth(LinkIconSize);
    link->SetIconHeight(LinkIconSize);
    return link;
}

// The restoring half of "the window is disabled for the duration".
class TWindowDisabled {
public:
    explicit TWindowDisabled(QWidget* window) : FWindow(window) {
        if (FWindow)
            FWindow->setEnabled(false);
    }
    ~TWindowDisabled() {
        if (FWindow)
            FWindow->setEnabled(true);
    }
    TWindowDisabled(const TWindowDisabled&) = delete;
    TWindowDisabled& operator=(const TWindowDisabled&) = delete;

private:
    // Becomes null if the window is destroyed in the meantime, so the destructor then does
    // nothing.
    QPointer<QWidget> FWindow;
};

} // namespace

// The object is a child of the tab page and is deleted with it. Only the links and the search row
// are built here; the pane waits for InitMap. The two rows join the page's layout only if that is
// a box layout.
TExplorerMapTab::TExplorerMapTab(QWidget& tabPage, IExplorerMapTabHost& host)
    : QObject(&tabPage), FTabPage(tabPage), FHost(host) {
    // The links place themselves by their own measured sizes, each LinkSpacing right of the last.
    auto* top = new QWidget(&tabPage);
    top->setObjectName(QStringLiteral("PnGeoTop"));
    top->setFixedHeight(TopPanelHeight);
    FWlSaveLocation = MakeLink(top, QStringLiteral("WlSaveLocation"));
    FWlDeleteLocation = MakeLink(top, QStringLiteral("WlDeleteLocation"));
    FWlPanoramio = MakeLink(top, QStringLiteral("WlPanoramio"));
    FWlSaveLocation->setEnabled(false);
    FWlDeleteLocation->setEnabled(false);
    // The photo layer's service is gone.
    FWlPanoramio->hide();

    auto* search = new QWidget(&tabPage);
    search->setObjectName(QStringLiteral("PnGeoSearch"));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(2, 0, 2, 2);
    searchRow->setSpacing(2);
    auto* edit = new Zarvik::TWatermarkedEdit(search);
    edit->setObjectName(QStringLiteral("WedGeoSearch"));
    FWedGeoSearch = edit;
    FSbDoSearchLocation = new QToolButton(search);
    FSbDoSearchLocation->setObjectName(QStringLiteral("SbDoSearchLocation"));
    FSbDoSearchLocation->setAutoRaise(true);
    searchRow->addWidget(edit, 1);
    searchRow->addWidget(FSbDoSearchLocation);

    if (QBoxLayout* column = qobject_cast<QBoxLayout*>(tabPage.layout())) {
        column->addWidget(top);
        column->addWidget(search);
    }
    ApplyTexts();

    connect(FWlSaveLocation, &Zarvik::TWebLink::OnClick, this, &TExplorerMapTab::WlSaveLocationClick);
    connect(FWlDeleteLocation, &Zarvik::TWebLink::OnClick, this, &TExplorerMapTab::WlDeleteLocationClick);
    connect(FWlPanoramio, &Zarvik::TWebLink::OnClick, this, &TExplorerMapTab::WlPanoramioClick);
    connect(FSbDoSearchLocation, &QToolButton::clicked, this, &TExplorerMapTab::SbDoSearchLocationClick);
    connect(edit, &QLineEdit::returnPressed, this, &TExplorerMapTab::SbDoSearchLocationClick);
}

TExplorerMapTab::~TExplorerMapTab() {
    if (FPane)
        FPane->Clear();
    // The page calls this object: it goes first.
    FPane.reset();
}

QLineEdit* TExplorerMapTab::WedGeoSearch() const {
    return FWedGeoSearch;
}

bool TExplorerMapTab::MapInUse() const {
    return FPane && FTabPage.isVisible();
}

// Both are needed: a pane may exist while its page is still loading, and calls to the page must
// wait until then.
bool TExplorerMapTab::Started() const {
    return FPane && FHost.MapStarted();
}

bool TExplorerMapTab::ScriptWindowKnown() const {
    return FPane && FPane->Loaded();
}

void TExplorerMapTab::ApplyTexts() {
    FWlSaveLocation->SetText(FHost.L(QStringLiteral("Save location")));
    FWlDeleteLocation->SetText(FHost.L(QStringLiteral("Delete location")));
    FWlPanoramio->SetText(
        FHost.L(FPanoramio ? QStringLiteral("Hide Panoramio") : QStringLiteral("Show Panoramio")));
    // The cast holds because the constructor stores a TWatermarkedEdit in this field.
    static_cast<Zarvik::TWatermarkedEdit*>(FWedGeoSearch.data())
        ->SetWatermarkText(FHost.L(QStringLiteral("Search location by address")));
    // New texts change the links' widths, so their places are worked out again.
    LayOutLinks();
}

// Places each link after the one before it. A link 80 wide at 5 has its right edge at 84, so the
// next one starts at 84 + 1 + 10 = 95.
void TExplorerMapTab::LayOutLinks() {
    int left = LinkLeft;
    for (Zarvik::TWebLink* link : {FWlSaveLocation, FWlDeleteLocation, FWlPanoramio}) {
        link->ForceRefresh();
        link->move(left, (TopPanelHeight - link->height()) / 2);
        left = link->geometry().right() + 1 + LinkSpacing;
    }
}

// Collects what the page needs to start: texts, the last view and the service addresses. A setting
// that is missing or out of range falls back to a default, so the page gets a usable view on a
// first run too.
TMapPageStart TExplorerMapTab::PageStart() {
    TAppSettings& settings = AppSettings();
    TMapPageStart start;
    start.Language = FHost.LanguageCode();
    start.Yes = FHost.L(QStringLiteral("Yes"));
    start.No = FHost.L(QStringLiteral("No"));
    start.NameLabel = FHost.L(QStringLiteral("Name"));
    start.DateLabel = FHost.L(QStringLiteral("Date"));
    start.ZoomText = FHost.L(QStringLiteral("Zoom in"));
    start.SaveText = FHost.L(QStringLiteral("Save current location for the image?"));
    start.Lat =
        MapCoordinateFromText(settings.ReadString(MapSettings::Section, MapSettings::KeyMapLat, QString()));
    start.Lng =
        MapCoordinateFromText(settings.ReadString(MapSettings::Section, MapSettings::KeyMapLng, QString()));
    // The position counts as a pair: if either part is out of range, both go to 0.
    if (!IsValidMapPosition(start.Lat, start.Lng))
        start.Lat = start.Lng = 0;
    start.Zoom =
        settings.ReadInteger(MapSettings::Section, MapSettings::KeyMapZoom, MapSettings::DefaultZoom);
    if (!IsValidMapZoom(start.Zoom))
        start.Zoom = MapSettings::DefaultZoom;
    start.TileAddress = settings.ReadString(MapSettings::OptionsSection, MapSettings::KeyTileAddress,
                                            MapSettings::DefaultTileAddress);
    start.GeocoderAddress = settings.ReadString(MapSettings::OptionsSection, MapSettings::KeyGeocoderAddress,
                                                MapSettings::DefaultGeocoderAddress);
    return start;
}

// Creates the pane and loads its page once; later calls only show the panel when asked to. If no
// pane could be made, FPane stays null and the next call tries again.
void TExplorerMapTab::InitMap(bool showPanel) {
    if (!FPane) {
        FWedGeoSearch->setText(
            AppSettings().ReadString(MapSettings::Section, MapSettings::KeyLastGeoSearch, QString()));
        FSaveLat = FSaveLng = 0;
        FWlSaveLocation->SetIcon(LoadIconFromResourceEx(MarkerAddIcon, LinkIconSize));
        FWlDeleteLocation->SetIcon(LoadIconFromResourceEx(MarkerDeleteIcon, LinkIconSize));
        ApplyTexts();
        FSbDoSearchLocation->setIcon(
            QIcon(QPixmap::fromImage(LoadIconFromResourceEx(SearchIcon, LinkIconSize))));
        // The callback asks the host for the thumbnail at the moment the pane wants it, so it
        // follows the selection of that time.
        FPane = CreateMapPane(&FTabPage, *this, [this](int width, int height) {
            return TMapThumbnail{FHost.SelectedThumbnail(width, height), false};
        });
        if (FPane) {
            FTag = 1;
            if (QBoxLayout* column = qobject_cast<QBoxLayout*>(FTabPage.layout()))
                column->addWidget(FPane->Widget(), 1);
            FPane->Load(PageStart());
        }
    }
    if (showPanel)
        FHost.ShowRightPanelOnMap();
}

// Shows the held location on the map, or an empty map when there is none. Errors are logged here
// and not passed on, so the guard flag is cleared after them as well.
void TExplorerMapTab::WlGeoLocationClick() {
    // Showing the panel on the map tab reports the tab again.
    if (FInGeoLocationClick)
        return;
    FInGeoLocationClick = true;
    try {
        if (const std::optional<TMapLocation> held = FHost.HeldLocation()) {
            const QString title = MapTitle(int(FHost.SelectedItems().size()), held->FileName,
                                           FHost.L(QStringLiteral("%d objects")));
            ShowLocation(title, held->DateTime, held->Latitude, held->Longitude);
        } else {
            InitMap(true);
            ClearMapMarkers();
        }
        FHost.ScrollFocusedIntoView();
    } catch (const std::exception& error) {
        EventLogException(error);
    }
    FInGeoLocationClick = false;
}

// Opens the map and sends the location only if the page has already started. On the first call it
// usually has not, and then only FTag is set.
void TExplorerMapTab::ShowLocation(const QString& title, TDateTime dateTime, double lat, double lng) {
    InitMap(true);
    if (Started())
        SendLocationToMap(title, dateTime, lat, lng);
    else
        FTag = 1;
}

// Keeps the position and sets the links even when the page has not started; only the marker needs
// the page. Save is turned off until CanSaveLocation accepts a new position.
void TExplorerMapTab::SendLocationToMap(const QString& title, TDateTime dateTime, double lat, double lng) {
    FSaveLat = lat;
    FSaveLng = lng;
    FWlSaveLocation->setEnabled(false);
    FWlDeleteLocation->setEnabled(true);
    if (!Started())
        return;
    FPane->ShowImageLocation(lat, lng, title, MapDateText(dateTime));
    TProgramStatInfo::GeoLocationViewUsed();
}

void TExplorerMapTab::SendImageInfoToMap(const QString& fileName, TDateTime dateTime) {
    if (Started())
        FPane->SaveImageInfo(QFileInfo(fileName).fileName(), MapDateText(dateTime));
}

void TExplorerMapTab::ClearMapMarkers() {
    FWlDeleteLocation->setEnabled(false);
    if (Started())
        FPane->ClearMarkers();
}

void TExplorerMapTab::EnableDeleteLocation(bool enabled) {
    FWlDeleteLocation->setEnabled(enabled);
}

void TExplorerMapTab::DisableSaveLocation() {
    FWlSaveLocation->setEnabled(false);
}

void TExplorerMapTab::WlPanoramioClick() {
    FPanoramio = !FPanoramio;
    if (Started())
        FPane->SetPhotoLayerShown(FPanoramio);
    FWlPanoramio->SetText(
        FHost.L(FPanoramio ? QStringLiteral("Hide Panoramio") : QStringLiteral("Show Panoramio")));
}

void TExplorerMapTab::SbDoSearchLocationClick() {
    const QString text = FWedGeoSearch->text();
    // Stored before the page is asked, so the text is kept even when the map has not started;
    // InitMap puts it back into the box.
    AppSettings().WriteString(MapSettings::Section, MapSettings::KeyLastGeoSearch, text);
    if (Started())
        FPane->FindLocation(text);
}

void TExplorerMapTab::WlSaveLocationClick() {
    ChangeLocations(true);
}

void TExplorerMapTab::WlDeleteLocationClick() {
    ChangeLocations(false);
}

// Writes the held position to the selected images, or removes theirs, one file after another. A
// selection that cannot take a location gets a message and nothing is written. The links change
// only if no file failed.
void TExplorerMapTab::ChangeLocations(bool save) {
    QWidget* window = FHost.Window();
    // Declared outside the try block, so the window stays disabled while the message boxes below
    // are shown, those after an exception included.
    const TWindowDisabled disabled(window);
    try {
        const QList<TMapSelectedItem> items = FHost.SelectedItems();
        if (!CanTakeLocation(items)) {
            MessageBoxDB(window, FHost.L(SaveErrorText), FHost.L(QStringLiteral("Error")), TD_ICON_ERROR,
                         TD_BUTTON_OK);
            return;
        }
        TOperationProgress progress(window);
        progress.SetText(FHost.L(QStringLiteral("Updating of location")));
        progress.SetMax(int(items.size()));
        progress.SetPosition(0);
        if (items.size() > 1)
            progress.Show();
        // Copied once before the loop, so every file gets the same position even if the page
        // reports a new one while the work goes on.
        const TGeoLocation location(FSaveLat, FSaveLng);
        const bool reload = IsInfoDependentPathType(FHost.CurrentPlaceType());
        // A file that cannot be written does not stop the others; the user learns which and why.
        QStringList failures;
        int position = 0;
        for (const TMapSelectedItem& item : items) {
            if (ItemTakesLocation(item)) {
                TProgramStatInfo::GeoLocationEditUsed();
                // This inner block catches the failure of one file; the outer one ends the whole
                // run.
                try {
                    if (save)
                        SaveFileGPSLocation(item.FileName, location, true);
                    else
                        DeleteFileGPSLocation(item.FileName, true);
                    if (reload)
                        FHost.ReloadItemByID(item.ID);
                } catch (const std::exception& error) {
                    failures << QStringLiteral("%1: %2").arg(item.FileName, QString::fromUtf8(error.what()));
                }
            }
            progress.SetPosition(++position);
            // Cancelling takes effect after the current file, and files already written keep their
            // change.
            if (progress.IsCanceled())
                break;
        }
        if (!failures.isEmpty()) {
            MessageBoxDB(window, FormatEx(FHost.L(ExceptionText), {failures.join(u'\n')}),
                         FHost.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        } else {
            if (save) {
                FWlSaveLocation->setEnabled(false);
                FWlDeleteLocation->setEnabled(true);
            } else {
                // After a delete from several items save stays on and would write the position
                // still held; after a delete from one item it is off.
                FWlSaveLocation->setEnabled(items.size() > 1);
                FWlDeleteLocation->setEnabled(false);
            }
        }
    } catch (const std::exception& error) {
        EventLogException(error);
        MessageBoxDB(window, FormatEx(FHost.L(ExceptionText), {QString::fromUtf8(error.what())}),
                     FHost.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
    }
}

void TExplorerMapTab::ShowLocation(const TMapLocation& location) {
    SendLocationToMap(location.FileName, location.DateTime, location.Latitude, location.Longitude);
}

void TExplorerMapTab::SendCurrentItem() {
    const TMapLocation item = FHost.CurrentItem();
    SendImageInfoToMap(item.FileName, item.DateTime);
}

void TExplorerMapTab::TryToResolvePosition(const QString& reply) {
    if (FPane)
        FPane->TryToResolvePosition(reply);
}

void TExplorerMapTab::SetPanoramioShown(bool shown) {
    if (FPane)
        FPane->SetPhotoLayerShown(shown);
}

// Called by the page. The position is held at once and the write is only queued, so true means
// that the request was taken, not that a file was written. The target is the selection at the time
// of the write, not fileName.
bool TExplorerMapTab::SaveLocation(double lat, double lng, const QString& fileName) {
    Q_UNUSED(fileName);
    FSaveLat = lat;
    FSaveLng = lng;
    // Saving shows boxes and a progress window: it runs after the page's call has returned.
    QMetaObject::invokeMethod(this, &TExplorerMapTab::WlSaveLocationClick, Qt::QueuedConnection);
    return true;
}

// Stores the view that PageStart reads next time. Reports from before the start are ignored, so
// they cannot replace the stored view.
void TExplorerMapTab::ZoomPan(double lat, double lng, int zoom) {
    if (!FHost.MapStarted())
        return;
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(MapSettings::Section, MapSettings::KeyMapZoom, zoom);
    settings.WriteString(MapSettings::Section, MapSettings::KeyMapLat, MapCoordinateText(lat));
    settings.WriteString(MapSettings::Section, MapSettings::KeyMapLng, MapCoordinateText(lng));
}

void TExplorerMapTab::UpdateEmbed() {
    if (FPane)
        FPane->UpdateEmbed();
}

// The page's report only starts the host's timer; Started goes by what the host says, not by this
// call.
void TExplorerMapTab::MapStarted() {
    FHost.StartMapStartTimer();
}

// Answers the page whether a new position may be saved and, if so, holds it and turns save on. A
// negative value turns save off; a selection that cannot take a location gives false and leaves
// the link and the held position as they were.
bool TExplorerMapTab::CanSaveLocation(double lat, double lng, int value) {
    if (value < 0) {
        FWlSaveLocation->setEnabled(false);
        return false;
    }
    if (!CanTakeLocation(FHost.SelectedItems()))
        return false;
    FSaveLat = lat;
    FSaveLng = lng;
    FWlSaveLocation->setEnabled(true);
    return true;
}
