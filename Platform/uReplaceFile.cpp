/*
 * Replaces a file's content by way of a temporary and a rename, keeping the old content under a
 * second name. Begin checks the target and creates the temporary, the caller writes through
 * Stream, and Commit copies owner and mode, syncs, closes and renames; PrepareErasedForOverwrite
 * and RemoveErased then deal with the old content. TCreatedFile does the buffered writing and
 * remembers its first error, which Commit reads after the sync and again after the close. Errors
 * travel as errno numbers until Failure turns them into a result. A process-wide hook can make
 * single steps fail.
 */
#include "uReplaceFile.h"

#include "uNativePath.h"
#include "uPlatformFiles.h"
#include "uPlatformLog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString TempSuffix = QStringLiteral(".tmp");
const QString ErasedSuffix = QStringLiteral(".erased");

struct TFaultHookHolder {
    std::mutex Lock;
    TReplaceFileFaultHook Hook;
    std::atomic<bool> Installed{false};
};

TFaultHookHolder& FaultHook() {
    static TFaultHookHolder holder;
    return holder;
}

// 0 unless a test made this step fail.
int InjectedFault(TReplaceFileStep step) {
    TFaultHookHolder& holder = FaultHook();
    // Without a hook this one atomic load is the whole cost, and the lock is not taken.
    if (!holder.Installed.load(std::memory_order_acquire))
        return 0;
    TReplaceFileFaultHook hook;
    {
        // The hook is copied under the lock and called outside it, so a hook may itself call
        // SetReplaceFileFaultHook without a deadlock.
        std::lock_guard guard(holder.Lock);
        hook = holder.Hook;
    }
    return hook ? hook(step) : 0;
}

TPlatformFileResult Done() {
    return {};
}

// Three error numbers get a status of their own so that callers can tell them apart; the rest
// become Failed, with the system's text in each case.
TPlatformFileResult Failure(int error) {
    TPlatformFileStatus status = TPlatformFileStatus::Failed;
    if (error == ENOENT)
        status = TPlatformFileStatus::NotFound;
    else if (error == EEXIST)
        status = TPlatformFileStatus::Exists;
    else if (error == EXDEV)
        status = TPlatformFileStatus::CrossDevice;
    return {status, PlatformErrorText(error)};
}

// Uses lstat, so a symbolic link is reported as a link and fails the callers' S_ISREG tests
// instead of standing for its target.
bool LookAt(const QString& path, struct stat& info, int& error) {
    QByteArray native;
    if (!ToNativePath(path, native) || ::lstat(native.constData(), &info) != 0) {
        error = errno;
        return false;
    }
    return true;
}

int Unlink(const QString& path) {
    QByteArray native;
    if (!ToNativePath(path, native))
        return errno;
    return ::unlink(native.constData()) == 0 ? 0 : errno;
}

// A crashed run may have left either name behind. A regular file of ours is unlinked only: it may be
// a second name of F itself, so its content is never touched.
int ClearLeftover(const QString& path) {
    struct stat info;
    int error = 0;
    // A name that does not exist is the usual case and counts as cleared. Anything but a regular
    // file of our effective user is left alone and reported as EEXIST.
    if (!LookAt(path, info, error))
        return error == ENOENT ? 0 : error;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return EEXIST;
    return Unlink(path);
}

