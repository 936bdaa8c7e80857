/*
 * Keeps one process-wide interface pointer behind a mutex; readers get their own shared_ptr, so an
 * implementation in use outlives its replacement.
 */
#include "uCollectionUpgradeUI.h"

#include <mutex>

namespace {

struct TInstalledUI {
    std::mutex Lock;
    std::shared_ptr<ICollectionUpgradeUI> UI;
};

TInstalledUI& Installed() {
    static TInstalledUI installed;
    return installed;
}

} // namespace

std::shared_ptr<ICollectionUpgradeUI> SetCollectionUpgradeUI(std::shared_ptr<ICollectionUpgradeUI> ui) {
    TInstalledUI& installed = Installed();
    const std::lock_guard guard(installed.Lock);
    // After the swap `ui` holds the previous implementation, which the caller receives.
    std::swap(installed.UI, ui);
    return ui;
}

std::shared_ptr<ICollectionUpgradeUI> GetCollectionUpgradeUI() {
    TInstalledUI& installed = Installed();
    const std::lock_guard guard(installed.Lock);
    return installed.UI;
}
