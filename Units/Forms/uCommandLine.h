#pragma once
// What a command line makes the program do: the service commands run once at start-up, the
// clean-up of an uninstall, and the windows a command line opens, at start or handed over by a
// second start. Every routine works on a parameter list, parameter 0 being the program: argv at
// start, the split text of a hand-over. GUI thread only; the collection, encryption, device and
// explorer parts are reached through the seams their layers install, and a command whose seam is
// missing is logged and skipped. Passwords are read from standard input (ReadPasswordFromInput),
// never from the list: a value written after "/AddPass" or "/p" is neither used nor logged.

#include "uFormInterfaces.h"

#include <QString>
#include <QStringList>

#include <functional>

// The current collection as the commands see it; the start-up routine fills it from the
// collection manager.
struct TCommandLineContext {
    QString CollectionFile; // "" when none is open
    // The record identifier of a file of the collection, 0 when it has none; unset gives 0.
    std::function<int(const QString& fileName)> FindItemID;
};

class TCommandLine {
public:
    // "/AddPass" (a line of standard input), "/installExt", "/CPU1", then guarded (not in folder
    // view, not closing) "/install", "/uninstall", then "/close", then guarded "/PACKTABLE" and
    // "/BACKUP" (or their "StartUp" settings). May end the program (SetApplicationClosing) and
    // blocks while a pack or backup runs.
    static void ProcessServiceCommands(const QStringList& params, const TCommandLineContext& context);
    // "/cmd", "/e" and "/d" (the password of "/p" one line of standard input, read once; an empty one
    // or a failure is printed on standard error and sets CommandLineFailed; either ends the program
    // once done), then "/GETPHOTOS" with a mount point as parameter 2 (not in folder view, not when
    // the line was handed over).
    static void ProcessUserCommandLine(const QStringList& params, const TCommandLineContext& context,
                                       TFormInterfaces& registry = FormInterfaces());
};

// Start-up: sets CommandLineProcessing, runs the service commands and then the user's, and clears
// it again also when they raise (the exception passes on).
void RunCommandLineServices(const QStringList& params, const TCommandLineContext& context,
                            TFormInterfaces& registry = FormInterfaces());

// Waits for the start-up's icon loader, then removes of the program's data folder the backups with
// "/uninstall_collections" and the rest with "/uninstall_settings" (with neither it stays); with
// "/uninstall_collections" moves every registered collection file that is an existing regular file to
// the trash; with "/uninstall_settings" removes our Secret Service items and deletes the settings key
// "Software\Lumoria\", and with it the settings file, its lock and the sealing key once the store holds
// no value of anybody's. Blocks; logs what it could not remove.
void UninstallCleanup(const QStringList& params);

// Opens the window the line asks for: the viewer for a picture, an explorer on a folder
// ("/EXPLORER"), on a device ("/import") or on its last path, and the import for a device found
// for "/import". In folder view always an explorer on the program's folder. A window whose part
// is not installed is logged and not opened.
void ProcessCommandLine(const QStringList& params, TFormInterfaces& registry = FormInterfaces());

// Shows, once the running copy has answered the start that handed a line over, what that line could not
// open (a missing picture or folder). GUI thread.
void ShowHandOverNotices();
// A line a second start handed over: "/e" and "/d" were done by that start (with the password of its
// own input) and open nothing here; "/GETPHOTOS" opens the import window only; the rest as
// ProcessCommandLine. False when the line names a picture or folder that is not there: that start
// then fails, as it would alone.
bool ProcessHandedOverCommandLine(const QStringList& params, TFormInterfaces& registry = FormInterfaces());
