/*
 * Maps numbered folder ids to the desktop's standard locations, finds the running program's data
 * and helper files, creates temporary files and refreshes the desktop's file associations. User
 * folders come through GetSpecialFolderPath, mostly by way of Location, which turns a relative
 * path into an empty one. The program's folders start from GetProgramFilePath and depend on
 * whether it lies in a folder named "bin". An empty text means that there is no such folder, so
 * callers must test for it before appending names.
 */
#include "uSpecialFolders.h"

#include "uAtomicFile.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uPlatformFiles.h"
#include "uProgramInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString InstalledBinFolder = QStringLiteral("bin");
const QString InstalledDataFolder = QStringLiteral("../share/lumoria/");
const QString InstalledHelpersFolder = QStringLiteral("../libexec/lumoria/");

const QChar Separator = u'/';
const QString ProgramDataFolderName = QStringLiteral("Lumoria");
const QString TempFilePrefix = QStringLiteral("~");
const QString DesktopDatabaseTool = QStringLiteral("update-desktop-database");
constexpr int DesktopDatabaseTimeoutMs = 10000;

// The size test keeps the root folder "/" whole, while "/data//" becomes "/data".
QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(Separator))
        path.chop(1);
    return path;
}

// An empty path would turn into "/", the root folder, so GetUserAppDataFolder and
// GetProgramDirectory test for empty first.
QString WithTrailingSeparator(const QString& path) {
    return path.endsWith(Separator) ? path : path + Separator;
}

// A relative location is no location: folders made from it would land wherever the program was started.
QString Location(QStandardPaths::StandardLocation type) {
    const QString path = QStandardPaths::writableLocation(type);
    return QDir::isAbsolutePath(path) ? WithoutTrailingSeparator(path) : QString();
}

// The first machine-wide data folder ($XDG_DATA_DIRS), the user's own left out.
QString MachineDataLocation() {
    // Both sides of the comparison are trimmed alike, so a trailing slash cannot make the user's
    // own folder pass for a machine-wide one.
    const QString own = Location(QStandardPaths::GenericDataLocation);
    for (const QString& path : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (QDir::isAbsolutePath(path) && WithoutTrailingSeparator(path) != own)
            return WithoutTrailingSeparator(path);
    return QString();
}

} // namespace

QString GetSpecialFolderPath(int folderId) {
    switch (folderId) {
    case CSIDL_DESKTOP:
        return Location(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return Location(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return Location(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return Location(QStandardPaths::MoviesLocation);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return Location(QStandardPaths::GenericDataLocation);
    case CSIDL_COMMON_APPDATA:
        return MachineDataLocation();
    case CSIDL_MYPICTURES:
        return Location(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return Location(QStandardPaths::HomeLocation);
    // CSIDL_DRIVES and the two program files ids end here too.
    default:
        return QString();
    }
}

QString GetMyPicturesFolder() {
    return GetSpecialFolderPath(CSIDL_MYPICTURES);
}

QString GetMyDocumentsFolder() {
    return GetSpecialFolderPath(CSIDL_PERSONAL);
}

QString GetUserAppDataFolder() {
    const QString folder = GetSpecialFolderPath(CSIDL_APPDATA);
    return folder.isEmpty() ? QString() : WithTrailingSeparator(folder);
}

// A failure to make the folder is only logged and the path is returned all the same, so a
// non-empty result does not prove that the folder exists.
QString GetAppDataDirectory() {
    const QString userFolder = GetUserAppDataFolder();
    if (userFolder.isEmpty())
        return QString();
    const QString folder = userFolder + ProgramDataFolderName;
    // The user's own, as the settings folder: what the program keeps there is nobody else's business.
    if (const QString error = MakePrivateFolders(folder); !error.isEmpty())
        EventLog(QStringLiteral(":GetAppDataDirectory() ") + error);
    return folder;
}

QString GetProgramDirectory() {
    const QString program = GetProgramFilePath();
    return program.isEmpty() ? QString() : WithTrailingSeparator(QFileInfo(program).path());
}

QString GetProgramDataDirectory() {
    const QString program = GetProgramDirectory();
    if (program.isEmpty())
        return program;
    // From "/usr/bin/" the joined path "/usr/bin/../share/lumoria/" is cleaned to
    // "/usr/share/lumoria"; cleanPath drops the last slash, so it is added again. The folder must
    // exist, which lets a build tree that happens to be named "bin" fall back to its own folder.
    if (QDir(program).dirName() == InstalledBinFolder) {
        const QString installed = QDir::cleanPath(program + InstalledDataFolder) + u'/';
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return program;
}

QString GetHelperProgramFile(const QString& name) {
    return GetHelperProgramFileIn(GetProgramDirectory(), name);
}

// Paths are made by joining texts, so the folder needs its trailing slash. Only the installed file
// is checked for existence; the fallback is returned unchecked, and with an empty folder it is the
// bare name.
QString GetHelperProgramFileIn(const QString& program, const QString& name) {
    if (QDir(program).dirName() == InstalledBinFolder) {
        const QString installed = QDir::cleanPath(program + InstalledHelpersFolder + name);
        if (QFileInfo(installed).isFile())
            return installed;
    }
    return program + name;
}

QString GetTempDirectory() {
    return WithTrailingSeparator(QDir::tempPath());
}

QString GetTempFile() {
    return GetTempFileInDirectory(GetTempDirectory(), QString());
}

QString GetTempFileInDirectory(const QString& folder, const QString& suffix) {
    QString path;
    // The file is created before the suffix is added: with ".jpg" the disk may hold "~a1B2c3"
    // while the caller gets "~a1B2c3.jpg". Only the shorter name is known to be new.
    const int error = PlatformCreateUniqueFile(folder, TempFilePrefix, path);
    if (error != 0)
        throw Exception(PlatformErrorText(error));
    return path + suffix;
}

void NotifyShellAssociationsChanged() {
    const QString tool = QStandardPaths::findExecutable(DesktopDatabaseTool);
    const QString applications = Location(QStandardPaths::ApplicationsLocation);
    if (tool.isEmpty() || applications.isEmpty() || !DirectoryExistsSafe(applications))
        return;
    QProcess process;
    process.setProgram(tool);
    process.setArguments({applications});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The wait also fails when the tool could not be started, and errorString tells the cases
    // apart in the log. After the kill, the second wait lets the process end before its QProcess
    // object is destroyed.
    if (!process.waitForFinished(DesktopDatabaseTimeoutMs)) {
        EventLog(QStringLiteral(":NotifyShellAssociationsChanged() ") + DesktopDatabaseTool +
                 QStringLiteral(" did not finish: ") + process.errorString());
        process.kill();
        process.waitForFinished();
    }
}
