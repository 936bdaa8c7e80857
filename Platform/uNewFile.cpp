/*
 * Builds new files out of sight and gives them a free name only at the end of the work. Open or
 * OpenTaking gets an unnamed file or a locked part file, the caller writes through Descriptor, and
 * Commit runs Flush, Name and SettleName in that order. FPartName and FGivenName record which
 * folder entry exists at the moment, and Discard, which the destructor also runs, removes what
 * they name. The copy functions add a checked source on top of the class, and the sweep for
 * leftovers shares its lock test with OpenPartFile.
 */
#include "uNewFile.h"

#include "uNativePath.h"
#include "uPlatformFiles.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic because the copies that read it may run on other threads than the one that sets it.
std::atomic<bool> ForcePartFiles{false};

const QByteArray PartSuffix = QByteArrayLiteral(".lumoria-part");
// Enough forms of one name for any folder a person fills.
constexpr int MaxNameForms = 100000;

TPlatformFileResult Done() {
    return {};
}

TPlatformFileResult Failure(int error) {
    return PlatformFileFailure(error);
}

// The name is later resolved relative to the folder's descriptor, so a "/" or ".." in it would
// lead out of that folder.
bool IsSinglePart(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

// Resetting to -1 makes a second call do nothing. The close may change errno, so callers that
// report an error save it first.
void CloseQuietly(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// At least one character must stand between the leading dot and the suffix: ".a.lumoria-part"
// passes, while ".lumoria-part" alone does not, although it both starts with a dot and ends with
// the suffix.
bool IsPartName(const QByteArray& name) {
    return name.startsWith('.') && name.endsWith(PartSuffix) && name.size() > PartSuffix.size() + 1;
}

// A part file no copy holds (each holds its own under a lock) is a leftover.
void RemoveIfLeftover(int folder, const char* name) {
    // O_NONBLOCK keeps a pipe of this name from blocking the open, and O_NOFOLLOW refuses a link.
    const int part = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (part < 0)
        return;
    struct stat info;
    // The lock is asked for without waiting: a refusal means a copy still holds the file, and it
    // stays. Our own lock goes with the close below.
    if (::fstat(part, &info) == 0 && S_ISREG(info.st_mode) && ::flock(part, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(folder, name, 0);
    ::close(part);
}

} // namespace

QString NumberedFileName(const QString& name, int n) {
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Asks `taken` about one form after another and creates nothing itself, so the answer holds only
// as long as the caller's knowledge of the names does. An empty string means that no form was
// free.
QString FreeFileName(const QString& name, const std::function<bool(const QString&)>& taken) {
    for (int n = 1; n <= MaxNameForms; ++n) {
        const QString candidate = NumberedFileName(name, n);
        if (!taken(candidate))
            return candidate;
    }
    return QString();
}

TPlatformNewFile::~TPlatformNewFile() {
    Discard();
}

// Whatever the object held before is discarded first, even when the arguments then prove invalid.
// The folder stays open as a descriptor, and later steps name, rename and remove relative to it,
// so they reach the same folder even if its path changes.
TPlatformFileResult TPlatformNewFile::Open(const QString& folder, const QString& name) {
    Discard();
    QByteArray nativeFolder;
    QByteArray nativeName;
    if (!IsSinglePart(name) || !ToNativePath(folder, nativeFolder) || !ToNativePath(name, nativeName))
        return Failure(EINVAL);
    FFolder = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0)
        return Failure(errno);
    FFolderPath = folder;
    FName = name;
    if (!ForcePartFiles.load()) {
        // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid the later linkat
        // that gives the file its name.
        FFile = ::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (FFile >= 0)
            return Done();
        // Only file systems without unnamed files fall back; any other failure is the answer.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int error = errno;
            Close();
            return Failure(error);
        }
    }
    return OpenPartFile(nativeName);
}

// Leaves FName unset, since the name is known only when OpenTaking moves the file over.
TPlatformFileResult TPlatformNewFile::OpenSpare(const QString& folder) {
    Discard();
    QByteArray nativeFolder;
    if (ForcePartFiles.load())
        return Failure(EOPNOTSUPP);
    if (!ToNativePath(folder, nativeFolder))
        return Failure(EINVAL);
    FFolder = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFolder >= 0)
        FFile = ::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // This covers both opens: when the folder failed, FFile is still -1 from Discard and errno is
    // the folder's. It is saved because Close may change it.
    if (FFile < 0) {
        const int error = errno;
        Close();
        return Failure(error);
    }
    FFolderPath = folder;
    return Done();
}

TPlatformFileResult TPlatformNewFile::OpenTaking(TPlatformNewFile& spare, const QString& folder,
                                                 const QString& name) {
    QByteArray nativeName;
    // The folders are compared as text, so "/a" and "/a/" count as different and lead to a plain
    // Open. That costs only the time the spare would have saved.
    if (!spare.IsOpen() || spare.IsPartFile() || !spare.FGivenName.isEmpty() || spare.FFolderPath != folder ||
        !IsSinglePart(name) || !ToNativePath(name, nativeName)) {
        spare.Discard();
        return Open(folder, name);
    }
    Discard();
    // Ownership of both descriptors moves here. The -1 left in the spare keeps its Discard below
    // from closing files that are now ours.
    FFolder = std::exchange(spare.FFolder, -1);
    FFile = std::exchange(spare.FFile, -1);
    FFolderPath = folder;
    FName = name;
    spare.Discard();
    return Done();
}

// Tries ".name.lumoria-part", then ".name.2.lumoria-part" and so on up to 100. A leftover under
// the tried name is removed first; if the name still exists after that, O_EXCL gives EEXIST and
// the next number is tried. Other errors end the search.
TPlatformFileResult TPlatformNewFile::OpenPartFile(const QByteArray& name) {
    for (int n = 1; n <= 100; ++n) {
        const QByteArray part = '.' + (n == 1 ? name : name + '.' + QByteArray::number(n)) + PartSuffix;
        RemoveIfLeftover(FFolder, part.constData());
        FFile = ::openat(FFolder, part.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (FFile >= 0) {
            FPartName = part;
            // Held until the file is named or dropped, so that no other copy takes it for a leftover.
            ::flock(FFile, LOCK_EX | LOCK_NB);
            return Done();
        }
        if (errno != EEXIST) {
            const int error = errno;
            Close();
            return Failure(error);
        }
    }
    Close();
    return Failure(EEXIST);
}

qint64 TPlatformNewFile::Size() const {
    struct stat info;
    if (FFile < 0 || ::fstat(FFile, &info) != 0)
        return -1;
    return info.st_size;
}

// Splits milliseconds into seconds and nanoseconds. Division rounds toward zero, so times before
// 1970 give a negative remainder, which futimens does not take: -1500 becomes -1 s and -500000000
// ns, then -2 s and 500000000 ns.
TPlatformFileResult TPlatformNewFile::SetModificationTime(qint64 msecsSinceEpoch) {
    if (FFile < 0)
        return Failure(EBADF);
    struct timespec time {};
    time.tv_sec = msecsSinceEpoch / 1000;
    time.tv_nsec = (msecsSinceEpoch % 1000) * 1000000;
    if (time.tv_nsec < 0) {
        time.tv_sec -= 1;
        time.tv_nsec += 1000000000;
    }
    const struct timespec times[2] = {time, time};
    return ::futimens(FFile, times) == 0 ? Done() : Failure(errno);
}

// Read `path` only on success: when SettleName fails, it already holds the name of a file that has
// been removed again.
TPlatformFileResult TPlatformNewFile::Commit(QString& path) {
    TPlatformFileResult result = Flush();
    if (result.Ok())
        result = Name(path);
    if (result.Ok())
        result = SettleName();
    return result;
}

TPlatformFileResult TPlatformNewFile::Flush() {
    if (FFile < 0 || !FGivenName.isEmpty())
        return Failure(EBADF);
    // The bytes are flushed before the name exists, so that a crash in between cannot leave a
    // named file with missing content.
    if (::fsync(FFile) == 0)
        return Done();
    const int error = errno;
    Discard();
    return Failure(error);
}

// The name is tested and claimed in a single system call, which fails with EEXIST if something has
// it. A separate test for existence would let another process take the name in between.
TPlatformFileResult TPlatformNewFile::Name(QString& path) {
    if (FFile < 0 || !FGivenName.isEmpty())
        return Failure(EBADF);
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(FFile);
    for (int n = 1; n <= MaxNameForms; ++n) {
        const QString candidate = NumberedFileName(FName, n);
        QByteArray native;
        if (!ToNativePath(candidate, native))
            break;
        int rc;
        if (IsPartFile()) {
            rc = ::renameat2(FFolder, FPartName.constData(), FFolder, native.constData(), RENAME_NOREPLACE);
        } else {
            // An unnamed file is reached through its link under /proc, which AT_SYMLINK_FOLLOW
            // resolves to the file itself. Where /proc is not mounted this gives ENOENT, and the
            // link is made from the descriptor, a way that can need a privilege.
            rc = ::linkat(AT_FDCWD, procPath.constData(), FFolder, native.constData(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)
                rc = ::linkat(FFile, "", FFolder, native.constData(), AT_EMPTY_PATH);
        }
        if (rc == 0) {
            // From here Discard must remove the given name instead of the part name, so the two
            // are switched together. IsPartFile is false from now on.
            FPartName.clear();
            FGivenName = native;
            path = FFolderPath.endsWith(u'/') ? FFolderPath + candidate : FFolderPath + u'/' + candidate;
            return Done();
        }
        if (errno != EEXIST)
            break;
    }
    // Holds the cause whichever way the loop ended: EINVAL from a name that cannot be converted,
    // the system call's own error, or EEXIST when no form was free.
    const int error = errno;
    Discard();
    return Failure(error);
}

TPlatformFileResult TPlatformNewFile::SettleName() {
    if (FFile < 0 || FGivenName.isEmpty())
        return Failure(EBADF);
    // Syncing the file does not cover its entry in the folder, so the folder is synced too. errno
    // is read before the close can overwrite it.
    const bool synced = ::fsync(FFolder) == 0;
    const int error = errno;
    // Some file systems report a failed write only when the file is closed.
    const bool closed = ::close(std::exchange(FFile, -1)) == 0;
    if (synced && closed) {
        // Clearing the name is what settles the file: a later Discard or the destructor would
        // otherwise delete it.
        FGivenName.clear();
        Close();
        return Done();
    }
    // Named but not known to be on the disk: the caller's source must stay, so the copy goes.
    Discard();
    return Failure(synced ? EIO : error);
}

// The entries are removed before the descriptors close, because unlinkat needs the folder and the
// part file's lock lasts until its descriptor closes. Harmless to repeat, as the names are then
// empty and the descriptors -1.
void TPlatformNewFile::Discard() {
    if (!FPartName.isEmpty() && FFolder >= 0)
        ::unlinkat(FFolder, FPartName.constData(), 0);
    if (!FGivenName.isEmpty() && FFolder >= 0)
        ::unlinkat(FFolder, FGivenName.constData(), 0);
    FPartName.clear();
    FGivenName.clear();
    Close();
}

void TPlatformNewFile::Close() {
    CloseQuietly(FFile);
    CloseQuietly(FFolder);
}

TPlatformFileResult PlatformCopyToNewFile(const QString& source, const QString& folder, const QString& name,
                                          const TPlatformCopyProgress& progress, QString& newPath) {
    TPlatformNewFile target;
    const TPlatformFileResult result = PlatformCopyToUnnamedFile(source, folder, name, progress, target);
    if (result.Ok())
        return target.Commit(newPath);
    return result;
}

// The source is opened and checked before the target is made. Once it is open, any failure also
// discards the target, so the caller gets either a full copy or a closed target.
TPlatformFileResult PlatformCopyToUnnamedFile(const QString& source, const QString& folder,
                                              const QString& name, const TPlatformCopyProgress& progress,
                                              TPlatformNewFile& target, TPlatformNewFile* spare) {
    QByteArray nativeSource;
    if (!ToNativePath(source, nativeSource))
        return Failure(EINVAL);
    // Non-blocking, so that a pipe put in the file's place cannot hang us before the type check.
    const int in = ::open(nativeSource.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Failure(errno);
    struct stat before;
    struct stat after;
    TPlatformFileResult result;
    if (::fstat(in, &before) != 0)
        result = Failure(errno);
    else if (!S_ISREG(before.st_mode))
        result = Failure(EINVAL);
    else
        result = spare ? target.OpenTaking(*spare, folder, name) : target.Open(folder, name);
    if (result.Ok())
        result = PlatformCopyDescriptorData(
            in, target.Descriptor(), [&, written = qint64(0)](qint64 copied) mutable {
                // The disk starts writing each block at once, so that the flush before the name finds
                // little left to write; only the new block is handed over.
                ::sync_file_range(target.Descriptor(), written, copied - written, SYNC_FILE_RANGE_WRITE);
                // Moves the start of the next range: after reports of 1 MiB and 2 MiB, the second
                // call covers 1 MiB from offset 1 MiB. Its result is ignored, as the real check is
                // the fsync in Flush.
                written = copied;
                return !progress || progress(copied);
            });
    // A source that changed meanwhile, or a short copy, is not a copy.
    if (result.Ok() &&
        (::fstat(in, &after) != 0 || after.st_size != before.st_size || target.Size() != before.st_size))
        result = Failure(EIO);
    if (result.Ok()) {
        // Set after the last write, which would otherwise move the modification time to now.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (::futimens(target.Descriptor(), times) != 0)
            result = Failure(errno);
    }
    ::close(in);
    if (!result.Ok())
        target.Discard();
    return result;
}

void PlatformRemoveLeftoverParts(const QString& folder) {
    QByteArray native;
    if (!ToNativePath(folder, native))
        return;
    const int handle = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    // The listing gets a duplicate because closedir closes the descriptor it was given, while
    // `handle` is still needed to open and remove entries.
    DIR* listing = ::fdopendir(::dup(handle));
    if (listing) {
        while (const struct dirent* entry = ::readdir(listing))
            if (IsPartName(QByteArray(entry->d_name)))
                RemoveIfLeftover(handle, entry->d_name);
        ::closedir(listing);
    }
    ::close(handle);
}

void PlatformForcePartFiles(bool force) {
    ForcePartFiles.store(force);
}
