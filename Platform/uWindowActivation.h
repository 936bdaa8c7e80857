#pragma once
// Coming to the front under focus-stealing prevention: the desktop gives a started program an activation
// token (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID under X11). A second start hands its token to
// the running copy, which activates its window with it, as the window system allows only that.

#include <QString>

class QWindow;

// The token in the environment now, empty when none: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID.
QString ActivationTokenFromEnvironment();
// The token as the first call found it: call it once before the application object is made, as Qt's X11
// layer takes DESKTOP_STARTUP_ID out of the environment when it starts. Any thread.
QString ActivationTokenOfThisStart();

// The X11 user time carried by a startup id ("…_TIME<number>"); 0 when it holds none.
quint32 StartupIdTimestamp(const QString& startupId);

// GUI thread, before the window is asked to become active. Under X11 marks the window with the startup id,
// asks the window manager to activate it at the id's time and ends the launcher's startup notification.
// Elsewhere the token goes to XDG_ACTIVATION_TOKEN, which the toolkit's Wayland integration takes at the
// window's next activation request. Does nothing for an empty token or a window without a handle.
void UseActivationToken(QWindow* window, const QString& token);
