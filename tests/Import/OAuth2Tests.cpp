/*
 * Tests the sign-in to the album service from the rules up to the window. Tables cover reading
 * token replies and page titles. The next group points the settings at a loopback server that
 * plays the token service, runs CheckToken with a fake sign-in, and compares the requests sent,
 * the tokens held and what was stored. The last group opens the real sign-in window over a
 * scripted page view, which changes address and title like a browser would. The settings have to
 * be written before CreateOAuth2 is called, and a view factory has to be set before a window asks
 * for a code.
 */
#include "ScreenshotSupport.h"
#include "SecretServiceSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uFormOAuthSignIn.h"
#include "uInternetProxy.h"
#include "uLoopbackHttpServer.h"
#include "uOAuth2.h"
#include "uSecretStore.h"
#include "uSettings.h"
#include "uThreadBridge.h"
#include "uUserSecrets.h"
#include "uWebPageView.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Kept percent-encoded, because the tests compare it with the raw text of the address and of the
// request body.
const QString Redirect = QStringLiteral("urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob");

// Answers the sign-in with a fixed code and counts the questions.
class TFakeSignIn : public IOAuthSignIn {
public:
    // An empty code stands for a sign-in that was denied or closed.
    explicit TFakeSignIn(QString code) : Code(std::move(code)) {}
    QString RequestCode(const QString& authorizationUrl) override {
        ++Asked;
        LastUrl = authorizationUrl;
        return Code;
    }
    QString Code;
    int Asked = 0;
    QString LastUrl;
};

