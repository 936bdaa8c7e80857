/*
 * Holds the installed print windows under a mutex; callers get their own shared_ptr, so the object
 * outlives a replacement made while they use it.
 */
#include "uPrintWindows.h"

#include <mutex>

namespace {
std::mutex Lock;
std::shared_ptr<IPrintWindows> Installed;
} // namespace

std::shared_ptr<IPrintWindows> SetPrintWindows(std::shared_ptr<IPrintWindows> windows) {
    std::lock_guard guard(Lock);
    std::swap(Installed, windows);
    return windows;
}

std::shared_ptr<IPrintWindows> PrintWindows() {
    std::lock_guard guard(Lock);
    return Installed;
}
