/*
 * Works out which HTTP proxy a URL needs and hands it to an HTTP container. HasProxyForUrl and
 * ConfigureHttpProxy go through LookUp, which keeps one answer per URL in a locked cache;
 * DetectProxyForUrl and SystemProxyFor ask the detector directly. After a change of the proxy's
 * host, port or switch, ClearProxyCache has to be called before URLs already looked up follow it.
 */
#include "uInternetProxy.h"

#include "uInternetUtils.h"
#include "uSettings.h"
#include "uUserSecrets.h"

#include <QHash>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <mutex>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString UseProxyServerKey = QStringLiteral("UseProxyServer");
const QString ProxyUserKey = QStringLiteral("ProxyUser");
const QString ProxyPasswordKey = QStringLiteral("ProxyPassword");
const QString ProxyHostKey = QStringLiteral("ProxyHost");
const QString ProxyPortKey = QStringLiteral("ProxyPort");
constexpr int DefaultProxyPort = 80;
constexpr int DefaultStoredProxyPort = 8080;
constexpr int InvalidUrlCode = 12005; // the system's "invalid URL"

// The proxy the user named in the options, else the first HTTP proxy the system names for the URL.
int SystemDetector(const QString& url, TProxyInfo& info) {
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        return InvalidUrlCode;
    const QString host = AppSettings().ReadString(OptionsSection, ProxyHostKey).trimmed();
    if (!host.isEmpty()) {
        const int port = AppSettings().ReadInteger(OptionsSection, ProxyPortKey, DefaultStoredProxyPort);
        // A port outside 1 to 65535 is replaced: host "proxy" with a stored 70000 gives
        // "proxy:8080".
        info.Proxy = host + u':' + QString::number(port > 0 && port <= 65535 ? port : DefaultStoredProxyPort);
        return 0;
    }
    // Entries of other types are passed over, because the callers build an HTTP proxy from the
    // text.
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address)))
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty()) {
            info.Proxy =
                proxy.hostName() + u':' + QString::number(proxy.port() > 0 ? proxy.port() : DefaultProxyPort);
            return 0;
        }
    // Finding no proxy is a success too: the text stays empty and the callers connect directly.
    return 0;
}

struct TProxyCache {
    std::mutex Lock;
    QHash<QString, TProxyInfo> Entries;
    TProxyDetector Detector;
};

TProxyCache& Cache() {
    // Made on first use, which the language keeps to a single thread.
    static TProxyCache cache;
    return cache;
}

TProxyDetector CurrentDetector() {
    std::lock_guard guard(Cache().Lock);
    // Returns a copy, so the detector can be called after the lock is released, even if it is
    // replaced meanwhile.
    return Cache().Detector ? Cache().Detector : TProxyDetector(SystemDetector);
}

// Under the cache lock: the URL's entry, detected when missing (a failure is kept as "no proxy").
TProxyInfo CachedProxy(const QString& url, const TProxyDetector& detector) {
    auto& cache = Cache();
    if (const auto found = cache.Entries.constFind(url); found != cache.Entries.constEnd())
        return *found;
    TProxyInfo info;
    int code = 0;
    // With the setting off an empty record is stored all the same. The detector runs under the
    // cache lock, so it must not call a function that takes that lock.
    if (AppSettings().ReadBool(OptionsSection, UseProxyServerKey, false))
        code = detector(url, info);
    if (code != 0)
        info.Proxy.clear();
    cache.Entries.insert(url, info);
    return info;
}

TProxyInfo LookUp(const QString& url) {
    // Fetched before the guard, because CurrentDetector locks the same mutex and a std::mutex
    // cannot be locked twice by one thread.
    const TProxyDetector detector = CurrentDetector();
    std::lock_guard guard(Cache().Lock);
    return CachedProxy(url, detector);
}

} // namespace

TProxyDetector SetProxyDetector(TProxyDetector detector) {
    std::lock_guard guard(Cache().Lock);
    return std::exchange(Cache().Detector, std::move(detector));
}

int DetectProxyForUrl(const QString& url, TProxyInfo& info) {
    if (!AppSettings().ReadBool(OptionsSection, UseProxyServerKey, false))
        return 0;
    info = TProxyInfo();
    return CurrentDetector()(url, info);
}

QString ProxyHostOf(const QString& proxy) {
    const qsizetype colon = proxy.lastIndexOf(u':');
    return colon > 0 ? proxy.left(colon) : proxy;
}

int ProxyPortOf(const QString& proxy) {
    const qsizetype colon = proxy.lastIndexOf(u':');
    if (colon <= 0)
        return DefaultProxyPort;
    bool ok = false;
    // A text such as "proxy:" leaves nothing after the colon, which is no number, so the port is
    // 80.
    const int port = proxy.mid(colon + 1).toInt(&ok);
    return ok ? port : DefaultProxyPort;
}

bool HasProxyForUrl(const QString& url) {
    return !ProxyHostOf(LookUp(url).Proxy).isEmpty();
}

void ConfigureHttpProxy(THTTPRequestContainer& container, const QString& url) {
    const TProxyInfo info = LookUp(url);
    const QString host = ProxyHostOf(info.Proxy);
    if (info.Proxy.isEmpty() || host.isEmpty()) {
        // Set explicitly, so a container used before for another URL does not keep that one's
        // proxy.
        container.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // User name and password are read at each call and never cached, so new ones apply at once.
    container.SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(ProxyPortOf(info.Proxy)),
                                     AppSettings().ReadString(OptionsSection, ProxyUserKey),
                                     ReadUserSecret(OptionsSection, ProxyPasswordKey)));
}

void ClearProxyCache() {
    std::lock_guard guard(Cache().Lock);
    Cache().Entries.clear();
}

QNetworkProxy SystemProxyFor(const QString& url) {
    TProxyInfo info;
    if (CurrentDetector()(url, info) != 0 || ProxyHostOf(info.Proxy).isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, ProxyHostOf(info.Proxy), quint16(ProxyPortOf(info.Proxy)));
}
