/*
 * Undoes an installation in separate steps, each an action whose GetWeight gives its share of the
 * progress and whose Execute does the work. The actions hold no state of their own: they read the
 * installation, its file objects and the chosen options from InstallScope(). Order matters,
 * because the feedback step reads the main program's version and the settings step starts that
 * program, so both have to run before TUninstallFiles deletes it. The helpers at the top find and
 * delete the leftovers and pass no failure on.
 */
#include "uUninstallActions.h"

#include "uDesktopAssociations.h"
#include "uDirectoryTrees.h"
#include "uElevation.h"
#include "uFileAssociations.h"
#include "uInstallScope.h"
#include "uInstalledFiles.h"
#include "uLogger.h"
#include "uProgramStatistics.h"
#include "uSingleInstance.h"
#include "uSiteLinks.h"
#include "uSpecialFolders.h"
#include "uVersionUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

const QString HttpPrefix = QStringLiteral("http");
const QString UrlExtension = QStringLiteral(".url");
const QString DefaultVersion = QStringLiteral("4.5");
const QString UninstallPage = QStringLiteral("uninstall/");
const QString SwitchUninstall = QStringLiteral("/uninstall /NoLogo");
const QString SwitchUninstallSettings = QStringLiteral(" /uninstall_settings");
const QString SwitchUninstallCollections = QStringLiteral(" /uninstall_collections");
const QString MachineSettingsFolder = QStringLiteral("etc/lumoria");
const QString MimePackagesFolder = QStringLiteral("/packages");
const QString MimePackagePattern = QStringLiteral("lumoria-*.xml");
const QString MimeDatabaseTool = QStringLiteral("update-mime-database");
const QString DataFolderName = QStringLiteral("Lumoria");
const QString RuntimeFolderName = QStringLiteral("lumoria");
const QString RefusedText =
    QStringLiteral("The program files were not removed: administrator rights were not given.");
constexpr int ToolTimeoutMs = 10000;
constexpr int RegistryGroups = 5;

void DeleteFileEntry(const QString& path) {
    // isFile follows a link, so a link whose target is gone is not a file; isSymLink catches it. A
    // real directory passes neither test and stays.
    QFileInfo info(path);
    if (info.isFile() || info.isSymLink())
        QFile::remove(path);
}

void RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // False comes back on a timeout and also when the tool did not start. After kill, the second
    // wait lets the process end before the QProcess object is destroyed.
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// Group 1: the MIME packages our associations left in the user's MIME folder.
void DeleteOurMimePackages() {
    const QString mime = TDesktopFolders::FromEnvironment().MimeFolder();
    const QDir packages(mime + MimePackagesFolder);
    bool removed = false;
    // QDir::System makes the listing include links with a missing target. The remove call stands
    // left of ||, since the other way round the first success would skip the remaining files.
    for (const QString& name : packages.entryList({MimePackagePattern}, QDir::Files | QDir::System))
        removed = QFile::remove(packages.filePath(name)) || removed;
    if (removed)
        RunTool(MimeDatabaseTool, {mime});
}

// Group 2: the machine's settings folder of the installation, when the manifest lists something in it.
void DeleteMachineSettings() {
    const TInstallation& installation = InstallScope().Installation();
    if (installation.Prefix.isEmpty())
        return;
    const QString folder = installation.Prefix + u'/' + MachineSettingsFolder;
    // The folder goes only if the manifest lists it or something in it. The added slash stops
    // longer names from matching: with the prefix /opt/app, a file under /opt/app/etc/lumoria-old
    // does not count.
    for (const QString& file : installation.Manifest.Files)
        if (file.startsWith(folder + u'/') || file == folder) {
            DeleteDirectoryTree(folder);
            return;
        }
}

// The private runtime folder's path, without making it.
QString RuntimeFolderPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value is ignored, as it would depend on the current folder. For /run/user/1000/
    // cleanPath drops the last slash and the result is /run/user/1000/lumoria.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + u'/' + RuntimeFolderName;
    // No slash is added, so GetTempDirectory has to end with one. The user ID keeps several users'
    // folders apart, as in lumoria-1000.
    return GetTempDirectory() + RuntimeFolderName + u'-' + QString::number(CurrentUserID());
}

} // namespace

