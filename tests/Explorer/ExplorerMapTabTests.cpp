// The explorer's map tab with a test page: what reaches the page and when, the page's five calls, and
// writing or deleting the GPS position of the selected photos.
#include "PlacesTestSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBClasses.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uExifWriting.h"
#include "uExplorerMapTab.h"
#include "uExplorerTypes.h"
#include "uFileAssociations.h"
#include "uSettings.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Stands in for the web page and writes each call into the list as text, arguments included, so a
// test can compare the whole sequence at once. Load also keeps the start values, and Clear makes
// the pane count as not loaded again.
class TFakeMapPane : public IMapPane {
public:
    // The list belongs to the fixture and is held by reference, so it can still be read after the
    // pane is gone. The widget belongs to its Qt parent.
    explicit TFakeMapPane(QWidget* parent, QStringList& calls)
        : FWidget(new QWidget(parent)), FCalls(calls) {}
    QWidget* Widget() override { return FWidget; }
    void Load(const TMapPageStart& start) override {
        Start = start;
        FLoaded = true;
        FCalls << QStringLiteral("Load");
    }
    bool Loaded() const override { return FLoaded; }
    void SaveImageInfo(const QString& name, const QString& date) override {
        FCalls << QStringLiteral("SaveImageInfo %1|%2").arg(name, date);
    }
    void ShowImageLocation(double lat, double lng, const QString& name, const QString& date) override {
        FCalls << QStringLiteral("ShowImageLocation %1 %2 %3|%4").arg(lat).arg(lng).arg(name, date);
    }
    void ClearMarkers() override { FCalls << QStringLiteral("ClearMarkers"); }
    void FindLocation(const QString& address) override {
        FCalls << QStringLiteral("FindLocation ") + address;
    }
    void TryToResolvePosition(const QString& json) override { FCalls << QStringLiteral("Resolve ") + json; }
    void SetPhotoLayerShown(bool shown) override { FCalls << QStringLiteral("PhotoLayer %1").arg(shown); }
    void UpdateEmbed() override { FCalls << QStringLiteral("UpdateEmbed"); }
    void Clear() override {
        FLoaded = false;
        FCalls << QStringLiteral("Clear");
    }
    TMapPageStart Start;

private:
    QWidget* FWidget;
    QStringList& FCalls;
    bool FLoaded = false;
};

// Answers the tab from plain fields that a test sets beforehand, and counts or lists what the tab
// asks of its window. Started is the switch most tests turn on: until then the tab must hold back
// its calls to the page.
class TFakeMapTabHost : public IExplorerMapTabHost {
public:
    QWidget* Window() override { return WindowWidget; }
    QString L(const QString& text) override { return text; }
    QString LanguageCode() override { return QStringLiteral("de"); }
    QList<TMapSelectedItem> SelectedItems() override { return Selected; }
    std::optional<TMapLocation> HeldLocation() override { return Held; }
    TMapLocation CurrentItem() override { return Current; }
    void ShowRightPanelOnMap() override { ++PanelShown; }
    void ScrollFocusedIntoView() override {}
    bool MapStarted() override { return Started; }
    void StartMapStartTimer() override { ++StartTimers; }
    int CurrentPlaceType() override { return PlaceType; }
    void ReloadItemByID(qint32 id) override { Reloaded << id; }
    QImage SelectedThumbnail(int, int) override { return QImage(); }

    QWidget* WindowWidget = nullptr;
    QList<TMapSelectedItem> Selected;
    std::optional<TMapLocation> Held;
    TMapLocation Current;
    bool Started = false;
    int PanelShown = 0;
    int StartTimers = 0;
    int PlaceType = EXPLORER_ITEM_FOLDER;
    QList<qint32> Reloaded;
};

