/*
 * Turns raw inotify events into added, removed, written and renamed records. Open creates the
 * inotify instance, the wake eventfd and the watches; the caller then loops on Wait, which polls
 * both descriptors and has ReadEvents drain the queue. FWatches maps each watch descriptor to its
 * folder, so that an event's bare name becomes a full path, and the tree methods keep that map in
 * step with the disk. The first half of a move is parked in FPending until its partner arrives or
 * Wait reports it as a removal. Neither container has a lock, so they belong to the thread that
 * calls Wait.
 */
#include "uDirectoryNotify.h"

#include "uPlatformLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write. IN_ONLYDIR with
// IN_DONT_FOLLOW makes adding a watch fail when the path has meanwhile become a file or a link.
constexpr uint32_t WatchMask =
    IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;
// Only the root reports its own loss; a subfolder's deletion or move is seen through the watch on
// its parent.
constexpr uint32_t RootMask = WatchMask | IN_DELETE_SELF | IN_MOVE_SELF;
// How long a move's first half waits for its second.
constexpr int MovePairingMs = 10;

QString WithSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The limits are the user's to raise; saying so once per process is enough.
void LogLimitOnce(int error, const QString& folder) {
    static std::atomic<bool> watchesLogged{false};
    static std::atomic<bool> instancesLogged{false};
    // exchange returns the old value, so of several threads hitting the limit just one logs it.
    if (error == ENOSPC && !watchesLogged.exchange(true))
        PlatformLog(QStringLiteral("inotify: fs.inotify.max_user_watches reached, not watching \"%1\"").arg(folder));
    else if (error == EMFILE && !instancesLogged.exchange(true))
        PlatformLog(
            QStringLiteral("inotify: fs.inotify.max_user_instances reached, not watching \"%1\"").arg(folder));
}

struct TDirEntry {
    QString Name;
    bool IsDirectory;
};

// The real entries of a folder; a link is never a folder here, so a link loop cannot be followed.
std::vector<TDirEntry> ListFolder(const QString& folder) {
    std::vector<TDirEntry> entries;
    const QByteArray native = folder.toUtf8();
    DIR* dir = opendir(native.constData());
    if (!dir)
        return entries;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems leave d_type unset. lstat then decides without following a link, and
        // an entry already gone counts as no folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            const QByteArray path = native + '/' + entry->d_name;
            isDirectory = lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({QString::fromUtf8(entry->d_name), isDirectory});
    }
    closedir(dir);
    return entries;
}

} // namespace

struct TDirectoryNotify::TPendingMove {
    // The kernel gives both halves of one move the same cookie.
    uint32_t Cookie;
    QString Path;
    bool IsDirectory;
    std::chrono::steady_clock::time_point Since;
    // Raised by Wait before each later read. Above 0, a further read has been made and did not
    // bring the partner.
    int ReadsSince = 0;
};

std::unique_ptr<TDirectoryNotify> TDirectoryNotify::Open(const QString& folder, bool subtree, int mode,
                                                         int& error) {
    std::unique_ptr<TDirectoryNotify> notify(new TDirectoryNotify());
    notify->FFolder = WithSlash(folder);
    notify->FSubtree = subtree;
    notify->FMode = mode;
    // Non-blocking, because ReadEvents reads until EAGAIN and would otherwise hang on an empty
    // queue.
    notify->FNotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify->FNotifyFd < 0) {
        // errno is saved before logging or the destructor's close calls can change it. On each
        // failure the destructor closes what was opened so far.
        error = errno;
        LogLimitOnce(error, folder);
        return nullptr;
    }
    notify->FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (notify->FWakeFd < 0) {
        error = errno;
        return nullptr;
    }
    const QByteArray native = folder.toUtf8();
    notify->FRootWatch = inotify_add_watch(notify->FNotifyFd, native.constData(), RootMask);
    if (notify->FRootWatch < 0) {
        error = errno;
        LogLimitOnce(error, folder);
        return nullptr;
    }
    notify->FWatches[notify->FRootWatch] = notify->FFolder;
    if (subtree) {
        std::vector<TDirectoryNotifyRecord> none;
        // Folders already there are watched but not reported. One that cannot be watched is
        // skipped with its subtree and does not make Open fail.
        for (const TDirEntry& entry : ListFolder(notify->FFolder))
            if (entry.IsDirectory)
                notify->AddTree(notify->FFolder + entry.Name, false, none);
    }
    error = 0;
    return notify;
}

