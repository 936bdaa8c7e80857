#include "uDeferredDelete.h"

#include "uPlatformFiles.h"
#include "uProcess.h"

#include <chrono>
#include <thread>

namespace {

const QString DeleteSwitch = QStringLiteral("/delete");
const QString WaitSwitch = QStringLiteral("/wait");
const QString PidSwitch = QStringLiteral("/pid");
const QString WithDirectorySwitch = QStringLiteral("/withdirectory");

// The ending process may still be closing its files, and one that could not be waited on at all gets this
// time too.
constexpr std::chrono::milliseconds SettleTime(1000);

// The first parameter is the switch, the second the file; the other switches follow it. Looking for them
// only after the file keeps a file such as "/wait" in the root folder from being read as a switch.
constexpr int FirstSwitchIndex = 2;

QChar AsciiUpper(QChar c) {
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
}

bool SameSwitchName(const QString& parameter, const QString& name) {
    if (parameter.size() != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (AsciiUpper(parameter[i]) != AsciiUpper(name[i]))
            return false;
    return true;
}

qsizetype FindSwitch(const QStringList& parameters, const QString& name) {
    for (qsizetype i = FirstSwitchIndex; i < parameters.size(); ++i)
        if (SameSwitchName(parameters[i], name))
            return i;
    return -1;
}

// The parameter after the switch; empty when the switch is missing or the last one.
QString SwitchValue(const QStringList& parameters, const QString& name) {
    const qsizetype index = FindSwitch(parameters, name);
    return index >= 0 ? parameters.value(index + 1) : QString();
}

// Digits with an optional sign only: QString::toInt alone would also take blanks around the number.
int DecimalOrZero(const QString& text) {
    const qsizetype start = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    if (text.size() == start)
        return 0;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The file name up to its last "/"; empty for a bare name, and then no folder is removed.
QString FolderOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return slash >= 0 ? fileName.left(slash) : QString();
}

} // namespace

TDeferredDeleteCommand ParseDeferredDeleteCommand(const QStringList& parameters) {
    TDeferredDeleteCommand command;
    if (parameters.size() < 2 || parameters[0] != DeleteSwitch || parameters[1].isEmpty())
        return command;
    command.Valid = true;
    command.FileName = parameters[1];
    command.WaitPresent = FindSwitch(parameters, WaitSwitch) >= 0;
    command.WaitMs = DecimalOrZero(SwitchValue(parameters, WaitSwitch));
    command.ProcessId = DecimalOrZero(SwitchValue(parameters, PidSwitch));
    command.WithDirectory = FindSwitch(parameters, WithDirectorySwitch) >= 0;
    return command;
}

void RunDeferredDelete(const TDeferredDeleteCommand& command) {
    if (!command.Valid || !PlatformFileExists(command.FileName))
        return;
    if (command.WaitPresent) {
        WaitForProcessExit(command.ProcessId, command.WaitMs);
        std::this_thread::sleep_for(SettleTime);
    }
    PlatformDeleteFile(command.FileName);
    if (command.WithDirectory)
        PlatformRemoveEmptyDirectory(FolderOf(command.FileName));
}
