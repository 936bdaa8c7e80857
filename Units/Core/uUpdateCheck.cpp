/*
 * Keeps the installed update check behind a lock and forwards requests to it.
 */
#include "uUpdateCheck.h"

#include <mutex>

namespace {

std::mutex CheckLock;
std::shared_ptr<IUpdateCheck> Check;

} // namespace

void SetUpdateCheck(std::shared_ptr<IUpdateCheck> check) {
    std::lock_guard guard(CheckLock);
    Check = std::move(check);
}

std::shared_ptr<IUpdateCheck> UpdateCheck() {
    std::lock_guard guard(CheckLock);
    return Check;
}

void StartUpdateCheck(QObject* owner, const TUpdateCheckCallback& callback) {
    // This copy keeps the check alive through StartCheck even if SetUpdateCheck replaces it
    // meanwhile.
    if (const auto check = UpdateCheck()) {
        check->StartCheck(owner, callback);
        return;
    }
    if (owner && callback)
        callback(TUpdateInfo());
}