// The S256 challenge of PKCE: the SHA-256 of the verifier in URL-safe base64 without padding. The
// 32 hash bytes give 43 characters, the length the expected address asks for.
QString Challenge(const QByteArray& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Returns the value as sent, still percent-encoded, or nothing when the field is absent. The
// equals sign is part of the match, so "code" does not find "code_verifier".
QByteArray FormValue(const QByteArray& body, const QString& name) {
    for (const QByteArray& pair : body.split('&'))
        if (pair.startsWith(name.toLatin1() + '='))
            return pair.mid(name.size() + 1);
    return QByteArray();
}

class OAuth2OnStub : public testing::Test {
protected:
    void SetUp() override {
        FSavedDetector = SetProxyDetector([](const QString&, TProxyInfo&) { return 0; });
        ClearProxyCache();
        ASSERT_TRUE(Server.IsListening());
        const QString base = Server.BaseUrl();
        // Writes one value of the service's configuration to the scoped settings, ahead of the
        // CreateOAuth2 calls in the tests.
        const auto write = [](const char* key, const QString& value) {
            AppSettings().WriteString(PhotoShareSection, QString::fromLatin1(key), value);
        };
        write("AuthorizationUrl", base + QStringLiteral("/o/oauth2/auth"));
        write("TokenUrl", base + QStringLiteral("/o/oauth2/token"));
        write("HomeUrl", base + u'/');
        // The blank is there to show encoding: requests must carry it as client%20id.
        write("ClientID", QStringLiteral("client id"));
        write("Scope", QStringLiteral("https://album.test/data/"));
        Server.Route("POST", "/o/oauth2/token", [this](const TStubRequest& request) {
            const QByteArray grant = FormValue(request.Body, QStringLiteral("grant_type"));
            // The number counts token requests, refused ones included, so "access-2" tells a test
            // that its token came from the second request.
            const QByteArray access = "access-" + QByteArray::number(++Issued);
            // The exchange answers over several lines with blanks around the colons, the refresh
            // in one compact line, so both layouts get parsed. The refresh reply holds no refresh
            // token, hence the client must keep the one it has. The ampersand in "refresh&1" would
            // split a form body if it were sent unencoded.
            if (grant == "authorization_code")
                return TLoopbackHttpServer::Reply(200,
                                                  "{\r\n  \"access_token\" : \"" + access +
                                                      "\",\r\n  \"expires_in\" : " + ExpiresIn +
                                                      ",\r\n  \"refresh_token\" : \"refresh&1\"\r\n}",
                                                  "application/json");
            if (grant == "refresh_token" && !RefuseRefresh)
                return TLoopbackHttpServer::Reply(
                    200, "{\"access_token\":\"" + access + "\",\"expires_in\":" + ExpiresIn + "}",
                    "application/json");
            // Reached by a refresh while RefuseRefresh is set, and by a grant of another kind.
            return TLoopbackHttpServer::Reply(400, "{\"error\":\"invalid_grant\"}", "application/json");
        });
        Server.Route("GET", "/feed", [](const TStubRequest& request) {
            return request.Header("Authorization") == "OAuth revoked"
                       ? TLoopbackHttpServer::Reply(401, "")
                       : TLoopbackHttpServer::Reply(200, "<feed/>");
        });
    }
    void TearDown() override {
        SetProxyDetector(FSavedDetector);
        ClearProxyCache();
    }
    // The server records feed requests as well, so the token requests are picked out by path, in
    // the order they came.
    std::vector<TStubRequest> TokenRequests() const {
        std::vector<TStubRequest> found;
        for (const auto& r : Server.Requests())
            if (r.Path == "/o/oauth2/token")
                found.push_back(r);
        return found;
    }
    // Reads the raw settings file, past the settings code, to see what is really written there. A
    // file that cannot be opened reads as empty.
    QByteArray UserFile() const {
        QFile file(Settings.UserFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TScopedSettingsFiles Settings;
    TLoopbackHttpServer Server;
    std::atomic<int> Issued{0};
    // The token handler puts this into its replies, so tests change it between requests and not
    // during one.
    QByteArray ExpiresIn = "3600";
    std::atomic<bool> RefuseRefresh{false};

private:
    TProxyDetector FSavedDetector;
};

} // namespace

TEST(OAuth2Rules, ValuesOfATokenReply) {
    // A field counts when its quoted name stands as a name: "access_token" inside the text of a
    // note is passed over. Numbers come back as text, "3600" for example. A missing field, a reply
    // that is no JSON and an empty reply give an empty string.
    const struct {
        const char* Case;
        const char* Name;
        const char* Reply;
        const char* Value;
    } cases[] = {
        {"last field before a line feed and brace", "refresh_token",
         "{\n\"access_token\" : \"a1\",\n\"refresh_token\" : \"1/xyz\"\n}", "1/xyz"},
        {"quoted and followed by a comma", "access_token",
         "{\"access_token\" : \"ya29.AB\", \"expires_in\":3600}", "ya29.AB"},
        {"a number", "expires_in", "{\"access_token\":\"a\",\"expires_in\":3600}", "3600"},
        {"CR LF lines", "access_token",
         "{\r\n  \"access_token\" : \"a2\",\r\n  \"token_type\" : \"Bearer\"\r\n}", "a2"},
        {"the name inside another value", "access_token",
         "{\"note\":\"no access_token here\",\"access_token\":\"a3\"}", "a3"},
        {"missing", "refresh_token", "{\"access_token\":\"a\"}", ""},
        {"no JSON", "access_token", "access_token=a4", ""},
        {"empty", "access_token", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(ExtractJsonValue(QString::fromLatin1(c.Name), QString::fromLatin1(c.Reply)),
                  QString::fromLatin1(c.Value));
    }
}

TEST(OAuth2Rules, SignInTitles) {
    const QString auth = QStringLiteral("https://accounts.album.test/o/oauth2/auth?client_id=x");
    const QString page = QStringLiteral("https://accounts.album.test/o/oauth2/approval");
    // The code is whatever follows the first equals sign, with its letter case kept: "Success
    // code=x=y" gives "x=y", and "success state=1&code=z" gives "1&code=z". A denial wins over the
    // word success in the same title. Success without an equals sign leaves the window open. A
    // title counts when its page is on the host of the authorization address; a title from another
    // host or from no page is ignored.
    const struct {
        const char* Case;
        const char* Title;
        QString Page;
        bool Close;
        const char* Code;
    } cases[] = {
        {"a code holding an equals sign", "Success code=x=y", page, true, "x=y"},
        {"letter case of the code kept", "SUCCESS code=4/AbC", page, true, "4/AbC"},
        {"success in small letters", "success state=1&code=z", page, true, "1&code=z"},
        {"denied", "Denied error=access_denied", page, true, ""},
        {"denied in any case", "ACCESS_DENIED success=1", page, true, ""},
        {"success without equals sign", "Success", page, false, ""},
        {"a plain page", "Sign in - Album service", page, false, ""},
        {"success from another host", "Success code=stolen", QStringLiteral("https://evil.test/"), false, ""},
        {"success from no page", "Success code=x", QString(), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Close and Code are separate answers: a denied sign-in closes the window with an empty
        // code, whereas an ordinary page gives an empty code and stays open.
        const TSignInTitle read = ReadSignInTitle(QString::fromLatin1(c.Title), c.Page, auth);
        EXPECT_EQ(read.Close, c.Close);
        EXPECT_EQ(read.Code, QString::fromLatin1(c.Code));
    }
}

TEST_F(OAuth2OnStub, SignInAndExchangeSendTheGoldenAddressAndBodies) {
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("4/code+1"));
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    EXPECT_EQ(signIn.Asked, 1);
    EXPECT_EQ(oauth->AccessToken(), QStringLiteral("access-1"));
    EXPECT_EQ(oauth->RefreshToken(), QStringLiteral("refresh&1"));
    EXPECT_EQ(oauth->ExpiresIn(), QStringLiteral("3600"));

    // The fixed parts are escaped so that their dots and question mark match literally. What may
    // vary is the challenge, captured for the check below, and the language at the end.
    const QRegularExpression golden(
        QRegularExpression::escape(
            Server.BaseUrl() + QStringLiteral("/o/oauth2/auth?client_id=client%20id&redirect_uri=") +
            Redirect +
            QStringLiteral("&scope=https%3A%2F%2Falbum.test%2Fdata%2F&response_type=code&"
                           "code_challenge=")) +
        QStringLiteral("([A-Za-z0-9_-]{43})&code_challenge_method=S256&hl=[a-z]+$"));
    const auto match = golden.match(signIn.LastUrl);
    ASSERT_TRUE(match.hasMatch()) << signIn.LastUrl.toStdString();

    const auto tokens = TokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    const QByteArray verifier = FormValue(tokens[0].Body, QStringLiteral("code_verifier"));
    // The code "4/code+1" must arrive as 4%2Fcode%2B1, since a bare plus in a form body reads as a
    // blank. The verifier differs from run to run, so it is taken from the body itself; this line
    // checks its place, and the next one its value.
    EXPECT_EQ(tokens[0].Body, "client_id=client%20id&code=4%2Fcode%2B1&redirect_uri=" + Redirect.toLatin1() +
                                  "&grant_type=authorization_code&code_verifier=" + verifier);
    EXPECT_EQ(Challenge(verifier), match.captured(1)) << "the verifier answers the challenge";

    // A configured secret goes with every token request.
    oauth->SetClientSecret(QStringLiteral("app secret"));
    oauth->RefreshAccessToken();
    // The secret stands right behind the client id, with its blank encoded, and "refresh&1" goes
    // out as refresh%261. The comparison covers the whole body, so the order of the fields is
    // fixed too.
    EXPECT_EQ(TokenRequests().back().Body, "client_id=client%20id&client_secret=app%20secret&refresh_token="
                                           "refresh%261&grant_type=refresh_token");
}

TEST_F(OAuth2OnStub, HeadersComeInOrderAndTheSlugGoesWithOneRequest) {
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("code"));
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    const auto tokens = TokenRequests();
    EXPECT_EQ(tokens[0].Header("Authorization"), "OAuth") << "the token request carries the empty header too";

    // Set once, followed by two equal requests, to show that the slug is used up by the first.
    oauth->SetSlug("picture 1.jpg");
    EXPECT_EQ(oauth->Get(Server.BaseUrl() + QStringLiteral("/feed")), QStringLiteral("<feed/>"));
    EXPECT_EQ(oauth->Get(Server.BaseUrl() + QStringLiteral("/feed")), QStringLiteral("<feed/>"));
    std::vector<TStubRequest> feeds;
    for (const auto& r : Server.Requests())
        if (r.Path == "/feed")
            feeds.push_back(r);
    // An ASSERT, as both entries are indexed below.
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0].Header("Authorization"), "OAuth access-1");
    EXPECT_EQ(feeds[0].Header("GData-Version"), "2");
    EXPECT_EQ(feeds[0].Header("Slug"), "picture 1.jpg");
    EXPECT_EQ(feeds[0].Header("Content-Type"), "application/json; charset=UTF-8");
    const QList<QByteArray> names = feeds[0].HeaderNames();
    // indexOf gives -1 for an absent name, which would pass as "less than", but the values checked
    // above already prove that the three headers are there.
    EXPECT_LT(names.indexOf("Authorization"), names.indexOf("GData-Version"));
    EXPECT_LT(names.indexOf("GData-Version"), names.indexOf("Slug"));
    EXPECT_TRUE(feeds[1].Header("Slug").isEmpty()) << "the slug went with one request only";
}

