/*
 * Keeps one process-wide factory behind a mutex and makes progress windows from it.
 */
#include "uMoveFilesProgress.h"

#include <mutex>

namespace {

std::mutex FactoryLock;
TMoveFilesProgressFactory Factory;

} // namespace

void SetMoveFilesProgressFactory(TMoveFilesProgressFactory factory) {
    std::lock_guard guard(FactoryLock);
    Factory = std::move(factory);
}

std::shared_ptr<IMoveFilesProgress> CreateMoveFilesProgress() {
    // Copied under the lock but called outside it, so a factory may call
    // SetMoveFilesProgressFactory without deadlock.
    TMoveFilesProgressFactory factory;
    {
        std::lock_guard guard(FactoryLock);
        factory = Factory;
    }
    return factory ? factory() : nullptr;
}
