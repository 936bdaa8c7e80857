/*
 * Answers questions about drives and file types from three sources: QStorageInfo for volumes and
 * labels, the mount table for network sources, and Qt's MIME types for type names. The calls that
 * take a list do the matching; their namesakes without one read the system's current state on
 * every call and pass it on. A display label tries the network source first, then the volume's
 * name, and ends with the mount point itself.
 */
#include "uDriveUtils.h"

#include "uDesktopApplications.h"

#include <QMimeDatabase>
#include <QStorageInfo>

namespace {

const QChar Separator = u'/';

// The size test keeps "/" from becoming empty; "/media/card//" becomes "/media/card".
QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(Separator))
        path.chop(1);
    return path;
}

} // namespace

QStringList GetDriveMountPoints() {
    QStringList mountPoints;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && !IsPseudoFileSystem(QString::fromUtf8(volume.fileSystemType()), root) &&
            !mountPoints.contains(root))
            mountPoints.append(root);
    }
    return mountPoints;
}

bool IsShortDrive(const QString& text, const QStringList& mountPoints) {
    if (text.isEmpty() || (text.size() > 1 && text.endsWith(Separator)))
        return false;
    return mountPoints.contains(WithoutTrailingSeparator(text));
}

bool IsDrive(const QString& text, const QStringList& mountPoints) {
    // Takes off one "/" only: "/media/card/" can match, while "/media/card//" still ends with one
    // and is refused by IsShortDrive.
    const QString shortForm = text.size() > 1 && text.endsWith(Separator) ? text.chopped(1) : text;
    return IsShortDrive(shortForm, mountPoints);
}

bool IsShortDrive(const QString& text) {
    return IsShortDrive(text, GetDriveMountPoints());
}

bool IsDrive(const QString& text) {
    return IsDrive(text, GetDriveMountPoints());
}

QString GetVolumeLabel(const QString& mountPoint) {
    const QStorageInfo volume(mountPoint);
    if (volume.isValid() && volume.isReady() && !volume.name().isEmpty())
        return volume.name();
    return mountPoint;
}

QString GetNetworkDriveRemoteName(const QList<TMountEntry>& mounts, const QString& mountPoint) {
    const QString wanted = WithoutTrailingSeparator(mountPoint);
    // Walks from the newest entry back, since a later mount hides earlier ones on the same point.
    // A local mount on top of a share therefore gives "".
    for (auto entry = mounts.crbegin(); entry != mounts.crend(); ++entry)
        if (entry->MountPoint == wanted)
            return entry->IsNetwork ? entry->Source.trimmed() : QString();
    return QString();
}

QString GetNetworkDriveRemoteName(const QString& mountPoint) {
    if (mountPoint.isEmpty())
        return QString();
    return GetNetworkDriveRemoteName(ReadMountTable(), mountPoint);
}

QString GetDriveDisplayLabel(const QString& mountPoint) {
    const QString remoteName = GetNetworkDriveRemoteName(mountPoint);
    return remoteName.isEmpty() ? GetVolumeLabel(mountPoint) : remoteName;
}

QString GetExtensionDescription(const QString& fileName, const QString& defaultText) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return defaultText;
    return type.comment();
}

QString GetShellFileTypeName(const QString& path) {
    const QMimeType type = FileMimeType(path);
    return type.isValid() ? type.comment() : QString();
}
