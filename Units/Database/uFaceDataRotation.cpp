/*
 * Keeps one process-wide hook behind a mutex and hands out shared pointers, so a hook being
 * replaced lives until its last user lets go.
 */
#include "uFaceDataRotation.h"

#include <mutex>
#include <utility>

namespace {

std::mutex HookLock;
std::shared_ptr<IFaceDataRotation> Hook;

} // namespace

std::shared_ptr<IFaceDataRotation> SetFaceDataRotation(std::shared_ptr<IFaceDataRotation> hook) {
    std::lock_guard guard(HookLock);
    return std::exchange(Hook, std::move(hook));
}

std::shared_ptr<IFaceDataRotation> FaceDataRotation() {
    std::lock_guard guard(HookLock);
    return Hook;
}
