#pragma once
// Small routines of the desktop shell that windows use. GUI thread.

class QWidget;

// The window's close button goes (the window manager's close command with it): only the program
// closes the window then.
void DisableWindowCloseButton(QWidget& window);