// Puts a real map tab between a fake host and a fake page. Tests act on the tab through its own
// methods or, as the page would, through FExternal, and then look at FCalls, the host's fields,
// the settings and the picture files.
class ExplorerMapTab : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        FSavedBoxes = SetMessageBoxService(FBoxes);
        // Runs when the tab makes its page, not here. FPane and FExternal are null until InitMap,
        // and both are only borrowed: the tab receives the pane.
        SetMapPaneFactory([this](QWidget* parent, IWebJSExternal& external, TMapThumbnailSource) {
            FExternal = &external;
            auto pane = std::make_unique<TFakeMapPane>(parent, FCalls);
            FPane = pane.get();
            return pane;
        });
        FWindow = std::make_unique<QWidget>();
        FPage = new QWidget(FWindow.get());
        new QVBoxLayout(FPage);
        FHost.WindowWidget = FWindow.get();
        FMap = new TExplorerMapTab(*FPage, FHost);
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override {
        // The window goes first, while the host and the call list that the tab and the pane refer
        // to still exist, and before the factory and the message boxes are put back.
        FWindow.reset();
        SetMapPaneFactory({});
        SetMessageBoxService(FSavedBoxes);
    }
    // Writes a small picture into the temporary folder and returns its path. Fresh files carry no
    // GPS position.
    QString Picture(const char* name, const char* format) {
        const QString path = FDir.filePath(QString::fromUtf8(name));
        if (qstrcmp(format, "GIF") == 0) {
            // Qt writes no GIF: a 1 x 1 one by hand.
            static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // The array ends with the string's terminating zero, which is not part of the picture.
            file.write(gif, sizeof(gif) - 1);
            return path;
        }
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, format)) << name;
        return path;
    }
    // The position the program reads back; none when the file has none.
    static std::optional<std::pair<double, double>> Position(const QString& fileName) {
        TExifData exif;
        exif.LoadFromFile(fileName);
        const TGPSCoordinate lat = exif.GPSLatitude();
        const TGPSCoordinate lng = exif.GPSLongitude();
        // Both halves are needed; a latitude without a usable longitude counts as no position.
        if (lat.MissingOrInvalid() || lng.MissingOrInvalid())
            return std::nullopt;
        return std::make_pair(GPSCoordinateToDegrees(lat), GPSCoordinateToDegrees(lng));
    }
    bool SaveEnabled() const { return FMap->WlSaveLocation()->isEnabled(); }
    bool DeleteEnabled() const { return FMap->WlDeleteLocation()->isEnabled(); }
    QString Setting(const QString& key) {
        return AppSettings().ReadString(MapSettings::Section, key, QStringLiteral("<none>"));
    }

    // Declared first, so the scoped settings are in place before the other members are made and go
    // away after them.
    TScopedSettingsFiles FSettings;
    TFakeMapTabHost FHost;
    std::unique_ptr<QWidget> FWindow;
    QWidget* FPage = nullptr;
    TExplorerMapTab* FMap = nullptr;
    TFakeMapPane* FPane = nullptr;
    IWebJSExternal* FExternal = nullptr;
    QStringList FCalls;
    QTemporaryDir FDir;
    std::shared_ptr<TScriptedBoxes> FBoxes = std::make_shared<TScriptedBoxes>();
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
};

TEST_F(ExplorerMapTab, StartsWithTheLinksDisabledAndThePhotoLayerHidden) {
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(DeleteEnabled());
    EXPECT_TRUE(FMap->WlPanoramio()->isHidden());
    EXPECT_EQ(FMap->WlSaveLocation()->Text(), QStringLiteral("Save location"));
    EXPECT_EQ(FMap->WlDeleteLocation()->Text(), QStringLiteral("Delete location"));
    EXPECT_GT(FMap->WlSaveLocation()->width(), 40);
    EXPECT_GT(FMap->WlSaveLocation()->height(), 0);
    // QRect::right() is the last pixel inside the rectangle, so 1 leads to the first free one and
    // 10 is the gap. A link 100 wide at 0 ends at 99, and the next starts at 110.
    EXPECT_EQ(FMap->WlDeleteLocation()->x(), FMap->WlSaveLocation()->geometry().right() + 1 + 10);
    EXPECT_EQ(FPage->findChild<QLineEdit*>(QStringLiteral("WedGeoSearch")), FMap->WedGeoSearch());
    // The page is not made with the tab but only when InitMap asks for it.
    EXPECT_EQ(FMap->Pane(), nullptr);
    EXPECT_FALSE(FMap->ScriptWindowKnown());
}

