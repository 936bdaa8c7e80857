/*
 * Checks how a proxy is found for a URL, remembered and applied to downloads. A counting detector
 * takes the place of the system's detection, and a loopback HTTP server plays the proxy. The
 * detector hook and the cache of its answers outlive a single test, so the fixture swaps the one
 * and clears the other on both sides of each test. Answers are cached per URL, so a test that
 * changes the detector or the settings must clear the cache before it can see the change for a URL
 * already asked about.
 */
#include "SettingsTestSupport.h"
#include "uInternetProxy.h"
#include "uInternetUtils.h"
#include "uLoopbackHttpServer.h"
#include "uSettings.h"
#include "uUserSecrets.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// Counts detections per URL and answers what the test set.
class TCountingDetector {
public:
    // The returned function keeps a pointer to this object, so the object must outlive the time
    // the function is installed. It reads Proxy and Code at each call, which lets a test change
    // the answer without installing a new detector.
    TProxyDetector Detector() {
        return [this](const QString& url, TProxyInfo& info) {
            std::lock_guard guard(FLock);
            ++Counts[url];
            info.Proxy = Proxy;
            return Code;
        };
    }
    int CountOf(const QString& url) {
        std::lock_guard guard(FLock);
        // The index operator adds a zero entry for a URL not seen before, so a URL that was never
        // detected reads as 0.
        return Counts[url];
    }
    QString Proxy;
    int Code = 0;

private:
    std::mutex FLock;
    std::map<QString, int> Counts;
};

class InternetProxy : public testing::Test {
protected:
    void SetUp() override {
        // The setter hands back the detector it replaces, and TearDown needs that to undo the
        // swap.
        FSaved = SetProxyDetector(Detector.Detector());
        ClearProxyCache();
    }
    void TearDown() override {
        // Done before the fixture's members are destroyed, since the installed function points
        // into Detector.
        SetProxyDetector(FSaved);
        ClearProxyCache();
    }
    static void UseProxy(bool on) {
        AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("UseProxyServer"), on);
    }

    TScopedSettingsFiles Settings;
    TCountingDetector Detector;

private:
    // The detector in place before the test, which need not be an empty function.
    TProxyDetector FSaved;
};

// The stub as a proxy that asks for credentials first, as real ones do.
void ServeAsProxy(TLoopbackHttpServer& proxy) {
    // A request without credentials gets 407 and a Basic challenge, which makes the client repeat
    // it with them. The second request then gets the 200 and its text.
    proxy.Route("GET", "/page", [](const TStubRequest& request) {
        if (request.Header("Proxy-Authorization").isEmpty()) {
            TStubResponse challenge = TLoopbackHttpServer::Reply(407, "");
            challenge.Headers.append(
                {QByteArrayLiteral("Proxy-Authenticate"), QByteArrayLiteral("Basic realm=\"stub\"")});
            return challenge;
        }
        return TLoopbackHttpServer::Reply(200, "through the proxy");
    });
}

} // namespace

// The last colon splits the text, and a missing or unreadable port falls back to 80. So "a:b:3128"
// gives host "a:b" and port 3128, and "proxy.example:http" loses its suffix but gets 80. A colon
// in first place does not split: ":8080" stays whole as the host.
TEST(InternetProxyRules, HostAndPortOfAProxyText) {
    const struct {
        const char* Text;
        const char* Host;
        int Port;
    } cases[] = {
        {"proxy.example:8080", "proxy.example", 8080},
        {"proxy.example", "proxy.example", 80},
        {":8080", ":8080", 80},
        {"proxy.example:http", "proxy.example", 80},
        {"proxy.example:", "proxy.example", 80},
        {"a:b:3128", "a:b", 3128},
        {"", "", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ProxyHostOf(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Host));
        EXPECT_EQ(ProxyPortOf(QString::fromLatin1(c.Text)), c.Port);
    }
}

TEST_F(InternetProxy, NothingIsDetectedWithTheSettingOff) {
    Detector.Proxy = QStringLiteral("proxy.example:8080");
    const QString url = QStringLiteral("https://album.example/feed");
    TProxyInfo info;
    // A marker value: the call must report success (0) and still leave the caller's structure as
    // it was.
    info.Proxy = QStringLiteral("untouched");
    EXPECT_EQ(DetectProxyForUrl(url, info), 0);
    EXPECT_EQ(info.Proxy, QStringLiteral("untouched"));
    EXPECT_FALSE(HasProxyForUrl(url));
    THTTPRequestContainer client;
    ConfigureHttpProxy(client, url);
    EXPECT_EQ(client.Proxy().type(), QNetworkProxy::NoProxy);
    // Zero after three different entry points shows that the setting is checked before the
    // detector is called.
    EXPECT_EQ(Detector.CountOf(url), 0);
}

