/*
 * Checks the web and mail addresses the program builds and how it opens them. The fixture swaps in
 * its own language loader and URL opener, so the addresses are predictable and nothing is really
 * opened. Both hooks are global and are put back after each test.
 */
#include "TextTestSupport.h"
#include "uLanguage.h"
#include "uLogger.h"
#include "uSiteLinks.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The language "PT-BR" for the length of a test, and every opened address recorded instead of shown.
class SiteLinks : public testing::Test {
protected:
    void SetUp() override {
        FSavedLoader = SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
            language.reset();
            code = QStringLiteral("PT-BR");
        });
        // Drops the current translations after the new loader is in place, so that the language is
        // loaded again through it.
        FreeTranslateManager();
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            // Recorded in encoded form, so it can be compared with the address texts as they were
            // built.
            FOpened << url.toString(QUrl::FullyEncoded);
            return FOpenerAnswer;
        });
    }
    void TearDown() override {
        // The opener captures this fixture, so it must be gone before the fixture is destroyed.
        SetUrlOpener(FSavedOpener);
        FreeTranslateManager();
        SetLanguageLoader(FSavedLoader);
    }

    QStringList FOpened;
    // What the replaced opener returns; false plays a system that cannot open the address.
    bool FOpenerAnswer = true;

private:
    TLanguageLoader FSavedLoader;
    TUrlOpener FSavedOpener;
};

TEST_F(SiteLinks, PagesAreLanguagePagesUnderTheSiteRoot) {
    const QString root = GetSiteRootAddress();
    EXPECT_TRUE(root.startsWith(QStringLiteral("https://"))) << root.toStdString();
    EXPECT_TRUE(root.endsWith(u'/') && !root.endsWith(QStringLiteral("//"))) << root.toStdString();

    // The language code PT-BR appears in lower case in the path.
    EXPECT_EQ(GetHomePageAddress(), root + QStringLiteral("pt-br/"));
    EXPECT_EQ(GetHelpPageAddress(), root + QStringLiteral("pt-br/?mode=help"));
    EXPECT_EQ(GetDonatePageAddress(), root + QStringLiteral("pt-br/donate/"));
}

TEST(SitePlaceholder, ReservedExampleHostsArePlaceholders) {
    // The host is compared without regard to case and as whole labels: notexample.org merely ends
    // in the same letters and is no placeholder. An empty root counts as one.
    const struct {
        const char* Root;
        bool Placeholder;
    } cases[] = {
        {"https://lumoria.example.org/", true}, {"https://example.com/", true},
        {"http://EXAMPLE.NET/x/", true},        {"https://lumoria.org/", false},
        {"https://notexample.org/", false},     {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlaceholderSite(QString::fromUtf8(c.Root)), c.Placeholder) << c.Root;
}

TEST_F(SiteLinks, SupportMailNamesTheProductAndTheRunningVersion) {
    const QString address = GetSupportMailAddress();
    const QUrl url(address, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << address.toStdString();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(url.path().contains(u'@')) << address.toStdString();
    // Decoding gives the blank back, while the raw address checked below must not contain one.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Lumoria ") + GetProgramVersionString());
    EXPECT_FALSE(address.contains(u' ')) << address.toStdString();
}

TEST_F(SiteLinks, EachCommandOpensItsAddress) {
    OpenHomePage();
    OpenHelpPage();
    OpenDonatePage();
    SendMailToSupport();
    EXPECT_EQ(FOpened, QStringList({GetHomePageAddress(), GetHelpPageAddress(), GetDonatePageAddress(),
                                    GetSupportMailAddress()}));
}

TEST_F(SiteLinks, AnAddressThatCannotBeOpenedIsLoggedAndReported) {
    QStringList logged;
    const TEventLogSink saved = SetEventLogSink([&](const QString& text) { logged << text; });

    // An invalid address is refused before the opener is called, so nothing is recorded.
    EXPECT_FALSE(OpenSiteAddress(QStringLiteral("https://[broken")));
    EXPECT_TRUE(FOpened.isEmpty());
    FOpenerAnswer = false;
    EXPECT_FALSE(OpenSiteAddress(GetHomePageAddress()));
    FOpenerAnswer = true;
    EXPECT_TRUE(OpenSiteAddress(GetHomePageAddress()));

    // The sink writes to a local list, so it must be replaced before the test returns.
    SetEventLogSink(saved);
    // The invalid and the refused address are logged; the refused and the successful one reached
    // the opener, which makes two of each.
    EXPECT_EQ(logged.size(), 2);
    EXPECT_EQ(FOpened.size(), 2);
}

} // namespace
