#pragma once
// What the share windows and the share thread need of an online photo service, so that they never see
// the service's classes: the provider, its albums, uploaded items, the signed-in user and an upload
// progress receiver. Objects are held by shared pointers; the provider serialises its own calls, which
// come from worker threads. TPhotoShareManager is the process-wide list of registered providers.

#include "uDateTime.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class QIODevice;
class QImage;
class THTTPRequestContainer;
class IPhotoShareProvider;

// Access of an album, shared by the windows and the service.
inline constexpr int AccessPublic = 1;
inline constexpr int AccessProtected = 2; // anyone with the link
inline constexpr int AccessPrivate = 3;   // only the owner

class IUploadProgress {
public:
    virtual ~IUploadProgress() = default;
    // Called repeatedly during an upload; setting cancel aborts the transfer.
    virtual void OnProgress(IPhotoShareProvider& sender, bool& cancel, qint64 total, qint64 done) = 0;
};

class IPhotoServiceItem {
public:
    virtual ~IPhotoServiceItem() = default;
    virtual QString GetName() const = 0;
    virtual QString GetDescription() const = 0;
    virtual TDateTime GetDate() const = 0;
    virtual QString GetUrl() const = 0; // the item's web page
    virtual qint64 GetSize() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Downloads the thumbnail; false on any failure. Blocking.
    virtual bool GetPreview(QImage& image) = 0;
    virtual bool GetItemFlag() const = 0;
};
using TPhotoServiceItemPtr = std::shared_ptr<IPhotoServiceItem>;

class IPhotoServiceAlbum {
public:
    virtual ~IPhotoServiceAlbum() = default;
    // Uploads into this album. Blocking; raises for network and service errors.
    virtual bool UploadItem(const QString& fileName, const QString& title, const QString& description,
                            TDateTime date, const QString& contentType, QIODevice& stream,
                            IUploadProgress* progress, TPhotoServiceItemPtr& item) = 0;
    virtual QString GetAlbumID() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetDescription() const = 0;
    virtual TDateTime GetDate() const = 0;
    virtual QString GetUrl() const = 0;
    virtual int GetAccess() const = 0;
    // Downloads the thumbnail through the container (or one of its own); false on any failure.
    virtual bool GetPreview(QImage& image, THTTPRequestContainer* container) = 0;
};
using TPhotoServiceAlbumPtr = std::shared_ptr<IPhotoServiceAlbum>;
using TPhotoServiceAlbums = QList<TPhotoServiceAlbumPtr>;

class IPhotoServiceUserInfo {
public:
    virtual ~IPhotoServiceUserInfo() = default;
    virtual bool GetUserAvatar(QImage& image) = 0;
    virtual QString GetUserDisplayName() const = 0;
    virtual QString GetHomeUrl() const = 0;
    virtual qint64 GetAvailableSpace() const = 0;
};
using TPhotoServiceUserInfoPtr = std::shared_ptr<IPhotoServiceUserInfo>;

class IPhotoShareProvider {
public:
    virtual ~IPhotoShareProvider() = default;
    virtual bool InitializeService() = 0;
    virtual QString GetProviderName() = 0;
    // The service calls below block and may show the sign-in window; they raise for network errors.
    virtual bool GetUserInfo(TPhotoServiceUserInfoPtr& info) = 0;
    // Appends the user's albums.
    virtual bool GetAlbumList(TPhotoServiceAlbums& albums) = 0;
    virtual bool CreateAlbum(const QString& name, const QString& description, TDateTime date, int access,
                             TPhotoServiceAlbumPtr& album) = 0;
    // An empty album id is the service's default album.
    virtual bool UploadPhoto(const QString& albumID, const QString& fileName, const QString& title,
                             const QString& description, TDateTime date, const QString& contentType,
                             QIODevice& stream, IUploadProgress* progress, TPhotoServiceItemPtr& item) = 0;
    virtual bool IsFeatureSupported(const QString& feature) = 0;
    virtual bool GetProviderImage(QImage& image) = 0;
    // Signs in again, offering another account.
    virtual bool ChangeUser() = 0;
};
using TPhotoShareProviderPtr = std::shared_ptr<IPhotoShareProvider>;
using TPhotoShareProviders = QList<TPhotoShareProviderPtr>;

class TPhotoShareManager {
public:
    void RegisterProvider(const TPhotoShareProviderPtr& provider);
    // Appends every registered provider, in registration order.
    void FillProviders(TPhotoShareProviders& list) const;
    // The first registered provider; null when none is.
    TPhotoShareProviderPtr FirstProvider() const;
    // Test use: forgets every provider.
    void Clear();

private:
    mutable std::mutex FLock;
    TPhotoShareProviders FProviders;
};

TPhotoShareManager& PhotoShareManager();

// The MIME type a video file is uploaded with.
QString GetVideoMimeType(const QString& fileName);