TEST_F(InternetProxy, EachUrlIsDetectedOnceAndAFailureIsKeptUntilTheCacheIsCleared) {
    UseProxy(true);
    Detector.Proxy = QStringLiteral("proxy.example:8080");
    const QString feed = QStringLiteral("https://album.example/feed");
    const QString thumbs = QStringLiteral("https://album.example/thumbs");
    EXPECT_TRUE(HasProxyForUrl(feed));
    EXPECT_TRUE(HasProxyForUrl(feed));
    THTTPRequestContainer client;
    // The third use of the same URL. The count of 1 below shows that HasProxyForUrl and
    // ConfigureHttpProxy share one cache.
    ConfigureHttpProxy(client, feed);
    EXPECT_EQ(client.Proxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(client.Proxy().hostName(), QStringLiteral("proxy.example"));
    EXPECT_EQ(client.Proxy().port(), 8080);
    EXPECT_EQ(Detector.CountOf(feed), 1);
    // Only the case of the host differs, yet this is a cache key of its own: it costs one
    // detection and leaves the count of the first URL at 1.
    const QString otherCase = QStringLiteral("https://ALBUM.example/feed");
    EXPECT_TRUE(HasProxyForUrl(otherCase));
    EXPECT_EQ(Detector.CountOf(otherCase), 1) << "URLs compare exactly";
    EXPECT_EQ(Detector.CountOf(feed), 1);

    // Proxy still holds "proxy.example:8080" here, so the false below comes from the code alone
    // and not from an empty proxy text.
    Detector.Code = 12180; // the detection failed
    EXPECT_FALSE(HasProxyForUrl(thumbs));
    Detector.Code = 0;
    EXPECT_FALSE(HasProxyForUrl(thumbs)) << "the failure stays until the cache is cleared";
    EXPECT_EQ(Detector.CountOf(thumbs), 1);
    ClearProxyCache();
    EXPECT_TRUE(HasProxyForUrl(thumbs));
    // One failed detection before the clearing and one good one after it. The question asked in
    // between was answered from the cache.
    EXPECT_EQ(Detector.CountOf(thumbs), 2);
}

TEST_F(InternetProxy, TheDetectedProxyGetsTheRequestWithTheUserAndTheStoredPassword) {
    TLoopbackHttpServer proxy;
    ASSERT_TRUE(proxy.IsListening());
    ServeAsProxy(proxy);
    UseProxy(true);
    AppSettings().WriteString(QStringLiteral("Options"), QStringLiteral("ProxyUser"),
                              QStringLiteral("walker"));
    ASSERT_TRUE(
        WriteUserSecret(QStringLiteral("Options"), QStringLiteral("ProxyPassword"), QStringLiteral("pa55")));
    EXPECT_NE(AppSettings().ReadString(QStringLiteral("Options"), QStringLiteral("ProxyPassword")),
              QStringLiteral("pa55"))
        << "the password is never stored in the clear";
    Detector.Proxy = QStringLiteral("127.0.0.1:%1").arg(proxy.Port());

    // The scheme must be plain http: for https a client asks the proxy for a tunnel, and the stub
    // would not see the address or the path.
    const QString url = QStringLiteral("http://album.test/page?x=1");
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ASSERT_TRUE(DownloadToStream(url, stream));
    EXPECT_EQ(stream.buffer(), "through the proxy");
    const auto requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    // The last request counts, because an earlier one may be the attempt without credentials that
    // drew the 407. A proxy is sent the whole address, not just the path.
    EXPECT_EQ(requests.back().Target, "http://album.test/page?x=1") << "the request in proxy form";
    // Basic credentials are the Base64 form of user, colon and password, here "walker:pa55".
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), "Basic " + QByteArray("walker:pa55").toBase64());
}

TEST_F(InternetProxy, TheSystemsDetectionReadsTheEnvironment) {
    // An empty function brings back the system's own detection. The fixture's TearDown still
    // restores the detector saved in SetUp.
    SetProxyDetector({});
    TLoopbackHttpServer proxy;
    ASSERT_TRUE(proxy.IsListening());
    proxy.Route("GET", "/page",
                [](const TStubRequest&) { return TLoopbackHttpServer::Reply(200, "via env"); });
    // The environment belongs to the whole process, so both values are kept and put back at the
    // end.
    const QByteArray savedProxy = qgetenv("http_proxy");
    const QByteArray savedNoProxy = qgetenv("no_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1());
    // An inherited exclusion list could name the test's host and bypass the proxy.
    qunsetenv("no_proxy");
    UseProxy(true);
    const QString url = QStringLiteral("http://photos.test/page");
    TProxyInfo info;
    EXPECT_EQ(DetectProxyForUrl(url, info), 0);
    EXPECT_EQ(info.Proxy, QStringLiteral("127.0.0.1:%1").arg(proxy.Port()));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_TRUE(DownloadToStream(url, stream));
    EXPECT_EQ(stream.buffer(), "via env");
    // The text download takes the system's proxy even with the program's setting off.
    UseProxy(false);
    EXPECT_EQ(DownloadText(url, QStringConverter::Utf8), QStringLiteral("via env"));
    // One request from DownloadToStream and one from DownloadText; this route asks for no
    // credentials, so neither is repeated.
    EXPECT_EQ(proxy.RequestCount(), 2);
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed again and not written as empty.
    if (savedProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", savedProxy);
    // No else branch is needed, as the variable was already removed above.
    if (!savedNoProxy.isNull())
        qputenv("no_proxy", savedNoProxy);
}

// A host typed in the options is the proxy for every address, ahead of the system's.
TEST_F(InternetProxy, TheHostAndPortOfTheOptionsAreTheProxy) {
    SetProxyDetector({});
    UseProxy(true);
    // The blanks around the name are part of the test: they must be gone from the resulting
    // "proxy.lan:3128".
    AppSettings().WriteString(QStringLiteral("Options"), QStringLiteral("ProxyHost"),
                              QStringLiteral(" proxy.lan "));
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("ProxyPort"), 3128);
    TProxyInfo info;
    EXPECT_EQ(DetectProxyForUrl(QStringLiteral("https://example.org/page"), info), 0);
    EXPECT_EQ(info.Proxy, QStringLiteral("proxy.lan:3128"));
    EXPECT_TRUE(HasProxyForUrl(QStringLiteral("https://example.org/page")));
    UseProxy(false);
    // Without this, the last question could be answered by the entry cached for the same URL while
    // the proxy was on.
    ClearProxyCache();
    EXPECT_FALSE(HasProxyForUrl(QStringLiteral("https://example.org/page"))) << "the proxy is off";
}
