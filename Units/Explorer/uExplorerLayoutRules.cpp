/*
 * Computes panel docking, size limits and the window position key from plain values, keeping no
 * state between calls.
 */
#include "uExplorerLayoutRules.h"

#include "uSettings.h"

#include <algorithm>

TRightPanelDock DockAfterResize(const TDockInput& input) {
    // An unchanged window width returns the mode as it is, whatever the panels measure.
    if (!input.RightVisible || input.WindowWidth - input.RightWidth - input.ListWidth <= 0 ||
        input.WindowWidth == input.LastWidth)
        return input.Mode;
    if (input.Mode == TRightPanelDock::Fill) {
        // Fill at 900 after 1000, with a right panel of 90 and a list of 700, turns Fixed.
        if (input.RightWidth <= ExplorerFillThreshold && input.WindowWidth <= input.LastWidth)
            return TRightPanelDock::Fixed;
    } else if (input.ListWidth > ExplorerFixedThreshold && input.WindowWidth > input.LastWidth) {
        return TRightPanelDock::Fill;
    }
    return input.Mode;
}

int ExplorerMinimumWidth(int formMinimum, bool rightVisible, int leftPanelWidth, int leftSplitter,
                         int rightSplitter) {
    if (!rightVisible)
        return formMinimum;
    return std::max(formMinimum, leftPanelWidth + ExplorerListMinWidth + leftSplitter + rightSplitter +
                                     ExplorerRightPanelMinWidth);
}

bool LeftPanelCanResize(int newWidth, int windowWidth) {
    return newWidth > 100 && newWidth < windowWidth - 200;
}

bool RightSplitterCanMove(int newListWidth, int oldListWidth, int clientWidth, int leftPanelWidth,
                          int splitters) {
    if (newListWidth <= oldListWidth)
        return true;
    // With a client width of 1000, a left panel of 200 and splitters of 10, a list of 691 leaves
    // 99 and passes; 692 leaves 98 and is refused.
    return clientWidth - newListWidth - leftPanelWidth - splitters > 98;
}

bool ListCanResizeHeight(int newHeight) {
    return newHeight >= 100;
}

QString ExplorerPositionKey(const QString& path) {
    QString key = path;
    // The size test keeps "/" from becoming an empty key.
    if (key.size() > 1 && key.endsWith(u'/'))
        key.chop(1);
    key.replace(u':', u'_').replace(u'\\', u'_');
    return ProgramRegKey + QStringLiteral("Explorer\\") + EscapeKeyName(key);
}
