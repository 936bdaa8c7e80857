/*
 * Talks to a web album service by sending Atom XML and reading the Atom replies into plain field
 * structs. The free functions build addresses and request bodies and parse replies without
 * touching the network. TAlbumServiceProvider does the network calls: it takes FLock, has Ready
 * make the client and check the token, sends the request and wraps the reply text in an album,
 * item or user object, which parses it once on construction. An album keeps its provider alive and
 * sends uploads back through it. InstallAlbumService registers the provider only when the settings
 * are complete.
 */
#include "uAlbumServiceProvider.h"

#include "uFormOAuthSignIn.h"
#include "uIconUtils.h"
#include "uInternetProxy.h"
#include "uTranslate.h"
#include "uUserSecrets.h"

#include <QBuffer>
#include <QDomDocument>
#include <QIODevice>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

constexpr double UnixEpochDays = 25569.0; // 1970-01-01 as a TDateTime

const QString FeedPath = QStringLiteral("/data/feed/api/user/default");
const QByteArray AtomContentType = QByteArrayLiteral("application/atom+xml");
const QString AtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");
const QString MediaNamespace = QStringLiteral("http://search.yahoo.com/mrss/");

// The names in braces must match the list in AlbumEntryBody, since FillTemplate leaves an unknown
// name in the text as it is. Attributes are quoted with apostrophes, so values put into them must
// have their apostrophes escaped, which XmlEscaped does.
const QString AlbumTemplate = QStringLiteral(
    "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/' "
    "xmlns:gphoto='{namespace}'><title type='text'>{title}</title><summary type='text'>{summary}</summary>"
    "<gphoto:location>{location}</gphoto:location><gphoto:access>{access}</gphoto:access>"
    "<gphoto:timestamp>{date}</gphoto:timestamp><media:group><media:keywords>{keywords}</media:keywords>"
    "</media:group><category scheme='{scheme}' term='{kind}'></category></entry>");
// Declares no "gphoto" or "media" prefix because none of its elements use one; an element with a
// prefix added here needs its xmlns declaration too.
const QString PhotoTemplate = QStringLiteral(
    "<entry xmlns='http://www.w3.org/2005/Atom'><title>{title}</title><summary>{summary}</summary>"
    "<category scheme='{scheme}' term='{kind}'/></entry>");

// Compared as whole strings, case included, by IsFeatureSupported, so the braces and capitals are
// part of each value.
const QStringList SupportedFeatures = {QStringLiteral("{06213CD9-35C9-4FA8-B21D-4D7628347DEC}"),
                                       QStringLiteral("{7258EB96-A9FE-4E63-8035-2F94680EC320}"),
                                       QStringLiteral("{0D4C568C-C3E7-45DD-9E61-47D529480D0E}")};