// The file systems that refuse a second name (FAT, exFAT, some network mounts, or a file of another
// owner under protected_hardlinks) say so with these.
bool LinksUnsupported(int error) {
    // EMLINK means the file already has as many names as the file system allows; renaming needs no
    // further name, so the fallback works there too.
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// So that a rename survives a power cut as well as the file's bytes do.
void SyncFolderOf(const QString& path) {
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". Failures below are ignored:
    // by now the rename has happened and cannot be reported as undone.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : path.left(slash);
    QByteArray native;
    if (!ToNativePath(folder, native))
        return;
    const int descriptor = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

TPlatformFileResult RenameWithFault(TReplaceFileStep step, const QString& from, const QString& to,
                                    bool replace) {
    if (const int fault = InjectedFault(step))
        return Failure(fault);
    return PlatformRename(from, to, replace);
}

} // namespace

TCreatedFile::TCreatedFile(int descriptor) : FDescriptor(descriptor) {
    FBuffer.reserve(BufferSize);
    // Unbuffered keeps QIODevice from adding a write buffer of its own in front of FBuffer.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TCreatedFile::~TCreatedFile() {
    close();
}

void TCreatedFile::close() {
    if (isOpen())
        QIODevice::close();
    // Runs once: the descriptor becomes -1 afterwards, so a second call, such as the destructor's,
    // does nothing here. An error from closing is kept only if no earlier one is recorded.
    if (FDescriptor >= 0) {
        Flush();
        if (::close(FDescriptor) != 0 && FError == 0)
            FError = errno;
        FDescriptor = -1;
    }
}

bool TCreatedFile::Sync() {
    if (!Flush())
        return false;
    if (FDescriptor < 0 || ::fsync(FDescriptor) != 0)
        FError = FDescriptor < 0 ? EBADF : errno;
    return FError == 0;
}

qint64 TCreatedFile::readData(char*, qint64) {
    return -1;
}

qint64 TCreatedFile::writeData(const char* data, qint64 count) {
    if (FError != 0)
        return -1;
    // What is buffered must go out first, or a large write would overtake it in the file. With
    // 1,000,000 bytes held, 100,000 more exceed 1,048,576, so the buffer is flushed and then holds
    // just the new 100,000. It therefore never grows past its reserved size.
    if (qint64(FBuffer.size()) + count > BufferSize && !Flush())
        return -1;
    if (count >= BufferSize)
        return WriteOut(data, count) ? count : -1;
    FBuffer.insert(FBuffer.end(), data, data + count);
    return count;
}

bool TCreatedFile::Flush() {
    if (FError != 0)
        return false;
    if (FBuffer.empty())
        return true;
    const bool written = WriteOut(FBuffer.data(), qint64(FBuffer.size()));
    // Cleared even after a failure; FError then makes later writes and flushes fail, so a gap
    // cannot pass unnoticed.
    FBuffer.clear();
    return written;
}

bool TCreatedFile::WriteOut(const char* data, qint64 count) {
    if (FReplacementTemp) {
        if (const int fault = InjectedFault(TReplaceFileStep::WriteTemp)) {
            FError = fault;
            return false;
        }
    }
    // write may take fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is repeated, and a return of 0 counts as EIO, since it would otherwise loop
    // forever.
    for (qint64 done = 0; done < count;) {
        const ssize_t written = ::write(FDescriptor, data + done, size_t(count - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            FError = written < 0 ? errno : EIO;
            return false;
        }
        done += written;
    }
    // Only a start: the disk works on it while we code the next megabyte. Sync waits for it.
    ::sync_file_range(FDescriptor, FWritten, count, SYNC_FILE_RANGE_WRITE);
    // FWritten is the file offset of the next block, so it may advance only after sync_file_range
    // has used it as the start of this one.
    FWritten += count;
    return true;
}

std::unique_ptr<TCreatedFile> CreateExclusiveFile(const QString& path, int& error) {
    QByteArray native;
    if (!ToNativePath(path, native)) {
        error = errno;
        return nullptr;
    }
    const int descriptor =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<TCreatedFile>(new TCreatedFile(descriptor));
}

std::unique_ptr<TCreatedFile> CreateUniqueFileWithSuffix(const QString& folder, const QString& prefix,
                                                         const QString& suffix, QString& path, int& error) {
    QByteArray native;
    // A slash in the prefix or suffix would move the file out of the given folder.
    if (!ToNativePath(folder, native) || prefix.contains(u'/') || suffix.contains(u'/')) {
        error = EINVAL;
        return nullptr;
    }
    if (!native.endsWith('/'))
        native += '/';
    const QByteArray nativeSuffix = suffix.toUtf8();
    native += prefix.toUtf8() + "XXXXXX" + nativeSuffix;
    // mkostemps opens with O_CREAT|O_EXCL and mode 0600, so a link already there is never followed.
    const int descriptor = ::mkostemps(native.data(), int(nativeSuffix.size()), O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    path = QString::fromUtf8(native);
    return std::unique_ptr<TCreatedFile>(new TCreatedFile(descriptor));
}

void SetReplaceFileFaultHook(TReplaceFileFaultHook hook) {
    TFaultHookHolder& holder = FaultHook();
    // Flag and hook change under one lock, so a thread that sees the flag early waits in
    // InjectedFault until the hook is stored too. An empty hook clears the flag.
    std::lock_guard guard(holder.Lock);
    holder.Installed.store(static_cast<bool>(hook), std::memory_order_release);
    holder.Hook = std::move(hook);
}

TFileReplacement::TFileReplacement(const QString& fileName)
    : FFileName(fileName), FTempName(fileName + TempSuffix), FErasedName(fileName + ErasedSuffix) {}

TFileReplacement::~TFileReplacement() {
    Abandon();
}

TPlatformFileResult TFileReplacement::Begin() {
    struct stat info;
    int error = 0;
    // This comes before the leftovers are cleared. If an earlier run stopped between the two
    // renames of the fallback, F is missing and F.erased holds the only old content; failing here
    // leaves it in place.
    if (!LookAt(FFileName, info, error))
        return Failure(error);
    if (!S_ISREG(info.st_mode))
        return Failure(EINVAL);
    for (const QString& leftover : {FTempName, FErasedName}) {
        if (const int cleared = ClearLeftover(leftover)) {
            PlatformLog(QStringLiteral("Replacing %1: %2 is in the way").arg(FFileName, leftover));
            return Failure(cleared);
        }
    }
    FTemp = CreateExclusiveFile(FTempName, error);
    if (!FTemp)
        return Failure(error);
    FTemp->FReplacementTemp = true;
    return Done();
}

TPlatformFileResult TFileReplacement::Commit() {
    if (!FTemp || FCommitted)
        return Failure(EINVAL);
    struct stat old;
    int error = 0;
    // F is looked at again because it may have changed since Begin; owner, mode and identity are
    // taken from its present state.
    if (!LookAt(FFileName, old, error)) {
        Abandon();
        return Failure(error);
    }
    if (!S_ISREG(old.st_mode)) {
        Abandon();
        return Failure(EINVAL);
    }
    // The new file takes the old one's owner where we may give it, then its bits (a change of owner
    // clears set-id bits, so the mode comes second).
    const int descriptor = FTemp->Descriptor();
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(descriptor, old.st_uid, old.st_gid) != 0)
        PlatformLog(QStringLiteral("Replacing %1: the new content keeps our owner").arg(FFileName));
    if (::fchmod(descriptor, old.st_mode & 07777) != 0)
        error = errno;
    // Syncing after the owner and mode changes covers them as well as the bytes. The rename must
    // come later still, or a power cut could leave F naming incomplete content.
    if (error == 0 && !FTemp->Sync())
        error = FTemp->Error();
    FTemp->close();
    if (error == 0)
        error = FTemp->Error();
    if (error != 0) {
        Abandon();
        return Failure(error);
    }
    // Kept so that PrepareErasedForOverwrite can recognise the old file by device and inode rather
    // than by name.
    FOldDevice = old.st_dev;
    FOldInode = old.st_ino;

    QByteArray nativeFile;
    QByteArray nativeErased;
    ToNativePath(FFileName, nativeFile);
    ToNativePath(FErasedName, nativeErased);
    error = InjectedFault(TReplaceFileStep::Link);
    // Gives the old file its second name while F still exists. link never replaces, so a name that
    // has appeared since Begin makes it fail with EEXIST and ends the commit.
    if (error == 0 && ::link(nativeFile.constData(), nativeErased.constData()) != 0)
        error = errno;
    if (error == 0) {
        // F still names the old file until this rename makes it name the new one.
        const TPlatformFileResult renamed =
            RenameWithFault(TReplaceFileStep::RenameIn, FTempName, FFileName, true);
        if (!renamed.Ok()) {
            Unlink(FErasedName);
            Abandon();
            return renamed;
        }
    } else if (LinksUnsupported(error)) {
        // Between these two renames F does not exist. Neither replaces an existing file, so a new
        // F created by someone else in that gap survives, and so it does in the undo below.
        const TPlatformFileResult away =
            RenameWithFault(TReplaceFileStep::RenameAway, FFileName, FErasedName, false);
        if (!away.Ok()) {
            Abandon();
            return away;
        }
        const TPlatformFileResult renamed =
            RenameWithFault(TReplaceFileStep::RenameIn, FTempName, FFileName, false);
        if (!renamed.Ok()) {
            if (!PlatformRename(FErasedName, FFileName, false).Ok())
                PlatformLog(QStringLiteral("Replacing %1 failed and its content stays as %2")
                                .arg(FFileName, FErasedName));
            Abandon();
            return renamed;
        }
    } else {
        Abandon();
        return Failure(error);
    }
    // From here on Abandon, and with it the destructor, does nothing.
    FCommitted = true;
    FTemp.reset();
    SyncFolderOf(FFileName);
    return Done();
}

void TFileReplacement::Abandon() {
    if (!FTemp || FCommitted)
        return;
    // Nothing more of a file about to go needs writing.
    FTemp->FBuffer.clear();
    FTemp->close();
    FTemp.reset();
    Unlink(FTempName);
}

bool TFileReplacement::PrepareErasedForOverwrite() {
    if (!FCommitted)
        return false;
    QByteArray native;
    if (!ToNativePath(FErasedName, native))
        return false;
    // The checks and the mode change go through one descriptor, so they concern the same file even
    // if the name is given to another meanwhile.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    // A link count of 1 means F.erased is the last name. Had the old file another hard link
    // elsewhere, the count would be 2 and overwriting would destroy that content too.
    bool ours = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                info.st_dev == FOldDevice && info.st_ino == FOldInode;
    // Adds only the owner's write bit: 0444 becomes 0644.
    if (ours && (info.st_mode & S_IWUSR) == 0)
        ours = ::fchmod(descriptor, (info.st_mode & 07777) | S_IWUSR) == 0;
    ::close(descriptor);
    return ours;
}

// A missing F.erased comes back as NotFound, not as success.
TPlatformFileResult TFileReplacement::RemoveErased() {
    const int error = Unlink(FErasedName);
    return error == 0 ? Done() : Failure(error);
}
