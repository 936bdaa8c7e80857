#include "uProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds PollingInterval(20);

enum class TProcessState { Missing, Running, Ended };

// Closes the descriptor on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

bool IsValidPid(qint64 pid) {
    return pid > 0 && pid <= INT_MAX;
}

TClock::time_point DeadlineAfter(int timeoutMs) {
    return TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

int RemainingMs(TClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The state letter follows the last ")" of /proc/<pid>/stat, because the command name in brackets may
// itself hold ")" and blanks. Zombie (Z) and dead (X) processes have ended; they only wait to be reaped.
TProcessState ReadProcessState(qint64 pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const TDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return TProcessState::Missing;
    char text[512];
    ssize_t size;
    do
        size = ::read(file.Get(), text, sizeof text - 1);
    while (size < 0 && errno == EINTR);
    if (size <= 0)
        return TProcessState::Missing;
    text[size] = '\0';
    const char* nameEnd = std::strrchr(text, ')');
    if (!nameEnd || nameEnd[1] != ' ')
        return TProcessState::Running; // a line we cannot read: keep the process for alive
    return (nameEnd[2] == 'Z' || nameEnd[2] == 'X') ? TProcessState::Ended : TProcessState::Running;
}

// `seen`: the process was found alive before, so its disappearance means it ended.
TProcessWait PollUntil(qint64 pid, TClock::time_point deadline, bool seen) {
    for (;;) {
        switch (ReadProcessState(pid)) {
        case TProcessState::Missing:
            return seen ? TProcessWait::Ended : TProcessWait::NotOpened;
        case TProcessState::Ended:
            return TProcessWait::Ended;
        case TProcessState::Running:
            break;
        }
        seen = true;
        const int left = RemainingMs(deadline);
        if (left == 0)
            return TProcessWait::TimedOut;
        std::this_thread::sleep_for(std::min(PollingInterval, std::chrono::milliseconds(left)));
    }
}

} // namespace

qint64 GetCurrentProcessId() {
    return ::getpid();
}

TProcessWait WaitForProcessExitByPolling(qint64 pid, int timeoutMs) {
    if (!IsValidPid(pid))
        return TProcessWait::NotOpened;
    return PollUntil(pid, DeadlineAfter(timeoutMs), false);
}

TProcessWait WaitForProcessExit(qint64 pid, int timeoutMs) {
    if (!IsValidPid(pid))
        return TProcessWait::NotOpened;
    const TClock::time_point deadline = DeadlineAfter(timeoutMs);
#ifdef SYS_pidfd_open
    const TDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (process.Get() < 0) {
        if (errno == ESRCH || errno == EINVAL)
            return TProcessWait::NotOpened;
        // No pidfd here (an older kernel, or out of descriptors): /proc still tells.
        return PollUntil(pid, deadline, false);
    }
    // A pidfd turns readable once the process has ended, reaped or not.
    pollfd entry{process.Get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0)
            return TProcessWait::Ended;
        if (ready == 0)
            return TProcessWait::TimedOut;
        if (errno != EINTR)
            return PollUntil(pid, deadline, true);
    }
#else
    return PollUntil(pid, deadline, false);
#endif
}
