/*
 * Maps absolute POSIX paths to items, lists folders and deletes files. A listing takes the entries
 * of a folder from the platform layer, wraps each in a folder or file item, adds it to the
 * caller's collection and lets PacketBreak decide whether to go on; FinalCallBack closes it.
 * Listed files receive size and time on the way, so GetFileSize goes to the disk only for a file
 * item without them. Upwards, InternalGetParent chooses between a folder, a drive and the home
 * item.
 */
#include "Zarvik.PathProviders.FileSystem.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "Zarvik.Utils.SystemImageLists.h"
#include "uDriveUtils.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uPathUtils.h"
#include "uPlatformFiles.h"

#include <QDateTime>

namespace Zarvik {

namespace {

const QChar Slash = u'/';
const QChar BackSlash = u'\\';
const QChar Dot = u'.';

// "/a//" gives "/a", and "/" gives an empty text, which LastPart has to allow for.
QString WithoutTrailingSlashes(QString path) {
    while (path.endsWith(Slash))
        path.chop(1);
    return path;
}

QString LastPart(const QString& path) {
    const QString trimmed = WithoutTrailingSlashes(path);
    // "/home/pics/" is trimmed to "/home/pics" and gives "pics". Without a slash lastIndexOf is
    // -1, so mid starts at 0 and the whole text is the name.
    const QString name = trimmed.mid(trimmed.lastIndexOf(Slash) + 1);
    // The root has no last part: it is named by itself.
    return name.isEmpty() ? path : name;
}

} // namespace

// The creation time stands in until SetFileInfo or GetFileSize brings the real one.
TFSItem::TFSItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize), FTime(QDateTime::currentMSecsSinceEpoch()), FHasTime(true) {
    SetDisplayName(LastPart(path));
    // Called from a constructor, this reaches TFSItem's own LoadImage, even while a derived item
    // is being built.
    if (imageSize > 0 && !(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TFSItem::LoadImage(int, int imageSize) {
    UpdateImage(TPathImage::CreateFromIcon(GetFileIcon(GetPath(), imageSize)));
    return true;
}

TDateTime TFSItem::TimeStamp() const {
    return FHasTime ? FileTimeToLocalDateTime(FTime) : 0;
}

// Setting FSizeKnown here is what keeps TFileItem::GetFileSize from looking the file up again.
void TFSItem::SetFileInfo(qint64 size, TFileTime modified) {
    FSize = size;
    FTime = modified;
    FHasTime = true;
    FSizeKnown = true;
}

std::unique_ptr<TPathItem> TFSItem::InternalGetParent() const {
    const QString path = WithoutTrailingSlashes(GetPath());
    const QString folder = FolderOfFile(path);
    if (folder.isEmpty())
        return std::make_unique<THomeItem>();
    // PATH_LOAD_FAST names the drive by its path, so going up does not wait for a volume label.
    if (IsDrive(folder, PathVolumeMountPoints()))
        return std::make_unique<TDriveItem>(folder, PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0);
    return std::make_unique<TDirectoryItem>(folder, PATH_LOAD_NO_IMAGE, 0);
}

qint64 TFileItem::GetFileSize() {
    if (!FSizeKnown) {
        // Set before the lookup, so a file that cannot be read is asked for only once; its size
        // then stays as it was, 0 by default.
        FSizeKnown = true;
        TPlatformFileInfo info;
        if (PlatformGetFileInfo(GetPath(), info)) {
            // A folder found under this path leaves the size alone but still gives its time.
            if (!info.IsDirectory)
                FSize = info.Size;
            FTime = info.ModifiedMSecs;
            FHasTime = true;
        }
    }
    return FSize;
}

std::unique_ptr<TPathItem> TFileItem::InternalCreateNewInstance() const {
    return std::make_unique<TFileItem>();
}

TDirectoryItem::TDirectoryItem(const QString& path, int options, int imageSize)
    : TFSItem(path, options, imageSize) {
    // The hint costs a look into the folder, so it is made only on request.
    if (options & PATH_LOAD_CHECK_CHILDREN)
        SetChildHint(HasSubFolders(path));
}

std::unique_ptr<TPathItem> TDirectoryItem::InternalCreateNewInstance() const {
    return std::make_unique<TDirectoryItem>();
}

bool TFileSystemProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                                int options, int imageSize, int packetSize,
                                                const TLoadListCallBack& callBack) {
    // Only absolute paths: anything else would be read against the working folder.
    if (item && IsFileSystemPath(item->GetPath())) {
        const bool foldersOnly = options & PATH_LOAD_DIRECTORIES_ONLY;
        const QString folder = item->GetPath();
        // For the root the slash is already there: "/" and "etc" give "/etc", not "//etc".
        const QString prefix = folder.endsWith(Slash) ? folder : folder + Slash;
        PlatformListDirectory(
            folder,
            [&](const TPlatformListEntry& entry) {
                // True asks for the next entry, so skipped entries do not end the listing.
                if (entry.Name.startsWith(Dot))
                    return true;
                if (entry.Kind == TPlatformListEntryKind::Directory) {
                    list.Add(std::make_unique<TDirectoryItem>(prefix + entry.Name, options, imageSize));
                } else if (entry.Kind == TPlatformListEntryKind::File && !foldersOnly) {
                    auto file = std::make_unique<TFileItem>(prefix + entry.Name, options, imageSize);
                    file->SetFileInfo(entry.Size, entry.ModifiedMSecs);
                    list.Add(std::move(file));
                } else {
                    return true;
                }
                // The only way to stop early: PacketBreak answers true when the listing should
                // end.
                return !PacketBreak(sender, item, list, packetSize, callBack);
            },
            !foldersOnly);
    }
    // Reached also for a null item, a relative path or a stopped listing.
    FinalCallBack(sender, item, list, callBack);
    return true;
}

bool TFileSystemProvider::Supports(const QString& path) {
    return !IsNetworkServer(path) && !IsNetworkShare(path) && IsFileSystemPath(path);
}

bool TFileSystemProvider::SupportsItem(TPathItem* item) {
    // The class settles it without a look at the path. A null item fails both casts and is caught
    // below.
    if (dynamic_cast<TFileItem*>(item) || dynamic_cast<TDirectoryItem*>(item))
        return true;
    return item && Supports(item->GetPath());
}

bool TFileSystemProvider::SupportsFeature(const QString& feature) {
    return feature == PATH_FEATURE_DELETE || feature == PATH_FEATURE_CHILD_LIST;
}

bool TFileSystemProvider::ExecuteFeature(QObject* sender, TPathItemCollection& items, const QString& feature,
                                         TPathFeatureOptions* options) {
    // The base class runs first for each feature; for a delete its answer is replaced by the
    // outcome of the loop.
    const bool result = TPathProvider::ExecuteFeature(sender, items, feature, options);
    if (feature != PATH_FEATURE_DELETE)
        return result;
    bool allGone = true;
    for (int i = 0; i < items.Count(); ++i) {
        // Unlinking never removes a folder; of a link to one it removes the link.
        const QString path = items[i]->GetPath();
        // A failure does not end the loop, so the remaining items are still tried.
        if (!PlatformDeleteFile(path)) {
            EventLog(QStringLiteral("Can't delete file: ") + path);
            allGone = false;
        }
    }
    return allGone;
}

std::unique_ptr<TPathItem> TFileSystemProvider::CreateFromPath(const QString& path) {
    // Tested first, because a mount point is an absolute path too and would otherwise become a
    // plain folder item.
    if (IsDrive(path, PathVolumeMountPoints()))
        return std::make_unique<TDriveItem>(path, PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0);
    if (IsFileSystemPath(path))
        return std::make_unique<TDirectoryItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return nullptr;
}

bool IsUNCPathInShare(const QString& path) {
    const QString text = path.endsWith(BackSlash) ? path.chopped(1) : path;
    if (text.size() < 3 || !text.startsWith(QStringLiteral("\\\\")) || text[2] == BackSlash)
        return false;
    // In "\\srv\share\a" the server ends at 5 and the next backslash is at 11, so the answer is
    // true. "\\srv\share\" loses its last backslash, no second one is found, and the answer is
    // false.
    const qsizetype serverEnd = text.indexOf(BackSlash, 2);
    return serverEnd > 0 && text.indexOf(BackSlash, serverEnd + 1) > 0;
}

bool IsFileSystemPath(const QString& path) {
    return path.startsWith(Slash);
}

} // namespace Zarvik
