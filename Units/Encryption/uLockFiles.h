#pragma once
// Files the program is changing itself (encrypting in place, converting, writing metadata), each
// locked for a short time so that the folder watcher and the explorer ignore their own changes. Names
// compare exactly, as real paths do: callers pass full paths in one form. Moments are on the steady
// clock. Safe from any thread: every call holds the list's lock for its whole scan.

#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

struct TLockedFile {
    QString FileName;
    std::chrono::steady_clock::time_point LockedUntil;
};

class TLockFiles {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // The process's list, made on first use.
    static TLockFiles& Instance();
    // A list of its own on the given clock (tests).
    explicit TLockFiles(TClock clock = &std::chrono::steady_clock::now);
    TLockFiles(const TLockFiles&) = delete;
    TLockFiles& operator=(const TLockFiles&) = delete;

    // Locks the name until now + milliseconds. A name already listed takes the new moment, even an
    // earlier one: the latest caller knows best how long its change lasts.
    TLockedFile AddLockedFile(const QString& fileName, int milliseconds);
    // True while the name's moment is not before now. Expired entries met on the way are dropped.
    bool IsFileLocked(const QString& fileName);
    // False when the name was not listed.
    bool RemoveLockedFile(const QString& fileName);

private:
    TClock FClock;
    std::mutex FLock;
    std::vector<TLockedFile> FFiles; // scanned from the last to the first
};
