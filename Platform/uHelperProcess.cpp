/*
 * Starts helper programs, exchanges messages with them over a Unix packet socket and ends them.
 * THelperProcess::Start makes a socket pair and spawns the child with one end at descriptor 3,
 * where ChannelToParent picks it up in the helper; the limit functions act on the process that
 * calls them. Large data goes into TSharedBytes, whose descriptor Send attaches to a message and
 * Receive maps on the other side. Finish closes the channel, waits, kills if needed and reaps,
 * after which Start may be used again.
 */
#include "uHelperProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The descriptor the child finds its channel at.
constexpr int ChildChannelHandle = 3;
// Send refuses longer messages because Receive reads into a buffer of this size and treats a cut
// message as failed.
constexpr qsizetype MaxMessage = 64 * 1024;

void CloseHandle(int handle) {
    if (handle >= 0)
        ::close(handle);
}

QString SystemError(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// Turns a waitpid status into words. On Linux status 256 gives "exited with code 1" and status 9
// "was ended by signal 9".
QString Ended(int status) {
    if (WIFEXITED(status))
        return QStringLiteral("exited with code %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("was ended by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("ended");
}

} // namespace

// ---- TSharedBytes ------------------------------------------------------------------------------------

TSharedBytes::~TSharedBytes() {
    if (FData)
        ::munmap(FData, size_t(FSize));
    CloseHandle(FHandle);
}

std::unique_ptr<TSharedBytes> TSharedBytes::Create(qsizetype size) {
    // mmap rejects a length of 0 and Adopt refuses an empty file, so an empty request still gets
    // one byte, and Size() then reports 1.
    if (size < 1)
        size = 1;
    const int handle = ::memfd_create("lumoria-shared", MFD_CLOEXEC);
    if (handle < 0)
        return nullptr;
    if (::ftruncate(handle, off_t(size)) != 0) {
        ::close(handle);
        return nullptr;
    }
    void* data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (data == MAP_FAILED) {
        ::close(handle);
        return nullptr;
    }
    return std::unique_ptr<TSharedBytes>(new TSharedBytes(handle, static_cast<char*>(data), size));
}

std::unique_ptr<TSharedBytes> TSharedBytes::Adopt(int handle) {
    struct stat status {};
    // The size is taken from the descriptor, not from the message. A memfd reports as a regular
    // file, while sockets and pipes fail S_ISREG. A refused handle is closed here because
    // ownership has already passed in.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1) {
        ::close(handle);
        return nullptr;
    }
    const auto size = qsizetype(status.st_size);
    void* data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (data == MAP_FAILED) {
        ::close(handle);
        return nullptr;
    }
    return std::unique_ptr<TSharedBytes>(new TSharedBytes(handle, static_cast<char*>(data), size));
}

// ---- THelperChannel ----------------------------------------------------------------------------------

void THelperChannel::Close() {
    CloseHandle(FHandle);
    FHandle = -1;
}