// Each optional switch brings its own leading blank, so both flags give "/uninstall /NoLogo
// /uninstall_settings /uninstall_collections". With neither flag the first two switches still
// remain.
QString UserSettingsParameters(bool deleteSettings, bool deleteCollections) {
    QString parameters = SwitchUninstall;
    if (deleteSettings)
        parameters += SwitchUninstallSettings;
    if (deleteCollections)
        parameters += SwitchUninstallCollections;
    return parameters;
}

QString UninstallNotifyAddress(const QString& homePage, const QString& version, qint64 upTime,
                               const QString& counters) {
    // Encoding keeps a value from breaking the query: counters of "1&2" become "1%262" instead of
    // starting a new parameter. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    return homePage + UninstallPage + QStringLiteral("?v=") + encode(version) + QStringLiteral("&ut=") +
           QString::number(upTime) + QStringLiteral("&f=") + encode(counters);
}

// An empty exec never matches. Otherwise it would equal an entry whose Exec value reads as empty,
// and the shortcut step would delete that entry.
bool DesktopEntryNamesExec(const QString& entryFile, const QString& exec) {
    return !exec.isEmpty() && DesktopEntryExec(entryFile) == exec;
}

qint64 TUninstallShortCuts::GetWeight() {
    qint64 count = 0;
    for (const auto& object : InstallScope().Files)
        count += qint64(object->ShortCuts.size());
    return count * ShortCutWeight;
}

void TUninstallShortCuts::Execute(const TActionProgressCallback&, void*) {
    const QString exec = DesktopEntryExecValue(InstallScope().Installation().MainProgram);
    for (const auto& object : InstallScope().Files)
        for (const TShortCut& shortCut : object->ShortCuts) {
            QString target = ResolveInstallPath(shortCut.Second);
            // A web shortcut has its address in Second, https included, so two files are looked
            // for: a .url file beside the object, named after it without the last extension
            // (site.txt gives site.url), and the entry named by First, which becomes the target
            // for the test below.
            if (target.startsWith(HttpPrefix, Qt::CaseInsensitive)) {
                const QFileInfo path(ObjectPath(*object));
                DeleteFileEntry(path.path() + u'/' + path.completeBaseName() + UrlExtension);
                target = ResolveInstallPath(shortCut.First);
            }
            // Only an entry of ours: the folders are the desktop's, shared with every program.
            if (DesktopEntryNamesExec(target, exec))
                DeleteFileEntry(target);
        }
}

qint64 TInstallAssociations::GetWeight() {
    return TFileAssociations::Instance().GetCount() * AssociationWeight;
}

// Nothing here chooses between adding and removing: that rests on the state the rows of the shared
// TFileAssociations instance already hold, so it must be set before this runs.
void TInstallAssociations::Execute(const TActionProgressCallback& callback, void* callbackData) {
    const QString program = InstallScope().Installation().MainProgram;
    if (program.isEmpty())
        return;
    try {
        TFileAssociations::Instance().InstallGraphicFileAssociations(
            program, [&](int index, int count, bool&) {
                Report(callback, callbackData, count * AssociationWeight, index * AssociationWeight);
            });
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("Uninstall: the file associations: ") + QString::fromUtf8(e.what()));
    }
}

void TUninstallNotify::Execute(const TActionProgressCallback&, void*) {
    // The build's placeholder site has no page to tell.
    if (IsSitePlaceholder())
        return;
    QString version = DefaultVersion;
    try {
        TVersionNumber number;
        GetFileVersionNumber(InstallScope().Installation().MainProgram, number);
        // A build number of 0 counts as no usable version, just like a file that can't be read;
        // the address then carries 4.5.
        if (number.Build != 0)
            version = VersionNumberToString(number);
    } catch (const std::exception&) {
        // No version block to read: the default stands.
    }
    const QString address =
        UninstallNotifyAddress(GetHomePageAddress(), version, GetTotalUpTime(), TProgramStatInfo::ToString());
    RunAsUser(address, address, address, false);
}

