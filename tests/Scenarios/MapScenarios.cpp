// The explorer's map pane as the user sees a photo's marker and its popup there, and saves a photo's
// position with it: a click on the map, then the pane's "Save location" link.
#include "ExplorerSearchSupport.h"
#include "ScenarioSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerMapRules.h"
#include "uMapPane.h"
#include "uSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#ifdef LUMORIA_SCENARIO_MAP
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using namespace Scenario;

class MapScenario : public TScenario {
protected:
    // Runs the program and the steps once its first explorer window shows; false (the steps not run)
    // when this build has no map pane.
    bool RunWithMap(const std::function<void(TExplorer&)>& steps) {
        bool noMap = false;
        const int code = RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            // The web host is a module of its own; a build without Qt WebEngine has no map.
            if (!MapPaneAvailable()) {
                noMap = true;
                return;
            }
            steps(explorer);
        });
        EXPECT_EQ(code, 0);
        return !noMap;
    }
};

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

// What the page's script gives back, once it has answered; invalid when it never did.
QVariant PageValue(QWebEngineView& view, const QString& script) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    view.page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    WaitFor([&] { return answer->has_value(); }, 10000);
    return answer->value_or(QVariant());
}

// The tile and geocoder addresses go to a port where nothing answers: tiles stay grey and nothing
// leaves the machine.
void KeepTheMapOffline() {
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyTileAddress,
                              QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyGeocoderAddress,
                              QStringLiteral("http://127.0.0.1:9/search"));
}

// A photo that carries a position, shown on the map from its item menu; the map's view once the
// popup of its marker is open, nullptr (failed) otherwise.
QWebEngineView* ShowPhotoOnMap(TExplorer& explorer, const QString& photo) {
    explorer.Open(QFileInfo(photo).path());
    const QString name = QFileInfo(photo).fileName();
    EXPECT_TRUE(explorer.Shows(name));
    explorer.Select(name);
    QWebEngineView* view = nullptr;
    // The page may start after the first choice; the user chooses again.
    const bool shown = WaitFor([&] {
        explorer.ChooseFromItemMenu(name, QStringLiteral("Display on map"));
        Pause(300);
        view = MapView(explorer.Form());
        return view &&
               PageValue(*view, QStringLiteral("document.querySelectorAll('.popupBox').length")).toInt() == 1;
    });
    EXPECT_TRUE(shown) << "the photo's marker popup did not open";
    return shown ? view : nullptr;
}

TEST_F(MapScenario, ThePopupOfAPhotoWithAPositionShowsItsThumbnail) {
    KeepTheMapOffline();
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    AddGpsPosition(photo, 47.5, 19.04);
    QImage shot;
    QRect picture;
    const bool map = RunWithMap([&](TExplorer& explorer) {
        QWebEngineView* view = ShowPhotoOnMap(explorer, photo);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(WaitFor([&] {
            return PageValue(*view, QStringLiteral("(function () { var i = document.querySelector("
                                                   "'.popupBox img.image'); return i && i.complete ? "
                                                   "i.naturalWidth : 0; })()"))
                       .toInt() == 204;
        })) << "the popup's picture never loaded";
        const QVariantList rect =
            PageValue(*view, QStringLiteral("(function () { var r = document.querySelector('.popupBox "
                                            "img.image').getBoundingClientRect(); return [r.left, r.top, "
                                            "r.width, r.height]; })()"))
                .toList();
        ASSERT_EQ(rect.size(), 4);
        picture = QRect(qRound(rect[0].toDouble()), qRound(rect[1].toDouble()), qRound(rect[2].toDouble()),
                        qRound(rect[3].toDouble()));
        Pause(300);
        shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    });
    if (!map)
        GTEST_SKIP() << "this build has no map pane";
    ASSERT_FALSE(shot.isNull());
    // What of it the map shows.
    picture &= shot.rect().adjusted(0, 0, -1, -1);
    ASSERT_GT(picture.height(), 100) << "the popup's picture lies outside the map";
    // The photo drawn there: not one flat colour (a blank element is all white).
    QSet<QRgb> colours;
    for (int y = picture.top() + 10; y < picture.bottom() - 10; y += 4)
        for (int x = picture.left() + 10; x < picture.right() - 10; x += 4)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the popup's picture is blank";
}

// The popup's texts, link and buttons that its box cuts off (the box hides what overflows it), by
// class; empty when everything shown lies wholly inside.
QString CutFromPopup(QWebEngineView& view) {
    const QString script =
        QStringLiteral("(function () {"
                       " var box = document.querySelector('.popupBox');"
                       " if (!box) return 'no popup';"
                       " var b = box.getBoundingClientRect(), cut = [];"
                       " box.querySelectorAll('b, span, a, div.question, button').forEach(function (e) {"
                       "  var r = e.getBoundingClientRect();"
                       "  if (r.width === 0 && r.height === 0) return;"
                       "  if (r.top < b.top || r.bottom > b.bottom || r.left < b.left || r.right > b.right)"
                       "   cut.push(e.className || e.tagName);"
                       " });"
                       " return cut.join(', ');"
                       "})()");
    return PageValue(view, script).toString();
}