bool THelperChannel::Send(const QByteArray& message, const TSharedBytes* attached) {
    if (FHandle < 0 || message.size() > MaxMessage)
        return false;
    iovec part{const_cast<char*>(message.constData()), size_t(message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (attached) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the receiver its own descriptor for the same memory, so the sender
        // keeps and later closes its own.
        std::memcpy(CMSG_DATA(rights), &attached->FHandle, sizeof(int));
    }
    ssize_t sent;
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could end
    // the process.
    do
        sent = ::sendmsg(FHandle, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(message.size());
}

THelperChannel::TReceived THelperChannel::Receive(QByteArray& message,
                                                  std::unique_ptr<TSharedBytes>& attached, int timeoutMs) {
    message.clear();
    attached.reset();
    if (FHandle < 0)
        return TReceived::Closed;
    pollfd wait{FHandle, POLLIN, 0};
    // The deadline is fixed once so that signals cannot stretch the wait: with a timeout of 50 ms
    // and an interruption after 20, the next poll gets about 30. A negative timeout leaves -1,
    // which poll takes as no limit.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0)
            left = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               deadline - std::chrono::steady_clock::now())
                                               .count()));
        const int ready = ::poll(&wait, 1, left);
        if (ready > 0)
            break;
        if (ready == 0)
            return TReceived::TimedOut;
        if (errno != EINTR)
            return TReceived::Failed;
    }
    QByteArray buffer(MaxMessage, Qt::Uninitialized);
    iovec part{buffer.data(), size_t(buffer.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for four handles lets a message with too many be noticed and its handles closed. The
    // zeroed buffer matters when recvmsg fails: the loop below then meets a header of length 0 and
    // ends without collecting anything.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got;
    do
        got = ::recvmsg(FHandle, &header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    // Every handle that came along is ours to close, whether or not the message is taken.
    std::vector<int> handles;
    // The payload length divided by the size of an int gives the handle count: on 64-bit Linux a
    // cmsg_len of 20 less a header of 16 leaves 4 bytes, one handle.
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part))
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS)
            for (size_t i = 0; i < (part->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int handle = -1;
                std::memcpy(&handle, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
                handles.push_back(handle);
            }
    if (got <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || handles.size() > 1) {
        for (int handle : handles)
            CloseHandle(handle);
        return got == 0 ? TReceived::Closed : TReceived::Failed;
    }
    if (!handles.empty()) {
        attached = TSharedBytes::Adopt(handles.front());
        if (!attached)
            return TReceived::Failed;
    }
    buffer.truncate(qsizetype(got));
    // Set last, so that every result other than Message leaves both outputs empty.
    message = std::move(buffer);
    return TReceived::Message;
}

// ---- THelperProcess ----------------------------------------------------------------------------------

THelperProcess::~THelperProcess() {
    if (FId > 0)
        Finish(0);
}

bool THelperProcess::Start(const QString& program, const QStringList& arguments, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (FId > 0)
        return fail(QStringLiteral("the helper runs already"));
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(SystemError("socketpair", errno));
    // dup2 onto the same number would keep close-on-exec set: the child's end moves out of the way.
    const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, ChildChannelHandle + 1);
    ::close(ends[1]);
    if (childEnd < 0) {
        ::close(ends[0]);
        return fail(SystemError("fcntl", errno));
    }
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    // argv points into the arrays in texts, so the pointers are taken once texts has stopped
    // growing, and texts must outlive the posix_spawn call.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves close-on-exec off on the copy, so descriptor 3 survives into the helper while
    // childEnd itself closes at exec.
    posix_spawn_file_actions_adddup2(&actions, childEnd, ChildChannelHandle);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with default signal handling, whatever the program changed.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    // Closing childEnd below matters to the parent too: while it held a copy, the death of the
    // helper would not show up as Closed.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (spawned != 0) {
        ::close(ends[0]);
        return fail(SystemError("posix_spawn", spawned));
    }
    FId = pid;
    FChannel = std::make_unique<THelperChannel>(ends[0]);
    return true;
}

QString THelperProcess::Finish(int graceMs) {
    if (FId <= 0)
        return QStringLiteral("was not running");
    // Closing first lets a helper that waits in Receive see Closed and leave by itself within the
    // grace time.
    FChannel->Close();
    const auto pid = pid_t(FId);
    // Cleared before the wait, so a second Finish or the destructor never signals a process id
    // that has been reaped and perhaps reused.
    FId = 0;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return Ended(status);
        if (reaped < 0 && errno != EINTR)
            return QStringLiteral("ended");
        // The check follows a waitpid, so even with graceMs 0 a helper that has already ended is
        // reported as it ended, without a kill.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return QStringLiteral("was killed");
    return Ended(status);
}

// ---- in the helper -----------------------------------------------------------------------------------

std::unique_ptr<THelperChannel> ChannelToParent() {
    // A descriptor 3 that is closed, no socket or a socket of another type gives a closed channel.
    // Call this once: the returned channel owns the descriptor and closes it when destroyed.
    int type = 0;
    socklen_t length = sizeof(type);
    if (::getsockopt(ChildChannelHandle, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return std::make_unique<THelperChannel>();
    ::fcntl(ChildChannelHandle, F_SETFD, FD_CLOEXEC);
    return std::make_unique<THelperChannel>(ChildChannelHandle);
}

bool LimitAddressSpace(quint64 bytes) {
    // Soft and hard limit are set together, so an unprivileged process cannot raise them again.
    rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool LimitProcessorSecondsFromNow(int seconds) {
    rusage usage{};
    rlimit limit{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0)
        return false;
    // Processor time counts for the whole life of a warm helper; the limit moves on with every job.
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    // Only the soft limit moves, since a lowered hard limit would block the raise for the next
    // job. With 2.3 s of user and 1.4 s of system time, used is 2 + 1 + 1 = 4, and 5 more seconds
    // set the limit to 9.
    limit.rlim_cur = used + rlim_t(std::max(seconds, 1));
    // setrlimit refuses a soft limit above the hard one.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

bool DisableCoreFiles() {
    rlimit limit{0, 0};
    return ::setrlimit(RLIMIT_CORE, &limit) == 0;
}
