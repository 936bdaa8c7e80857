// The explorer's map pane as the user saves a photo's position with it: a click on the map, then the
// pane's "Save location" link.
#include "ScenarioSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerMapRules.h"
#include "uMapPane.h"
#include "uSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>

#include <gtest/gtest.h>

#ifdef LUMORIA_SCENARIO_MAP
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using namespace Scenario;

class MapScenario : public TScenario {};

// The map page's view: the widget the pane put into the map tab's column, read through the layout.
// The web engine's own objects carry no type information, so the scenario never walks the window's
// children once the page is there.
QWebEngineView* MapView(TExplorerForm& form) {
    QLayout* column = form.Frame().TsGeoLocation->layout();
    if (!column || column->count() < 2)
        return nullptr;
    QWidget* pane = column->itemAt(column->count() - 1)->widget();
    if (!pane)
        return nullptr;
    auto* view = pane->findChild<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly);
    return view && view->isVisible() ? view : nullptr;
}

// A click on the map at the given place, as the page's map receives it.
void ClickMap(QWebEngineView& view, double lat, double lng) {
    view.page()->runJavaScript(
        QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2)}); 0").arg(lat).arg(lng));
}

TEST_F(MapScenario, APositionThatCannotBeWrittenIsReportedWithTheFileAndTheOthersAreWritten) {
    // Nothing answers on this port: tiles stay grey and nothing leaves the machine.
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyTileAddress,
                              QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyGeocoderAddress,
                              QStringLiteral("http://127.0.0.1:9/search"));
    const QString folder = HomePath(QStringLiteral("Pictures/Places"));
    const QString good = MakePhotos(folder, 1).front();
    ASSERT_TRUE(QFile::exists(good));
    // A JPEG whose body is garbage: its name says it can hold a position, but no metadata writer can
    // parse it.
    const QString bad = folder + QStringLiteral("/broken.jpg");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE1\x00\x10", 6) + QByteArray(200, '\x5A'));
    }
    const QByteArray badBefore = FileBytes(bad);
    Answer(QStringLiteral("saving location"), ID_OK);

    bool noMap = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // The web host is a module of its own; a build without Qt WebEngine has no map.
        if (!MapPaneAvailable()) {
            noMap = true;
            return;
        }
        explorer.Open(folder);
        ASSERT_TRUE(explorer.Shows(QStringLiteral("broken.jpg")));
        explorer.Select(QStringLiteral("broken.jpg"));
        explorer.Select(QFileInfo(good).fileName(), Qt::ControlModifier);
        QWidget* save = Child(&explorer.Form(), QStringLiteral("WlSaveLocation"));
        ASSERT_NE(save, nullptr);
        explorer.ChooseFromItemMenu(QFileInfo(good).fileName(), QStringLiteral("Set map location"));
        QWebEngineView* view = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (view = MapView(explorer.Form())) != nullptr; }))
            << "the map pane did not show";
        // The user clicks a spot on the map once the page has drawn it.
        ASSERT_TRUE(WaitFor([&] {
            if (save->isEnabled())
                return true;
            ClickMap(*view, 48.25, 16.5);
            Pause(300);
            return save->isEnabled();
        })) << "a click on the map never offered to save the position";
        Click(save);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); })) << "the failed write was not reported";
        EXPECT_TRUE(WaitFor([&] { return ExifTag(good, "Exif.GPSInfo.GPSLatitudeRef") == u"N"; }))
            << "the writable photo did not get its position";
    });
    EXPECT_EQ(code, 0);
    if (noMap)
        GTEST_SKIP() << "this build has no map pane";
    ASSERT_EQ(Asked().size(), 1u);
    const TMessageBoxRequest& box = Asked().front().Request;
    EXPECT_TRUE(box.Content.contains(QStringLiteral("broken.jpg"))) << box.Content.toStdString();
    EXPECT_EQ(box.Title, QStringLiteral("Error"));
    EXPECT_EQ(FileBytes(bad), badBefore) << "the unreadable file was changed";
}

TEST_F(MapScenario, GoingToAnotherFolderTakesBackTheOfferToSaveTheSpotChosenOnTheMap) {
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyTileAddress,
                              QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyGeocoderAddress,
                              QStringLiteral("http://127.0.0.1:9/search"));
    const QString first = MakePhotos(HomePath(QStringLiteral("Pictures/First")), 1).front();
    const QString second = MakePhotos(HomePath(QStringLiteral("Pictures/Second")), 1).front();
    bool noMap = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        if (!MapPaneAvailable()) {
            noMap = true;
            return;
        }
        explorer.Open(QFileInfo(first).path());
        const QString name = QFileInfo(first).fileName();
        explorer.Select(name);
        QWidget* save = Child(&explorer.Form(), QStringLiteral("WlSaveLocation"));
        ASSERT_NE(save, nullptr);
        explorer.ChooseFromItemMenu(name, QStringLiteral("Set map location"));
        QWebEngineView* view = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (view = MapView(explorer.Form())) != nullptr; }))
            << "the map pane did not show";
        ASSERT_TRUE(WaitFor([&] {
            if (save->isEnabled())
                return true;
            ClickMap(*view, 48.25, 16.5);
            Pause(300);
            return save->isEnabled();
        })) << "a click on the map never offered to save the position";

        explorer.Open(QFileInfo(second).path());
        ASSERT_TRUE(explorer.Shows(QFileInfo(second).fileName()));
        EXPECT_FALSE(save->isEnabled()) << "the spot chosen for the folder left can still be saved";
        explorer.Select(QFileInfo(second).fileName());
        Click(save);
        Pause(1000);
    });
    EXPECT_EQ(code, 0);
    if (noMap)
        GTEST_SKIP() << "this build has no map pane";
    EXPECT_TRUE(ExifTag(second, "Exif.GPSInfo.GPSLatitudeRef").isEmpty())
        << "the other folder's photo got the spot chosen before";
}

} // namespace
#endif


