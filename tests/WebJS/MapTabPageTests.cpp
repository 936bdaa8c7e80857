// The explorer's map tab on the real page: the tab makes the page through the installed factory, the
// page's start reaches the tab, and what the tab sends shows on the map. Tiles come from 127.0.0.1.
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uExplorerMapTab.h"
#include "uGeoLocation.h"
#include "uSettings.h"
#include "uWebJSExternalContainer.h"
#include "uWebJSUnits.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Stands in for the explorer window around the tab: nothing is selected, no location is held and
// captions come back as they were passed in. The one state the tab changes here is Started, which
// the test waits on.
class TPageTabHost : public IExplorerMapTabHost {
public:
    QWidget* Window() override { return WindowWidget; }
    QString L(const QString& text) override { return text; }
    QString LanguageCode() override { return QStringLiteral("en"); }
    QList<TMapSelectedItem> SelectedItems() override { return {}; }
    std::optional<TMapLocation> HeldLocation() override { return std::nullopt; }
    TMapLocation CurrentItem() override { return {}; }
    void ShowRightPanelOnMap() override {}
    void ScrollFocusedIntoView() override {}
    bool MapStarted() override { return Started; }
    // Sets the flag at once instead of running a timer, so MapStarted answers true from the first
    // request on.
    void StartMapStartTimer() override { Started = true; }
    int CurrentPlaceType() override { return 0; }
    void ReloadItemByID(qint32) override {}
    QImage SelectedThumbnail(int, int) override { return QImage(); }
    QWidget* WindowWidget = nullptr;
    bool Started = false;
};

TEST(MapTabPage, TheTabDrivesTheRealPage) {
    const TScopedSettingsFiles settings;
    // Nothing answers on this port: tiles simply stay grey, and nothing leaves the machine.
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyTileAddress,
                              QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    AppSettings().WriteString(MapSettings::OptionsSection, MapSettings::KeyGeocoderAddress,
                              QStringLiteral("http://127.0.0.1:9/search"));
    // Must come before MapPaneAvailable and the tab, since both depend on the installed factory.
    // The factory is global, so the test's last step replaces it with an empty one.
    InstallWebJSUnits();
    ASSERT_TRUE(MapPaneAvailable());
    auto window = std::make_unique<QWidget>();
    window->resize(420, 520);
    auto* page = new QWidget(window.get());
    new QVBoxLayout(page);
    (new QVBoxLayout(window.get()))->addWidget(page);
    TPageTabHost host;
    host.WindowWidget = window.get();
    auto* map = new TExplorerMapTab(*page, host);
    map->InitMap(true);
    window->show();
    // The page loads while events are processed, so the location is sent only after its start has
    // come back to the host.
    ASSERT_TRUE(ProcessEventsUntil([&host] { return host.Started; })) << "the page never started";
    map->SetTag(0);
    map->SendLocationToMap(QStringLiteral("beach.jpg"), 0, 43.7, 7.25);
    auto* pane = dynamic_cast<TGeoLocationPane*>(map->Pane());
    ASSERT_NE(pane, nullptr);
    QVariant markers;
    // The marker appears some time after the send, so the page is asked again until it counts
    // exactly one. runJavaScript answers through a callback, which is why each try processes
    // events until done is set.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            bool done = false;
            pane->Browser()->page()->runJavaScript(QStringLiteral("markers.length"),
                                                   [&](const QVariant& value) {
                                                       markers = value;
                                                       done = true;
                                                   });
            ProcessEventsUntil([&done] { return done; });
            return markers.toInt() == 1;
        },
        10000));
    EXPECT_TRUE(map->WlDeleteLocation()->isEnabled());
    QTest::qWait(300); // the marker is painted
    SaveScreenshot(*window, QStringLiteral("explorer-map-tab"));
    // Zero shows that the interceptor let the loopback tile address through, even though nothing
    // answers there.
    EXPECT_EQ(pane->Browser()->Interceptor()->Blocked(), 0);
    // The tab holds on to a page owned by the window, so it is deleted while the window still
    // exists.
    delete map;
    window.reset();
    SetMapPaneFactory({});
}

} // namespace