TDirectoryNotify::~TDirectoryNotify() {
    if (FNotifyFd >= 0)
        close(FNotifyFd);
    if (FWakeFd >= 0)
        close(FWakeFd);
}

// The eventfd keeps a counter, so a wake sent before Wait blocks is not lost, and several wakes
// before the next read merge into one Woken.
void TDirectoryNotify::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FWakeFd, &one, sizeof(one));
}

bool TDirectoryNotify::Keeps(bool isDirectory) const {
    // With mode 2 and a file, FMode == 1 is false and isDirectory is false, so the two are equal
    // and the record is kept.
    return FMode == 0 || (FMode == 1) == isDirectory;
}

bool TDirectoryNotify::AddWatch(const QString& folder) {
    // For a folder already watched inotify returns the same descriptor, so the map entry is
    // overwritten, not doubled.
    const int wd = inotify_add_watch(FNotifyFd, folder.toUtf8().constData(), WatchMask);
    if (wd < 0) {
        LogLimitOnce(errno, folder);
        return false;
    }
    FWatches[wd] = WithSlash(folder);
    return true;
}

void TDirectoryNotify::AddTree(const QString& folder, bool report, std::vector<TDirectoryNotifyRecord>& records) {
    // Dot folders are hidden ones: neither watched nor scanned.
    const QString name = folder.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    if (name.startsWith(QLatin1Char('.')))
        return;
    // Watch first, then list: whatever is made between is both listed and reported by the watch.
    if (!AddWatch(folder))
        return;
    const QString path = WithSlash(folder);
    for (const TDirEntry& entry : ListFolder(path)) {
        if (report && Keeps(entry.IsDirectory))
            records.push_back({1, path + entry.Name});
        // Descends whatever the mode keeps: with mode 2 the folders go unreported, but their files
        // still need the watches.
        if (entry.IsDirectory)
            AddTree(path + entry.Name, report, records);
    }
}

void TDirectoryNotify::RemoveTree(const QString& folder) {
    // The trailing slash limits the match to the folder and what lies below it: "/p/a/" matches
    // "/p/a/x/" but not "/p/ab/".
    const QString prefix = WithSlash(folder);
    for (auto it = FWatches.begin(); it != FWatches.end();) {
        if (it->first != FRootWatch && it->second.startsWith(prefix)) {
            // This queues an IN_IGNORED event for a descriptor no longer in the map, which
            // ReadEvents skips.
            inotify_rm_watch(FNotifyFd, it->first);
            it = FWatches.erase(it);
        } else {
            ++it;
        }
    }
}

void TDirectoryNotify::RenameTree(const QString& from, const QString& to) {
    const QString oldPrefix = WithSlash(from);
    const QString newPrefix = WithSlash(to);
    // A watch follows the folder itself, not its path, so only the stored text changes: after
    // "/p/a" becomes "/p/b", "/p/a/x/" turns into "/p/b/x/".
    for (auto& [wd, path] : FWatches)
        if (wd != FRootWatch && path.startsWith(oldPrefix))
            path = newPrefix + path.mid(oldPrefix.size());
}

