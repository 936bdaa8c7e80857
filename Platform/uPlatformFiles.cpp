/*
 * Wraps POSIX file calls for Qt callers: paths are converted by ToNativePath or handed to
 * TFileHandle, and a failed conversion ends the call before the system is asked. Queries use stat
 * and so see a link's target, while unlink acts on the link itself. Failures come back as false, a
 * null pointer, Unknown or an errno value, depending on the function. The functions share no
 * state, so an answer holds only for the moment of the call and may be outdated when the caller
 * acts on it.
 */
#include "uPlatformFiles.h"
#include "uNativePath.h"

#include "uFileHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Expects a mode from a stat that followed links, so a link itself does not arrive here; pipes,
// sockets and devices fall through to Other.
TPlatformListEntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return TPlatformListEntryKind::File;
    if (S_ISDIR(mode))
        return TPlatformListEntryKind::Directory;
    return TPlatformListEntryKind::Other;
}

// Closes the folder stream on every way out of the listing.
struct TDirCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed opendir does not reach
    // closedir.
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

bool PlatformFileExists(const QString& path) {
    QByteArray native;
    struct stat info;
    return ToNativePath(path, native) && ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PlatformDeleteFile(const QString& path) {
    QByteArray native;
    return ToNativePath(path, native) && ::unlink(native.constData()) == 0;
}

bool PlatformRemoveEmptyDirectory(const QString& path) {
    QByteArray native;
    return ToNativePath(path, native) && ::rmdir(native.constData()) == 0;
}

bool PlatformGetFileInfo(const QString& path, TPlatformFileInfo& info) {
    QByteArray native;
    struct stat st;
    if (!ToNativePath(path, native) || ::stat(native.constData(), &st) != 0)
        return false;
    info.IsDirectory = S_ISDIR(st.st_mode);
    info.IsRegularFile = S_ISREG(st.st_mode);
    info.Size = static_cast<qint64>(st.st_size);
    // The nanosecond part counts forward even before 1970: half a second before it is tv_sec -1
    // and tv_nsec 500000000, which gives -1000 + 500 = -500.
    info.ModifiedMSecs =
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + static_cast<qint64>(st.st_mtim.tv_nsec) / 1000000;
    // The mask drops the file type bits that share st_mode: 0100644 becomes 0644.
    info.Permissions = static_cast<quint32>(st.st_mode & 07777);
    info.Device = static_cast<quint64>(st.st_dev);
    info.Inode = static_cast<quint64>(st.st_ino);
    return true;
}

bool PlatformDirectoryExists(const QString& path) {
    QByteArray native;
    struct stat info;
    return ToNativePath(path, native) && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PlatformSetPermissions(const QString& path, quint32 permissions) {
    QByteArray native;
    return ToNativePath(path, native) &&
           ::chmod(native.constData(), static_cast<mode_t>(permissions & 07777)) == 0;
}

bool PlatformGetFileModifiedNs(const QString& path, qint64& modifiedNs) {
    QByteArray native;
    struct stat info;
    if (!ToNativePath(path, native) || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool PlatformSetFileModifiedNs(const QString& path, qint64 modifiedNs) {
    QByteArray native;
    struct stat info;
    if (!ToNativePath(path, native) || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Floor division, so that times before 1970 keep a nanosecond part in 0..999999999.
    qint64 seconds = modifiedNs / 1000000000;
    qint64 nanoseconds = modifiedNs % 1000000000;
    // Division in C++ rounds toward zero, so -1 gives 0 seconds and remainder -1; the correction
    // turns that into second -1 and nanosecond 999999999, the range utimensat accepts.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
}

int PlatformListDirectory(const QString& path, const TPlatformListVisitor& visit, bool withDetails) {
    QByteArray native;
    if (!ToNativePath(path, native))
        return ENOENT;
    const std::unique_ptr<DIR, TDirCloser> dir(::opendir(native.constData()));
    if (!dir)
        return errno;
    // The descriptor still belongs to the stream and must not be closed separately. Looking names
    // up relative to it avoids building a full path for each entry.
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It must be cleared on each pass, because the visitor or a failed fstatat may have left a
        // value behind.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        TPlatformListEntry item;
        item.Name = QString::fromUtf8(entry->d_name);
        item.IsLink = entry->d_type == DT_LNK;
        // Without a type from the file system, only a status call that does not follow links can
        // show whether the entry is one.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own;
            item.IsLink =
                ::fstatat(dirFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        if (withDetails) {
            struct stat st;
            // This call follows links, so a dangling one fails here and the item keeps Kind Other
            // and zero details, but is still visited.
            if (::fstatat(dirFd, entry->d_name, &st, 0) == 0) {
                item.Kind = KindOf(st.st_mode);
                item.Size = static_cast<qint64>(st.st_size);
                item.ModifiedMSecs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000 +
                                     static_cast<qint64>(st.st_mtim.tv_nsec) / 1000000;
                item.Device = static_cast<quint64>(st.st_dev);
                item.Inode = static_cast<quint64>(st.st_ino);
            }
        } else if (entry->d_type == DT_REG)
            item.Kind = TPlatformListEntryKind::File;
        else if (entry->d_type == DT_DIR)
            item.Kind = TPlatformListEntryKind::Directory;
        else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links count as their targets; some file systems do not fill in the type at all.
            struct stat st;
            if (::fstatat(dirFd, entry->d_name, &st, 0) == 0)
                item.Kind = KindOf(st.st_mode);
        }
        if (!visit(item))
            return 0;
    }
}

std::unique_ptr<QFile> PlatformOpenFileForRead(const QString& path, int& error) {
    TFileHandle handle;
    error = handle.Open(path, TFileAccess::Read);
    if (error != 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // The QFile closes the descriptor itself once this succeeds. Release therefore comes only
    // afterwards; until then the handle is the owner, and releasing neither or both would close it
    // twice or leak it.
    if (!file->open(handle.Descriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // `error` is still 0 from the successful handle open, so it needs a value here to go with
        // the null result.
        error = EIO;
        return nullptr;
    }
    handle.Release(); // the file closes it now
    return file;
}

TPlatformWriteState PlatformFileWriteState(const QString& path) {
    QByteArray native;
    if (!ToNativePath(path, native))
        return TPlatformWriteState::Unknown;
    // A read lease needs a descriptor opened read-only. O_NONBLOCK keeps the open of a pipe from
    // waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TPlatformWriteState::Unknown;
    TPlatformWriteState state = TPlatformWriteState::Unknown;
    // SIGIO, the default break signal, would end the program; SIGURG is ignored by default.
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
        // The signal must be set before this, since a writer may break the lease as soon as it is
        // granted. EAGAIN is the kernel's answer for a conflicting open; other errors leave the
        // state Unknown.
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            state = TPlatformWriteState::NotWritten;
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        } else if (errno == EAGAIN) {
            state = TPlatformWriteState::Written;
        }
    }
    ::close(fd);
    return state;
}

int PlatformCreateUniqueFile(const QString& folder, const QString& prefix, QString& path) {
    QByteArray native;
    // A slash in the prefix would place the file in a different folder than the one asked for.
    if (!ToNativePath(folder, native) || prefix.contains(QChar(u'/')))
        return ENOENT;
    if (!native.endsWith('/'))
        native += '/';
    // mkostemp overwrites the six X in this buffer, so the final path is read back from it: folder
    // "/tmp" and prefix "ab" give the template "/tmp/abXXXXXX".
    native += prefix.toUtf8() + "XXXXXX";
    const int fd = ::mkostemp(native.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    path = QString::fromUtf8(native);
    return 0;
}

QString PlatformErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof(buffer)));
}
