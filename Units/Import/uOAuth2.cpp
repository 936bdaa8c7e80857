/*
 * Signs a user in to the album service and keeps an access token usable for its requests.
 * CheckToken drives the flow: it either asks for a code and exchanges it, or refreshes from the
 * stored token, and then stores the refresh token. Token calls and ordinary requests share one
 * blocking path, which adds the headers, picks the proxy and turns a 401 into a dropped access
 * token. The authorisation address and the code exchange must use the same object, because the
 * verifier made for the first is sent with the second.
 */
#include "uOAuth2.h"

#include "uDBRegistry.h"
#include "uInternetProxy.h"
#include "uLogger.h"
#include "uSettings.h"
#include "uTranslate.h"
#include "uUserSecrets.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

namespace {

const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray JsonContentType = QByteArrayLiteral("application/json; charset=UTF-8");
constexpr qint64 ExpiryMarginSeconds = 60;
constexpr int VerifierBytes = 32;

const QString AuthorizationUrlKey = QStringLiteral("AuthorizationUrl");
const QString TokenUrlKey = QStringLiteral("TokenUrl");
const QString HomeUrlKey = QStringLiteral("HomeUrl");
const QString ClientIDKey = QStringLiteral("ClientID");
const QString ClientSecretKey = QStringLiteral("ClientSecret");
const QString ScopeKey = QStringLiteral("Scope");

// The user's value wins. An empty one counts as not set and falls back to the machine's, which is
// read only when its key could be opened.
QString ConfigValue(const QString& key, TBDRegistry& machine, bool machineOpen) {
    const QString user = AppSettings().ReadString(PhotoShareSection, key);
    if (!user.isEmpty() || !machineOpen)
        return user;
    return machine.ReadString(key);
}

// Base64url has only unreserved characters: verifier and challenge go into addresses as they are.
QByteArray Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString RandomVerifier() {
    // 32 random bytes become 43 Base64url characters without padding, the shortest verifier PKCE
    // allows, so fewer bytes would break the exchange.
    QByteArray bytes(VerifierBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(Base64Url(bytes));
}

// The S256 form of PKCE: the hash is taken over the verifier's text, not over the random bytes
// behind it.
QString Challenge(const QString& verifier) {
    return QString::fromLatin1(
        Base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

// Only the value is encoded, so an "&" or "=" inside it cannot split the query or form; names must
// be plain already.
QString Field(const QString& name, const QString& value) {
    return name + u'=' + UrlEncode(value);
}

} // namespace

TOAuth2Config ReadOAuth2Config() {
    TBDRegistry machine(RootLocalMachine, true);
    const bool machineOpen = machine.OpenKey(GetSettingsRegKey() + PhotoShareSection, false);
    TOAuth2Config config;
    config.AuthorizationUrl = ConfigValue(AuthorizationUrlKey, machine, machineOpen);
    config.TokenUrl = ConfigValue(TokenUrlKey, machine, machineOpen);
    config.HomeUrl = ConfigValue(HomeUrlKey, machine, machineOpen);
    config.ClientID = ConfigValue(ClientIDKey, machine, machineOpen);
    config.ClientSecret = ConfigValue(ClientSecretKey, machine, machineOpen);
    config.Scope = ConfigValue(ScopeKey, machine, machineOpen);
    return config;
}

QString ReadPhotoShareSetting(const QString& key) {
    TBDRegistry machine(RootLocalMachine, true);
    const bool machineOpen = machine.OpenKey(GetSettingsRegKey() + PhotoShareSection, false);
    return ConfigValue(key, machine, machineOpen);
}

TOAuth2::TOAuth2(TOAuth2Config config) : FConfig(std::move(config)) {}

QString TOAuth2::AccessToken() const {
    return FAccessTokenExpiry.hasExpired() ? QString() : FAccessToken;
}

QString TOAuth2::GetAuthorizationUrl() {
    // Each call replaces the verifier, so only a code obtained through the latest address can be
    // exchanged.
    FCodeVerifier = RandomVerifier();
    QString language = TTranslateManager::Instance().GetLanguage();
    if (language.isEmpty())
        language = QStringLiteral("en");
    return FConfig.AuthorizationUrl + u'?' + Field(QStringLiteral("client_id"), FConfig.ClientID) + u'&' +
           Field(QStringLiteral("redirect_uri"), OutOfBandRedirect) + u'&' +
           Field(QStringLiteral("scope"), FConfig.Scope) +
           QStringLiteral("&response_type=code&code_challenge=") + Challenge(FCodeVerifier) +
           QStringLiteral("&code_challenge_method=S256&") + Field(QStringLiteral("hl"), language);
}

QString TOAuth2::GetAccessToken() {
    QString body = Field(QStringLiteral("client_id"), FConfig.ClientID);
    if (!FConfig.ClientSecret.isEmpty())
        body += u'&' + Field(QStringLiteral("client_secret"), FConfig.ClientSecret);
    body += u'&' + Field(QStringLiteral("code"), FResponseCode) + u'&' +
            Field(QStringLiteral("redirect_uri"), OutOfBandRedirect) +
            QStringLiteral("&grant_type=authorization_code");
    // Left out when no authorisation address was made by this object, as there is then no
    // challenge to answer.
    if (!FCodeVerifier.isEmpty())
        body += QStringLiteral("&code_verifier=") + FCodeVerifier;
    const QByteArray bytes = body.toUtf8();
    TakeTokenReply(Request(FConfig.TokenUrl, FormContentType, &bytes), true);
    return AccessToken();
}

QString TOAuth2::RefreshAccessToken() {
    QString body = Field(QStringLiteral("client_id"), FConfig.ClientID);
    if (!FConfig.ClientSecret.isEmpty())
        body += u'&' + Field(QStringLiteral("client_secret"), FConfig.ClientSecret);
    body += u'&' + Field(QStringLiteral("refresh_token"), FRefreshToken) +
            QStringLiteral("&grant_type=refresh_token");
    const QByteArray bytes = body.toUtf8();
    TakeTokenReply(Request(FConfig.TokenUrl, FormContentType, &bytes), false);
    return AccessToken();
}

// A reply without an access token leaves it empty, which callers see as no token. The refresh
// token is replaced only after a code exchange; a refresh keeps the old one.
void TOAuth2::TakeTokenReply(const QString& reply, bool withRefreshToken) {
    FAccessToken = ExtractJsonValue(QStringLiteral("access_token"), reply);
    FExpiresIn = ExtractJsonValue(QStringLiteral("expires_in"), reply);
    bool known = false;
    const qint64 seconds = FExpiresIn.toLongLong(&known);
    // The margin makes a token expire early, so it does not run out during a request: "3600" gives
    // 3540 s, while "30" is clamped to 0 and counts as expired at once. A missing or non-numeric
    // lifetime means no expiry.
    FAccessTokenExpiry = known ? QDeadlineTimer(std::max<qint64>(0, seconds - ExpiryMarginSeconds) * 1000)
                               : QDeadlineTimer(QDeadlineTimer::Forever);
    if (withRefreshToken)
        FRefreshToken = ExtractJsonValue(QStringLiteral("refresh_token"), reply);
}

QString TOAuth2::Get(const QString& url) {
    return Request(url, JsonContentType, nullptr);
}

QString TOAuth2::Post(const QString& url, const QByteArray& contentType, const QByteArray& body) {
    return Request(url, contentType, &body);
}

// A null body makes a GET; an empty but present one is still a POST.
QString TOAuth2::Request(const QString& url, const QByteArray& contentType, const QByteArray* body) {
    THTTPRequestContainer client;
    ConfigureHttpProxy(client, FConfig.HomeUrl.isEmpty() ? url : FConfig.HomeUrl);
    THTTPHeaders headers{{QByteArrayLiteral("Authorization"), "OAuth " + AccessToken().toUtf8()},
                         {QByteArrayLiteral("GData-Version"), QByteArrayLiteral("2")}};
    if (!FSlug.isEmpty())
        headers.append({QByteArrayLiteral("Slug"), FSlug});
    // Cleared before sending, so a failed request uses it up too. Token requests also pass through
    // here, so a slug has to be set after CheckToken.
    FSlug.clear();
    client.SetHeaders(std::move(headers));
    // Capturing this is sound because the client is local and its requests block until done. The
    // arguments are reordered for the owner's callback.
    if (FOnProgress)
        client.SetProgress(
            [this](qint64 total, qint64 done, bool& cancel) { FOnProgress(*this, cancel, total, done); });
    try {
        const QByteArray reply = body ? client.Post(url, contentType, *body) : client.Get(url, contentType);
        return QString::fromUtf8(reply);
    } catch (const EHTTPError& e) {
        // The service no longer takes the token: the next CheckToken gets another.
        if (e.Status() == 401)
            FAccessToken.clear();
        throw;
    }
}

std::unique_ptr<TOAuth2> CreateOAuth2() {
    auto oauth = std::make_unique<TOAuth2>(ReadOAuth2Config());
    oauth->SetRefreshToken(ReadUserSecret(PhotoShareSection, RefreshTokenKey));
    return oauth;
}

QString ExtractJsonValue(const QString& name, const QString& reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    if (!document.isObject())
        return QString();
    const QJsonValue value = document.object().value(name);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const auto whole = static_cast<qint64>(number);
        // A whole number is written without fraction or exponent, so 3600 gives "3600", which the
        // lifetime parsing needs; 0.5 gives "0.5".
        return double(whole) == number ? QString::number(whole) : QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

TSignInTitle ReadSignInTitle(const QString& title, const QString& pageUrl, const QString& authorizationUrl) {
    TSignInTitle result;
    const QString upper = title.toUpper();
    // Tested before the host, since a denial only closes the window and yields no code.
    if (upper.contains(QStringLiteral("ACCESS_DENIED"))) {
        result.Close = true;
        return result;
    }
    if (!upper.contains(QStringLiteral("SUCCESS")) || !title.contains(u'='))
        return result;
    const QString pageHost = QUrl(pageUrl).host().toLower();
    const QString authorizationHost = QUrl(authorizationUrl).host().toLower();
    // Another site may title its page so: only the service's own page hands over a code.
    if (pageHost.isEmpty() || pageHost != authorizationHost)
        return result;
    result.Close = true;
    // Cut from the original title, not the upper-case copy, because the code's case matters:
    // "Success code=4/aB=c" gives "4/aB=c".
    result.Code = title.mid(title.indexOf(u'=') + 1);
    return result;
}

bool CheckToken(TOAuth2& oauth, bool force, IOAuthSignIn& signIn) {
    if (oauth.AccessToken().isEmpty() || force) {
        // Force skips the refresh even when a refresh token exists, since refreshing would keep
        // the same user.
        if (force || oauth.RefreshToken().isEmpty()) {
            const QString code = signIn.RequestCode(oauth.GetAuthorizationUrl());
            // Without a code nothing is exchanged, and the tokens stay as they were.
            if (!code.isEmpty()) {
                oauth.SetResponseCode(code);
                oauth.GetAccessToken();
            }
        } else {
            oauth.RefreshAccessToken();
        }
    }
    if (oauth.AccessToken().isEmpty())
        return false;
    // A failed write is only logged: the access token still works for this run.
    if (!WriteUserSecret(PhotoShareSection, RefreshTokenKey, oauth.RefreshToken()))
        EventLog(QStringLiteral(":CheckToken() the refresh token could not be kept protected"));
    return true;
}
