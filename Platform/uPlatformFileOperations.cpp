/*
 * Runs file operations through Linux system calls and reports each outcome as a
 * TPlatformFileResult made from errno. Paths are first turned into native bytes, and one that
 * cannot be turned fails as EINVAL. Copies create their target exclusively, fill it, then set mode
 * and times, and remove it again if a step fails. Trees are emptied through open folder
 * descriptors, with TTreeDeleter carrying on past failures and keeping the first. Since any later
 * call may overwrite errno, it has to be saved before cleaning up.
 */
#include "uPlatformFileOperations.h"
#include "uNativePath.h"

#include "uMounts.h"
#include "uPlatformFiles.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// Large enough to keep the system busy, small enough that cancelling answers at once.
constexpr qint64 CopyBlockSize = 1024 * 1024;

// A default-constructed result counts as success; TTreeDeleter relies on this for its starting
// state.
TPlatformFileResult Done() {
    return {};
}

// Sorts errno into the few cases a caller can act on; the rest stay Failed, with the system's
// text. ENOTEMPTY joins EEXIST because file systems may give either for a folder that still has
// entries. EWOULDBLOCK is what a non-blocking flock gives when someone else holds the lock.
TPlatformFileResult Failure(int error) {
    TPlatformFileStatus status = TPlatformFileStatus::Failed;
    switch (error) {
    case ENOENT:
        status = TPlatformFileStatus::NotFound;
        break;
    case EEXIST:
    case ENOTEMPTY:
        status = TPlatformFileStatus::Exists;
        break;
    case EXDEV:
        status = TPlatformFileStatus::CrossDevice;
        break;
    case EWOULDBLOCK:
        status = TPlatformFileStatus::Locked;
        break;
    default:
        break;
    }
    return {status, PlatformErrorText(error)};
}

TPlatformFileResult InvalidPath() {
    return Failure(EINVAL);
}

TPlatformFileResult Cancelled() {
    return {TPlatformFileStatus::Cancelled, QString()};
}

// Closes a descriptor when it goes out of scope.
class TDescriptor {
public:
    explicit TDescriptor(int handle) : FHandle(handle) {}
    // A copy would close the same descriptor number twice, and by then the number could belong to
    // another file.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    int Get() const { return FHandle; }
    // Hands the descriptor over; its close result tells whether buffered writes reached the file.
    int Release() { return std::exchange(FHandle, -1); }

private:
    int FHandle;
};

// One write may take only part of the data: if 600,000 bytes of a 1,048,576-byte block go out, the
// loop sends the other 448,576 next. A signal before any byte was written just repeats the call.
bool WriteAll(int handle, const char* data, qint64 count) {
    while (count > 0) {
        const ssize_t written = ::write(handle, data, size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= written;
    }
    return true;
}

// Copies what is left of `in` to `out` with read and write, for file systems that cannot copy in the kernel.
bool CopyByReading(int in, int out, qint64& copied, const TPlatformCopyProgress& progress, bool& cancelled) {
    QByteArray block(CopyBlockSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(in, block.data(), size_t(block.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!WriteAll(out, block.constData(), count))
            return false;
        copied += count;
        // The callback gets the running total, not the size of the block. Cancelling returns true
        // with `cancelled` set, so a caller has to test that flag before taking true as a finished
        // copy.
        if (progress && !progress(copied)) {
            cancelled = true;
            return true;
        }
    }
}

bool CopyContents(int in, int out, qint64& copied, const TPlatformCopyProgress& progress, bool& cancelled) {
    for (;;) {
        // The null offsets make the kernel use and advance the descriptors' own positions, which
        // is what lets CopyByReading take over midway. `copied` is handed on as well, so the
        // progress never starts again from 0.
        const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, size_t(CopyBlockSize), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // The kernel copies only between some file systems; the offsets have not moved, so plain
            // reading goes on where it stopped.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
                return CopyByReading(in, out, copied, progress, cancelled);
            return false;
        }
        if (count == 0)
            return true;
        copied += count;
        if (progress && !progress(copied)) {
            cancelled = true;
            return true;
        }
    }
}

// statx has its own timestamp type, while futimens wants a timespec; the nanoseconds are kept.
struct timespec ToTimespec(const struct statx_timestamp& stamp) {
    struct timespec result {};
    result.tv_sec = stamp.tv_sec;
    result.tv_nsec = stamp.tv_nsec;
    return result;
}

// For kernels that cannot mark mount roots themselves (before 5.8): another device than the parent's,
// or a mount point of the table (bind mounts within one file system).
bool IsMountRootByTable(const QByteArray& native) {
    struct stat self;
    struct stat parent;
    if (::stat(native.constData(), &self) != 0 || ::stat((native + "/..").constData(), &parent) != 0)
        return false;
    // The root folder is its own parent, so equal inodes on one device mean "/", which is a mount
    // root too.
    if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino)
        return true;
    // The table is compared by text, so links and ".." in the path have to be resolved first or a
    // mount point could be missed.
    char real[PATH_MAX];
    if (::realpath(native.constData(), real) == nullptr)
        return false;
    const QString path = QString::fromUtf8(real);
    const QList<TMountEntry> mounts = ReadMountTable();
    return std::any_of(mounts.begin(), mounts.end(),
                       [&path](const TMountEntry& mount) { return mount.MountPoint == path; });
}

