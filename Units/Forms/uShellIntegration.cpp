#include "uShellIntegration.h"

#include <QWidget>

void DisableWindowCloseButton(QWidget& window) {
    // Without the customize hint the window manager keeps its default buttons.
    const bool visible = window.isVisible();
    Qt::WindowFlags flags = window.windowFlags();
    if (!(flags & Qt::CustomizeWindowHint)) {
        // The buttons the window manager gave by default stay, but for Close.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if ((flags & Qt::WindowType_Mask) == Qt::Window)
            flags |= Qt::WindowMinMaxButtonsHint;
    }
    window.setWindowFlags(flags & ~Qt::WindowCloseButtonHint);
    // Changing the flags hides a shown window.
    if (visible)
        window.show();
}