TEST_F(OAuth2OnStub, AStoredRefreshTokenRefreshesWithoutSignInUnlessForced) {
    // Stored before CreateOAuth2, because the new object already holds the refresh token when the
    // next line looks.
    ASSERT_TRUE(WriteUserSecret(PhotoShareSection, RefreshTokenKey, QStringLiteral("stored-1")));
    auto oauth = CreateOAuth2();
    EXPECT_EQ(oauth->RefreshToken(), QStringLiteral("stored-1"));
    TFakeSignIn signIn(QStringLiteral("new-user"));
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    // The stored token is enough: one refresh request goes out and the user is not asked.
    EXPECT_EQ(signIn.Asked, 0);
    ASSERT_EQ(TokenRequests().size(), 1u);
    EXPECT_EQ(TokenRequests()[0].Body,
              "client_id=client%20id&refresh_token=stored-1&grant_type=refresh_token");
    // The refresh reply brought no new refresh token, so the old one has to stay.
    EXPECT_EQ(oauth->RefreshToken(), QStringLiteral("stored-1"));
    // A present token needs nothing more.
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    // The count stays at 1: the access token from the first check is still good, so no request is
    // made.
    EXPECT_EQ(TokenRequests().size(), 1u);

    // Forced: the user is asked again and the code exchanged, whatever is stored.
    ASSERT_TRUE(CheckToken(*oauth, true, signIn));
    EXPECT_EQ(signIn.Asked, 1);
    EXPECT_EQ(FormValue(TokenRequests().back().Body, QStringLiteral("grant_type")), "authorization_code");
    // The exchange brought a new refresh token, and it replaces "stored-1" in the secret store.
    EXPECT_EQ(ReadUserSecret(PhotoShareSection, RefreshTokenKey), QStringLiteral("refresh&1"));
    EXPECT_FALSE(UserFile().contains("refresh&1")) << "the token never stands in the settings in the clear";
    // Access tokens are not written to the settings file at all.
    EXPECT_FALSE(UserFile().contains("access-"));
}

