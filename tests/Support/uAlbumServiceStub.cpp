/*
 * Plays a photo album web service on a loopback HTTP server, so that a client can sign in, list
 * and create albums, upload pictures and shorten links. The constructor binds the paths to
 * handlers, and Settings gives the client the addresses and XML names those handlers answer with.
 * A test prepares state through the setters, lets the client send its requests, then reads back
 * what the handlers recorded. FLock guards that shared state, since test and handlers may be on
 * different threads. An album stored by Create shows up in the next Feed.
 */
#include "uAlbumServiceStub.h"

#include "uSettings.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <thread>

namespace {

// AlbumKind, PhotoKind and CanonicalRelation in Settings, and the canonical link in Upload, spell
// this text out again; they must change together with it.
const QByteArray Namespace = "http://schemas.stub.test/photos/2007";
const QByteArray Scheme = "http://schemas.stub.test/g/2005#kind";
const QByteArray FeedPath = "/data/feed/api/user/default";

// Makes text fit for element content. Apostrophes stay as they are, so the result does not belong
// in a single-quoted attribute, the kind Feed writes.
QByteArray Escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// Finds the first element by its bare start tag; one with attributes is not matched, which is why
// Create looks for the title itself. Gives an empty array when either tag is missing.
QByteArray Element(const QByteArray& body, const QByteArray& name) {
    const int start = body.indexOf("<" + name + ">");
    const int end = body.indexOf("</" + name + ">", start);
    if (start < 0 || end < 0)
        return QByteArray();
    // The start tag is the name plus two brackets: in "<a>xy</a>" start is 0 and end is 5, so this
    // takes 2 bytes from position 3, "xy".
    return body.mid(start + name.size() + 2, end - start - name.size() - 2);
}

QString Unescaped(const QByteArray& text) {
    QString value = QString::fromUtf8(text);
    // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and replacing "&amp;"
    // first would turn it into "<".
    value.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return value;
}

} // namespace

TAlbumServiceStub::TAlbumServiceStub() {
    // The request is not looked at, so a code exchange and a refresh get the same kind of answer.
    // The access token is numbered, stub-access-1 and then stub-access-2, which lets a renewed one
    // be told from the old.
    FServer.Route("POST", "/o/oauth2/token", [this](const TStubRequest&) {
        std::lock_guard lock(FLock);
        const QByteArray access = "stub-access-" + QByteArray::number(++FIssued);
        return TLoopbackHttpServer::Reply(
            200,
            "{\"access_token\": \"" + access +
                "\", \"expires_in\": 3600, \"refresh_token\": \"stub-refresh\"}",
            "application/json");
    });
    // The sign-in succeeds at once, with the code carried in the page's title.
    FServer.Route("GET", "/o/oauth2/auth", [](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(
            200, "<html><head><title>Success code=stub-code</title></head><body>Signed in.</body></html>",
            "text/html");
    });
    FServer.Route("GET", FeedPath, [this](const TStubRequest&) { return Feed(); });
    FServer.Route("POST", FeedPath, [this](const TStubRequest& request) { return Create(request); });
    FServer.Route("POST", "/urlshortener/v1/url",
                  [this](const TStubRequest& request) { return Shorten(request); });
    FServer.Route("GET", "/avatar.png", [this](const TStubRequest&) {
        return TLoopbackHttpServer::Reply(200, Thumbnail(), "image/png");
    });
    // Upload and thumbnail paths contain an album's ID, so they are matched by prefix here instead
    // of by a fixed route.
    FServer.SetFallback([this](const TStubRequest& request) {
        if (request.Method == "POST" && request.Path.startsWith(FeedPath + "/albumid/"))
            return Upload(request);
        if (request.Method == "GET" && request.Path.startsWith("/thumb/"))
            return TLoopbackHttpServer::Reply(200, Thumbnail(), "image/png");
        return TLoopbackHttpServer::Reply(404, QByteArray());
    });
}

QList<std::pair<QString, QString>> TAlbumServiceStub::Settings() const {
    const QString base = BaseUrl();
    return {{QStringLiteral("AuthorizationUrl"), base + QStringLiteral("/o/oauth2/auth")},
            {QStringLiteral("TokenUrl"), base + QStringLiteral("/o/oauth2/token")},
            {QStringLiteral("HomeUrl"), base + u'/'},
            {QStringLiteral("ClientID"), QStringLiteral("stub-client")},
            {QStringLiteral("Scope"), base + QStringLiteral("/data/")},
            {QStringLiteral("ServiceUrl"), base},
            {QStringLiteral("ShortenerUrl"), base},
            {QStringLiteral("ShortLinkHost"), QString::fromLatin1(ShortLinkHost())},
            {QStringLiteral("PhotoNamespace"), QString::fromLatin1(Namespace)},
            {QStringLiteral("KindScheme"), QString::fromLatin1(Scheme)},
            {QStringLiteral("AlbumKind"), QStringLiteral("http://schemas.stub.test/photos/2007#album")},
            {QStringLiteral("PhotoKind"), QStringLiteral("http://schemas.stub.test/photos/2007#photo")},
            {QStringLiteral("CanonicalRelation"),
             QStringLiteral("http://schemas.stub.test/photos/2007#canonical")}};
}