TEST_F(ExplorerMapTab, InitMapLoadsThePageOnceWithTheSettingsAndTexts) {
    TAppSettings& settings = AppSettings();
    settings.WriteString(MapSettings::Section, MapSettings::KeyMapLat, QStringLiteral("52.5"));
    settings.WriteString(MapSettings::Section, MapSettings::KeyMapLng, QStringLiteral("13,4"));
    settings.WriteInteger(MapSettings::Section, MapSettings::KeyMapZoom, 7);
    settings.WriteString(MapSettings::Section, MapSettings::KeyLastGeoSearch, QStringLiteral("Berlin"));
    // The two calls differ in their argument, yet together they load the page only once and bring
    // the right panel forward only once.
    FMap->InitMap(false);
    FMap->InitMap(true);
    ASSERT_NE(FPane, nullptr);
    EXPECT_EQ(FCalls, QStringList{QStringLiteral("Load")});
    EXPECT_EQ(FHost.PanelShown, 1);
    EXPECT_EQ(FMap->Tag(), 1);
    EXPECT_TRUE(FMap->ScriptWindowKnown());
    EXPECT_EQ(FMap->WedGeoSearch()->text(), QStringLiteral("Berlin"));
    EXPECT_EQ(FPane->Start.Lat, 52.5);
    EXPECT_EQ(FPane->Start.Lng, 0); // a comma is no number here
    EXPECT_EQ(FPane->Start.Zoom, 7);
    EXPECT_EQ(FPane->Start.Language, QStringLiteral("de"));
    EXPECT_EQ(FPane->Start.SaveText, QStringLiteral("Save current location for the image?"));
    EXPECT_EQ(FPane->Start.ZoomText, QStringLiteral("Zoom in"));
    EXPECT_EQ(FPane->Start.TileAddress, MapSettings::DefaultTileAddress);
    EXPECT_EQ(FPane->Start.GeocoderAddress, MapSettings::DefaultGeocoderAddress);
}

TEST_F(ExplorerMapTab, WithoutAPageFactoryNothingIsMadeAndNothingBreaks) {
    SetMapPaneFactory({});
    FMap->InitMap(true);
    // Set so that the calls below are not held back merely because the map has not started; they
    // have to cope with the missing page itself.
    FHost.Started = true;
    FMap->SendLocationToMap(QStringLiteral("a.jpg"), 0, 1, 2);
    FMap->SbDoSearchLocationClick();
    FMap->TryToResolvePosition(QStringLiteral("{}"));
    EXPECT_EQ(FMap->Pane(), nullptr);
    EXPECT_TRUE(FCalls.isEmpty());
}

// The same pan is sent twice. Before the start it must not overwrite the stored position;
// afterwards latitude, longitude and zoom are all written, the coordinates as text with a decimal
// point.
TEST_F(ExplorerMapTab, APanBeforeTheStartWritesNoSetting) {
    FMap->InitMap(false);
    FExternal->ZoomPan(48.25, 11.5, 9);
    EXPECT_EQ(Setting(MapSettings::KeyMapLat), QStringLiteral("<none>"));
    EXPECT_EQ(Setting(MapSettings::KeyMapZoom), QStringLiteral("<none>"));
    FHost.Started = true;
    FExternal->ZoomPan(48.25, 11.5, 9);
    EXPECT_EQ(Setting(MapSettings::KeyMapLat), QStringLiteral("48.25"));
    EXPECT_EQ(Setting(MapSettings::KeyMapLng), QStringLiteral("11.5"));
    EXPECT_EQ(AppSettings().ReadInteger(MapSettings::Section, MapSettings::KeyMapZoom, 1), 9);
}