TEST_F(OAuth2OnStub, ADeniedSignInStoresNothing) {
    auto oauth = CreateOAuth2();
    // An empty code is how the fake says that the user refused.
    TFakeSignIn signIn{QString()};
    EXPECT_FALSE(CheckToken(*oauth, false, signIn));
    EXPECT_EQ(signIn.Asked, 1);
    EXPECT_TRUE(TokenRequests().empty()) << "no code, no exchange";
    EXPECT_TRUE(ReadUserSecret(PhotoShareSection, RefreshTokenKey).isEmpty());
    // ReadUserSecret looks through the layer for secrets and ReadString at the plain setting, so
    // neither place may hold a token.
    EXPECT_TRUE(AppSettings().ReadString(PhotoShareSection, RefreshTokenKey).isEmpty());
}

TEST_F(OAuth2OnStub, ARefusedRefreshRaisesAndKeepsTheStoredToken) {
    ASSERT_TRUE(WriteUserSecret(PhotoShareSection, RefreshTokenKey, QStringLiteral("stored-1")));
    // Makes the stub answer the refresh with 400. CheckToken must pass that on as an exception and
    // not return false, and the stored token must survive the refusal.
    RefuseRefresh = true;
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("code"));
    EXPECT_THROW(CheckToken(*oauth, false, signIn), EHTTPError);
    EXPECT_EQ(ReadUserSecret(PhotoShareSection, RefreshTokenKey), QStringLiteral("stored-1"));
}

