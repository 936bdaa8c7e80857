#pragma once
// The uninstaller's start: without switches, as the user, the confirmation and then the main window;
// with "/admin" (started elevated by the main window's worker) the windowless deletion of the program
// files. Tests run both in their own process.

#include <QStringList>

// The confirmation question, then the main window until it closes. The process's exit code. Needs the
// application object.
int RunUninstallWindow();

// The whole program: params are argv, parameter 0 the program file.
int RunUninstaller(int& argc, char** argv);

inline const QString UninstallQuestion = QStringLiteral("Do you really want to delete Lumoria 4.5?");

// The uninstaller's texts name the program as "Lumoria 4.5"; shown, they name the version this
// uninstaller was built with, which is the installed program's.
QString WithProgramVersion(QString text);
