/*
 * Intercepts the mouse buttons of a text memo before the editor can act on them. The constructor
 * puts the memo's event filter on its viewport, and the filter swallows the selected events or,
 * with FTransparentMouse set, sends a copy to the parent. Everything else takes the normal path
 * through QPlainTextEdit.
 */
#include "ZvMemo.h"

#include "uEditStyleHookColor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace {

// The buttons the memo never handles itself.
bool IsSwallowed(const QMouseEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return event.button() == Qt::LeftButton || event.button() == Qt::RightButton;
    case QEvent::MouseButtonDblClick:
        return event.button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease:
        return event.button() == Qt::LeftButton || event.button() == Qt::RightButton;
    default:
        return false;
    }
}

} // namespace

TZvMemo::TZvMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // A scroll area receives its mouse events on the viewport, so a filter on the memo itself
    // would miss them.
    viewport()->installEventFilter(this);
    // A click never reaches the memo, so it does not take the focus either.
    setFocusPolicy(Qt::TabFocus);
    Zarvik::TEditStyleHookColor::Attach(this);
}

bool TZvMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport())
        return QPlainTextEdit::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // The right button's menu comes from the button, which the memo never handles.
    if (type == QEvent::ContextMenu &&
        static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse)
        return true;
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return QPlainTextEdit::eventFilter(watched, event);
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (!IsSwallowed(mouse))
        return QPlainTextEdit::eventFilter(watched, event);
    // Override cursors form a stack, so one restore is not enough; the loop empties it before the
    // parent sees the release.
    if (type == QEvent::MouseButtonRelease)
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    if (FTransparentMouse && parentWidget()) {
        const QPointF at = viewport()->mapTo(this, mouse.position());
        QMouseEvent passed(type, at, mouse.globalPosition(), mouse.button(), mouse.buttons(),
                           mouse.modifiers());
        // sendEvent returns only after the parent has handled the event, so the local object lives
        // long enough.
        QCoreApplication::sendEvent(parentWidget(), &passed);
    }
    return true;
}