TEST_F(OAuth2OnStub, AnExpiredOrRefusedAccessTokenIsRefreshed) {
    ExpiresIn = "60"; // gone within the minute kept in hand
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("code"));
    // The 60 seconds less the minute in reserve leave nothing, so the first exchange ends without
    // a usable access token. Its refresh token is kept all the same, which is why the second
    // check, with 3600 seconds, needs no sign-in and comes back with "access-2".
    EXPECT_FALSE(CheckToken(*oauth, false, signIn)) << "a token that expires at once counts as none";
    EXPECT_TRUE(oauth->AccessToken().isEmpty());
    ExpiresIn = "3600";
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    EXPECT_EQ(signIn.Asked, 1) << "the refresh token came with the first exchange";
    EXPECT_EQ(FormValue(TokenRequests().back().Body, QStringLiteral("grant_type")), "refresh_token");
    EXPECT_EQ(oauth->AccessToken(), QStringLiteral("access-2"));

    // The service refuses a token: it is dropped, and the next check refreshes it.
    Server.Route("GET", "/feed", [](const TStubRequest&) { return TLoopbackHttpServer::Reply(401, "{}"); });
    try {
        oauth->Get(Server.BaseUrl() + QStringLiteral("/feed"));
        ADD_FAILURE() << "no error raised";
    } catch (const EHTTPError& e) {
        EXPECT_EQ(e.Status(), 401);
    }
    // The 401 has two effects: the exception reaches the caller, and the token is dropped. Were it
    // kept, the next CheckToken would find a token present and not fetch a new one.
    EXPECT_TRUE(oauth->AccessToken().isEmpty());
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    // The third token request of this test, again by refresh, so the number of sign-ins stays at
    // 1.
    EXPECT_EQ(oauth->AccessToken(), QStringLiteral("access-3"));
    EXPECT_EQ(signIn.Asked, 1);
}

TEST_F(OAuth2OnStub, TheRefreshTokenIsSealedWithoutASecretService) {
    // With a Secret Service present the token would go there and not into the settings, so this
    // path cannot be seen.
    if (SecretServiceStore()->IsAvailable())
        GTEST_SKIP() << "the test session has a Secret Service";
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("code"));
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    // Reads the setting as it is stored; it must be the sealed form and not the token.
    const QString stored = AppSettings().ReadString(PhotoShareSection, RefreshTokenKey);
    EXPECT_TRUE(IsSealedUserSecretText(stored));
    EXPECT_FALSE(UserFile().contains("refresh&1"));
    // A new object has to unseal the stored text to get the token back, so sealing and reading are
    // checked as a pair.
    EXPECT_EQ(CreateOAuth2()->RefreshToken(), QStringLiteral("refresh&1"));
}

