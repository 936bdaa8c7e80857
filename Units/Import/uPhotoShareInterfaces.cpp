/*
 * Holds the registered photo services in one list and maps video file names to upload content
 * types. Every manager method takes the same mutex, so threads may register, read and clear
 * concurrently; readers get copies of the shared pointers.
 */
#include "uPhotoShareInterfaces.h"

#include <QFileInfo>

void TPhotoShareManager::RegisterProvider(const TPhotoShareProviderPtr& provider) {
    std::lock_guard lock(FLock);
    FProviders.append(provider);
}

void TPhotoShareManager::FillProviders(TPhotoShareProviders& list) const {
    std::lock_guard lock(FLock);
    list.append(FProviders);
}

TPhotoShareProviderPtr TPhotoShareManager::FirstProvider() const {
    std::lock_guard lock(FLock);
    // The returned pointer shares ownership, so the provider outlives a later Clear for as long as
    // the caller holds it.
    return FProviders.isEmpty() ? nullptr : FProviders.first();
}

void TPhotoShareManager::Clear() {
    std::lock_guard lock(FLock);
    FProviders.clear();
}

TPhotoShareManager& PhotoShareManager() {
    static TPhotoShareManager manager;
    return manager;
}

QString GetVideoMimeType(const QString& fileName) {
    // Only the part after the last dot counts, in lower case: "a.b.MP4" gives "mp4".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QString ext = u'.' + suffix;
    if (ext == u".3gp2" || ext == u".3gpp" || ext == u".3gp" || ext == u".3g2")
        return QStringLiteral("video/3gpp");
    if (ext == u".avi")
        return QStringLiteral("video/avi");
    if (ext == u".mov")
        return QStringLiteral("video/quicktime");
    if (ext == u".mp4")
        return QStringLiteral("video/mp4");
    if (ext == u".mpeg")
        return QStringLiteral("video/mpeg");
    if (ext == u".mpeg4")
        return QStringLiteral("video/mpeg4");
    if (ext == u".asf")
        return QStringLiteral("video/x-ms-asf");
    if (ext == u".wmv")
        return QStringLiteral("video/x-ms-wmv");
    // Other suffixes are passed on as the subtype: "clip.mkv" gives "video/mkv", and a name
    // without a suffix gives just "video/".
    return QStringLiteral("video/") + suffix;
}
