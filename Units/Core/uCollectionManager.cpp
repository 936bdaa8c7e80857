/*
 * Holds the installed collection manager behind a mutex; callers get a shared reference that
 * outlives a later replacement.
 */
#include "uCollectionManager.h"

#include <mutex>

namespace {

std::mutex ManagerLock;
std::shared_ptr<ICollectionManager> Manager;

} // namespace

void SetCollectionManager(std::shared_ptr<ICollectionManager> manager) {
    std::lock_guard guard(ManagerLock);
    Manager = std::move(manager);
}

std::shared_ptr<ICollectionManager> CollectionManager() {
    std::lock_guard guard(ManagerLock);
    return Manager;
}