TEST_F(OAuth2OnStub, TheRefreshTokenGoesToTheSecretService) {
    // Outside the child run the test just expects that run to have passed. The checks below
    // execute in the child, where a Secret Service is at hand.
    if (!IsSecretServiceChild()) {
        EXPECT_SECRET_SERVICE_RUN_PASSED();
        return;
    }
    const auto store = SecretServiceStore();
    if (const QString problem = TestKeyringProblem(*store); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    auto oauth = CreateOAuth2();
    TFakeSignIn signIn(QStringLiteral("code"));
    ASSERT_TRUE(CheckToken(*oauth, false, signIn));
    // When the service holds the token, the settings must keep no copy, sealed or not.
    EXPECT_TRUE(AppSettings().ReadString(PhotoShareSection, RefreshTokenKey).isEmpty());
    EXPECT_FALSE(UserFile().contains("refresh&1"));
    // In the store the entry is named by the section and the key, joined by a backslash.
    EXPECT_EQ(store->Lookup(PhotoShareSection + u'\\' + RefreshTokenKey), QStringLiteral("refresh&1"));
    EXPECT_EQ(CreateOAuth2()->RefreshToken(), QStringLiteral("refresh&1"));
    // Takes the entry out again, so that it cannot answer for a later test.
    store->Remove(PhotoShareSection + u'\\' + RefreshTokenKey);
}

TEST(OAuth2Config, EachValueFromTheUserElseTheMachine) {
    TScopedSettingsFiles settings;
    QDir().mkpath(QFileInfo(settings.MachineFile).path());
    QFile machine(settings.MachineFile);
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    // The file is written by hand: a header line, then a section whose name is the settings key
    // followed by the section, then quoted names and values. It holds ClientID and Scope but no
    // secret.
    machine.write("Lumoria Registry 1\n[" + (GetSettingsRegKey() + PhotoShareSection).toUtf8() +
                  "]\n\"ClientID\"=\"machine-client\"\n\"Scope\"=\"machine-scope\"\n");
    machine.close();
    // The machine file was written behind the back of the settings object, so values it has cached
    // must be dropped first.
    AppSettings().ClearCache();
    // Scope now exists in both places and the user's wins. ClientID falls back to the machine's
    // value, and ClientSecret, set in neither, comes out empty.
    AppSettings().WriteString(PhotoShareSection, QStringLiteral("Scope"), QStringLiteral("user-scope"));
    const TOAuth2Config config = ReadOAuth2Config();
    EXPECT_EQ(config.ClientID, QStringLiteral("machine-client"));
    EXPECT_EQ(config.Scope, QStringLiteral("user-scope"));
    EXPECT_TRUE(config.ClientSecret.isEmpty());
}

namespace {

// A page view that plays a script of (address, title) steps once navigated, and then, when the window
// is still open, closes it as a user would.
class TScriptedView : public IWebPageView {
public:
    struct TStep {
        QString Url;
        QString Title;
    };
    TScriptedView(QWidget* parent, std::vector<TStep> steps, std::function<void(QWidget&)> onShown)
        : FSteps(std::move(steps)), FOnShown(std::move(onShown)) {
        // The parent widget owns the label through Qt, so this class holds a plain pointer and
        // does not delete it.
        FLabel = new QLabel(parent);
        FLabel->setAlignment(Qt::AlignCenter);
        FLabel->setStyleSheet(QStringLiteral("background: white; color: #202020; font-size: 16px;"));
    }
    QWidget* Widget() override { return FLabel; }
    void Navigate(const QUrl& url) override {
        FUrl = url;
        FLabel->setText(QStringLiteral("Sign in\n\n") + url.host());
        // The script starts from the event loop, after Navigate has returned. With the label as
        // context the timer does not fire once the label is gone, and the captured this is then
        // not used.
        QTimer::singleShot(0, FLabel, [this] { Play(0); });
    }
    QUrl Url() const override { return FUrl; }
    QString Title() const override { return FTitle; }
    void SetTitleChanged(std::function<void(const QString&)> callback) override {
        FCallback = std::move(callback);
    }

private:
    // Plays one step and queues the next. The hook runs ahead of the first step, while the window
    // is sure to be open still. When the steps run out, closing the window stands for a user who
    // gives up.
    void Play(size_t step) {
        if (step == 0 && FOnShown)
            FOnShown(*FLabel->window());
        if (step >= FSteps.size()) {
            FLabel->window()->close();
            return;
        }
        // Address and title are set before the callback, because the listener judges a title by
        // the page it came from and may ask for the address during the call.
        FUrl = QUrl(FSteps[step].Url);
        FTitle = FSteps[step].Title;
        // The callback can end the sign-in and destroy the label, and this view with it. The local
        // QPointer can still be asked afterwards, whereas touching a member could read freed
        // memory.
        QPointer<QLabel> label(FLabel);
        if (FCallback)
            FCallback(FTitle);
        // A window that is hidden but not yet destroyed also ends the script here.
        if (label && label->isVisible())
            QTimer::singleShot(0, label, [this, step] { Play(step + 1); });
    }

    QLabel* FLabel;
    std::vector<TStep> FSteps;
    std::function<void(QWidget&)> FOnShown;
    QUrl FUrl;
    QString FTitle;
    std::function<void(const QString&)> FCallback;
};

class SignInWindow : public testing::Test {
protected:
    // Takes the factory out again, since it captures this fixture, which is about to be destroyed.
    void TearDown() override { SetWebPageViewFactory({}); }
    void UseView(std::vector<TScriptedView::TStep> steps, std::function<void(QWidget&)> onShown = {}) {
        // The steps and the hook are captured by value, as the factory outlives this call. It
        // counts the views made on the GUI thread, so an expected 1 shows that the window was
        // built there.
        SetWebPageViewFactory([this, steps, onShown](QWidget* parent) {
            ViewsMadeOnGuiThread += IsMainThread() ? 1 : 0;
            return std::make_unique<TScriptedView>(parent, steps, onShown);
        });
    }
    const QString Auth = QStringLiteral("https://accounts.album.test/o/oauth2/auth?client_id=x");
    const QString Approval = QStringLiteral("https://accounts.album.test/o/oauth2/approval");
    int ViewsMadeOnGuiThread = 0;
};

} // namespace

TEST_F(SignInWindow, TheTitleOfTheServicesPageGivesTheCode) {
    QSize shownSize;
    QString caption;
    // The first title must leave the window open; the second comes from the approval page and
    // closes it with the code. The hook may write to locals by reference because it runs while
    // RequestCode is still waiting.
    UseView({{Auth, QStringLiteral("Sign in")}, {Approval, QStringLiteral("Success code=x=y")}},
            [&](QWidget& window) {
                shownSize = window.size();
                caption = window.windowTitle();
                SaveScreenshot(window, QStringLiteral("oauth-sign-in"));
            });
    TOAuthSignInWindow signIn;
    EXPECT_EQ(signIn.RequestCode(Auth), QStringLiteral("x=y"));
    EXPECT_EQ(shownSize, QSize(631, 434));
    EXPECT_EQ(caption, QStringLiteral("Sign in to the album service"));
    EXPECT_EQ(ViewsMadeOnGuiThread, 1);
}

// Three ways to an empty code: a denial closes the window at once, while a success from another
// host and an ordinary page are ignored until the script runs out and closes it.
TEST_F(SignInWindow, NoCodeWithoutTheServicesSuccess) {
    const struct {
        const char* Case;
        std::vector<TScriptedView::TStep> Steps;
    } cases[] = {
        {"denied", {{Approval, QStringLiteral("Denied error=access_denied")}}},
        {"success on another host, then closed",
         {{QStringLiteral("https://evil.test/"), QStringLiteral("Success code=x")}}},
        {"closed by the user", {{Auth, QStringLiteral("Sign in")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        UseView(c.Steps);
        TOAuthSignInWindow signIn;
        EXPECT_EQ(signIn.RequestCode(Auth), QString());
    }
}

TEST_F(SignInWindow, AWorkersRequestShowsTheWindowOnTheGuiThread) {
    UseView({{Approval, QStringLiteral("Success code=from-worker")}});
    std::atomic<bool> done{false};
    QString code;
    std::thread worker([&] {
        TOAuthSignInWindow signIn;
        code = signIn.RequestCode(Auth);
        // Set last, after the code has been assigned, so the wait below ends with the result in
        // place.
        done = true;
    });
    // The window needs this thread's event loop. Joining the worker first would block both
    // threads, as RequestCode waits for a window that could not run.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(code, QStringLiteral("from-worker"));
    EXPECT_EQ(ViewsMadeOnGuiThread, 1);
}

TEST_F(SignInWindow, WithoutAPageViewThereIsNoSignIn) {
    // An empty factory provides no page view. RequestCode must then return an empty code at once
    // and not wait for a window.
    SetWebPageViewFactory({});
    TOAuthSignInWindow signIn;
    EXPECT_EQ(signIn.RequestCode(Auth), QString());
}