// The page's call only asks the host for its timer. The host decides later when the map counts as
// started.
TEST_F(ExplorerMapTab, MapStartedStartsTheStartTimer) {
    FMap->InitMap(false);
    FExternal->MapStarted();
    EXPECT_EQ(FHost.StartTimers, 1);
}

// The answer to the page and the state of the save link go together: both are positive only if the
// selection holds a file that can take a location. An accepted click also remembers its point for
// the later save.
TEST_F(ExplorerMapTab, AClickAnswersByTheSelectionAndTheResetDisablesSaving) {
    FMap->InitMap(false);
    const QString jpeg = Picture("a.jpg", "JPEG");
    const QString bmp = Picture("b.bmp", "BMP");
    EXPECT_FALSE(FExternal->CanSaveLocation(1, 2, 1)) << "nothing selected";
    EXPECT_FALSE(SaveEnabled());
    FHost.Selected = {{bmp, EXPLORER_ITEM_IMAGE, 1}};
    EXPECT_FALSE(FExternal->CanSaveLocation(1, 2, 1)) << "a BMP";
    EXPECT_FALSE(SaveEnabled());
    FHost.Selected = {{jpeg, EXPLORER_ITEM_IMAGE, 1}};
    EXPECT_TRUE(FExternal->CanSaveLocation(45.5, -3.25, 1));
    EXPECT_TRUE(SaveEnabled());
    EXPECT_EQ(FMap->SaveLat(), 45.5);
    EXPECT_EQ(FMap->SaveLng(), -3.25);
    // A last argument of -1 is the reset: it disables the link, and its coordinates do not replace
    // the remembered ones.
    EXPECT_FALSE(FExternal->CanSaveLocation(0, 0, -1));
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(FMap->SaveLat(), 45.5) << "the reset keeps the location";
}

TEST_F(ExplorerMapTab, SavingWritesOnlyIntoFormatsThatHoldEXIF) {
    const QString jpeg = Picture("a.jpg", "JPEG");
    const QString bmp = Picture("b.bmp", "BMP");
    const QString png = Picture("c.png", "PNG");
    FHost.Selected = {
        {jpeg, EXPLORER_ITEM_IMAGE, 11}, {bmp, EXPLORER_ITEM_IMAGE, 12}, {png, EXPLORER_ITEM_IMAGE, 13}};
    FHost.PlaceType = EXPLORER_ITEM_GROUP;
    FMap->InitMap(false);
    // Saving writes the point remembered here, so this call has to come before the click on the
    // link.
    ASSERT_TRUE(FExternal->CanSaveLocation(48.1375, -11.575, 1));
    // The file is read and closed inside the lambda, so no open handle is left when the save runs.
    const QByteArray bmpBefore = [&bmp] {
        QFile file(bmp);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    FMap->WlSaveLocationClick();
    const auto position = Position(jpeg);
    ASSERT_TRUE(position.has_value());
    // EXIF stores degrees, minutes and seconds as fractions, so the value read back may differ
    // slightly. The negative longitude checks that the hemisphere survives too.
    EXPECT_NEAR(position->first, 48.1375, 1e-6);
    EXPECT_NEAR(position->second, -11.575, 1e-6);
    EXPECT_EQ(Position(png), position) << "the PNG holds no position";
    QFile file(bmp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bmpBefore);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_TRUE(DeleteEnabled());
    EXPECT_TRUE(FWindow->isEnabled());
    // The skipped BMP raises no message, as the other two files could be written.
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    // Only the written files are reloaded, so 12, the BMP, is missing. The reload happens because
    // the place is a group; in a plain folder nothing is reloaded.
    EXPECT_EQ(FHost.Reloaded, (QList<qint32>{11, 13})) << "the place depends on the collection record";
}

// The page's call returns true at once, and the file is written later from the event loop. The
// name passed along plays no part: the selected file gets the position.
TEST_F(ExplorerMapTab, TheSaveQuestionOfThePageSavesAfterItsCallReturned) {
    const QString jpeg = Picture("a.jpg", "JPEG");
    FHost.Selected = {{jpeg, EXPLORER_ITEM_IMAGE, 1}};
    FMap->InitMap(false);
    EXPECT_TRUE(FExternal->SaveLocation(-33.5, 151.25, QStringLiteral("ignored.jpg")));
    EXPECT_FALSE(Position(jpeg).has_value()) << "not inside the page's call";
    ASSERT_TRUE(ProcessEventsUntil([&jpeg] { return Position(jpeg).has_value(); }));
    EXPECT_NEAR(Position(jpeg)->first, -33.5, 1e-6);
    EXPECT_NEAR(Position(jpeg)->second, 151.25, 1e-6);
}

TEST_F(ExplorerMapTab, AGifAloneCannotTakeALocation) {
    const QString gif = Picture("c.gif", "GIF");
    FHost.Selected = {{gif, EXPLORER_ITEM_IMAGE, 1}};
    // The window is disabled while the box is up and must be usable again once it has closed.
    FBoxes->OnShow = [this] { EXPECT_FALSE(FWindow->isEnabled()); };
    FMap->WlSaveLocationClick();
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests.front().Content, TExplorerMapTab::SaveErrorText);
    EXPECT_EQ(FBoxes->Requests.front().Title, QStringLiteral("Error"));
    EXPECT_TRUE(FWindow->isEnabled());
}

