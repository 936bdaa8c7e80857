#pragma once
// An exclusive advisory lock (flock) on a lock file, shared by threads and processes alike: each
// holder opens the file anew, so two objects in one process exclude each other too. The lock file is
// left in place afterwards, because deleting it would let two processes lock different files.

#include <QString>

class TFileLock {
public:
    TFileLock() = default;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    ~TFileLock() { Release(); }

    // Opens the lock file (made with mode 0600 when missing) and blocks the calling thread until the
    // lock is ours. False, with the system's text in `error`, when the file cannot be opened or locked.
    bool Acquire(const QString& fileName, QString* error = nullptr);
    void Release();
    bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};
