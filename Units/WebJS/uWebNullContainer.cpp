/*
 * Provides the map's browser and limits what it can reach. MapHostTemplates turns the tile and
 * geocoder addresses into host templates; the container gives them to its interceptor, which asks
 * MapRequestAllowed about each request. Navigation is judged separately by the page, which stays
 * on our resources and passes clicked web links to the desktop. Containers share one profile, and
 * with it the cache and the thumbnail handler.
 */
#include "uWebNullContainer.h"

#include "uBrowserEmbedDraw.h"
#include "uLogger.h"
#include "uSiteLinks.h"
#include "uVersionUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

const QString ProfileName = QStringLiteral("LumoriaMap");
const QString MapPageScheme = QStringLiteral("qrc");

QString CacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Lumoria/map");
}

// Accepts the name localhost or a literal loopback address such as 127.0.0.1. Other names are not
// resolved, so one that merely points to this machine does not count.
bool IsLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Without "{s}" the host must equal the template, ignoring case. With it, "{s}.tiles.test" matches
// "a.tiles.test" but not "a.b.tiles.test", because the placeholder takes no dot, nor
// "a.tiles.test.other", because the pattern is anchored at both ends.
bool HostMatches(const QString& host, const QString& hostTemplate) {
    if (!hostTemplate.contains(QLatin1String("{s}")))
        return host.compare(hostTemplate, Qt::CaseInsensitive) == 0;
    QString pattern = QRegularExpression::escape(hostTemplate);
    // The template was escaped as a whole, so the placeholder has to be looked for in its escaped
    // form.
    pattern.replace(QRegularExpression::escape(QStringLiteral("{s}")), QStringLiteral("[a-z0-9-]+"));
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.match(host).hasMatch();
}

} // namespace

// The profile is a child of the application object, which must therefore exist before the first
// call. The thumbnail handler is installed here, once, and belongs to the profile.
QWebEngineProfile* MapProfile() {
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(ProfileName, QCoreApplication::instance());
        QDir().mkpath(CacheFolder());
        made->setCachePath(CacheFolder());
        made->setPersistentStoragePath(CacheFolder() + QStringLiteral("/storage"));
        made->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setHttpUserAgent(
            QStringLiteral("Lumoria/%1 (+%2)").arg(GetProgramVersionString(), GetSiteRootAddress()));
        made->installUrlSchemeHandler(MapThumbnailScheme, new TBrowserEmbedDraw(made));
        return made;
    }();
    return profile;
}

// Addresses that have no scheme and authority, or whose host is not valid, are left out, so the
// result can be shorter than the input and nothing is allowed for them.
QStringList MapHostTemplates(const QStringList& addresses) {
    // Only scheme and authority are read: "{z}", "{x}" and "{y}" are no valid URL text.
    static const QRegularExpression authority(QStringLiteral("^[a-z][a-z0-9+.-]*://([^/?#]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList hosts;
    for (const QString& address : addresses) {
        const QRegularExpressionMatch match = authority.match(address);
        if (!match.hasMatch())
            continue;
        QString host = match.captured(1);
        host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
        if (!host.startsWith(QLatin1Char('[')) && host.contains(QLatin1Char(':')))
            host.truncate(host.indexOf(QLatin1Char(':')));
        // Braces are not valid in a host, so the check runs on a copy with "a" in place of "{s}";
        // the list keeps the placeholder for HostMatches.
        const QUrl check(QStringLiteral("https://") +
                             QString(host).replace(QLatin1String("{s}"), QLatin1String("a")),
                         QUrl::StrictMode);
        if (check.isValid() && !check.host().isEmpty())
            hosts.append(host.toLower());
    }
    return hosts;
}

// Our own resources, thumbnails, data addresses and the empty page pass without a host check.
// Plain HTTP needs a loopback host, and even then that host must match a template like any other.
bool MapRequestAllowed(const QUrl& url, const QStringList& hostTemplates) {
    const QString scheme = url.scheme().toLower();
    if (scheme == MapPageScheme || scheme == QLatin1String(MapThumbnailScheme) ||
        scheme == QLatin1String("data") || url.toString() == QLatin1String("about:blank"))
        return true;
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (scheme == QLatin1String("http") && !IsLoopback(host))
        return false;
    for (const QString& hostTemplate : hostTemplates)
        if (HostMatches(host, hostTemplate))
            return true;
    return false;
}

TMapRequestInterceptor::TMapRequestInterceptor(QStringList hostTemplates, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), FHostTemplates(std::move(hostTemplates)) {}

void TMapRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (MapRequestAllowed(info.requestUrl(), FHostTemplates))
        return;
    // Atomic, so that Blocked() can be read while a request is being refused.
    ++FBlocked;
    info.block(true);
    EventLog(QStringLiteral("Map pane: blocked a request to %1").arg(info.requestUrl().toDisplayString()));
}

TMapWebPage::TMapWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Our page asks the tile and geocoder hosts; the interceptor keeps it to those.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

// The same rule holds for the main frame and for subframes. A clicked web link opens outside and
// is refused here, so the map stays in place; a redirect or a script's navigation to a web address
// is refused without opening anything. The empty page must pass for ClearWebBrowserDocument to
// work.
bool TMapWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (url.scheme() == MapPageScheme || url.toString() == QLatin1String("about:blank"))
        return true;
    if (type == NavigationTypeLinkClicked &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        OpenSiteAddress(url.toString());
    return false;
}

// Null tells the engine that no window is made, so a page's request for a new one comes to
// nothing.
QWebEnginePage* TMapWebPage::createWindow(WebWindowType) {
    return nullptr;
}

void TMapWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                           int line, const QString& source) {
    // Warnings and plain messages are dropped; only errors reach the log.
    if (level == ErrorMessageLevel)
        EventLog(QStringLiteral("Map page: %1 (%2:%3)").arg(message, source).arg(line));
}

TWebNullContainer::TWebNullContainer(QWidget* parent, const QStringList& hostTemplates)
    : QWebEngineView(parent), FInterceptor(new TMapRequestInterceptor(hostTemplates, this)),
      FPage(new TMapWebPage(MapProfile(), this)) {
    // Set before the page is used, so even its first load goes through the interceptor.
    FPage->setUrlRequestInterceptor(FInterceptor);
    setPage(FPage);
    setContextMenuPolicy(Qt::NoContextMenu);
}

TWebNullContainer::~TWebNullContainer() {
    // The page goes before the view and its interceptor.
    setPage(nullptr);
    // The interceptor is a child of the view and is destroyed after this body, so the page does
    // not outlive the object it sends its requests to.
    delete FPage;
}

// The browser and its page remain; only the document is replaced, and loadFinished is emitted for
// the empty page too.
void TWebNullContainer::ClearWebBrowserDocument() {
    FPage->load(QUrl(QStringLiteral("about:blank")));
}