// All placeholders in one pass: a value holding "{date}" stays as it is.
QString FillTemplate(const QString& text, const QList<std::pair<QString, QString>>& values) {
    // Matches lower-case letters only, so a placeholder with a digit, capital or underscore would
    // not be filled.
    static const QRegularExpression placeholder(QStringLiteral("\\{[a-z]+\\}"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Copies the literal text between the previous placeholder and this one. The search runs
        // over the template and never over the result, so inserted values are not scanned again.
        result += text.mid(last, match.capturedStart() - last);
        // Starts as the placeholder itself, which is what stays in the output when no name in the
        // list matches.
        QString value = match.captured();
        for (const auto& [name, replacement] : values)
            if (u'{' + name + u'}' == match.captured()) {
                value = replacement;
                break;
            }
        result += value;
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

// The root element of the reply when it parses and has that name; no document types.
QDomElement Root(const QString& xml, const QString& name, QDomDocument& document) {
    // Checked on the raw text before parsing, so the parser never gets to see an entity
    // declaration. The match is purely textual: a reply with these words inside a comment or CDATA
    // section is refused as well.
    if (xml.contains(QStringLiteral("<!DOCTYPE"), Qt::CaseInsensitive) ||
        xml.contains(QStringLiteral("<!ENTITY"), Qt::CaseInsensitive))
        return QDomElement();
    if (!document.setContent(xml))
        return QDomElement();
    const QDomElement root = document.documentElement();
    // The document belongs to the caller, which keeps the parsed tree in its hands while it reads
    // from the returned element. A wrong root name gives a null element, the same answer as a
    // parse failure.
    return root.nodeName() == name ? root : QDomElement();
}

// Looks at direct children only and takes the first with that name, prefix included. A null parent
// has no children and gives a null element, so calls can be nested without checks between them:
// Child(Child(entry, "author"), "uri") is simply null when there is no author.
QDomElement Child(const QDomElement& parent, const QString& name) {
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isElement() && node.nodeName() == name)
            return node.toElement();
    return QDomElement();
}

// A missing child and an empty one both give an empty string; callers that must tell them apart
// use Child and isNull.
QString ChildText(const QDomElement& parent, const QString& name) {
    return Child(parent, name).text();
}

// Text that is empty, not a whole number or too large for 64 bits counts as 0.
qint64 Number(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString Thumbnail(const QDomElement& entry) {
    return Child(Child(entry, QStringLiteral("media:group")), QStringLiteral("media:thumbnail"))
        .attribute(QStringLiteral("url"));
}

QString PortedBase(const QString& serviceUrl) {
    QUrl url(serviceUrl);
    const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    url.setPort(url.port(https ? 443 : 80));
    QString text = url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// Unlike PortedBase, leaves the port and any path as configured and only drops trailing slashes,
// so that appending FeedPath, which starts with one, gives no double slash.
QString Base(const QString& serviceUrl) {
    QString text = serviceUrl;
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

// Takes the values as they are, without checks; InstallAlbumService passes the result to
// IsAlbumServiceConfigComplete before using it.
TAlbumServiceConfig ReadAlbumServiceConfig() {
    TAlbumServiceConfig config;
    config.OAuth = ReadOAuth2Config();
    config.ServiceUrl = ReadPhotoShareSetting(QStringLiteral("ServiceUrl"));
    config.ShortenerUrl = ReadPhotoShareSetting(QStringLiteral("ShortenerUrl"));
    config.ShortLinkHost = ReadPhotoShareSetting(QStringLiteral("ShortLinkHost"));
    config.PhotoNamespace = ReadPhotoShareSetting(QStringLiteral("PhotoNamespace"));
    config.KindScheme = ReadPhotoShareSetting(QStringLiteral("KindScheme"));
    config.AlbumKind = ReadPhotoShareSetting(QStringLiteral("AlbumKind"));
    config.PhotoKind = ReadPhotoShareSetting(QStringLiteral("PhotoKind"));
    config.CanonicalRelation = ReadPhotoShareSetting(QStringLiteral("CanonicalRelation"));
    return config;
}

bool IsAllowedServiceAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    const QString host = url.host().toLower();
    return scheme == u"http" && (host == u"127.0.0.1" || host == u"localhost" || host == u"::1");
}

// Addresses must pass IsAllowedServiceAddress, which also rules out empty ones; the other values
// only have to hold something besides white space. A new setting that requests depend on should be
// added to one of the two lists.
bool IsAlbumServiceConfigComplete(const TAlbumServiceConfig& config) {
    for (const QString* address : {&config.OAuth.AuthorizationUrl, &config.OAuth.TokenUrl,
                                   &config.OAuth.HomeUrl, &config.ServiceUrl, &config.ShortenerUrl})
        if (!IsAllowedServiceAddress(*address))
            return false;
    for (const QString* value :
         {&config.OAuth.ClientID, &config.OAuth.Scope, &config.ShortLinkHost, &config.PhotoNamespace,
          &config.KindScheme, &config.AlbumKind, &config.PhotoKind, &config.CanonicalRelation})
        if (value->trimmed().isEmpty())
            return false;
    return true;
}

// A TDateTime counts days, with the time of day as the fraction: 25570.5 is 1.5 days after the
// epoch and gives 129600000. Rounding is needed because most fractions of a day are not exact in a
// double, and plain truncation could lose a millisecond.
qint64 DateToServiceMilliseconds(TDateTime date) {
    const double ms = std::round((double(date) - UnixEpochDays) * MSecsPerDay);
    return ms < 0 ? 0 : qint64(ms);
}

// The reverse of DateToServiceMilliseconds: "129600000" gives 25570.5. Negative numbers are
// accepted here and give dates before 1970.
TDateTime ServiceMillisecondsToDate(const QString& text) {
    bool ok = false;
    const qint64 ms = text.trimmed().toLongLong(&ok);
    if (!ok)
        return Now();
    return TDateTime(UnixEpochDays + double(ms) / MSecsPerDay);
}

// toHtmlEscaped handles the ampersand, angle brackets and double quote but leaves the apostrophe,
// which would end an attribute in the templates. The apostrophe is replaced last, since otherwise
// the ampersand of its entity would be escaped again.
QString XmlEscaped(const QString& text) {
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;"));
}

// Any value other than the two named constants becomes "public", and ReadAlbumEntry likewise reads
// an unknown word as public.
QString AccessWord(int access) {
    if (access == AccessProtected)
        return QStringLiteral("protected");
    if (access == AccessPrivate)
        return QStringLiteral("private");
    return QStringLiteral("public");
}

QByteArray AlbumEntryBody(const TAlbumServiceConfig& config, const QString& name, const QString& description,
                          TDateTime date, int access) {
    // Texts and settings go through XmlEscaped; the date and access word need no escaping, as they
    // consist of digits or fixed letters. Location and keywords are sent as empty elements.
    return FillTemplate(AlbumTemplate,
                        {{QStringLiteral("namespace"), XmlEscaped(config.PhotoNamespace)},
                         {QStringLiteral("scheme"), XmlEscaped(config.KindScheme)},
                         {QStringLiteral("kind"), XmlEscaped(config.AlbumKind)},
                         {QStringLiteral("title"), XmlEscaped(name)},
                         {QStringLiteral("summary"), XmlEscaped(description)},
                         {QStringLiteral("location"), QString()},
                         {QStringLiteral("date"), QString::number(DateToServiceMilliseconds(date))},
                         {QStringLiteral("keywords"), QString()},
                         {QStringLiteral("access"), AccessWord(access)}})
        .toUtf8();
}

QByteArray PhotoEntryXml(const TAlbumServiceConfig& config, const QString& title,
                         const QString& description) {
    return FillTemplate(PhotoTemplate, {{QStringLiteral("scheme"), XmlEscaped(config.KindScheme)},
                                        {QStringLiteral("kind"), XmlEscaped(config.PhotoKind)},
                                        {QStringLiteral("title"), XmlEscaped(title)},
                                        {QStringLiteral("summary"), XmlEscaped(description)}})
        .toUtf8();
}

// Two parts in fixed order: the Atom entry, then the media bytes unchanged. The END_OF_PART
// delimiter must equal the boundary named in MultipartContentType, and the closing one carries two
// more dashes, or the receiver cannot split the body.
QByteArray MultipartUploadBody(const QByteArray& entry, const QString& contentType, const QByteArray& media) {
    QByteArray body = QByteArrayLiteral("\xEF\xBB\xBF");
    body += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    body += "MIME-version: 1.0\r\n\r\nMedia multipart posting\r\n";
    body += "--END_OF_PART\r\nContent-Type: application/atom+xml\r\n\r\n" + entry + "\r\n\r\n";
    body += "--END_OF_PART\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n" + media;
    body += "\r\n--END_OF_PART--\r\n";
    return body;
}

QString UserFeedUrl(const QString& serviceUrl) {
    return PortedBase(serviceUrl) + FeedPath;
}

QString AlbumCreationUrl(const QString& serviceUrl) {
    return Base(serviceUrl) + FeedPath;
}

QString UploadUrl(const QString& serviceUrl, const QString& albumID) {
    // Percent-encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" rather than
    // adding a level to the path.
    const QString id = albumID.isEmpty() ? QStringLiteral("default") : albumID;
    return Base(serviceUrl) + FeedPath + QStringLiteral("/albumid/") +
           QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// A reply that is not an entry returns the defaults, with date 0 and public access. An entry
// without a readable timestamp gets the present moment instead.
TAlbumServiceAlbumFields ReadAlbumEntry(const QString& xml) {
    TAlbumServiceAlbumFields fields;
    QDomDocument document;
    const QDomElement entry = Root(xml, QStringLiteral("entry"), document);
    if (entry.isNull())
        return fields;
    fields.AlbumID = ChildText(entry, QStringLiteral("gphoto:id"));
    fields.Name = ChildText(entry, QStringLiteral("title"));
    fields.Description = ChildText(entry, QStringLiteral("summary"));
    fields.Date = ServiceMillisecondsToDate(ChildText(entry, QStringLiteral("gphoto:timestamp")));
    fields.ThumbnailUrl = Thumbnail(entry);
    const QDomElement uri = Child(Child(entry, QStringLiteral("author")), QStringLiteral("uri"));
    const QDomElement name = Child(entry, QStringLiteral("gphoto:name"));
    if (!uri.isNull() && !name.isNull())
        fields.Url = uri.text() + u'/' + name.text();
    const QString access = ChildText(entry, QStringLiteral("gphoto:access"));
    fields.Access = access == u"private"     ? AccessPrivate
                    : access == u"protected" ? AccessProtected
                                             : AccessPublic;
    return fields;
}

TAlbumServiceItemFields ReadItemEntry(const QString& xml, const QString& canonicalRelation) {
    TAlbumServiceItemFields fields;
    QDomDocument document;
    const QDomElement entry = Root(xml, QStringLiteral("entry"), document);
    if (entry.isNull())
        return fields;
    fields.Name = ChildText(entry, QStringLiteral("title"));
    fields.Description = ChildText(entry, QStringLiteral("summary"));
    fields.Date = ServiceMillisecondsToDate(ChildText(entry, QStringLiteral("gphoto:timestamp")));
    fields.Size = Number(ChildText(entry, QStringLiteral("gphoto:size")));
    fields.Width = int(Number(ChildText(entry, QStringLiteral("gphoto:width"))));
    fields.Height = int(Number(ChildText(entry, QStringLiteral("gphoto:height"))));
    fields.ThumbnailUrl = Thumbnail(entry);
    QString canonical, alternate;
    bool hasCanonical = false;
    for (QDomNode node = entry.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || node.nodeName() != u"link")
            continue;
        const QDomElement link = node.toElement();
        const QString rel = link.attribute(QStringLiteral("rel"));
        // A link without a "rel" attribute reads as an empty string, so without the first test an
        // empty canonicalRelation would match it.
        if (!canonicalRelation.isEmpty() && rel == canonicalRelation) {
            canonical = link.attribute(QStringLiteral("href"));
            hasCanonical = true;
        } else if (rel == u"alternate") {
            alternate = link.attribute(QStringLiteral("href"));
        }
    }
    // The flag, not the text, decides: a canonical link wins even when its href is empty. Among
    // several links with the same relation the last one counts.
    fields.Url = hasCanonical ? canonical : alternate;
    return fields;
}

TAlbumServiceUserFields ReadUserFeed(const QString& xml) {
    TAlbumServiceUserFields fields;
    QDomDocument document;
    const QDomElement feed = Root(xml, QStringLiteral("feed"), document);
    if (feed.isNull())
        return fields;
    const QDomElement author = Child(feed, QStringLiteral("author"));
    fields.DisplayName = ChildText(author, QStringLiteral("name"));
    fields.HomeUrl = ChildText(author, QStringLiteral("uri"));
    fields.PictureUrl = ChildText(feed, QStringLiteral("icon"));
    const QDomElement limit = Child(feed, QStringLiteral("gphoto:quotalimit"));
    const QDomElement current = Child(feed, QStringLiteral("gphoto:quotacurrent"));
    // Free space is worked out only when both numbers are present, otherwise it stays 0: a limit
    // of 1000 with 250 used gives 750. The result is negative when more is used than the limit
    // allows.
    if (!limit.isNull() && !current.isNull())
        fields.AvailableSpace = Number(limit.text()) - Number(current.text());
    return fields;
}

// Adds to the caller's list without clearing it, and leaves it untouched when the reply is
// refused.
bool ReadFeedEntries(const QString& xml, QStringList& entries) {
    QDomDocument document;
    const QDomElement feed = Root(xml, QStringLiteral("feed"), document);
    if (feed.isNull())
        return false;
    for (QDomNode node = feed.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || node.nodeName() != u"entry")
            continue;
        // The entry alone, with the feed's namespace declarations, so that it reads on its own.
        QDomDocument single;
        // A deep copy owned by the new document, so the feed's own tree is not changed while the
        // loop walks it.
        QDomElement copy = single.importNode(node, true).toElement();
        const QDomNamedNodeMap attributes = feed.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            // Prefixes such as "gphoto" and "media" may be declared on the feed alone. A
            // declaration the entry already has is kept, since it is the one that applies inside
            // the entry.
            if (attribute.name().startsWith(QStringLiteral("xmlns")) && !copy.hasAttribute(attribute.name()))
                copy.setAttribute(attribute.name(), attribute.value());
        }
        single.appendChild(copy);
        // An indent of -1 makes toString add no white space, so the texts of the entry stay as
        // received.
        entries.append(single.toString(-1));
    }
    return true;
}

// The shared pointer keeps the provider alive for as long as the album is held, so UploadItem can
// use it without a check.
TAlbumServiceAlbum::TAlbumServiceAlbum(std::shared_ptr<TAlbumServiceProvider> provider, const QString& xml)
    : FProvider(std::move(provider)), FXml(xml), FFields(ReadAlbumEntry(xml)) {}

bool TAlbumServiceAlbum::UploadItem(const QString& fileName, const QString& title, const QString& description,
                                    TDateTime date, const QString& contentType, QIODevice& stream,
                                    IUploadProgress* progress, TPhotoServiceItemPtr& item) {
    return FProvider->UploadPhoto(FFields.AlbumID, fileName, title, description, date, contentType, stream,
                                  progress, item);
}

// Does not take the provider's lock; it needs only the configuration and this album's own fields.
// The caller's request container is handed on only when HasProxyForUrl says no for the home
// address.
bool TAlbumServiceAlbum::GetPreview(QImage& image, THTTPRequestContainer* container) {
    const QString home = FProvider->Config().OAuth.HomeUrl;
    return LoadImageFromUrl(FFields.ThumbnailUrl, image, HasProxyForUrl(home) ? nullptr : container, home);
}

TAlbumServiceItem::TAlbumServiceItem(const QString& xml, const QString& canonicalRelation)
    : FXml(xml), FFields(ReadItemEntry(xml, canonicalRelation)) {}

bool TAlbumServiceItem::GetPreview(QImage& image) {
    return LoadImageFromUrl(FFields.ThumbnailUrl, image);
}

TAlbumServiceUserInfo::TAlbumServiceUserInfo(const QString& xml) : FXml(xml), FFields(ReadUserFeed(xml)) {}

bool TAlbumServiceUserInfo::GetUserAvatar(QImage& image) {
    return LoadImageFromUrl(FFields.PictureUrl, image);
}

// A caller can pass its own IOAuthSignIn to replace the window. The client is not made here but on
// first use, in MakeClient.
TAlbumServiceProvider::TAlbumServiceProvider(TAlbumServiceConfig config, std::shared_ptr<IOAuthSignIn> signIn)
    : FConfig(std::move(config)),
      FSignIn(signIn ? std::move(signIn) : std::make_shared<TOAuthSignInWindow>()) {}

// Makes the client but asks for no token, so success here does not mean that a user is signed in.
bool TAlbumServiceProvider::InitializeService() {
    std::lock_guard lock(FLock);
    MakeClient();
    return true;
}

// Must be called with FLock held, and so must not take it itself: std::mutex cannot be locked
// twice by one thread. Later calls keep the existing client and do not read the stored refresh
// token again.
void TAlbumServiceProvider::MakeClient() {
    if (!FOAuth) {
        FOAuth = std::make_unique<TOAuth2>(FConfig.OAuth);
        FOAuth->SetRefreshToken(ReadUserSecret(PhotoShareSection, RefreshTokenKey));
        // Capturing this is sound because the provider owns the client. Progress is passed on only
        // while UploadPhoto has set FProgress and the total is known. The listener therefore runs
        // with FLock held and must not call a provider method that locks; it stops the transfer
        // through the cancel reference.
        FOAuth->SetOnProgress([this](TOAuth2&, bool& cancel, qint64 total, qint64 done) {
            if (FProgress && total != 0)
                FProgress->OnProgress(*this, cancel, total, done);
        });
    }
}

// Also relies on the caller holding FLock. Service calls pass false; ChangeUser passes true.
bool TAlbumServiceProvider::Ready(bool force) {
    MakeClient();
    return CheckToken(*FOAuth, force, *FSignIn);
}

QString TAlbumServiceProvider::GetProviderName() {
    return TranslateText(QStringLiteral("Web albums"), AlbumServiceScope);
}

bool TAlbumServiceProvider::GetUserInfo(TPhotoServiceUserInfoPtr& info) {
    std::lock_guard lock(FLock);
    if (!Ready(false))
        return false;
    // The user's details and the album list come from the same feed address: ReadUserFeed takes
    // the author and quota from it, ReadFeedEntries the albums. The info argument is set only on
    // success.
    const QString reply = FOAuth->Get(UserFeedUrl(FConfig.ServiceUrl));
    if (reply.isEmpty())
        return false;
    info = std::make_shared<TAlbumServiceUserInfo>(reply);
    return true;
}

bool TAlbumServiceProvider::GetAlbumList(TPhotoServiceAlbums& albums) {
    std::lock_guard lock(FLock);
    if (!Ready(false))
        return false;
    const QString reply = FOAuth->Get(UserFeedUrl(FConfig.ServiceUrl));
    if (reply.isEmpty())
        return false;
    QStringList entries;
    ReadFeedEntries(reply, entries);
    // Appends to the caller's list without clearing it. shared_from_this requires the provider to
    // be owned by a shared_ptr and throws otherwise, so it must not be created on the stack.
    for (const QString& entry : entries)
        albums.append(std::make_shared<TAlbumServiceAlbum>(shared_from_this(), entry));
    return true;
}

bool TAlbumServiceProvider::CreateAlbum(const QString& name, const QString& description, TDateTime date,
                                        int access, TPhotoServiceAlbumPtr& album) {
    std::lock_guard lock(FLock);
    if (!Ready(false))
        return false;
    const QString reply = FOAuth->Post(AlbumCreationUrl(FConfig.ServiceUrl), AtomContentType,
                                       AlbumEntryBody(FConfig, name, description, date, access));
    if (reply.isEmpty())
        return false;
    // The service answers with the entry of the new album, which is parsed like one from the list.
    // The caller's pointer is set only after the id has been checked.
    auto created = std::make_shared<TAlbumServiceAlbum>(shared_from_this(), reply);
    // Without an id the uploads would go to no album.
    if (created->GetAlbumID().isEmpty())
        return false;
    album = created;
    return true;
}

bool TAlbumServiceProvider::UploadPhoto(const QString& albumID, const QString& fileName, const QString& title,
                                        const QString& description, TDateTime /*date*/,
                                        const QString& contentType, QIODevice& stream,
                                        IUploadProgress* progress, TPhotoServiceItemPtr& item) {
    // Called directly or through TAlbumServiceAlbum::UploadItem, which takes no lock itself. The
    // date argument is ignored, as the photo entry has no field for it.
    std::lock_guard lock(FLock);
    if (!Ready(false))
        return false;
    // The part after the last slash: "C:/Photos/a b.jpg" gives "a b.jpg".
    const QString shortName = fileName.section(u'/', -1);
    // The stream is read from its current position to the end and copied into the body, so the
    // whole file is held in memory during the upload.
    const QByteArray body =
        MultipartUploadBody(PhotoEntryXml(FConfig, title, description), contentType, stream.readAll());
    // Encoded before the conversion because Latin-1 cannot hold every character a file name may
    // have. It has to be set before the Post it belongs to.
    FOAuth->SetSlug(UrlEncode(shortName).toLatin1());
    // Set after Ready, so token requests report nothing to the upload's listener. The pointer is
    // borrowed for this one Post and cleared on both the normal and the exception path; otherwise
    // a later request would call a listener that may be gone.
    FProgress = progress;
    QString reply;
    try {
        reply = FOAuth->Post(UploadUrl(FConfig.ServiceUrl, albumID), MultipartContentType, body);
    } catch (...) {
        FProgress = nullptr;
        throw;
    }
    FProgress = nullptr;
    if (reply.isEmpty())
        return false;
    item = std::make_shared<TAlbumServiceItem>(reply, FConfig.CanonicalRelation);
    return true;
}

bool TAlbumServiceProvider::IsFeatureSupported(const QString& feature) {
    return SupportedFeatures.contains(feature);
}

// The image is overwritten even on failure, when it is left null.
bool TAlbumServiceProvider::GetProviderImage(QImage& image) {
    image = LoadIconFromResourceEx(AlbumServiceLogo, 32);
    return !image.isNull();
}

// Keeps the same client object and only asks for a new sign-in, so albums already handed out go on
// using this provider.
bool TAlbumServiceProvider::ChangeUser() {
    std::lock_guard lock(FLock);
    return Ready(true);
}

// Needs the client but no token, so it calls MakeClient rather than Ready.
QString TAlbumServiceProvider::GetAuthorizationUrl() {
    std::lock_guard lock(FLock);
    MakeClient();
    return FOAuth->GetAuthorizationUrl();
}

void InstallAlbumService() {
    const TAlbumServiceConfig config = ReadAlbumServiceConfig();
    if (!IsAlbumServiceConfigComplete(config))
        return;
    // Made with make_shared because GetAlbumList and CreateAlbum hand out shared pointers to the
    // provider. The early return above means the provider and the share windows are registered
    // together or not at all.
    PhotoShareManager().RegisterProvider(std::make_shared<TAlbumServiceProvider>(config));
    RegisterShareForms();
}
