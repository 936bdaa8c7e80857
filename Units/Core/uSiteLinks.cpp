/*
 * Builds the addresses of the site's pages and of the support mail from build-time constants, and
 * hands them to the desktop. A page address grows in steps: the root with one closing slash, the
 * language folder, then the page's own ending. The opening functions pass the finished text to
 * OpenSiteAddress, which runs the installed opener or, without one, the desktop's. That opener is
 * the only state that changes, and OpenerLock guards it.
 */
#include "uSiteLinks.h"

#include "uLogger.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <mutex>

namespace {

const QString SiteRoot = QStringLiteral(LUMORIA_SITE_ROOT);
const QString SupportMail = QStringLiteral(LUMORIA_SUPPORT_MAIL);
const QString ProductName = QStringLiteral("Lumoria");
const QString LanguagePage = QStringLiteral("{LNG}/");
const QString HelpQuery = QStringLiteral("?mode=help");
const QString DonatePage = QStringLiteral("donate/");

std::mutex OpenerLock;
TUrlOpener Opener;

// Returns a copy made under the lock, so the opener being run stays alive even when SetUrlOpener
// replaces it meanwhile.
TUrlOpener CurrentOpener() {
    const std::lock_guard guard(OpenerLock);
    return Opener ? Opener : TUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

} // namespace

QString GetSiteRootAddress() {
    QString root = SiteRoot;
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + u'/';
}

bool IsSitePlaceholder() {
    return IsPlaceholderSite(GetSiteRootAddress());
}

namespace {

bool IsReservedHost(const QString& host) {
    for (const QString& reserved :
         {QStringLiteral("example.org"), QStringLiteral("example.com"), QStringLiteral("example.net")})
        if (host == reserved || host.endsWith(u'.' + reserved))
            return true;
    return host.isEmpty();
}

} // namespace

bool IsPlaceholderSite(const QString& siteRoot) {
    return IsReservedHost(QUrl(siteRoot).host().toLower());
}

bool IsSupportMailPlaceholder() {
    const qsizetype at = SupportMail.lastIndexOf(u'@');
    // No "@" gives -1 and a leading one 0; neither leaves a name before it.
    return at < 1 || IsReservedHost(SupportMail.mid(at + 1).trimmed().toLower());
}

QString GetHomePageAddress() {
    return ResolveLanguageString(GetSiteRootAddress() + LanguagePage);
}

QString GetHelpPageAddress() {
    return GetHomePageAddress() + HelpQuery;
}

QString GetDonatePageAddress() {
    return GetHomePageAddress() + DonatePage;
}

QString GetSupportMailAddress() {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(SupportMail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), ProductName + u' ' + GetProgramVersionString());
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool OpenSiteAddress(const QString& address) {
    // Strict parsing rejects a malformed address instead of repairing it, so it is logged and
    // never reaches the opener.
    const QUrl url(address, QUrl::StrictMode);
    // Called outside the lock, so that an opener may itself install another.
    if (url.isValid() && CurrentOpener()(url))
        return true;
    EventLog(QStringLiteral(":OpenSiteAddress() the desktop did not open %1").arg(address));
    return false;
}

void OpenHomePage() {
    OpenSiteAddress(GetHomePageAddress());
}

QString GetManualFile() {
    const QString data = GetProgramDataDirectory();
    // An empty data folder must not yield the bare "README.md", which would be looked up in the
    // current directory.
    for (const QString& file : {data.isEmpty() ? QString() : data + QStringLiteral("README.md"),
                                QStringLiteral(LUMORIA_SOURCE_MANUAL)})
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return file;
    return {};
}

void OpenHelpPage() {
    OpenSiteAddress(GetHelpPageAddress());
}

void OpenDonatePage() {
    OpenSiteAddress(GetDonatePageAddress());
}

bool SendMailToSupport() {
    return OpenSiteAddress(GetSupportMailAddress());
}

TUrlOpener SetUrlOpener(TUrlOpener opener) {
    const std::lock_guard guard(OpenerLock);
    return std::exchange(Opener, std::move(opener));
}
