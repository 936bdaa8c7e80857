/*
 * Supplies the root of all places and its drives, and splits virtual paths from real ones. Listing
 * the root adds the user's home folder and then a drive for each mounted volume, with a chance to
 * stop after each. A drive gets its name first, from DriveName or from the caller, and then passes
 * through Finish for icon and child hint.
 */
#include "Zarvik.PathProviders.MyComputer.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "Zarvik.Utils.SystemImageLists.h"
#include "uDriveUtils.h"
#include "uFileUtils.h"

#include <QDir>

namespace Zarvik {

namespace {

const QString HomeItemName = QStringLiteral("My Computer");
const QString UnknownDriveName = QStringLiteral("unknown drive");
const QString VirtualMarker = QStringLiteral("::");
const QString SchemeMarker = QStringLiteral("://");

// Where the marker of a virtual path starts; -1 for a real path.
qsizetype VirtualMarkerIndex(const QString& path) {
    const qsizetype scheme = path.indexOf(SchemeMarker);
    // At 0 there is no room for a marker before it, and the -1 passed on below would make Qt
    // search from the end of the text.
    if (scheme <= 0)
        return -1;
    return path.lastIndexOf(VirtualMarker, scheme - 1);
}

// "Data" on "/mnt/data" gives "Data (/mnt/data)".
QString WithMountPoint(const QString& name, const QString& mountPoint) {
    if (name.isEmpty() || name == mountPoint)
        return mountPoint;
    return name + QStringLiteral(" (") + mountPoint + QLatin1Char(')');
}

QString DriveName(const QString& path, int options) {
    if (path.isEmpty())
        return UnknownDriveName;
    // Leaves before the volume is touched, which could block on a slow one.
    if (options & PATH_LOAD_FAST)
        return path;
    const int state = CheckDriveState(path);
    // These two states mean the volume could be listed; any other falls back to the type name.
    if (state == DriveEmpty || state == DriveHasEntries)
        return WithMountPoint(GetDriveDisplayLabel(path), path);
    return WithMountPoint(GetShellFileTypeName(path), path);
}

} // namespace

THomeItem::THomeItem() {
    // Set before the hook runs, so the hook has the last word on the name.
    SetDisplayName(HomeItemName);
    ApplyDisplayNameHook();
}

THomeItem::THomeItem(const QString& path, int options, int imageSize) : TPathItem(path, options, imageSize) {
    SetDisplayName(HomeItemName);
    ApplyDisplayNameHook();
    if (imageSize > 0 && !(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool THomeItem::LoadImage(int, int imageSize) {
    UpdateImage(nullptr);
    ApplyImageHook(imageSize);
    return true;
}

std::unique_ptr<TPathItem> THomeItem::InternalCreateNewInstance() const {
    return std::make_unique<THomeItem>();
}

TDriveItem::TDriveItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetDisplayName(DriveName(path, options));
    Finish(options);
}

TDriveItem::TDriveItem(const QString& path, const QString& displayName, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetDisplayName(displayName);
    Finish(options);
}

// Shared last step of both constructors. The image size comes from the base item, which has stored
// it by then.
void TDriveItem::Finish(int options) {
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, ImageSize());
    if (options & PATH_LOAD_CHECK_CHILDREN)
        SetChildHint(HasSubFolders(GetPath()));
}

bool TDriveItem::LoadImage(int, int imageSize) {
    // The old picture goes first, so an item without an icon does not keep a stale one.
    UpdateImage(nullptr);
    QImage icon = GetFileIcon(GetPath(), imageSize);
    if (icon.isNull())
        return false;
    UpdateImage(TPathImage::CreateFromIcon(std::move(icon)));
    return true;
}

std::unique_ptr<TPathItem> TDriveItem::InternalGetParent() const {
    return std::make_unique<THomeItem>();
}

std::unique_ptr<TPathItem> TDriveItem::InternalCreateNewInstance() const {
    return std::make_unique<TDriveItem>();
}

bool TMyComputerProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                                int options, int imageSize, int packetSize,
                                                const TLoadListCallBack& callBack) {
    // A stop after the home folder skips the volumes as well, but the final call below is still
    // made.
    bool stop = false;
    const QString home = QDir::homePath();
    // Without a known home path the listing starts with the volumes.
    if (!home.isEmpty()) {
        list.Add(std::make_unique<TDirectoryItem>(home, options, imageSize));
        stop = PacketBreak(sender, item, list, packetSize, callBack);
    }
    if (!stop) {
        for (const TMountEntry& volume : PathVolumes()) {
            list.Add(std::make_unique<TDriveItem>(volume.MountPoint, options, imageSize));
            if (PacketBreak(sender, item, list, packetSize, callBack))
                break;
        }
    }
    FinalCallBack(sender, item, list, callBack);
    return true;
}

bool TMyComputerProvider::SupportsItem(TPathItem* item) {
    // A null item fails the cast and the test after it, so the answer is false.
    return dynamic_cast<THomeItem*>(item) || (item && Supports(item->GetPath()));
}

std::unique_ptr<TPathItem> TMyComputerProvider::CreateFromPath(const QString& path) {
    // The empty path is the root; for any other the null result says that this provider makes no
    // item.
    if (path.isEmpty())
        return std::make_unique<THomeItem>();
    return nullptr;
}

bool IsVirtualPath(const QString& path) {
    return VirtualMarkerIndex(path) >= 0;
}

QString GetRealPath(const QString& path) {
    const qsizetype marker = VirtualMarkerIndex(path);
    return marker >= 0 ? path.left(marker) : path;
}

} // namespace Zarvik
