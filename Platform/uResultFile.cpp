/*
 * Writes a byte array to a target through a temporary in the same folder and a final rename, and
 * compares two names for the same file. WriteResultFile settles the permission bits before
 * creating anything, so a refused target leaves no temporary to remove. After that, each failure
 * path saves the error number first and then unlinks the temporary.
 */
#include "uResultFile.h"

#include "uAtomicFile.h"
#include "uNativePath.h"
#include "uPlatformFiles.h"
#include "uReplaceFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t NewFileMode() {
    // umask can only be read by setting it; this is the one place that needs it, briefly.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666 & ~mask;
}

QString Failure(const QString& target, int error) {
    return QStringLiteral("%1: %2").arg(target, PlatformErrorText(error));
}

} // namespace

QString WriteResultFile(const QString& target, const QByteArray& bytes) {
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QByteArray nativeTarget;
    if (!ToNativePath(target, nativeTarget) || info.fileName().isEmpty())
        return Failure(target, EINVAL);

    mode_t mode = NewFileMode();
    struct stat existing;
    if (::stat(nativeTarget.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return Failure(target, EISDIR);
        mode = existing.st_mode & 07777;
    }

    QString tempName;
    int error = 0;
    // "report.txt" gives ".report.txt.", six random characters and ".tmp". Cutting the name at 32
    // characters leaves room for these additions, and the target's own folder keeps the rename
    // within one directory.
    std::unique_ptr<TCreatedFile> temp = CreateUniqueFileWithSuffix(
        folder, QStringLiteral(".") + info.fileName().left(32) + QStringLiteral("."), QStringLiteral(".tmp"),
        tempName, error);
    if (!temp)
        return Failure(target, error);
    QByteArray nativeTemp;
    ToNativePath(tempName, nativeTemp);
    const auto removeTemp = [&nativeTemp] { ::unlink(nativeTemp.constData()); };

    // The mode is set last, so the file stays at 0600 until its content is complete.
    if (temp->write(bytes) != bytes.size() || !temp->Sync() || ::fchmod(temp->Descriptor(), mode) != 0) {
        const int failed = temp->Error() ? temp->Error() : (errno ? errno : EIO);
        temp->close();
        removeTemp();
        return Failure(target, failed);
    }
    temp->close();
    if (temp->Error() != 0) {
        const int failed = temp->Error();
        removeTemp();
        return Failure(target, failed);
    }
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        // Saved at once, because unlink may overwrite errno.
        const int failed = errno;
        removeTemp();
        return Failure(target, failed);
    }
    return {};
}

bool IsSameFile(const QString& first, const QString& second) {
    // Equal names need no look at the disk; different ones match only if both exist.
    if (first == second)
        return true;
    const TFileStamp a = GetFileStamp(first);
    const TFileStamp b = GetFileStamp(second);
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}
