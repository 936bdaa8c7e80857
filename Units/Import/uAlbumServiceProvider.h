#pragma once
// The album service provider: the signed-in user's albums, name, picture and free space, album creation
// and uploads, over the service's Atom feeds (protocol version 2) with OAuth 2.0. Every service call
// holds the provider's one lock and first makes sure of a token (CheckToken), so the first call of a run
// may show the sign-in window. Replies are read without namespace processing: names keep their prefix.
// The service's addresses and names come from settings (section "PhotoShare"); nothing is built in.

#include "uOAuth2.h"
#include "uPhotoShareInterfaces.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class QDomElement;

struct TAlbumServiceConfig {
    TOAuth2Config OAuth;
    QString ServiceUrl;        // the feeds' site, "https://host[:port]" without a trailing "/"
    QString ShortenerUrl;      // the URL-shortening service's site
    QString ShortLinkHost;     // the host of its short links
    QString PhotoNamespace;    // the "gphoto" prefix's namespace
    QString KindScheme;        // the category scheme of kinds
    QString AlbumKind;         // the category term of an album
    QString PhotoKind;         // the category term of a photo
    QString CanonicalRelation; // the "rel" of an item's canonical web page
};

// Each value of section "PhotoShare" ("ServiceUrl", "ShortenerUrl", "ShortLinkHost", "PhotoNamespace",
// "KindScheme", "AlbumKind", "PhotoKind", "CanonicalRelation" beside the OAuth keys), the user's
// settings else the machine's.
TAlbumServiceConfig ReadAlbumServiceConfig();
// Every value present, every address HTTPS (HTTP only to the loopback host).
bool IsAlbumServiceConfigComplete(const TAlbumServiceConfig& config);
bool IsAllowedServiceAddress(const QString& address);

// Wire dates: milliseconds since 1970-01-01 00:00 of the local date-time, no time-zone conversion;
// earlier dates are 0. Reading text that is no number gives the present moment.
qint64 DateToServiceMilliseconds(TDateTime date);
TDateTime ServiceMillisecondsToDate(const QString& text);

// The requests' bodies (pure).
QString XmlEscaped(const QString& text);
QByteArray AlbumEntryBody(const TAlbumServiceConfig& config, const QString& name, const QString& description,
                          TDateTime date, int access);
QString AccessWord(int access);
QByteArray PhotoEntryXml(const TAlbumServiceConfig& config, const QString& title, const QString& description);
QByteArray MultipartUploadBody(const QByteArray& entry, const QString& contentType, const QByteArray& media);
inline const QByteArray MultipartContentType = QByteArrayLiteral("multipart/related; boundary=END_OF_PART");
// The addresses (pure): the feed with its port written out, album creation, the upload into an album
// (the id percent-encoded; "default" for an empty one).
QString UserFeedUrl(const QString& serviceUrl);
QString AlbumCreationUrl(const QString& serviceUrl);
QString UploadUrl(const QString& serviceUrl, const QString& albumID);

// The reply readers: an unparsable reply, a document type or another root leaves every field empty.
struct TAlbumServiceAlbumFields {
    QString AlbumID, Name, Description, ThumbnailUrl, Url;
    TDateTime Date = 0;
    int Access = AccessPublic;
};
struct TAlbumServiceItemFields {
    QString Name, Description, ThumbnailUrl, Url;
    TDateTime Date = 0;
    qint64 Size = 0;
    int Width = 0, Height = 0;
};
struct TAlbumServiceUserFields {
    QString DisplayName, HomeUrl, PictureUrl;
    qint64 AvailableSpace = 0;
};
TAlbumServiceAlbumFields ReadAlbumEntry(const QString& xml);
TAlbumServiceItemFields ReadItemEntry(const QString& xml, const QString& canonicalRelation);
TAlbumServiceUserFields ReadUserFeed(const QString& xml);
// The XML texts of the "entry" children of the root "feed"; false when the reply is no such feed.
bool ReadFeedEntries(const QString& xml, QStringList& entries);

class TAlbumServiceProvider;