// Writes to the settings files in force at the moment. A TScopedSettingsFiles has to be made
// before this call, as it switches the files and clears the cache.
void TAlbumServiceStub::WriteSettings() const {
    for (const auto& [key, value] : Settings())
        AppSettings().WriteString(QStringLiteral("PhotoShare"), key, value);
}

void TAlbumServiceStub::AddAlbum(const TStubAlbum& album) {
    std::lock_guard lock(FLock);
    FAlbums.append(album);
}

// The copy is made while the lock is held, so the caller can walk the list while requests go on
// changing the original.
QList<TStubAlbum> TAlbumServiceStub::Albums() const {
    std::lock_guard lock(FLock);
    return FAlbums;
}

QList<TStubUpload> TAlbumServiceStub::Uploads() const {
    std::lock_guard lock(FLock);
    return FUploads;
}

int TAlbumServiceStub::CreatedAlbums() const {
    std::lock_guard lock(FLock);
    return FCreated;
}

int TAlbumServiceStub::ShortenCalls() const {
    std::lock_guard lock(FLock);
    return FShortened;
}

void TAlbumServiceStub::SetEmptyFeed(bool value) {
    std::lock_guard lock(FLock);
    FEmptyFeed = value;
}

void TAlbumServiceStub::SetCreateWithoutID(bool value) {
    std::lock_guard lock(FLock);
    FCreateWithoutID = value;
}

// The ID stays for later creations too: two of them store two albums with the same ID. An empty
// one acts like SetCreateWithoutID(true).
void TAlbumServiceStub::SetCreatedID(const QByteArray& id) {
    std::lock_guard lock(FLock);
    FCreatedID = id;
}

void TAlbumServiceStub::SetShortenerFails(bool value) {
    std::lock_guard lock(FLock);
    FShortenerFails = value;
}

void TAlbumServiceStub::SetUploadDelay(int ms) {
    std::lock_guard lock(FLock);
    FUploadDelay = ms;
}

