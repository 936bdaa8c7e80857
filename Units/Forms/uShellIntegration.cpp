#include "uShellIntegration.h"

#include <QWidget>

void DisableWindowCloseButton(QWidget& window) {
    // Without the customize hint the window manager keeps its default buttons.
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::CustomizeWindowHint, true);
    window.setWindowFlag(Qt::WindowTitleHint, true);
    window.setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Changing the flags hides a shown window.
    if (visible)
        window.show();
}
