/*
 * Clears running programs out of the way before installed files are removed. The first action
 * sends the main program a close request through its local server and polls until it is gone or
 * time runs out. The second looks up the programs using the installed ELF files and asks the user
 * about them until none is left or the user cancels.
 */
#include "uCloseApplications.h"

#include "uFormBusyApplications.h"
#include "uInstallScope.h"
#include "uProcessModules.h"
#include "uRuntime.h"
#include "uSingleInstance.h"
#include "uSingleInstanceHandOver.h"
#include "uThreadBridge.h"

#include <QDeadlineTimer>
#include <QFile>

#include <thread>

namespace {

// The literal is split because E and F are hex digits and would otherwise be read as part of the
// \x7f escape.
const QByteArray ElfMagic("\x7f"
                          "ELF",
                          4);

bool IsElfFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(ElfMagic.size()) == ElfMagic;
}

} // namespace

void TInstallCloseApplication::Execute(const TActionProgressCallback&, void*) {
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty() || !LocalServerListening(folder, DefaultInstanceID))
        return;
    // The result is not looked at; the polling below decides whether the program has gone.
    SendLocalMessage(folder, DefaultInstanceID, HandOverCloseID, QString(),
                     QDeadlineTimer(CloseApplicationWaitMs));
    // The receiver stops serving before the process has ended; the installed program is gone only once
    // no process runs it any more.
    const QString mainProgram = InstallScope().Installation().MainProgram;
    const auto running = [&] {
        return LocalServerListening(folder, DefaultInstanceID) ||
               LocalServerListening(folder, ClosingInstanceCaption) ||
               (!mainProgram.isEmpty() && !ProcessesUsingModules({mainProgram}).isEmpty());
    };
    // A fresh deadline, separate from the one given to the send. When it expires, the action
    // returns normally without cancelling.
    const QDeadlineTimer deadline(CloseApplicationWaitMs);
    while (!deadline.hasExpired() && running())
        std::this_thread::sleep_for(std::chrono::milliseconds(CloseApplicationPollMs));
}

QStringList InstalledModulePaths() {
    const TInstallation& installation = InstallScope().Installation();
    QStringList modules;
    // The uninstaller is left out, or it would find itself among the busy programs.
    for (const QString& path : installation.Manifest.Files)
        if (path != installation.Program && IsElfFile(path))
            modules << path;
    return modules;
}

void TInstallCloseRelatedApplications::Execute(const TActionProgressCallback&, void*) {
    const QStringList modules = InstalledModulePaths();
    QStringList programs = ProcessesUsingModules(modules);
    while (!programs.isEmpty()) {
        if (!NotifyUserAboutClosingApplication(programs)) {
            Cancel();
            return;
        }
        // Looked up again after each Retry, so programs started meanwhile are shown too.
        programs = ProcessesUsingModules(modules);
    }
}

bool NotifyUserAboutClosingApplication(const QStringList& programs) {
    bool retry = false;
    RunInMainThread([&] { retry = TFormBusyApplications::Execute(programs); });
    return retry;
}
