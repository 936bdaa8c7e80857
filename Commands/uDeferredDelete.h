#pragma once
// The deferred-delete program's work: delete a file once another process has ended, and then its folder
// when that is empty. The uninstaller removes itself this way, since it cannot delete its own folder
// while it runs. Command line: /delete <file> [/wait <ms>] [/pid <process id>] [/withdirectory]

#include <QString>
#include <QStringList>

struct TDeferredDeleteCommand {
    bool Valid = false; // the first parameter is exactly "/delete" and a file follows it
    QString FileName;
    bool WaitPresent = false; // only then is the process waited for, and one second more
    int WaitMs = 0;
    qint64 ProcessId = 0;
    bool WithDirectory = false; // also remove the file's folder when it is empty
};

// Reads the parameters, program name left out. Switch names after the file match in any ASCII letter
// case, values keep theirs; a value that is not a decimal integer counts as 0.
TDeferredDeleteCommand ParseDeferredDeleteCommand(const QStringList& parameters);

// Carries the command out; blocks through the wait. Every failure is silent: the file or folder stays.
void RunDeferredDelete(const TDeferredDeleteCommand& command);
