/*
 * Keeps a list of file names with the moment each lock ends; adding renews a listed name, and
 * expired entries leave when IsFileLocked passes them, so no timer is needed.
 */
#include "uLockFiles.h"

#include <utility>

TLockFiles& TLockFiles::Instance() {
    static TLockFiles instance;
    return instance;
}

TLockFiles::TLockFiles(TClock clock) : FClock(std::move(clock)) {}

TLockedFile TLockFiles::AddLockedFile(const QString& fileName, int milliseconds) {
    const auto until = FClock() + std::chrono::milliseconds(milliseconds);
    const std::lock_guard lock(FLock);
    for (auto it = FFiles.rbegin(); it != FFiles.rend(); ++it) {
        if (it->FileName == fileName) {
            it->LockedUntil = until;
            return *it;
        }
    }
    FFiles.push_back({fileName, until});
    return FFiles.back();
}

bool TLockFiles::IsFileLocked(const QString& fileName) {
    const std::lock_guard lock(FLock);
    const auto now = FClock();
    for (std::size_t i = FFiles.size(); i-- > 0;) {
        // An entry ending exactly now still counts as locked. Erasing moves only later entries,
        // already visited, so the downward index skips none: after erasing 3 of 0 to 4, the next
        // is 2.
        if (FFiles[i].LockedUntil < now) {
            FFiles.erase(FFiles.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (FFiles[i].FileName == fileName)
            return true;
    }
    return false;
}

bool TLockFiles::RemoveLockedFile(const QString& fileName) {
    const std::lock_guard lock(FLock);
    for (std::size_t i = FFiles.size(); i-- > 0;) {
        if (FFiles[i].FileName == fileName) {
            FFiles.erase(FFiles.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}
