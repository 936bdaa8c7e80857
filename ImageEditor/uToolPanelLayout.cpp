/*
 * Works from current geometry, so place and size a widget before setting others against it.
 */
#include "uToolPanelLayout.h"

#include "ToolsUnit.h"
#include "Zarvik.Controls.WebLink.h"

#include <QWidget>

int Below(const QWidget* widget, int gap) {
    // QRect's bottom() is top + height - 1: top 10, height 20, gap 5 gives 35.
    return widget->geometry().bottom() + 1 + gap;
}

int RightOf(const QWidget* widget, int gap) {
    return widget->geometry().right() + 1 + gap;
}

void PlaceToolLinks(QWidget* panel, int saveTop) {
    int top = saveTop;
    for (const QString& name : {TToolsPanelClass::SaveSettingsLinkName, TToolsPanelClass::ApplyLinkName,
                                TToolsPanelClass::CloseLinkName})
        if (auto* link = panel->findChild<Zarvik::TWebLink*>(name)) {
            link->move(link->x(), top);
            // A link not found leaves no gap.
            top = Below(link, 5);
        }
}
