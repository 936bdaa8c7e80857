#pragma once
// The proxy the user's system gives for a URL, found once per URL and kept in one process-wide cache
// (one lock: detections for different URLs run one after the other, and a URL is detected once). A
// failed detection counts as "no proxy" for that URL until ClearProxyCache. Only with the setting
// "Options"/"UseProxyServer" on is anything detected; user name and password of the proxy are
// "ProxyUser" and the protected "ProxyPassword". Safe from any thread; detection may block for
// seconds.

#include <QNetworkProxy>
#include <QString>

#include <functional>

class THTTPRequestContainer;

struct TProxyInfo {
    QString Proxy;             // "host:port", possibly several entries
    QString Bypass;            // hosts reached directly
    bool AutoDetected = false; // the list came from automatic detection
};

// (url, info) -> 0 on success, else an error code; fills the record.
using TProxyDetector = std::function<int(const QString& url, TProxyInfo& info)>;
// Replaces how proxies are detected (by default the system's settings, through Qt's system proxy:
// libproxy's desktop, environment and PAC settings); an empty one restores the default. Returns the
// detector installed before.
TProxyDetector SetProxyDetector(TProxyDetector detector);

// 0 with the record untouched when "UseProxyServer" is off; else the detector's answer.
int DetectProxyForUrl(const QString& url, TProxyInfo& info);
// Pure: the host is what stands before the last ":" when that colon is not the first character,
// else the whole text; the port is the number after it, 80 when there is none or it is no number.
QString ProxyHostOf(const QString& proxy);
int ProxyPortOf(const QString& proxy);
// Whether the cached (or now detected) proxy of the URL has a host.
bool HasProxyForUrl(const QString& url);
// The container's proxy for requests to that URL: the cached proxy with the proxy user and password,
// else a direct connection.
void ConfigureHttpProxy(THTTPRequestContainer& container, const QString& url);
void ClearProxyCache();

// The system's proxy for the URL (the current detector, no cache, whatever the settings say); a direct
// connection when it gives none.
QNetworkProxy SystemProxyFor(const QString& url);
