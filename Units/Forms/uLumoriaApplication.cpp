/*
 * Wraps Qt's event delivery so that a std::exception thrown by a handler is caught at the
 * dispatch, passed to the form manager or the log, and the event is reported as not handled.
 */
#include "uLumoriaApplication.h"

#include "uFormManager.h"
#include "uLogger.h"

TLumoriaApplication::TLumoriaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TLumoriaApplication::notify(QObject* receiver, QEvent* event) {
    return NotifyGuarded(this, receiver, event);
}

bool TLumoriaApplication::NotifyGuarded(QApplication* application, QObject* receiver, QEvent* event) {
    try {
        // The qualified name bypasses the override; a virtual call on a TLumoriaApplication would
        // come back here without end.
        return application->QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (TFormManager* manager = FormManager())
            manager->AeMainException(e);
        else
            EventLogException(e); // before the form manager or after the shutdown: the log only
        return false;
    }
}
