/*
 * Runs the removal in a second process with higher rights and follows it through lines of text.
 * RunAsAdminAndWait starts the program through the current IElevation, and RunAdminMode is the
 * other end, whose progress lines it parses. The IElevation is shared by all callers under a lock
 * and can be exchanged. RunAsUser stands apart: it opens an address or starts a detached program
 * without going through IElevation.
 */
#include "uElevation.h"

#include "uCommandLineParams.h"
#include "uInstalledFiles.h"
#include "uLogger.h"
#include "uProcess.h"
#include "uSiteLinks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

#include <mutex>

namespace {

const QString PkexecProgram = QStringLiteral("pkexec");
constexpr int RunAsUserTimeoutMs = 30000;

// Guards only the pointer. Run is called outside the lock, so a long prompt does not block other
// callers of Elevation().
std::mutex ElevationLock;
std::shared_ptr<IElevation> CurrentElevation;

class TPkexecElevation : public IElevation {
public:
    // Returns the exit code, or -1 when pkexec could not start or ended abnormally. A dismissed or
    // refused prompt shows up as pkexec's own non-zero codes, 126 and 127.
    int Run(const QString& program, const QStringList& arguments,
            const std::function<void(const QString& line)>& onLine) override {
        QProcess process;
        process.setProgram(PkexecProgram);
        process.setArguments(QStringList{program} + arguments);
        // Keeps error output from mixing into the progress lines on standard output.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted())
            return -1;
        // The prompt may wait for the user as long as it likes.
        while (process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            while (process.canReadLine())
                if (onLine)
                    onLine(QString::fromUtf8(process.readLine()).trimmed());
        }
        // Lines that arrived as the process ended may still be buffered once the loop above stops;
        // without this pass the last progress could be lost.
        while (process.canReadLine())
            if (onLine)
                onLine(QString::fromUtf8(process.readLine()).trimmed());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

std::shared_ptr<IElevation> PkexecElevation() {
    return std::make_shared<TPkexecElevation>();
}

// Returns the previous object, null if none was set or made yet. Passing null makes the next
// Elevation() call create the pkexec one again.
std::shared_ptr<IElevation> SetElevation(std::shared_ptr<IElevation> elevation) {
    std::lock_guard lock(ElevationLock);
    std::swap(CurrentElevation, elevation);
    return elevation;
}

std::shared_ptr<IElevation> Elevation() {
    std::lock_guard lock(ElevationLock);
    if (!CurrentElevation)
        CurrentElevation = PkexecElevation();
    // The caller's shared pointer keeps the object alive even if SetElevation replaces it during a
    // run.
    return CurrentElevation;
}

bool IsUserAnAdminEx() {
    return MayDeleteInstalledFiles(CurrentInstallation());
}

bool IsTokenInAdminGroup() {
    // No group stands for the right here: the right to delete the files is the test.
    return IsUserAnAdminEx();
}

bool RunAsAdminAndWait(const QString& program, const std::function<void(int done, int count)>& progress) {
    const auto elevation = Elevation();
    const int code = elevation->Run(program, {SwitchAdmin}, [&](const QString& line) {
        if (!line.startsWith(AdminProgressPrefix))
            return;
        // After the prefix, "3 12" reports 3 of 12. A lone "3" leaves the second value empty, its
        // conversion fails and the line is skipped.
        const QStringList numbers = line.mid(AdminProgressPrefix.size()).split(u' ');
        bool doneOk = false, countOk = false;
        const int done = numbers.value(0).toInt(&doneOk);
        const int count = numbers.value(1).toInt(&countOk);
        if (doneOk && countOk && progress)
            progress(done, count);
    });
    EventLog(QStringLiteral(":RunAsAdminAndWait() ended with ") + QString::number(code));
    return code == 0;
}

int RunAsUser(const QString& program, const QString& parameters, const QString& folder, bool wait) {
    // The same text in all three parameters marks an address. The call is queued, so 0 means only
    // that it was handed over.
    if (!program.isEmpty() && program == parameters && program == folder) {
        // An address: the browser opens it on the GUI thread; nobody waits for it.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return -1;
        QMetaObject::invokeMethod(
            application, [program] { OpenSiteAddress(program); }, Qt::QueuedConnection);
        return 0;
    }
    if (!QFileInfo(program).isFile())
        return -1;
    // The dummy first word stands where a program name would and is dropped again, leaving just
    // the parameters.
    QStringList arguments = SplitCommandLine(QStringLiteral("x ") + parameters);
    arguments.removeFirst();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Detached: a program still running after the wait is left running, not killed with our handle.
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return -1;
    // A timeout is only logged and the result stays 0, which therefore says that the program
    // started, not how it ended.
    if (wait && WaitForProcessExit(pid, RunAsUserTimeoutMs) == TProcessWait::TimedOut)
        EventLog(QStringLiteral(":RunAsUser() did not end within 30 s: ") + program);
    return 0;
}

int RunAdminMode(const std::function<void(const QString&)>& out,
                 const std::function<void(const QString&)>& err) {
    const TInstallation installation = CurrentInstallation();
    if (installation.Prefix.isEmpty()) {
        err(installation.Error);
        return 1;
    }
    if (!MayDeleteInstalledFiles(installation)) {
        err(AdminRightsText);
        return 1;
    }
    // Counted before anything is deleted, so every progress line carries the same total.
    const int count = InstalledObjectCount(installation);
    DeleteInstalledFiles(installation, [&](int done) {
        out(AdminProgressPrefix + QString::number(done) + u' ' + QString::number(count));
    });
    return 0;
}