int ButtonsShownInPopup(QWebEngineView& view) {
    return PageValue(view, QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('.popupBox "
                                          "button'), function (e) { return e.offsetHeight > 0; }).length"))
        .toInt();
}

TEST_F(MapScenario, ThePopupShowsAllItsContentWithAndWithoutTheQuestionToSave) {
    KeepTheMapOffline();
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    // A phone's name, longer than the popup is wide.
    const QString located =
        MakePhoto(folder + QStringLiteral("/PXL_20210413_103612845.PORTRAIT.ORIGINAL.jpg"));
    AddGpsPosition(located, 47.5, 19.04);
    const bool map = RunWithMap([&](TExplorer& explorer) {
        QWebEngineView* view = ShowPhotoOnMap(explorer, located);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(CutFromPopup(*view), QString()) << "the popup of a photo's own position";

        // A photo without a position: a click on the map offers to save the spot.
        const QString other = QFileInfo(photos[1]).fileName();
        explorer.Select(other);
        explorer.ChooseFromItemMenu(other, QStringLiteral("Set map location"));
        ASSERT_TRUE(WaitFor([&] {
            ClickMap(*view, 48.25, 16.5);
            Pause(300);
            return ButtonsShownInPopup(*view) == 2;
        })) << "a click on the map never asked to save the position";
        EXPECT_EQ(CutFromPopup(*view), QString()) << "the popup asking to save the position";
    });
    if (!map)
        GTEST_SKIP() << "this build has no map pane";
}

// "Set map location" from the photo's menu, then a click on the map once the page has drawn it, again
// until the pane offers to save the spot; the pane's "Save location" link then, nullptr (failed) if not.
QWidget* ChooseASpotOnTheMap(TExplorer& explorer, const QString& name) {
    QWidget* save = Child(&explorer.Form(), QStringLiteral("WlSaveLocation"));
    EXPECT_NE(save, nullptr);
    if (!save)
        return nullptr;
    explorer.ChooseFromItemMenu(name, QStringLiteral("Set map location"));
    QWebEngineView* view = nullptr;
    if (!WaitFor([&] { return (view = MapView(explorer.Form())) != nullptr; })) {
        ADD_FAILURE() << "the map pane did not show";
        return nullptr;
    }
    const bool offered = WaitFor([&] {
        if (save->isEnabled())
            return true;
        ClickMap(*view, 48.25, 16.5);
        Pause(300);
        return save->isEnabled();
    });
    EXPECT_TRUE(offered) << "a click on the map never offered to save the position";
    return offered ? save : nullptr;
}

TEST_F(MapScenario, APositionThatCannotBeWrittenIsReportedWithTheFileAndTheOthersAreWritten) {
    KeepTheMapOffline();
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

    const bool map = RunWithMap([&](TExplorer& explorer) {
        explorer.Open(folder);
        ASSERT_TRUE(explorer.Shows(QStringLiteral("broken.jpg")));
        explorer.Select(QStringLiteral("broken.jpg"));
        explorer.Select(QFileInfo(good).fileName(), Qt::ControlModifier);
        QWidget* save = ChooseASpotOnTheMap(explorer, QFileInfo(good).fileName());
        ASSERT_NE(save, nullptr);
        Click(save);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); })) << "the failed write was not reported";
        EXPECT_TRUE(WaitFor([&] { return ExifTag(good, "Exif.GPSInfo.GPSLatitudeRef") == u"N"; }))
            << "the writable photo did not get its position";
    });
    if (!map)
        GTEST_SKIP() << "this build has no map pane";
    ASSERT_EQ(Asked().size(), 1u);
    const TMessageBoxRequest& box = Asked().front().Request;
    EXPECT_TRUE(box.Content.contains(QStringLiteral("broken.jpg"))) << box.Content.toStdString();
    EXPECT_EQ(box.Title, QStringLiteral("Error"));
    EXPECT_EQ(FileBytes(bad), badBefore) << "the unreadable file was changed";
}

TEST_F(MapScenario, GoingToAnotherFolderTakesBackTheOfferToSaveTheSpotChosenOnTheMap) {
    KeepTheMapOffline();
    const QString first = MakePhotos(HomePath(QStringLiteral("Pictures/First")), 1).front();
    const QString second = MakePhotos(HomePath(QStringLiteral("Pictures/Second")), 1).front();
    const bool map = RunWithMap([&](TExplorer& explorer) {
        explorer.Open(QFileInfo(first).path());
        const QString name = QFileInfo(first).fileName();
        explorer.Select(name);
        QWidget* save = ChooseASpotOnTheMap(explorer, name);
        ASSERT_NE(save, nullptr);

        explorer.Open(QFileInfo(second).path());
        ASSERT_TRUE(explorer.Shows(QFileInfo(second).fileName()));
        EXPECT_FALSE(save->isEnabled()) << "the spot chosen for the folder left can still be saved";
        explorer.Select(QFileInfo(second).fileName());
        Click(save);
        Pause(1000);
    });
    if (!map)
        GTEST_SKIP() << "this build has no map pane";
    EXPECT_TRUE(ExifTag(second, "Exif.GPSInfo.GPSLatitudeRef").isEmpty())
        << "the other folder's photo got the spot chosen before";
}

} // namespace
#endif
