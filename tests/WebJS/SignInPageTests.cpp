// The sign-in window over the real embedded page view, offscreen: the page comes from a stub server on
// 127.0.0.1 and its title hands the code over.
#include "uFormOAuthSignIn.h"
#include "uLoopbackHttpServer.h"
#include "uWebPageViewEngine.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class SignInPage : public testing::Test {
protected:
    void SetUp() override { InstallWebPageView(); }
    void TearDown() override { SetWebPageViewFactory({}); }
};

// Ends a modal window still open after the wait, so a page that never loads fails instead of hanging.
void CloseModalWindowAfter(int milliseconds) {
    QTimer::singleShot(milliseconds, qApp, [] {
        if (QWidget* window = QApplication::activeModalWidget())
            window->close();
    });
}

} // namespace

TEST(WebPageRequests, OnlyHttpsOrTheLoopbackMayLoad) {
    const struct {
        const char* Url;
        bool Allowed;
    } cases[] = {
        {"https://accounts.album.test/o/oauth2/auth", true},
        {"http://127.0.0.1:8080/auth", true},
        {"http://localhost/auth", true},
        {"http://[::1]/auth", true},
        {"http://accounts.album.test/auth", false},
        {"file:///etc/passwd", false},
        {"ftp://example.test/", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(WebPageRequestAllowed(QUrl(QString::fromLatin1(c.Url))), c.Allowed);
    }
}

TEST_F(SignInPage, TheRealPagesTitleGivesTheCode) {
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.Route("GET", "/auth", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(
            200,
            QByteArrayLiteral("<html><head><title>Success code=x=y</title></head><body>ok</body></html>"),
            QByteArrayLiteral("text/html"));
    });
    CloseModalWindowAfter(60000);
    TOAuthSignInWindow signIn;
    EXPECT_EQ(signIn.RequestCode(server.BaseUrl() + QStringLiteral("/auth?client_id=x")),
              QStringLiteral("x=y"));
    EXPECT_GE(server.RequestCount(), 1);
}