// Deletes entries below a folder by descriptor, so that no link met on the way is ever followed, even
// when the tree changes while we walk it. The first failure is kept.
class TTreeDeleter {
public:
    explicit TTreeDeleter(const TPlatformDeleteFilter& filter) : FFilter(filter) {}

    // Empties an open folder without removing it, calling itself through DeleteFolder for each
    // subfolder. `device` stays that of the tree's top on every level. A failing entry does not
    // stop the others, and one that has already vanished (ENOENT) counts as deleted.
    void DeleteBelow(int folder, quint64 device) {
        for (const QByteArray& name : ReadNames(folder)) {
            struct statx info;
            if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &info) != 0) {
                if (errno != ENOENT)
                    Fail(errno, name);
                continue;
            }
            // Folders are entered without asking the filter, which sees only the bare names of
            // other entries. A link to a folder is not a folder here, so the link itself goes and
            // its target stays.
            if (S_ISDIR(info.stx_mode))
                DeleteFolder(folder, name, info, device);
            else if (!FFilter || FFilter(QString::fromUtf8(name)))
                if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
                    Fail(errno, name);
        }
    }

    const TPlatformFileResult& Result() const { return FResult; }

private:
    void DeleteFolder(int parent, const QByteArray& name, const struct statx& info, quint64 device) {
        // A bind mount within one file system has the same device number as its surroundings, so
        // only this attribute reveals it. The mask tells whether the kernel reports the attribute
        // at all.
        const bool mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                               (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        // Without a filter the mount point makes the deletion fail as busy; with one it is passed
        // over silently.
        if (mountRoot || makedev(info.stx_dev_major, info.stx_dev_minor) != device) {
            // Another file system mounted here is not ours to empty.
            if (!FFilter)
                Fail(EBUSY, name);
            return;
        }
        {
            // The inner block closes this descriptor before the folder is removed. O_NOFOLLOW and
            // O_DIRECTORY make the open fail if a link or a file has taken the name since statx.
            TDescriptor folder(
                ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened;
            if (folder.Get() < 0 || ::fstat(folder.Get(), &opened) != 0) {
                Fail(errno, name);
                return;
            }
            // The name was looked up twice, by statx and by openat; equal inode and device show
            // that both found the same folder.
            if (opened.st_ino != info.stx_ino || opened.st_dev != device)
                return; // swapped under us: leave whatever is there now
            DeleteBelow(folder.Get(), device);
        }
        if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0) {
            // With a filter, a folder that keeps some files simply stays.
            if (!FFilter || (errno != ENOTEMPTY && errno != EEXIST))
                Fail(errno, name);
        }
    }

    QByteArrayList ReadNames(int folder) {
        // The names are read first: deleting while the listing is open may make it skip entries.
        QByteArrayList names;
        // fdopendir takes over the descriptor it gets and closedir closes it, so it is given a
        // duplicate; the caller still needs `folder` for unlinkat.
        const int handle = ::dup(folder);
        DIR* listing = handle >= 0 ? ::fdopendir(handle) : nullptr;
        if (listing == nullptr) {
            if (handle >= 0)
                ::close(handle);
            Fail(errno, QByteArray("."));
            return names;
        }
        for (;;) {
            errno = 0; // readdir tells the end from an error only through errno
            const struct dirent* entry = ::readdir(listing);
            if (entry == nullptr) {
                // Names gathered before a read error are still returned, so those entries are
                // deleted although the result is already a failure.
                if (errno != 0)
                    Fail(errno, QByteArray("."));
                break;
            }
            // Copied at once, because the next readdir may overwrite the entry.
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(listing);
        return names;
    }

    // Later failures are often consequences of the first, such as a folder not empty because a
    // file in it could not be deleted, so only the first is kept, with the entry's bare name in
    // front.
    void Fail(int error, const QByteArray& name) {
        if (FResult.Ok()) {
            FResult = Failure(error);
            FResult.Text = QString::fromUtf8(name) + QStringLiteral(": ") + FResult.Text;
        }
    }

    // Held by reference, so the filter must outlive the deleter.
    const TPlatformDeleteFilter& FFilter;
    TPlatformFileResult FResult;
};

} // namespace

