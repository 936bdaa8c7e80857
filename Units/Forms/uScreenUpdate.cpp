/*
 * Switches a window's painting off and on again, taking the main form when no window is given and
 * doing nothing without either. Calls are not counted: one End turns painting back on however many
 * Begins came before.
 */
#include "uScreenUpdate.h"

#include "uFormCollection.h"

#include <QWidget>

namespace {

QWidget* WindowOrMain(QWidget* window) {
    return window != nullptr ? window : TFormCollection::Instance().MainForm();
}

} // namespace

void BeginScreenUpdate(QWidget* window) {
    if (QWidget* target = WindowOrMain(window))
        target->setUpdatesEnabled(false);
}

void EndScreenUpdate(QWidget* window, bool erase) {
    Q_UNUSED(erase);
    QWidget* target = WindowOrMain(window);
    if (target == nullptr)
        return;
    target->setUpdatesEnabled(true);
    target->update();
    // findChildren goes down through all levels, so nested controls are repainted too.
    for (QWidget* child : target->findChildren<QWidget*>())
        child->update();
}
