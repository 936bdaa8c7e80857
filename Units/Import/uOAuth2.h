#pragma once
// The album service's OAuth 2.0 client for installed programs: the user signs in in a window whose
// page title carries the authorisation code back (out-of-band redirect), the code is exchanged for an
// access and a refresh token (with a PKCE verifier), and later runs refresh the access token from the
// stored refresh token (kept through uUserSecrets, never in the clear). TOAuth2 has no lock: its
// owner serialises every call. Requests block the calling thread (a worker's, normally).

#include "uInternetUtils.h"

#include <QString>

#include <QDeadlineTimer>

#include <functional>
#include <memory>

// The application's registration at the service: configuration, nothing built in.
struct TOAuth2Config {
    QString AuthorizationUrl; // the authorisation page
    QString TokenUrl;         // the token endpoint
    QString HomeUrl;          // the service's main site: the proxy is looked up for it
    QString ClientID;
    QString ClientSecret; // optional; names the application, not a user
    QString Scope;
};

inline const QString PhotoShareSection = QStringLiteral("PhotoShare");
inline const QString RefreshTokenKey = QStringLiteral("RefreshToken");
inline const QString OutOfBandRedirect = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");

// Each value of section "PhotoShare" of the user's settings ("AuthorizationUrl", "TokenUrl",
// "HomeUrl", "ClientID", "ClientSecret", "Scope"), else of the machine's. Blocking (settings files).
TOAuth2Config ReadOAuth2Config();
// One value of section "PhotoShare" by the same rule.
QString ReadPhotoShareSetting(const QString& key);

// (sender, cancel, total bytes, bytes done): cancel aborts the transfer, which then raises.
class TOAuth2;
using TOAuth2Progress = std::function<void(TOAuth2& sender, bool& cancel, qint64 total, qint64 done)>;

class TOAuth2 {
public:
    explicit TOAuth2(TOAuth2Config config);

    const TOAuth2Config& Config() const { return FConfig; }
    void SetClientID(const QString& value) { FConfig.ClientID = value; }
    void SetClientSecret(const QString& value) { FConfig.ClientSecret = value; }
    void SetScope(const QString& value) { FConfig.Scope = value; }
    void SetResponseCode(const QString& value) { FResponseCode = value; }
    const QString& ResponseCode() const { return FResponseCode; }

    // Empty before a token came, once it has expired (a minute early) and after a 401 reply.
    QString AccessToken() const;
    const QString& ExpiresIn() const { return FExpiresIn; }
    const QString& RefreshToken() const { return FRefreshToken; }
    void SetRefreshToken(const QString& value) { FRefreshToken = value; }
    // Sent with the next request only.
    void SetSlug(const QByteArray& value) { FSlug = value; }
    void SetOnProgress(TOAuth2Progress progress) { FOnProgress = std::move(progress); }

    // The authorisation page's address; makes the PKCE verifier of the next code exchange.
    QString GetAuthorizationUrl();
    // Exchange of ResponseCode; sets the access token, its lifetime and the refresh token.
    QString GetAccessToken();
    // A new access token from the refresh token, which stays.
    QString RefreshAccessToken();

    // The service's requests, with the authorisation headers; EHTTPError on any failure.
    QString Get(const QString& url);
    QString Post(const QString& url, const QByteArray& contentType, const QByteArray& body);

private:
    QString Request(const QString& url, const QByteArray& contentType, const QByteArray* body);
    void TakeTokenReply(const QString& reply, bool withRefreshToken);

    TOAuth2Config FConfig;
    QString FResponseCode;
    QString FAccessToken;
    QDeadlineTimer FAccessTokenExpiry{QDeadlineTimer::Forever};
    QString FExpiresIn;
    QString FRefreshToken;
    QString FCodeVerifier;
    QByteArray FSlug;
    TOAuth2Progress FOnProgress;
};

// A TOAuth2 with the configuration and the stored refresh token. Blocking.
std::unique_ptr<TOAuth2> CreateOAuth2();

// The value of the name among the top-level fields of a JSON token reply: a text as it is, a number
// or a flag as text; "" when missing or when the reply is no JSON object.
QString ExtractJsonValue(const QString& name, const QString& reply);

// What the sign-in window does with a page title.
struct TSignInTitle {
    bool Close = false; // the window closes
    QString Code;       // the authorisation code, when one came
};
// "access_denied" in any case closes without a code; a title with "SUCCESS" (any case) and "=" from a
// page of the authorisation host gives everything after the first "=" as the code.
TSignInTitle ReadSignInTitle(const QString& title, const QString& pageUrl, const QString& authorizationUrl);

// How the code is asked of the user; the default is the sign-in window (uFormOAuthSignIn).
class IOAuthSignIn {
public:
    virtual ~IOAuthSignIn() = default;
    // Any thread, blocking until the user is done: the code, "" when denied or closed. The window
    // runs on the GUI thread.
    virtual QString RequestCode(const QString& authorizationUrl) = 0;
};

// Makes sure an access token is present: with none (or with `force`, to change the user) the sign-in
// is asked for when forced or without a refresh token, else the token is refreshed. Stores the refresh
// token once a token is there. True when one is. A refused refresh raises EHTTPError.
bool CheckToken(TOAuth2& oauth, bool force, IOAuthSignIn& signIn);