bool TDirectoryNotify::ReadEvents(std::vector<TDirectoryNotifyRecord>& records, TDirectoryNotifyWait& result) {
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t length = read(FNotifyFd, buffer, sizeof(buffer));
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return true;
            result = TDirectoryNotifyWait::Failed;
            return false;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length: the 16-byte header plus a padded name of len bytes, so a len
            // of 16 moves the offset by 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Must come before the map lookup, since an overflow event belongs to no watch. Its
            // record passes every mode.
            if (event->mask & IN_Q_OVERFLOW) {
                records.push_back({0, FFolder});
                continue;
            }
            if (event->wd == FRootWatch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                result = TDirectoryNotifyWait::Vanished;
                return false;
            }
            const auto watch = FWatches.find(event->wd);
            // The kernel has dropped this watch, after a deletion for instance, so its path must
            // leave the map too.
            if (event->mask & IN_IGNORED) {
                if (watch != FWatches.end() && event->wd != FRootWatch)
                    FWatches.erase(watch);
                continue;
            }
            if (watch == FWatches.end() || event->len == 0)
                continue;
            const QString path = watch->second + QString::fromUtf8(event->name);
            const bool isDirectory = event->mask & IN_ISDIR;
            if (event->mask & IN_CREATE) {
                if (Keeps(isDirectory))
                    records.push_back({1, path});
                // The new folder may have been filled before its watch existed, so AddTree reports
                // its contents. An entry made during that scan can be reported as added twice.
                if (isDirectory && FSubtree)
                    AddTree(path, true, records);
            } else if (event->mask & IN_DELETE) {
                if (Keeps(isDirectory))
                    records.push_back({2, path});
            } else if (event->mask & IN_CLOSE_WRITE) {
                if (Keeps(false))
                    records.push_back({3, path});
            } else if (event->mask & IN_MOVED_FROM) {
                // Nothing is reported yet: without the partner, a rename cannot be told from a
                // move out of the tree.
                FPending.push_back(std::make_unique<TPendingMove>(
                    TPendingMove{event->cookie, path, isDirectory, std::chrono::steady_clock::now()}));
            } else if (event->mask & IN_MOVED_TO) {
                auto from = std::find_if(FPending.begin(), FPending.end(),
                                         [event](const auto& move) { return move->Cookie == event->cookie; });
                if (from != FPending.end()) {
                    // Paths are corrected at once, so that later events from below the folder
                    // carry its new name.
                    if (isDirectory && FSubtree)
                        RenameTree((*from)->Path, path);
                    if (Keeps(isDirectory)) {
                        records.push_back({4, (*from)->Path});
                        records.push_back({5, path});
                    }
                    FPending.erase(from);
                } else {
                    // Moved in from outside: new, with whatever it holds.
                    if (Keeps(isDirectory))
                        records.push_back({1, path});
                    if (isDirectory && FSubtree)
                        AddTree(path, true, records);
                }
            }
        }
    }
}

TDirectoryNotifyWait TDirectoryNotify::Wait(std::vector<TDirectoryNotifyRecord>& records) {
    int timeout = -1;
    for (;;) {
        // A move's first half waits for its partner until the next read or the pairing time.
        if (!FPending.empty()) {
            const auto now = std::chrono::steady_clock::now();
            const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - FPending.front()->Since);
            // The front is the oldest move. Once it is due, all parked moves are settled together
            // as removals, and the watches below moved-out folders are dropped.
            if (age.count() >= MovePairingMs || FPending.front()->ReadsSince > 0) {
                for (const auto& move : FPending) {
                    if (move->IsDirectory && FSubtree)
                        RemoveTree(move->Path);
                    if (Keeps(move->IsDirectory))
                        records.push_back({2, move->Path});
                }
                FPending.clear();
            } else {
                // A move parked 4 ms ago leaves a poll timeout of 6 ms.
                timeout = MovePairingMs - static_cast<int>(age.count());
            }
        }
        // Records are held back while a move is parked. A vector passed in with records makes Wait
        // return at once without polling, so the caller empties it between calls.
        if (FPending.empty() && !records.empty())
            return TDirectoryNotifyWait::Records;
        pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {FNotifyFd, POLLIN, 0}};
        const int ready = poll(fds, 2, FPending.empty() ? -1 : timeout);
        if (ready < 0 && errno != EINTR)
            return TDirectoryNotifyWait::Failed;
        // Tested before the inotify descriptor, so a wake wins over queued events, which stay for
        // the next Wait. The read sets the counter back to zero.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(FWakeFd, &count, sizeof(count));
            return TDirectoryNotifyWait::Woken;
        }
        if (fds[1].revents & POLLIN) {
            for (const auto& move : FPending)
                ++move->ReadsSince;
            TDirectoryNotifyWait result = TDirectoryNotifyWait::Records;
            if (!ReadEvents(records, result))
                return result;
        }
    }
}
