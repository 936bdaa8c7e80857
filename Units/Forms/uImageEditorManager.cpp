/*
 * Keeps the installed editor manager in a function-local static; installing swaps the new one in
 * and hands the previous one back.
 */
#include "uImageEditorManager.h"

namespace {

std::shared_ptr<IImageEditorManager>& Installed() {
    static std::shared_ptr<IImageEditorManager> manager;
    return manager;
}

} // namespace

std::shared_ptr<IImageEditorManager> SetImageEditorManager(std::shared_ptr<IImageEditorManager> manager) {
    std::swap(Installed(), manager);
    return manager;
}

std::shared_ptr<IImageEditorManager> ImageEditorManager() {
    return Installed();
}
