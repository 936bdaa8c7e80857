#include "uTaskBar.h"

std::shared_ptr<ITaskbarList3> CreateTaskBarList() {
    // No desktop-neutral way to reach a taskbar button: the failure path, which every caller tolerates.
    return nullptr;
}
