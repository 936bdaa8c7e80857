// The real map page in its browser, offscreen: tiles and address searches come from a stub server on
// 127.0.0.1 (nothing reaches the internet), and the page's calls come back through the channel.
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "uBrowserEmbedDraw.h"
#include "uExplorerMapRules.h"
#include "uGeoLocation.h"
#include "uSanitizer.h"
#include "uWebJSExternalContainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#if LUMORIA_ASAN
// The web engine (and the font library it sets up) keeps allocations of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // The leak checker looks for this function by its plain C name, hence the extern "C". Each
    // line is one pattern, and a leak whose stack passes through a matching library is not
    // reported.
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
#endif

namespace {

// What the program's main does before the application object.
const bool Prepared = [] {
    // Runs while the globals are initialised, before main. Custom URL schemes and the shared
    // OpenGL contexts have to be set up before the application object exists, and the environment
    // variables before the web engine starts. Later calls would come too late.
    RegisterMapThumbnailScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing");
    return true;
}();

// Answers tiles with one PNG and searches with one place; writes down every request line and agent.
class TStubServer : public QTcpServer {
public:
    TStubServer() {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(0xa0, 0xc8, 0xf0));
        QBuffer buffer(&FTile);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        // Port 0 lets the system pick a free port, so parallel runs do not collide. Root() reads
        // the port that was chosen.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken. The
            // socket is the context of the inner connection, which therefore ends together with
            // it.
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
        });
    }
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QStringList Requests;
    QStringList Agents;

private:
    // A request may arrive in pieces, so they are collected per socket until the blank line that
    // ends the headers. A body is not awaited, as the page's tile and search requests are plain
    // reads.
    void Answer(QTcpSocket* socket) {
        FPending[socket] += socket->readAll();
        const QByteArray request = FPending[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        FPending.remove(socket);
        const QList<QByteArray> lines = request.split('\n');
        // From "GET /tiles/4/8/5.png HTTP/1.1" this takes the second word. value() gives an empty
        // array for a malformed line, which ends in the 404 below.
        const QByteArray path = lines.value(0).split(' ').value(1);
        Requests << QString::fromLatin1(path);
        // Header names may come in any case, so the line is compared in lower case. "user-agent:"
        // has 11 characters, hence mid(11), and trimming also removes the carriage return left by
        // the split.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                Agents << QString::fromLatin1(line.mid(11).trimmed());
        QByteArray body;
        QByteArray type;
        if (path.startsWith("/tiles/")) {
            body = FTile;
            type = "image/png";
        } else if (path.startsWith("/search")) {
            // The middle of the bounding box is 48.85 and 2.35, slightly off the point itself. The
            // search tests expect the map there.
            body = R"([{"lat":"48.8566","lon":"2.3522","boundingbox":["48.8","48.9","2.3","2.4"]}])";
            type = "application/json";
        }
        QByteArray reply =
            body.isEmpty() ? QByteArray("HTTP/1.1 404 Not Found\r\n") : QByteArray("HTTP/1.1 200 OK\r\n");
        // The page comes from another origin than the stub. Without the allow header the browser
        // would keep the search reply from the script.
        reply += "Content-Type: " + type + "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
        // Closes only after the reply has been written out, so nothing is cut off.
        socket->disconnectFromHost();
    }
    QByteArray FTile;
    QHash<QTcpSocket*, QByteArray> FPending;
};

