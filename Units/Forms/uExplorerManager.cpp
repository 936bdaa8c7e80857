#include "uExplorerManager.h"

namespace {

// Set and read on the GUI thread only, so it needs no lock.
std::shared_ptr<IExplorerManager>& TheExplorerManager() {
    static std::shared_ptr<IExplorerManager> manager;
    return manager;
}

} // namespace

void SetExplorerManager(std::shared_ptr<IExplorerManager> manager) {
    TheExplorerManager() = std::move(manager);
}

std::shared_ptr<IExplorerManager> ExplorerManager() {
    return TheExplorerManager();
}
