/*
 * Holds the one installed properties object in a function-local static, empty until set and
 * without a lock.
 */
#include "uPropertyWindows.h"

namespace {

std::shared_ptr<IPropertyWindows>& ThePropertyWindows() {
    static std::shared_ptr<IPropertyWindows> windows;
    return windows;
}

} // namespace

void SetPropertyWindows(std::shared_ptr<IPropertyWindows> windows) {
    ThePropertyWindows() = std::move(windows);
}

std::shared_ptr<IPropertyWindows> PropertyWindows() {
    return ThePropertyWindows();
}
