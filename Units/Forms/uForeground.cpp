#include "uForeground.h"

#include "uSpecialFolders.h"
#include "uWindowActivation.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// The window system answers an activation request with events; only after them does the window
// know whether it is active.
bool ActivateAndCheck(QWidget* window) {
    window->raise();
    window->activateWindow();
    QCoreApplication::processEvents();
    return window->isActiveWindow();
}

} // namespace

bool ForceForegroundWindow(QWidget* window) {
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    // A top-level window's parent is its owner: a window over a minimised owner stays out of sight.
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isMinimized())
        owner->showNormal();
    if (window->isActiveWindow())
        return true;
    return ActivateAndCheck(window);
}

void ForceApplicationForeground(QWidget* window, const QString& activationToken) {
    if (!window)
        return;
    window->showNormal();
    UseActivationToken(window->windowHandle(), activationToken);
    // Window managers may refuse focus stealing for good; a few tries cover a busy one.
    for (int attempt = 0; attempt < ForegroundAttempts; ++attempt)
        if (ActivateAndCheck(window))
            return;
}

QString ProgramDir() {
    return GetProgramDirectory();
}