class TPageExternal : public IWebJSExternal {
public:
    bool SaveLocation(double lat, double lng, const QString& fileName) override {
        Calls << QStringLiteral("SaveLocation %1 %2 %3").arg(lat).arg(lng).arg(fileName);
        return true;
    }
    void ZoomPan(double, double, int) override { ++Pans; }
    // The pane is told to refresh its picture, as the real window would do. Without this step the
    // popup's thumbnail would not be filled.
    void UpdateEmbed() override {
        ++Embeds;
        if (Pane)
            Pane->UpdateEmbed();
    }
    void MapStarted() override { ++Starts; }
    // A click asks with 1 and gets the answer the test has set. The reset comes with -1 and is
    // refused whatever Answer holds.
    bool CanSaveLocation(double lat, double lng, int value) override {
        Calls << QStringLiteral("CanSaveLocation %1 %2 %3").arg(lat).arg(lng).arg(value);
        return value > 0 && Answer;
    }
    QStringList Calls;
    int Pans = 0;
    int Embeds = 0;
    int Starts = 0;
    bool Answer = false;
    // Null until SetUp has built the pane, because the pane takes this object in its constructor.
    IMapPane* Pane = nullptr;
};

class MapPage : public testing::Test {
protected:
    // The pane is connected to FExternal before the page is loaded, since the page calls back as
    // soon as it starts. The wait for MapStarted shows that the channel works in both directions
    // before a test runs its scripts. Zoom 4 matters to the test of the IP location.
    void SetUp() override {
        ASSERT_TRUE(Prepared);
        ASSERT_TRUE(FServer.isListening());
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(640, 560);
        // The window owns the layout, so nothing has to delete it here.
        new QVBoxLayout(FWindow.get());
        FPane = std::make_unique<TGeoLocationPane>(FWindow.get(), FExternal, [this](int, int) {
            ++FThumbnails;
            QImage picture(120, 80, QImage::Format_BGR888);
            picture.fill(Qt::darkRed);
            return TMapThumbnail{picture, false};
        });
        FExternal.Pane = FPane.get();
        FWindow->layout()->addWidget(FPane->Widget());
        TMapPageStart start;
        start.Lat = 50;
        start.Lng = 10;
        start.Zoom = 4;
        start.Language = QStringLiteral("en");
        start.Yes = QStringLiteral("Yes");
        start.No = QStringLiteral("No");
        start.NameLabel = QStringLiteral("Name");
        start.DateLabel = QStringLiteral("Date");
        start.ZoomText = QStringLiteral("Zoom in");
        start.SaveText = QStringLiteral("Save current location for the image?");
        start.TileAddress = FServer.Root() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
        start.GeocoderAddress = FServer.Root() + QStringLiteral("/search");
        FPane->Load(start);
        FWindow->show();
        ASSERT_TRUE(ProcessEventsUntil([this] { return FExternal.Starts > 0; })) << "the page never started";
        ASSERT_TRUE(FPane->Loaded());
    }
    void TearDown() override {
        // The pane is missing when SetUp stopped early, and then there is nothing to count.
        if (FPane && FPane->Browser()) {
            EXPECT_EQ(FPane->Browser()->Interceptor()->Blocked(), FExpectedBlocked)
                << "the page asked for something else";
        }
        // The window deletes the widgets placed in it, so the pane that works with one of them is
        // released first.
        FPane.reset();
        FWindow.reset();
    }
    // Runs test script in the page and waits for its answer.
    QVariant Run(const QString& script) {
        // The script runs in another process and answers through a callback that writes to these
        // locals, so the method must not return before the answer is in. When none comes, the test
        // is marked as failed and an empty value is returned.
        QVariant result;
        bool done = false;
        FPane->Browser()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(ProcessEventsUntil([&done] { return done; })) << script.toStdString();
        return result;
    }
    bool WaitFor(const QString& condition) {
        // Every look at the condition is a script call with a wait of its own, so a longer limit
        // is set for the whole.
        return ProcessEventsUntil([&] { return Run(condition).toBool(); }, 10000);
    }

    TStubServer FServer;
    TPageExternal FExternal;
    std::unique_ptr<QWidget> FWindow;
    std::unique_ptr<TGeoLocationPane> FPane;
    int FThumbnails = 0;
    int FExpectedBlocked = 0;
};

