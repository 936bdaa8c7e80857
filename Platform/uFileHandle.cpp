/*
 * Wraps a POSIX file descriptor together with a flag telling whether this object must close it.
 * Open and Borrow fill that pair; Close, Release and being moved from put it back to -1 and false,
 * and the read, size and truncate calls then answer EBADF. An atomic counter shared by the whole
 * process, not kept per handle, counts the read calls.
 */
#include "uFileHandle.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Relaxed order is enough for a mere tally: no other data is published through it.
std::atomic<quint64> SystemReads{0};

// The most one read call takes; the kernel itself stops a little below 2 GB.
constexpr qint64 MaxReadCount = 0x7ffff000;

} // namespace

// The source is left at -1 and not owning, so its destructor closes nothing.
TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : FDescriptor(std::exchange(other.FDescriptor, -1)), FOwned(std::exchange(other.FOwned, false)) {}

// Without the self-check, Close would drop the very descriptor about to be taken over.
TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        FDescriptor = std::exchange(other.FDescriptor, -1);
        FOwned = std::exchange(other.FOwned, false);
    }
    return *this;
}

TFileHandle::~TFileHandle() {
    Close();
}

// The old descriptor goes first, even if the new open then fails. The members are set only after
// every check has passed, so a failure leaves the handle closed.
int TFileHandle::Open(const QString& path, TFileAccess access) {
    Close();
    // A NUL inside the text would cut the name short and reach another file.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return ENOENT;
    const int mode = access == TFileAccess::ReadWrite ? O_RDWR : O_RDONLY;
    // O_NONBLOCK only so that a pipe without a writer cannot hold us here; it is refused below anyway.
    int descriptor;
    do
        descriptor = ::open(path.toUtf8().constData(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno;

    struct stat info;
    // Kept in a variable because the close below may change errno.
    int error = 0;
    if (::fstat(descriptor, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (const int flags = ::fcntl(descriptor, F_GETFL);
             flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(descriptor);
        return error;
    }
    FDescriptor = descriptor;
    FOwned = true;
    return 0;
}

TFileHandle TFileHandle::Borrow(int descriptor) {
    TFileHandle handle;
    handle.FDescriptor = descriptor < 0 ? -1 : descriptor;
    return handle;
}

void TFileHandle::Close() {
    // close() is not retried after EINTR on Linux: the descriptor is gone either way.
    if (FOwned && FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
    FOwned = false;
}

int TFileHandle::Release() {
    const int descriptor = FDescriptor;
    FDescriptor = -1;
    FOwned = false;
    return descriptor;
}

// A count above MaxReadCount gives a short read: asking for 3 GB returns at most 2147479552 bytes,
// so callers must loop. A read interrupted by a signal is repeated, and each try is counted.
TFileIoResult TFileHandle::ReadAt(qint64 offset, void* buffer, qint64 count) const {
    if (FDescriptor < 0)
        return {0, EBADF};
    if (offset < 0 || count < 0)
        return {0, EINVAL};
    ssize_t done;
    do {
        SystemReads.fetch_add(1, std::memory_order_relaxed);
        done = ::pread(FDescriptor, buffer, size_t(qMin(count, MaxReadCount)), off_t(offset));
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return {0, errno};
    return {qint64(done), 0};
}

TFileIoResult TFileHandle::Size() const {
    if (FDescriptor < 0)
        return {0, EBADF};
    struct stat info;
    if (::fstat(FDescriptor, &info) != 0)
        return {0, errno};
    return {qint64(info.st_size), 0};
}

int TFileHandle::Truncate(qint64 size) const {
    if (FDescriptor < 0)
        return EBADF;
    if (size < 0)
        return EINVAL;
    int result;
    do
        result = ::ftruncate(FDescriptor, off_t(size));
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

quint64 FileSystemReadCount() {
    return SystemReads.load(std::memory_order_relaxed);
}
