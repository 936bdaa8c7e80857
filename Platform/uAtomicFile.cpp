/*
 * Identifies files by stamps, reads them whole and replaces them by renaming a finished neighbour
 * over them. It works on system calls directly, so errno has to be picked up before another call
 * can change it. ReadWholeFile takes type, size and stamp from the open descriptor, so they
 * describe the file being read even if the path is replaced meanwhile. ReplaceFileAtomically does
 * not create the folder; MakePrivateFolders has to come first where it may be missing.
 */
#include "uAtomicFile.h"
#include "uNativePath.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;
constexpr qint64 RecentNs = 2 * NsPerSecond;
const QString TemporarySuffix = QStringLiteral(".tmp");

qint64 Nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * NsPerSecond + time.tv_nsec;
}

// The values follow the order of TFileStamp's fields, starting with Error and Exists. The change
// time shows a rewrite even when the modification time was set back.
TFileStamp StampOf(const struct stat& info) {
    return {0,
            true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

QString ErrorText(const QString& what, const QString& path, int error) {
    return QStringLiteral("%1 %2: %3").arg(what, path, qt_error_string(error));
}

} // namespace

bool TFileStamp::Recent() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A modification time in the future gives a negative age and so counts as recent too.
    return Exists && Nanoseconds(now) - ModifiedNs < RecentNs;
}

TFileStamp GetFileStamp(const QString& path) {
    QByteArray native;
    struct stat info;
    if (ToNativePath(path, native) && ::stat(native.constData(), &info) == 0)
        return StampOf(info);
    TFileStamp stamp;
    // A missing file keeps Error at 0, so the stamps of two missing files are equal.
    if (errno != ENOENT)
        stamp.Error = errno;
    return stamp;
}

TWholeFile ReadWholeFile(const QString& path, qint64 maxSize) {
    TWholeFile file;
    // Clears the bytes so that no partial content gets out. Stamp may already be filled when a
    // read fails, so callers must go by Error.
    const auto fail = [&](const QString& why) {
        file.Error = QStringLiteral("Cannot read %1: %2").arg(path, why);
        file.Bytes.clear();
        return file;
    };
    QByteArray native;
    if (!ToNativePath(path, native))
        return fail(qt_error_string(errno));
    // Non-blocking, so that a pipe in the file's place cannot hang us before the type check.
    const int handle = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing file returns with Stamp.Exists false, which tells it from an empty one.
    if (handle < 0)
        return errno == ENOENT ? file : fail(qt_error_string(errno));
    const auto closer = qScopeGuard([handle] { ::close(handle); });
    struct stat info;
    if (::fstat(handle, &info) != 0)
        return fail(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    // Checked before the buffer is sized, so maxSize also bounds the memory; a file of exactly
    // maxSize passes.
    if (info.st_size > maxSize)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxSize));
    // Taken before the bytes, so a change during the read tends to show as a different stamp at
    // the next look.
    file.Stamp = StampOf(info);
    file.Bytes.resize(info.st_size);
    qsizetype done = 0;
    // One read may return less than asked: 10 bytes can come as 6 and then 4. Bytes added after
    // the stamp was taken are not read.
    while (done < file.Bytes.size()) {
        const ssize_t count = ::read(handle, file.Bytes.data() + done, file.Bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(qt_error_string(errno));
        if (count == 0)
            break;
        done += count;
    }
    // Somebody shortened the file in place while we read; what we read is what was there.
    file.Bytes.truncate(done);
    return file;
}

QString ReplaceFileAtomically(const QString& path, const QByteArray& bytes, TFileStamp* stamp) {
    QByteArray target;
    QByteArray temporary;
    if (!ToNativePath(path, target) || !ToNativePath(path + TemporarySuffix, temporary))
        return ErrorText(QStringLiteral("Cannot write"), path, errno);
    int handle = -1;
    const auto fail = [&](const char* step) {
        // Saved first, because close and unlink may overwrite errno.
        const int error = errno;
        if (handle >= 0)
            ::close(handle);
        ::unlink(temporary.constData());
        return QStringLiteral("Cannot write %1 (%2): %3")
            .arg(path, QLatin1StringView(step), qt_error_string(error));
    };
    // A leftover of a write that died half-way; the caller's lock makes the name ours.
    ::unlink(temporary.constData());
    // O_EXCL refuses a name that has reappeared since the unlink. The file lies in the target's
    // folder because rename cannot cross file systems.
    handle = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return fail("create");
    // The umask may have taken bits; the file is the owner's alone, whatever the old one was.
    if (::fchmod(handle, 0600) != 0)
        return fail("chmod");
    // Continues after short writes; a count of 0 is an error, so the loop cannot spin. Empty
    // content skips it and gives an empty file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(handle, bytes.constData() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail("write");
        done += count;
    }
    // Must precede the rename, or a crash could leave the new name on content that never reached
    // the disk.
    if (::fsync(handle) != 0)
        return fail("fsync");
    // Clears the handle first so that fail() does not close it again; the number may by then
    // belong to another thread's file.
    const int closing = std::exchange(handle, -1);
    if (::close(closing) != 0)
        return fail("close");
    if (::rename(temporary.constData(), target.constData()) != 0)
        return fail("rename");
    // Makes the rename itself durable. Some file systems cannot sync a folder; the data are safe anyway.
    const int folder =
        ::open(QFileInfo(path).path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // Taken after the rename, which can itself alter the change time.
    if (stamp)
        *stamp = GetFileStamp(path);
    return QString();
}

// Climbs to the first folder that exists and creates on the way back: with just /a present, /a/b/c
// makes /a/b, then /a/b/c. Existing folders keep their mode.
QString MakePrivateFolders(const QString& folder) {
    QByteArray native;
    if (!ToNativePath(folder, native))
        return ErrorText(QStringLiteral("Cannot make the folder"), folder, errno);
    struct stat info;
    if (::stat(native.constData(), &info) == 0)
        return QString();
    const QString parent = QFileInfo(folder).path();
    if (parent != folder)
        if (QString error = MakePrivateFolders(parent); !error.isEmpty())
            return error;
    // EEXIST is success: someone else may have made the folder since the stat.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return ErrorText(QStringLiteral("Cannot make the folder"), folder, errno);
    return QString();
}