TEST_F(ExplorerMapTab, DeletingLeavesNoPositionTheProgramReadsBack) {
    const QString one = Picture("a.jpg", "JPEG");
    const QString two = Picture("b.jpg", "JPEG");
    ASSERT_TRUE(SaveFileGPSLocation(one, TGeoLocation(10.5, 20.25), false));
    ASSERT_TRUE(SaveFileGPSLocation(two, TGeoLocation(-10.5, -20.25), false));
    // Only the first file is selected, so the second must keep its position.
    FHost.Selected = {{one, EXPLORER_ITEM_IMAGE, 1}};
    // No location was shown in this test, so the delete link is enabled by hand.
    FMap->EnableDeleteLocation(true);
    FMap->WlDeleteLocationClick();
    EXPECT_FALSE(Position(one).has_value());
    EXPECT_TRUE(Position(two).has_value());
    EXPECT_FALSE(DeleteEnabled());
    EXPECT_FALSE(SaveEnabled()) << "one item";
    EXPECT_TRUE(FHost.Reloaded.isEmpty()) << "a folder does not depend on the record";

    // The first file has no position any more. Deleting again must pass over it and still clear
    // the second.
    FHost.Selected = {{one, EXPLORER_ITEM_IMAGE, 1}, {two, EXPLORER_ITEM_IMAGE, 2}};
    FMap->WlDeleteLocationClick();
    EXPECT_FALSE(Position(two).has_value());
    EXPECT_TRUE(SaveEnabled()) << "several items";
}