void TUninstallRegistry::Execute(const TActionProgressCallback& callback, void* callbackData) {
    for (int group = 1; group <= RegistryGroups; ++group) {
        if (group == 1)
            DeleteOurMimePackages();
        else if (group == 2)
            DeleteMachineSettings();
        // 3: the user's settings go with the user's choice (the main program's "/uninstall_settings");
        // 4 and 5: nothing of ours is registered with the system here.
        Report(callback, callbackData, RegistryWeight, RegistryWeight);
    }
}

qint64 TInstallFileActions::GetWeight() {
    qint64 weight = 0;
    for (const auto& object : InstallScope().Files)
        for (const TFileAction& action : object->Actions)
            if (action.Kind == 1)
                weight += qint64(object->Actions.size()) * FileActionWeight;
    return weight;
}

void TInstallFileActions::Execute(const TActionProgressCallback&, void*) {
    for (const auto& object : InstallScope().Files)
        for (const TFileAction& action : object->Actions)
            if (action.Kind == 1) {
                const QString path = ObjectPath(*object);
                RunAsUser(path, action.Text, QFileInfo(path).path(), true);
            }
}

// Removing the user's data is left to the main program, which gets the two choices as switches.
// The report comes even when no main program is known, so the progress still moves on by this
// step's share.
void TUninstallUserSettingsAction::Execute(const TActionProgressCallback& callback, void* callbackData) {
    const TInstall& scope = InstallScope();
    if (!scope.Installation().MainProgram.isEmpty())
        RunAsUser(scope.Installation().MainProgram,
                  UserSettingsParameters(scope.Options.DeleteUserSettings,
                                         scope.Options.DeleteRegisteredCollections),
                  scope.InstallFolder(), true);
    Report(callback, callbackData, UserSettingsWeight, UserSettingsWeight);
}

qint64 TUninstallFiles::GetWeight() {
    return qint64(InstallScope().Files.size()) * FileObjectWeight;
}

void TUninstallFiles::Execute(const TActionProgressCallback& callback, void* callbackData) {
    const TInstallation& installation = InstallScope().Installation();
    if (installation.Prefix.isEmpty())
        return;
    const qint64 total = GetWeight();
    // Turns a number of deleted files into weight: with 40 objects the total is 5242880, and 10
    // done report 1310720.
    const auto report = [&](int done) { Report(callback, callbackData, total, done * FileObjectWeight); };
    if (MayDeleteInstalledFiles(installation)) {
        DeleteInstalledFiles(installation, report);
        return;
    }
    // The count sent along by the elevated copy is ignored, so both ways report against the same
    // total. False becomes an exception, which tells the caller that the files are still there.
    if (!RunAsAdminAndWait(installation.Program, [&](int done, int) { report(done); }))
        throw EUninstallFiles(RefusedText.toStdString());
}

void TUnInstallCacheHandler::Execute(const TActionProgressCallback&, void*) {
    // The data folder holds the collection backups and the user's themes: the main program removed
    // what the user chose; the folder itself goes only when the user chose both.
    const TUninstallOptions& options = InstallScope().Options;
    // Not GetAppDataDirectory: it would make the folder to have it deleted.
    const QString data = GetSpecialFolderPath(CSIDL_APPDATA);
    // The test for an empty path matters: without it an unknown data folder would turn the path
    // into /Lumoria at the root.
    if (options.DeleteUserSettings && options.DeleteRegisteredCollections && !data.isEmpty() &&
        QFileInfo(data + u'/' + DataFolderName).isDir())
        DeleteDirectoryTree(data + u'/' + DataFolderName);
    // The path is only computed, so the folder is deleted just when IsPrivateFolder accepts it.
    const QString runtime = RuntimeFolderPath();
    if (IsPrivateFolder(runtime))
        DeleteDirectoryTree(runtime);
}

void TSelfDeleteActions::Execute(const TActionProgressCallback& callback, void* callbackData) {
    Report(callback, callbackData, SelfDeleteWeight, SelfDeleteWeight);
}
