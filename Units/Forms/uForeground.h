#pragma once
// Bringing a window of this program to the front, for a second start's hand-over, the "/SLEEP"
// start and windows that must come up on their own. GUI thread only; both run pending events.

#include <QString>

class QWidget;

// Restores the window (and its owner when that is minimised), raises and activates it; true when
// it is the active window afterwards. The caller goes on either way.
bool ForceForegroundWindow(QWidget* window);
// Shows the window restored and tries up to ForegroundAttempts times to make it the active window; a
// second start's activation token, when given, comes with the first request (the window system lets
// only such a request through under focus-stealing prevention).
void ForceApplicationForeground(QWidget* window, const QString& activationToken = QString());
constexpr int ForegroundAttempts = 3;

// The running program's folder with trailing "/".
QString ProgramDir();
