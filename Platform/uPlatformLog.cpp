#include "uPlatformLog.h"

#include <atomic>

namespace {
std::atomic<TPlatformLogHook> Hook{nullptr};
}

void SetPlatformLogHook(TPlatformLogHook hook) {
    Hook.store(hook);
}

void PlatformLog(const QString& text) noexcept {
    if (TPlatformLogHook hook = Hook.load()) {
        try {
            hook(text);
        } catch (...) {
            // A diagnostic must never become an error of its own.
        }
    }
}