TEST_F(MapPage, StartsWithTilesAndTheAttribution) {
    EXPECT_EQ(FExternal.Starts, 1);
    // Tiles that are merely requested do not count: Leaflet adds this class once an image has
    // loaded.
    EXPECT_TRUE(WaitFor(QStringLiteral("document.querySelectorAll('img.leaflet-tile-loaded').length > 0")));
    const QString attribution =
        Run(QStringLiteral("document.querySelector('.leaflet-control-attribution').textContent")).toString();
    EXPECT_TRUE(attribution.contains(QStringLiteral("© OpenStreetMap contributors")))
        << attribution.toStdString();
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.leaflet-control-attribution "
                                 "a[href=\"https://www.openstreetmap.org/copyright\"]') !== null")),
              QVariant(true));
    ASSERT_FALSE(FServer.Agents.isEmpty());
    EXPECT_TRUE(FServer.Agents.front().startsWith(QStringLiteral("Lumoria/")))
        << FServer.Agents.front().toStdString();
    SaveScreenshot(*FWindow, QStringLiteral("map-page"));
}

TEST_F(MapPage, AClickPutsAMarkerOnlyWhenTheWindowAgrees) {
    // The closing 0 makes the script return a plain number, because fire() itself returns the
    // whole map object.
    Run(QStringLiteral("map.fire('click', {latlng: L.latLng(10, 20)}); 0"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !FExternal.Calls.isEmpty(); }));
    EXPECT_EQ(FExternal.Calls.front(), QStringLiteral("CanSaveLocation 10 20 1"));
    // A marker that must not appear cannot be waited for, so the page gets some time in which a
    // wrong one would show up.
    QTest::qWait(200);
    EXPECT_EQ(Run(QStringLiteral("markers.length")).toInt(), 0);

    FExternal.Answer = true;
    Run(QStringLiteral("map.fire('click', {latlng: L.latLng(11, 21)}); 0"));
    ASSERT_TRUE(WaitFor(QStringLiteral("markers.length === 1")));
    // The popup is 350 high with the question about saving and 250 without it, as the next test
    // shows.
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.popupBox').offsetHeight")).toInt(), 350);
    ASSERT_TRUE(WaitFor(
        QStringLiteral("getComputedStyle(document.querySelector('div.divSave')).display === 'block'")));
    // "No" resets: the window is told and the marker goes.
    Run(QStringLiteral("document.querySelector('div.divSave button.no').click(); 0"));
    ASSERT_TRUE(WaitFor(QStringLiteral("markers.length === 0")));
    // The reset carries no position: both coordinates are 0 and the value -1 sets it apart from a
    // click.
    EXPECT_EQ(FExternal.Calls.last(), QStringLiteral("CanSaveLocation 0 0 -1"));
}

TEST_F(MapPage, ThePopupShowsTheNameAsTextAndNoDateLineWithoutADate) {
    // The name holds a tag and both kinds of quotes, which would break the popup if it were
    // inserted as HTML.
    FPane->ShowImageLocation(45.5, 7.25, QStringLiteral("<b>\"'x"), QString());
    ASSERT_TRUE(
        WaitFor(QStringLiteral("markers.length === 1 && document.querySelector('.popupBox') !== null")));
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.popupBox b.name').textContent")).toString(),
              QStringLiteral("<b>\"'x"));
    // The only bold element is the one around the name. A second one would mean that the tag in
    // the name was parsed.
    EXPECT_EQ(Run(QStringLiteral("document.querySelectorAll('.popupBox b').length")).toInt(), 1);
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.popupBox').offsetHeight")).toInt(), 250);
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.popupBox .dateLine').style.display")).toString(),
              QStringLiteral("none"));
    EXPECT_TRUE(WaitFor(QStringLiteral("map.getBounds().contains([45.5, 7.25])")));

    FPane->ShowImageLocation(45.5, 7.25, QStringLiteral("beach.jpg"), QStringLiteral("1901.02.03 04:05"));
    // Waits for the date text itself, since the popup of the first call would already satisfy a
    // check for its mere existence.
    ASSERT_TRUE(WaitFor(
        QStringLiteral("document.querySelector('.popupBox .date') && document.querySelector('.popupBox "
                       ".date').textContent === '1901.02.03 04:05'")));
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('.popupBox .dateLine').style.display")).toString(),
              QStringLiteral("inline"));
}

