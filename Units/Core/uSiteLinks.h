#pragma once
// Pages of the program's web site and the support mail. The site root and the support address are
// set when the program is built (CMake cache values LUMORIA_SITE_ROOT, LUMORIA_SUPPORT_MAIL).
// Addresses are made afresh on each call in the current language and may be made on any thread (the
// first one waits while the language loads); opening belongs to the GUI thread.

#include <QString>
#include <QUrl>

#include <functional>

// The site root with exactly one trailing "/", e.g. "https://lumoria.example.org/".
QString GetSiteRootAddress();
// Whether the site root is the build's placeholder (a host under the reserved "example" domains):
// pages that report to the makers are not opened then.
bool IsSitePlaceholder();
// The same rule for a given root address.
bool IsPlaceholderSite(const QString& siteRoot);
// The site root + the lower-cased language code + "/".
QString GetHomePageAddress();
// The home page + "?mode=help".
QString GetHelpPageAddress();
// The home page + "donate/".
QString GetDonatePageAddress();
// The manual the program ships (its README, with the pages of docs/ beside it): the installed copy in
// the program's data folder, else the copy in the sources it was built from; "" when neither is there.
QString GetManualFile();
// "mailto:" the support address with the subject "Lumoria " + the running program's version.
QString GetSupportMailAddress();
// Whether the support address is the build's placeholder (its domain under the reserved "example"
// domains, or no address at all): no mail can reach anyone then.
bool IsSupportMailPlaceholder();

// Opens the address with the user's default program (browser, mail program). Returns at once;
// false when the desktop could not be asked. GUI thread.
bool OpenSiteAddress(const QString& address);
void OpenHomePage();
void OpenHelpPage();
void OpenDonatePage();
// A new mail to the support address; false when the desktop could not be asked.
bool SendMailToSupport();

using TUrlOpener = std::function<bool(const QUrl& url)>;
// Replaces how OpenSiteAddress opens addresses (QDesktopServices::openUrl by default; tests record
// them). An empty opener restores the default. Returns the opener installed before.
TUrlOpener SetUrlOpener(TUrlOpener opener);
