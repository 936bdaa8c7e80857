#pragma once
// The program's message box: every window and worker asks the user through it. Any thread: the
// call waits while the GUI thread shows the box through the installed message-box service
// (TaskDialogEx unless a test put another one in).

#include "uMessageBoxService.h"

#include <QString>

class QWidget;

// Blocking. A box without owner belongs to the window active when the GUI thread shows it.
// The pressed button's code; ID_NONE when no box could be shown (also once the program is closing).
int MessageBoxDB(QWidget* owner, const QString& text, const QString& caption, int icon, int buttons,
                 const QString& instruction = QString());
// The same without instruction, shown only once the start-up style load has finished.
int ShowMessageBoxDB(QWidget* owner, const QString& text, const QString& caption, int icon, int buttons);

// Start-up, GUI thread: makes TaskDialogEx the message-box service and the active window the owner
// of boxes asked for without one.
void InstallMessageBoxService();
