/*
 * Holds the one installed builder behind a mutex and runs it on request.
 */
#include "uExifInfoHook.h"

#include <mutex>
#include <utility>

namespace {

std::mutex HookLock;
TLoadExifInfo& InstalledBuilder() {
    static TLoadExifInfo builder;
    return builder;
}

} // namespace

TLoadExifInfo SetLoadExifInfoHook(TLoadExifInfo builder) {
    std::lock_guard guard(HookLock);
    return std::exchange(InstalledBuilder(), std::move(builder));
}

bool LoadExifInfo(TExifData* exif, TRAWExif* rawExif, TExifInfoLines& lines) {
    lines.clear();
    TLoadExifInfo builder;
    {
        // The builder is copied under the lock but called after its release, so slow metadata
        // reading does not block other threads.
        std::lock_guard guard(HookLock);
        builder = InstalledBuilder();
    }
    if (!builder || !exif)
        return false;
    return builder(exif, rawExif, lines);
}