QByteArray TAlbumServiceStub::Thumbnail() const {
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TAlbumServiceStub::SetQuota(qint64 limit, qint64 used) {
    std::lock_guard lock(FLock);
    FQuota = true;
    FQuotaLimit = limit;
    FQuotaUsed = used;
}

// Feed then leaves both quota elements out, which differs from reporting a quota of 0.
void TAlbumServiceStub::SetWithoutQuota() {
    std::lock_guard lock(FLock);
    FQuota = false;
}

TStubResponse TAlbumServiceStub::Feed() const {
    std::lock_guard lock(FLock);
    // The empty feed is a successful reply with no body at all, not a feed without entries.
    if (FEmptyFeed)
        return TLoopbackHttpServer::Reply(200, QByteArray(), "application/atom+xml");
    const QByteArray base = BaseUrl().toUtf8();
    QByteArray xml = "<?xml version='1.0' encoding='UTF-8'?><feed xmlns='http://www.w3.org/2005/Atom' "
                     "xmlns:gphoto='" +
                     Namespace + "' xmlns:media='http://search.yahoo.com/mrss/'>";
    xml += "<author><name>Stub User</name><uri>" + base + "/home/stub</uri></author><icon>" + base +
           "/avatar.png</icon>";
    if (FQuota)
        xml += "<gphoto:quotalimit>" + QByteArray::number(FQuotaLimit) +
               "</gphoto:quotalimit><gphoto:quotacurrent>" + QByteArray::number(FQuotaUsed) +
               "</gphoto:quotacurrent>";
    // The thumbnail's address takes the ID percent-encoded, so that a quote or slash in it can
    // neither end the attribute nor split the path: "a/b" gives /thumb/a%2Fb.png.
    for (const TStubAlbum& album : FAlbums)
        xml += "<entry><gphoto:id>" + Escaped(QString::fromUtf8(album.ID)) + "</gphoto:id><title>" +
               Escaped(album.Name) + "</title><summary></summary><gphoto:name>" + album.ID +
               "</gphoto:name><gphoto:timestamp>1355270400000</gphoto:timestamp><gphoto:access>" +
               album.Access + "</gphoto:access><author><uri>" + base +
               "/home/stub</uri></author><media:group><media:thumbnail url='" + base + "/thumb/" +
               QUrl::toPercentEncoding(QString::fromUtf8(album.ID)) + ".png'/></media:group></entry>";
    xml += "</feed>";
    return TLoopbackHttpServer::Reply(200, xml, "application/atom+xml");
}

TStubResponse TAlbumServiceStub::Create(const TStubRequest& request) {
    std::lock_guard lock(FLock);
    // Counted before anything is decided, so a creation answered without an ID counts as well.
    ++FCreated;
    const QByteArray id = FCreateWithoutID ? QByteArray() : FCreatedID;
    TStubAlbum album{id, QString(), Element(request.Body, "gphoto:access")};
    const int open = request.Body.indexOf("<title type='text'>");
    const int close = request.Body.indexOf("</title>");
    // 19 is the length of the start tag searched for above. Without a title the name stays empty.
    if (open >= 0 && close > open)
        album.Name = Unescaped(request.Body.mid(open + 19, close - open - 19));
    // An album without an ID is answered but not kept, so no later feed lists it.
    if (!id.isEmpty())
        FAlbums.append(album);
    const QByteArray xml = "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gphoto='" + Namespace + "'>" +
                           (id.isEmpty() ? QByteArray() : "<gphoto:id>" + id + "</gphoto:id>") + "<title>" +
                           Escaped(album.Name) + "</title><gphoto:access>" + album.Access +
                           "</gphoto:access></entry>";
    return TLoopbackHttpServer::Reply(201, xml, "application/atom+xml");
}

TStubResponse TAlbumServiceStub::Upload(const TStubRequest& request) {
    int delay = 0;
    TStubUpload upload;
    upload.Path = request.Path;
    upload.Slug = request.Header("Slug");
    upload.Body = request.Body;
    // The media part: after the second part's headers up to the closing boundary.
    const int second =
        request.Body.indexOf("--END_OF_PART\r\nContent-Type: ", request.Body.indexOf("--END_OF_PART") + 1);
    // The search began one byte past the first boundary, so the first part's own Content-Type is
    // not taken for the media's. A body without a second part is still recorded, with no type or
    // media.
    if (second >= 0) {
        // 29 is the length of the marker: 13 for the boundary, 2 for the line end, 14 for
        // "Content-Type: ".
        const int typeStart = second + 29;
        const int typeEnd = request.Body.indexOf("\r\n", typeStart);
        upload.ContentType = request.Body.mid(typeStart, typeEnd - typeStart);
        // Skips the line end and the blank line, so Content-Type has to be the part's last header.
        const int mediaStart = typeEnd + 4;
        // Searched from the end, so that picture bytes resembling the boundary do not cut the
        // media short.
        const int mediaEnd = request.Body.lastIndexOf("\r\n--END_OF_PART--\r\n");
        upload.Media = request.Body.mid(mediaStart, mediaEnd - mediaStart);
    }
    int count = 0;
    {
        // The upload is recorded before the delay, so a test can see it in Uploads() while the
        // client still waits for the reply. The count taken here numbers the reply's links: the
        // first upload gets /photo/1.
        std::lock_guard lock(FLock);
        FUploads.append(upload);
        count = FUploads.size();
        delay = FUploadDelay;
    }
    // Sleeps with the lock released; otherwise the test's getters and setters would block for the
    // whole delay.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const QByteArray base = BaseUrl().toUtf8();
    const QByteArray id = QByteArray::number(count);
    const QByteArray xml = "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:gphoto='" + Namespace +
                           "'><title>" + upload.Slug + "</title><gphoto:size>" +
                           QByteArray::number(upload.Media.size()) +
                           "</gphoto:size><link rel='alternate' href='" + base + "/alt/" + id +
                           "'/><link rel='http://schemas.stub.test/photos/2007#canonical' href='" + base +
                           "/photo/" + id + "'/></entry>";
    return TLoopbackHttpServer::Reply(201, xml, "application/atom+xml");
}

TStubResponse TAlbumServiceStub::Shorten(const TStubRequest& request) {
    std::lock_guard lock(FLock);
    // Refused calls count too, and the count ends the short link: after one refusal the first link
    // given out ends in /2.
    ++FShortened;
    if (FShortenerFails)
        return TLoopbackHttpServer::Reply(400, "Shortening refused", "text/plain");
    // A body that is not a JSON object gives an empty longUrl and still a 200 reply.
    const QJsonObject object = QJsonDocument::fromJson(request.Body).object();
    const QString longUrl = object.value(QStringLiteral("longUrl")).toString();
    QJsonObject reply;
    reply.insert(QStringLiteral("kind"), QStringLiteral("urlshortener#url"));
    reply.insert(QStringLiteral("id"), QStringLiteral("http://") + QString::fromLatin1(ShortLinkHost()) +
                                           QStringLiteral("/") + QString::number(FShortened));
    reply.insert(QStringLiteral("longUrl"), longUrl);
    return TLoopbackHttpServer::Reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact),
                                      "application/json");
}