class TAlbumServiceAlbum : public IPhotoServiceAlbum {
public:
    TAlbumServiceAlbum(std::shared_ptr<TAlbumServiceProvider> provider, const QString& xml);
    bool UploadItem(const QString& fileName, const QString& title, const QString& description, TDateTime date,
                    const QString& contentType, QIODevice& stream, IUploadProgress* progress,
                    TPhotoServiceItemPtr& item) override;
    QString GetAlbumID() const override { return FFields.AlbumID; }
    QString GetName() const override { return FFields.Name; }
    QString GetDescription() const override { return FFields.Description; }
    TDateTime GetDate() const override { return FFields.Date; }
    QString GetUrl() const override { return FFields.Url; }
    int GetAccess() const override { return FFields.Access; }
    bool GetPreview(QImage& image, THTTPRequestContainer* container) override;
    const QString& Xml() const { return FXml; }
    const QString& ThumbnailUrl() const { return FFields.ThumbnailUrl; }

private:
    std::shared_ptr<TAlbumServiceProvider> FProvider;
    QString FXml;
    TAlbumServiceAlbumFields FFields;
};

class TAlbumServiceItem : public IPhotoServiceItem {
public:
    TAlbumServiceItem(const QString& xml, const QString& canonicalRelation);
    QString GetName() const override { return FFields.Name; }
    QString GetDescription() const override { return FFields.Description; }
    TDateTime GetDate() const override { return FFields.Date; }
    QString GetUrl() const override { return FFields.Url; }
    qint64 GetSize() const override { return FFields.Size; }
    int GetWidth() const override { return FFields.Width; }
    int GetHeight() const override { return FFields.Height; }
    bool GetPreview(QImage& image) override;
    bool GetItemFlag() const override { return false; }
    const QString& Xml() const { return FXml; }

private:
    QString FXml;
    TAlbumServiceItemFields FFields;
};

class TAlbumServiceUserInfo : public IPhotoServiceUserInfo {
public:
    explicit TAlbumServiceUserInfo(const QString& xml);
    bool GetUserAvatar(QImage& image) override;
    QString GetUserDisplayName() const override { return FFields.DisplayName; }
    QString GetHomeUrl() const override { return FFields.HomeUrl; }
    qint64 GetAvailableSpace() const override { return FFields.AvailableSpace; }
    const QString& PictureUrl() const { return FFields.PictureUrl; }

private:
    QString FXml;
    TAlbumServiceUserFields FFields;
};

inline const QString AlbumServiceScope = QStringLiteral("AlbumService");
inline const QString AlbumServiceLogo = QStringLiteral("ALBUMSERVICE_LOGO");

class TAlbumServiceProvider : public IPhotoShareProvider,
                              public std::enable_shared_from_this<TAlbumServiceProvider> {
public:
    // Without a sign-in the window (TOAuthSignInWindow) asks.
    explicit TAlbumServiceProvider(TAlbumServiceConfig config,
                                   std::shared_ptr<IOAuthSignIn> signIn = nullptr);

    bool InitializeService() override;
    QString GetProviderName() override;
    bool GetUserInfo(TPhotoServiceUserInfoPtr& info) override;
    bool GetAlbumList(TPhotoServiceAlbums& albums) override;
    bool CreateAlbum(const QString& name, const QString& description, TDateTime date, int access,
                     TPhotoServiceAlbumPtr& album) override;
    bool UploadPhoto(const QString& albumID, const QString& fileName, const QString& title,
                     const QString& description, TDateTime date, const QString& contentType,
                     QIODevice& stream, IUploadProgress* progress, TPhotoServiceItemPtr& item) override;
    bool IsFeatureSupported(const QString& feature) override;
    bool GetProviderImage(QImage& image) override;
    bool ChangeUser() override;
    QString GetAuthorizationUrl();

    const TAlbumServiceConfig& Config() const { return FConfig; }

private:
    // Under the lock: the client made once, and a token.
    void MakeClient();
    bool Ready(bool force);

    TAlbumServiceConfig FConfig;
    std::shared_ptr<IOAuthSignIn> FSignIn;
    std::mutex FLock;
    std::unique_ptr<TOAuth2> FOAuth;
    IUploadProgress* FProgress = nullptr;
};

// At start-up: with a complete configuration registers the provider and the share windows; otherwise
// nothing, and the share commands stay disabled.
void InstallAlbumService();
// The share windows' registration (uShareRegistration.cpp).
void RegisterShareForms();