TEST_F(MapPage, TheOpenedPopupLoadsTheThumbnail) {
    FPane->ShowImageLocation(45.5, 7.25, QStringLiteral("beach.jpg"), QString());
    // The picture handed over is only 120 wide. A natural width of 204 shows that the page
    // received the composed thumbnail that fills the box.
    ASSERT_TRUE(WaitFor(QStringLiteral("(function(){ var i = document.querySelector('img.image'); return i "
                                       "!== null && i.complete && i.naturalWidth === 204; })()")));
    EXPECT_GE(FExternal.Embeds, 1);
    EXPECT_GE(FThumbnails, 1);
    SaveScreenshot(*FWindow, QStringLiteral("map-page-popup"));
}

TEST_F(MapPage, FindLocationCentresOnTheGeocodersAnswer) {
    FPane->FindLocation(QStringLiteral("Paris & Co"));
    ASSERT_TRUE(WaitFor(QStringLiteral(
        "Math.abs(map.getCenter().lat - 48.85) < 0.05 && Math.abs(map.getCenter().lng - 2.35) < 0.05")));
    QStringList searches;
    for (const QString& request : FServer.Requests)
        if (request.startsWith(QStringLiteral("/search")))
            searches << request;
    ASSERT_EQ(searches.size(), 1);
    // The ampersand must arrive as %26. Sent as it is, it would end the parameter and the search
    // would be for "Paris " alone.
    EXPECT_TRUE(searches.front().contains(QStringLiteral("q=Paris%20%26%20Co")))
        << searches.front().toStdString();
    EXPECT_GT(FExternal.Pans, 0);
}

TEST_F(MapPage, TheIPLocationReplyIsUsedOnlyAtWorldZoom) {
    FPane->TryToResolvePosition(QStringLiteral("{'text':'Paris'}"));
    // Gives a wrongly started search time to reach the stub before the request list is checked.
    QTest::qWait(300);
    for (const QString& request : FServer.Requests)
        EXPECT_FALSE(request.startsWith(QStringLiteral("/search"))) << "zoom 4 is no world view";
    // Without animation the new zoom holds at once, so the reply passed next already meets the
    // world view.
    Run(QStringLiteral("map.setZoom(1, {animate: false}); 0"));
    FPane->TryToResolvePosition(QStringLiteral("{'text':'Paris'}"));
    EXPECT_TRUE(WaitFor(QStringLiteral("Math.abs(map.getCenter().lat - 48.85) < 0.05")));
}

TEST_F(MapPage, ARequestToAnotherHostIsBlocked) {
    // ".invalid" never resolves: even a request let through could not leave the machine.
    Run(QStringLiteral("fetch('https://tiles.example.invalid/x.png').catch(function () {}); 0"));
    ASSERT_TRUE(
        ProcessEventsUntil([this] { return FPane->Browser()->Interceptor()->Blocked() == 1; }, 10000));
    // Tells TearDown that one blocked request was intended; in the other tests any block is a
    // failure.
    FExpectedBlocked = 1;
}

TEST_F(MapPage, ClearingLoadsAnEmptyPage) {
    FPane->Clear();
    EXPECT_FALSE(FPane->Loaded());
    // The pane counts as unloaded right after Clear, while the browser needs the event loop to get
    // to the empty page.
    ASSERT_TRUE(ProcessEventsUntil(
        [this] { return FPane->Browser()->url() == QUrl(QStringLiteral("about:blank")); }));
    FPane->ShowImageLocation(1, 2, QStringLiteral("x"), QString()); // dropped
}

} // namespace