TEST_F(ExplorerMapTab, ThePageIsDrivenOnlyAfterItsStart) {
    FMap->InitMap(false);
    // Removes the entry of the load, so an empty list below means that no call reached the page.
    FCalls.clear();
    const TDateTime date = EncodeDateTimeValue(QDate(1901, 2, 3), (4 * 60 + 5) * 60000.0);
    FMap->SendLocationToMap(QStringLiteral("beach.jpg"), date, 1.5, 2.5);
    FMap->SendImageInfoToMap(QStringLiteral("/p/beach.jpg"), date);
    FMap->ClearMapMarkers();
    FMap->WlPanoramioClick();
    FMap->WedGeoSearch()->setText(QStringLiteral("Paris"));
    FMap->SbDoSearchLocationClick();
    EXPECT_TRUE(FCalls.isEmpty()) << FCalls.join(QLatin1Char(',')).toStdString();
    // The click and the search are not lost on the tab's own side: the link's text changes and the
    // search text is stored, though nothing is sent to the page.
    EXPECT_EQ(FMap->WlPanoramio()->Text(), QStringLiteral("Hide Panoramio"));
    EXPECT_EQ(Setting(MapSettings::KeyLastGeoSearch), QStringLiteral("Paris"));

    FHost.Started = true;
    // Showing a stored position leaves nothing new to save but something to delete; clearing the
    // markers below disables deleting again.
    FMap->SendLocationToMap(QStringLiteral("beach.jpg"), date, 1.5, 2.5);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_TRUE(DeleteEnabled());
    // A zero date gives an empty text, so the recorded entry ends with the separator.
    FMap->SendImageInfoToMap(QStringLiteral("/p/beach.jpg"), 0);
    // The second click turns the layer off again, hence "PhotoLayer 0" and a link that now offers
    // to show it.
    FMap->WlPanoramioClick();
    // Return in the search field does the same as the search button.
    QTest::keyClick(FMap->WedGeoSearch(), Qt::Key_Return);
    FMap->ClearMapMarkers();
    EXPECT_FALSE(DeleteEnabled());
    EXPECT_EQ(FCalls, (QStringList{QStringLiteral("ShowImageLocation 1.5 2.5 beach.jpg|1901.02.03 04:05"),
                                   QStringLiteral("SaveImageInfo beach.jpg|"), QStringLiteral("PhotoLayer 0"),
                                   QStringLiteral("FindLocation Paris"), QStringLiteral("ClearMarkers")}));
    EXPECT_EQ(FMap->WlPanoramio()->Text(), QStringLiteral("Show Panoramio"));
}

TEST_F(ExplorerMapTab, ShowingALocationBeforeTheStartWaitsForIt) {
    FHost.Held = TMapLocation{QStringLiteral("/p/beach.jpg"), 0, 3.5, 4.5};
    FHost.Selected = {{QStringLiteral("/p/beach.jpg"), EXPLORER_ITEM_IMAGE, 1}};
    // The map has not started, so the click only opens the panel and loads the page. The tag of 1
    // remains as a sign that the location is still to be shown.
    FMap->WlGeoLocationClick();
    EXPECT_EQ(FHost.PanelShown, 1);
    EXPECT_EQ(FMap->Tag(), 1);
    EXPECT_EQ(FCalls, QStringList{QStringLiteral("Load")});
    // The start's timer then shows it (as the tool bars do).
    FHost.Started = true;
    FMap->SetTag(0);
    FMap->ShowLocation(*FHost.Held);
    EXPECT_EQ(FCalls.last(), QStringLiteral("ShowImageLocation 3.5 4.5 /p/beach.jpg|"));

    // With more than one item selected the title is the count instead of the name, and the
    // position is still the held one.
    FHost.Selected.append({QStringLiteral("/p/b.jpg"), EXPLORER_ITEM_IMAGE, 2});
    FMap->WlGeoLocationClick();
    EXPECT_EQ(FCalls.last(), QStringLiteral("ShowImageLocation 3.5 4.5 2 objects|"));
    // Without a held location the same click removes the markers instead of leaving the old one in
    // place.
    FHost.Held.reset();
    FMap->WlGeoLocationClick();
    EXPECT_EQ(FCalls.last(), QStringLiteral("ClearMarkers"));
}

TEST_F(ExplorerMapTab, TheWindowGoingClearsThePage) {
    FMap->InitMap(false);
    // The tab clears its page while going away. FPane must not be used after this, but the
    // fixture's call list can still be read.
    delete FMap;
    FMap = nullptr;
    EXPECT_EQ(FCalls.last(), QStringLiteral("Clear"));
}

} // namespace