// Looks at the entry itself, so a link is reported as SymLink even when its target is missing. A
// path that cannot be read gives the default entry.
TPlatformEntry PlatformEntryInfo(const QString& path) {
    TPlatformEntry entry;
    QByteArray native;
    struct stat info;
    if (!ToNativePath(path, native) || ::lstat(native.constData(), &info) != 0)
        return entry;
    if (S_ISREG(info.st_mode))
        entry.Kind = TPlatformEntryKind::File;
    else if (S_ISDIR(info.st_mode))
        entry.Kind = TPlatformEntryKind::Directory;
    else if (S_ISLNK(info.st_mode))
        entry.Kind = TPlatformEntryKind::SymLink;
    else
        entry.Kind = TPlatformEntryKind::Other;
    entry.Size = info.st_size;
    entry.Device = info.st_dev;
    entry.Inode = info.st_ino;
    return entry;
}

// Two missing entries would have equal default numbers, so both must exist before device and inode
// are compared. Hard links to one file count as the same entry; a link and its target do not.
bool PlatformSameEntry(const QString& first, const QString& second) {
    const TPlatformEntry a = PlatformEntryInfo(first);
    const TPlatformEntry b = PlatformEntryInfo(second);
    return a.Kind != TPlatformEntryKind::None && b.Kind != TPlatformEntryKind::None && a.Device == b.Device &&
           a.Inode == b.Inode;
}

bool PlatformIsMountRoot(const QString& path) {
    QByteArray native;
    struct statx info;
    if (!ToNativePath(path, native) || ::statx(AT_FDCWD, native.constData(), 0, STATX_INO, &info) != 0)
        return false;
    // When the mask lacks the bit, the kernel does not know the attribute and a 0 would prove
    // nothing, so the slower table check decides.
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return IsMountRootByTable(native);
}

