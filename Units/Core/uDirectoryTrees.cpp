#include "uDirectoryTrees.h"

#include "uLogger.h"
#include "uPathUtils.h"
#include "uPlatformFileOperations.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QChar Separator(u'/');

bool IsUsablePath(const QString& path) {
    return !path.isEmpty() && !path.contains(QChar(u'\0')) && QDir::isAbsolutePath(path);
}

// `folder` is `inner` or lies above it; both are real paths without a trailing separator.
bool ContainsPath(const QString& folder, const QString& inner) {
    return inner == folder || folder == Separator || inner.startsWith(folder + Separator);
}

bool DeleteTree(const QString& folder, const TPlatformDeleteFilter& filter, const QString& routine) {
    if (IsFolderProtected(folder)) {
        EventLog(QStringLiteral(":") + routine + QStringLiteral("() refused ") + folder);
        return false;
    }
    const TPlatformFileResult result = PlatformDeleteTree(QDir::cleanPath(folder), filter);
    if (result.Ok() || result.Status == TPlatformFileStatus::NotFound)
        return true;
    EventLog(QStringLiteral(":") + routine + QStringLiteral("() ") + folder + QStringLiteral(": ") +
             result.Text);
    return false;
}

} // namespace

bool IsFolderProtected(const QString& path) {
    if (!IsUsablePath(path))
        return true;
    const QString clean = QDir::cleanPath(path);
    if (clean == Separator || PlatformIsMountRoot(clean))
        return true;
    const QString real = QFileInfo(clean).canonicalFilePath();
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    return !real.isEmpty() && (real == Separator || (!home.isEmpty() && ContainsPath(real, home)));
}

bool CreateDirectoryTree(const QString& path) {
    if (!IsUsablePath(path))
        return false;
    // mkpath makes the folders from the root down and stops at a file in the way.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

bool DeleteDirectoryTree(const QString& folder) {
    return DeleteTree(folder, {}, QStringLiteral("DeleteDirectoryTree"));
}

bool DeleteFilesByExtensions(const QString& folder, const QString& mask) {
    // As a real path, so that a "\" inside a name is never taken for a separator.
    const auto inMask = [&mask](const QString& name) { return ExtInMask(mask, GetExt(Separator + name)); };
    return DeleteTree(folder, inMask, QStringLiteral("DeleteFilesByExtensions"));
}