// Copies one regular file into a name that must still be free. The data goes first, then mode and
// times, then the optional sync; the `&&` chain stops at the first step that fails, and whatever
// was made is removed.
TPlatformFileResult PlatformCopyFileData(const QString& source, const QString& newPath, bool syncToDisk,
                                         const TPlatformCopyProgress& progress) {
    QByteArray nativeSource;
    QByteArray nativeTarget;
    if (!ToNativePath(source, nativeSource) || !ToNativePath(newPath, nativeTarget))
        return InvalidPath();
    // Non-blocking, so that a pipe put in the file's place cannot hang us before the type check.
    TDescriptor in(::open(nativeSource.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Asked of the open descriptor rather than the path, so type, mode and times belong to the
    // very file that is read.
    struct statx info;
    if (in.Get() < 0 || ::statx(in.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0)
        return Failure(errno);
    if (!S_ISREG(info.stx_mode))
        return Failure(EINVAL);

    // O_EXCL refuses an existing target, so the unlink further down removes a file this call made.
    // Mode 0600 keeps the contents private to the owner until the final mode is set.
    TDescriptor out(
        ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return Failure(errno);
    qint64 copied = 0;
    bool cancelled = false;
    // These times were read before the copy, since reading may move the access time. They are
    // applied after the data, because writing would reset the modification time. The mode mask
    // drops the special bits: 04755 arrives as 0755.
    const struct timespec times[2] = {ToTimespec(info.stx_atime), ToTimespec(info.stx_mtime)};
    // Set-user and set-group bits are not carried over: a copy must not gain powers on its way.
    const bool written = CopyContents(in.Get(), out.Get(), copied, progress, cancelled) && !cancelled &&
                         ::fchmod(out.Get(), info.stx_mode & 01777) == 0 &&
                         ::futimens(out.Get(), times) == 0 && (!syncToDisk || ::fsync(out.Get()) == 0);
    // Saved here because close and unlink may change errno. It has meaning only if a step failed;
    // after a cancel it is ignored.
    int error = errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(out.Release()) != 0 && written)
        error = errno;
    else if (written)
        return Done();
    ::unlink(nativeTarget.constData());
    return cancelled ? Cancelled() : Failure(error);
}

TPlatformFileResult PlatformFileFailure(int error) {
    return Failure(error);
}

// Copies from the current position of `in` to that of `out` and closes neither. Unlike
// PlatformCopyFileData it cleans nothing up: after a failure or a cancel, the part already written
// stays.
TPlatformFileResult PlatformCopyDescriptorData(int in, int out, const TPlatformCopyProgress& progress) {
    qint64 copied = 0;
    bool cancelled = false;
    if (!CopyContents(in, out, copied, progress, cancelled))
        return Failure(errno);
    return cancelled ? Cancelled() : Done();
}

// Copies the link's text unchanged, so a relative target is resolved from the new link's folder
// afterwards.
TPlatformFileResult PlatformCopySymLink(const QString& source, const QString& newPath) {
    QByteArray nativeSource;
    QByteArray nativeTarget;
    struct stat info;
    if (!ToNativePath(source, nativeSource) || !ToNativePath(newPath, nativeTarget))
        return InvalidPath();
    if (::lstat(nativeSource.constData(), &info) != 0)
        return Failure(errno);
    if (!S_ISLNK(info.st_mode))
        return Failure(EINVAL);
    // The size from lstat may be 0 or stale; grow until the text fits with room to spare.
    QByteArray text(qMax<qint64>(info.st_size, 255) + 1, Qt::Uninitialized);
    // readlink cuts long text silently, so a completely filled buffer may be incomplete and is
    // doubled. With a reported size of 0 the buffer has 256 bytes; a 300-byte target fills it, and
    // the next try with 512 returns 300.
    for (;;) {
        const ssize_t length = ::readlink(nativeSource.constData(), text.data(), size_t(text.size()));
        if (length < 0)
            return Failure(errno);
        if (length < text.size()) {
            // readlink writes no terminating zero; truncate puts one after the text, and symlink
            // needs it.
            text.truncate(length);
            break;
        }
        text.resize(text.size() * 2);
    }
    if (::symlink(text.constData(), nativeTarget.constData()) != 0)
        return Failure(errno);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // Without AT_SYMLINK_NOFOLLOW the times of the link's target would change. If they cannot be
    // set, the new link is removed, so a failure leaves nothing behind.
    if (::utimensat(AT_FDCWD, nativeTarget.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        ::unlink(nativeTarget.constData());
        return Failure(error);
    }
    return Done();
}

TPlatformFileResult PlatformCreateDirectory(const QString& newPath) {
    QByteArray native;
    if (!ToNativePath(newPath, native))
        return InvalidPath();
    // The folder is open to its owner only; PlatformCopyAttributes can widen the mode once it has
    // been filled.
    return ::mkdir(native.constData(), 0700) == 0 ? Done() : Failure(errno);
}

// For a folder, call this after its contents are in place: adding entries changes its modification
// time, and the copied mode may forbid writing.
TPlatformFileResult PlatformCopyAttributes(const QString& source, const QString& target) {
    QByteArray nativeSource;
    QByteArray nativeTarget;
    struct stat info;
    struct stat current;
    if (!ToNativePath(source, nativeSource) || !ToNativePath(target, nativeTarget))
        return InvalidPath();
    if (::lstat(nativeSource.constData(), &info) != 0 || ::lstat(nativeTarget.constData(), &current) != 0)
        return Failure(errno);
    // A link has no permissions of its own; changing them would reach its target.
    if (!S_ISLNK(current.st_mode) && ::chmod(nativeTarget.constData(), info.st_mode & 01777) != 0)
        return Failure(errno);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, nativeTarget.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure(errno);
    return Done();
}

TPlatformFileResult PlatformRename(const QString& from, const QString& to, bool replace) {
    QByteArray nativeFrom;
    QByteArray nativeTo;
    if (!ToNativePath(from, nativeFrom) || !ToNativePath(to, nativeTo))
        return InvalidPath();
    if (replace)
        return ::rename(nativeFrom.constData(), nativeTo.constData()) == 0 ? Done() : Failure(errno);
    // The kernel checks and renames in one step, so nobody can create the target in between; an
    // existing one gives EEXIST and is reported as Exists.
    if (::renameat2(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData(), RENAME_NOREPLACE) == 0)
        return Done();
    // These two errors can mean that the flag is not supported. EINVAL also comes from moving a
    // folder into itself, and the plain rename below then fails with it again.
    if (errno != EINVAL && errno != ENOSYS)
        return Failure(errno);
    // Some file systems cannot refuse to replace; a look first leaves only a short race.
    struct stat existing;
    // lstat also finds a link whose target is missing, which the rename would replace.
    if (::lstat(nativeTo.constData(), &existing) == 0)
        return Failure(EEXIST);
    return ::rename(nativeFrom.constData(), nativeTo.constData()) == 0 ? Done() : Failure(errno);
}

TPlatformFileResult PlatformDeleteEntry(const QString& path) {
    QByteArray native;
    struct stat info;
    if (!ToNativePath(path, native))
        return InvalidPath();
    if (::lstat(native.constData(), &info) != 0)
        return Failure(errno);
    // rmdir takes only an empty folder, and one with entries is reported as Exists. A link to a
    // folder goes through unlink, which leaves the folder alone.
    const int result = S_ISDIR(info.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
    return result == 0 ? Done() : Failure(errno);
}

// Empties the folder through TTreeDeleter and then removes it. A link given as the path is deleted
// itself, if the filter agrees, and any other non-folder is refused with ENOTDIR.
TPlatformFileResult PlatformDeleteTree(const QString& path, const TPlatformDeleteFilter& filter) {
    QByteArray native;
    struct stat info;
    if (!ToNativePath(path, native))
        return InvalidPath();
    if (::lstat(native.constData(), &info) != 0)
        return Failure(errno);
    if (!S_ISDIR(info.st_mode)) {
        if (!S_ISLNK(info.st_mode))
            return Failure(ENOTDIR);
        const QString name = path.section(QChar(u'/'), -1);
        if (filter && !filter(name))
            return Done();
        return ::unlink(native.constData()) == 0 ? Done() : Failure(errno);
    }
    TTreeDeleter deleter(filter);
    {
        TDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (folder.Get() < 0 || ::fstat(folder.Get(), &opened) != 0)
            return Failure(errno);
        // The device comes from the folder actually opened, not from the earlier lstat, so the
        // mount checks below it match what is being emptied.
        deleter.DeleteBelow(folder.Get(), opened.st_dev);
    }
    // With a filter, a folder that is not empty is an expected outcome. Otherwise an earlier
    // failure is reported first: a file that could not be deleted explains more than the "not
    // empty" it causes here.
    if (::rmdir(native.constData()) != 0 && (!filter || (errno != ENOTEMPTY && errno != EEXIST)))
        return deleter.Result().Ok() ? Failure(errno) : deleter.Result();
    return deleter.Result();
}

// Opens the file and locks it without waiting, and keeps it open only if both succeed. An object
// that already has a file open refuses with EINVAL, which leaves the first file and its lock
// untouched.
TPlatformFileResult TPlatformExclusiveFile::Open(const QString& path) {
    if (FFile.IsOpen())
        return InvalidPath();
    if (const int error = FFile.Open(path, TFileAccess::ReadWrite))
        return Failure(error);
    // The lock is advisory: it holds off only programs that ask for it with flock. If another
    // holder has it, the call returns at once and the result is Locked.
    if (::flock(FFile.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        FFile.Close();
        return Failure(error);
    }
    return Done();
}

// -1 stands for a failed query, so that 0 can mean an empty file.
qint64 TPlatformExclusiveFile::Size() const {
    const TFileIoResult size = FFile.Size();
    return size.Ok() ? size.Value : -1;
}

// pwrite takes its own offset and leaves the descriptor's position alone. Short writes go on at
// the advanced position, and after a failure the bytes before it may already be in the file.
TPlatformFileResult TPlatformExclusiveFile::WriteAt(qint64 position, const char* data, qint64 count) {
    while (count > 0) {
        const ssize_t written = ::pwrite(FFile.Descriptor(), data, size_t(count), off_t(position));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO stands in for it.
        if (written <= 0)
            return Failure(written < 0 ? errno : EIO);
        data += written;
        count -= written;
        position += written;
    }
    return Done();
}

// WriteAt only hands data to the system; after this succeeds, it has been flushed to the storage
// device.
TPlatformFileResult TPlatformExclusiveFile::Sync() {
    return ::fsync(FFile.Descriptor()) == 0 ? Done() : Failure(errno);
}
