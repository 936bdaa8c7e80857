#include "uCommandLine.h"

#include "uCollectionMaintenance.h"
#include "uCollectionManager.h"
#include "uCommandLineParams.h"
#include "uCryptImageForm.h"
#include "uDBRegistry.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uDirectoryTrees.h"
#include "uEncryptionServices.h"
#include "uExceptions.h"
#include "uExplorerManager.h"
#include "uFileOperations.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uProgramInfo.h"
#include "uProgramStatistics.h"
#include "uRegistryStore.h"
#include "uRuntime.h"
#include "uSecretStore.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uStartupLoaders.h"
#include "uTimeTraces.h"
#include "uTranslate.h"
#include "uUserDataProtection.h"
#include "uWindowInterfaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

const QString SwitchAddPass = QStringLiteral("/AddPass");
const QString SwitchInstallExt = QStringLiteral("/installExt");
const QString SwitchCPU1 = QStringLiteral("/CPU1");
const QString SwitchInstall = QStringLiteral("/install");
const QString SwitchUninstall = QStringLiteral("/uninstall");
const QString SwitchClose = QStringLiteral("/close");
const QString SwitchPackTable = QStringLiteral("/PACKTABLE");
const QString SwitchBackUp = QStringLiteral("/BACKUP");
const QString SwitchCmd = QStringLiteral("/cmd");
const QString SwitchEncrypt = QStringLiteral("/e");
const QString SwitchDecrypt = QStringLiteral("/d");
const QString SwitchPassword = QStringLiteral("/p");
const QString SwitchGetPhotos = QStringLiteral("/GETPHOTOS");
const QString SwitchExplorer = QStringLiteral("/EXPLORER");
const QString SwitchImport = QStringLiteral("/import");
const QString KeyDevId = QStringLiteral("/devId");
const QString KeyStiDevice = QStringLiteral("/StiDevice");
const QString SwitchUninstallCollections = QStringLiteral("/uninstall_collections");
const QString SwitchUninstallSettings = QStringLiteral("/uninstall_settings");

const QString StartUpSection = QStringLiteral("StartUp");
const QString PackName = QStringLiteral("Pack");
const QString BackUpName = QStringLiteral("BackUp");
const QString CollectionListKey = QStringLiteral("DBS");
const QString CollectionFileName = QStringLiteral("FileName");
const QString DevicesPlace = QStringLiteral("Devices\\");
const QString KeySeparator = QStringLiteral("\\");
// What the window registry raises for an interface that no window unit registered.
const QString FormNotRegistered = QStringLiteral("Item not found");

const QString CommandLineScope = QStringLiteral("CommandLine");
const QString NoPasswordText = QStringLiteral("No password was given on the standard input");
const QString ErrorCaption = QStringLiteral("Error");
const QString NoSuchFileText = QStringLiteral("There is no such file");
const QString FolderNotFileText = QStringLiteral("This is a folder, not a file");
const QString PictureNotFoundText = QStringLiteral("File \"%s\" not found!");
const QString FolderNotFoundText = QStringLiteral("Directory \"%s\" not found!");

// Set while the running copy works through a line another start handed over: what the line names and
// is not there fails that start through the hand-over's answer, not this copy.
bool ProcessingHandOver = false;
bool HandOverFailed = false;

void CommandLineFailedHere() {
    if (ProcessingHandOver)
        HandOverFailed = true;
    else
        SetCommandLineFailed();
}

constexpr qsizetype ShortestDeletablePath = 4;
const QString BackUpFolderName = QStringLiteral("DBBackUp");

bool Guarded() {
    return !FolderView() && !ApplicationClosing();
}

void Skipped(const QString& command, const QString& missing) {
    EventLog(QStringLiteral("Command line: %1 skipped, %2 is not available").arg(command, missing));
}

QString Dequoted(const QString& text) {
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// One pack or backup: its switch, or the setting that asks for it at the next start.
void RunMaintenance(const QStringList& params, const QString& switchName, const QString& settingName,
                    const QString& logText, const TCommandLineContext& context,
                    void (ICollectionMaintenance::*job)(const QString&)) {
    if (!IsParamPresentIn(params, switchName) && !AppSettings().ReadBool(StartUpSection, settingName, false))
        return;
    if (!Guarded())
        return;
    const auto maintenance = CollectionMaintenance();
    if (!maintenance) {
        // The setting stays, so a later start with the collection layer still runs the job.
        Skipped(switchName, QStringLiteral("collection maintenance"));
        return;
    }
    CloseSplashWindow();
    EventLog(logText);
    AppSettings().WriteBool(StartUpSection, settingName, false);
    (maintenance.get()->*job)(context.CollectionFile);
}

// A window of the registry, or nullptr (logged) when no window unit registered its interface.
template <class TOpen> auto OpenRegisteredWindow(const QString& what, TOpen open) -> decltype(open()) {
    try {
        return open();
    } catch (const Exception& e) {
        if (e.Message() != FormNotRegistered)
            throw;
        EventLog(QStringLiteral("Command line: no %1 window is available").arg(what));
        return nullptr;
    }
}

// "/e" and "/d" with the password of "/p", read from standard input at most once for both. Without
// "/p" the windows ask: the encrypt dialog for "/e"; for "/d" the known passwords first, then the
// password window. No answer does nothing.
class TPictureCommands {
public:
    using TOperation = int (IEncryptionServices::*)(const QString&, const QString&, const QString&, int);

    TPictureCommands(const QStringList& params, const TCommandLineContext& context, TFormInterfaces& registry)
        : FParams(params), FContext(context), FRegistry(registry) {}

    void Run(const QString& switchName, TOperation operation) {
        if (!IsParamPresentIn(FParams, switchName))
            return;
        const auto services = EncryptionServices();
        if (!services) {
            Skipped(switchName, QStringLiteral("encryption"));
            return;
        }
        const QString fileName = Dequoted(GetParamValueIn(FParams, switchName));
        // With "/p" a script gives the password: what goes wrong goes to its terminal, not to a box.
        const bool fromInput = IsParamPresentIn(FParams, SwitchPassword);
        // Nothing to work on is said before any password is asked for.
        if (const QString missing = MissingFileReason(fileName); !missing.isEmpty()) {
            Fail(switchName, fileName, missing, !fromInput);
            return;
        }
        const QString password =
            fromInput ? Password()
                      : Ask(*services, operation == &IEncryptionServices::EncryptImageByFileName, fileName);
        if (password.isEmpty()) {
            // An empty line is no password: the password windows refuse one too.
            if (fromInput) {
                Fail(switchName, fileName, TranslateText(NoPasswordText, CommandLineScope), false);
            } else {
                // The user closed the password window: nothing was done, so the start did not succeed.
                EventLog(QStringLiteral("Command line: %1 skipped, no password was given").arg(switchName));
                SetCommandLineFailed();
            }
            return;
        }
        const int itemID = FContext.FindItemID ? FContext.FindItemID(fileName) : 0;
        const int result = (services.get()->*operation)(FContext.CollectionFile, fileName, password, itemID);
        const QString failure = services->FailureText(result);
        if (!failure.isEmpty())
            Fail(switchName, fileName, failure, !fromInput);
    }

private:
    static QString MissingFileReason(const QString& fileName) {
        const QFileInfo info(fileName);
        if (fileName.trimmed().isEmpty() || !info.exists())
            return TranslateText(NoSuchFileText, CommandLineScope);
        if (info.isDir())
            return TranslateText(FolderNotFileText, CommandLineScope);
        return QString();
    }

    // The program then ends with a failure status; the reason names the file, never the password.
    static void Fail(const QString& switchName, const QString& fileName, const QString& reason, bool inBox) {
        const QString text = QStringLiteral("%1 \"%2\": %3").arg(switchName, fileName, reason);
        EventLog(QStringLiteral("Command line: ") + text);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        SetCommandLineFailed();
        if (inBox)
            ShowMessageBoxDB(nullptr, text, TranslateText(ErrorCaption, CommandLineScope), TD_ICON_ERROR,
                             TD_BUTTON_OK);
    }

    QString Password() {
        if (!FPassword)
            FPassword = ReadPasswordFromInput();
        return *FPassword;
    }

    QString Ask(IEncryptionServices& services, bool encrypt, const QString& fileName) {
        if (encrypt) {
            const auto form =
                OpenRegisteredWindow(QStringLiteral("encrypt"), [&] { return EncryptForm(FRegistry); });
            return form ? form->QueryPassword(QString()).Password : QString();
        }
        const QString known = services.FindForFile(fileName);
        if (!known.isEmpty())
            return known;
        const auto form =
            OpenRegisteredWindow(QStringLiteral("password"), [&] { return RequestPasswordForm(FRegistry); });
        return form ? form->ForImage(fileName) : QString();
    }

    const QStringList& FParams;
    const TCommandLineContext& FContext;
    TFormInterfaces& FRegistry;
    std::optional<QString> FPassword;
};

// GetParamKeyValue reads a line, so each parameter goes to it as the one parameter of a line. A
// parameter holding a double quote cannot be written that way, and no device identifier has one.
QString KeyValueOf(const QStringList& params, const QString& key) {
    for (qsizetype i = 1; i < params.size(); ++i) {
        if (params[i].contains(u'"'))
            continue;
        const QString value = GetParamKeyValue(QStringLiteral("- \"%1\"").arg(params[i]), key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// The device that "/import" names by "/devId", else by "/StiDevice", with the manager that found it.
struct TImportDevice {
    std::shared_ptr<IPManager> Manager;
    std::shared_ptr<IPDevice> Device;
};

TImportDevice FindImportDevice(const QStringList& params) {
    TImportDevice found;
    if (!IsParamPresentIn(params, SwitchImport))
        return found;
    QString deviceID = KeyValueOf(params, KeyDevId);
    if (deviceID.isEmpty())
        deviceID = KeyValueOf(params, KeyStiDevice);
    found.Manager = CreateDeviceManagerInstance();
    if (!found.Manager) {
        EventLog(QStringLiteral("Command line: no device layer is available for /import"));
        return found;
    }
    found.Device = found.Manager->GetDeviceByID(deviceID);
    return found;
}

// "/GETPHOTOS" with a mount point as parameter 2, not in folder view: the import window from it.
bool OpenImportFromDrive(const QStringList& params, TFormInterfaces& registry) {
    const QString mountPoint = params.value(2);
    if (FolderView() || UpperCaseAscii(params.value(1)) != SwitchGetPhotos || mountPoint.isEmpty())
        return false;
    if (const auto import = OpenRegisteredWindow(QStringLiteral("import"), [&] { return ImportForm(registry); }))
        import->FromDrive(mountPoint);
    return true;
}

bool IsPictureParameter(const QString& parameter) {
    const QString trimmed = parameter.trimmed();
    return !QFileInfo(trimmed).fileName().isEmpty() && IsGraphicFile(trimmed);
}

// The folder of "/EXPLORER" with exactly one trailing "/"; "" stays "" rather than becoming the root.
QString FolderOf(const QString& parameter) {
    QString folder = parameter;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return folder;
    folder = LongFileName(folder);
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void OpenViewer(const QString& fileName, TFormInterfaces& registry) {
    TW::Current().Start(QStringLiteral("RUN TViewer"));
    const auto viewer = OpenRegisteredWindow(QStringLiteral("viewer"), [&] { return ViewerForm(registry); });
    if (!viewer)
        return;
    TW::Current().Start(QStringLiteral("ExecuteDirectoryWithFileOnThread"));
    viewer->ExecuteDirectoryWithFileOnThread(fileName);
    TW::Current().Start(QStringLiteral("ActivateApplication"));
    CloseSplashWindow();
    viewer->Show();
    viewer->RestoreFromMinimized();
    TProgramStatInfo::CommandLineViewerUsed();
}

void OpenExplorer(bool goToLastPath, const std::function<void(IExplorerForm&)>& openPath) {
    const auto manager = ExplorerManager();
    if (!manager) {
        EventLog(QStringLiteral("Command line: no explorer window is available"));
        return;
    }
    const auto explorer = manager->NewExplorer(goToLastPath);
    if (!explorer)
        return;
    if (openPath)
        openPath(*explorer);
    CloseSplashWindow();
    explorer->Show();
    TProgramStatInfo::CommandLineExplorerUsed();
}

// The data folder goes only when it really is the folder of that name in the user's data folder:
// a link leading elsewhere, or a path of three characters or fewer, is never removed.
bool IsOwnDataFolder(const QString& folder) {
    if (folder.size() < ShortestDeletablePath)
        return false;
    const QFileInfo info(folder);
    const QString userData = QFileInfo(GetUserAppDataFolder()).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    return !info.isSymLink() && !userData.isEmpty() && !canonical.isEmpty() &&
           QFileInfo(canonical).absolutePath() == userData;
}

// The data folder holds the user's own things too (collection backups, themes): its backups go only
// with the collections, the rest only with the settings; asked for neither, it is left as it is.
void DeleteDataFolder(bool settings, bool collections) {
    if (!settings && !collections)
        return;
    const QString folder = GetAppDataDirectory();
    if (!IsOwnDataFolder(folder)) {
        EventLog(QStringLiteral("Uninstall: the data folder was left, it is not the program's own: ") +
                 folder);
        return;
    }
    bool removed = true;
    if (settings && collections) {
        removed = DeleteDirectoryTree(folder);
    } else {
        const QDir data(folder);
        for (const QFileInfo& entry :
             data.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if ((entry.fileName() == BackUpFolderName) != collections)
                continue;
            removed = (entry.isDir() && !entry.isSymLink() ? DeleteDirectoryTree(entry.filePath())
                                                           : QFile::remove(entry.filePath())) &&
                      removed;
        }
    }
    if (!removed)
        EventLog(QStringLiteral("Uninstall: the data folder could not be removed completely: ") + folder);
}

bool IsRegularFile(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.isAbsolute() && !info.isSymLink() && FileExistsSafe(fileName);
}

void TrashCollectionFiles() {
    TBDRegistry list(RootCurrentUser, true);
    if (!list.OpenKey(ProgramRegKey + CollectionListKey, false))
        return;
    QStringList names;
    list.GetKeyNames(names);
    for (const QString& name : names) {
        TBDRegistry entry(RootCurrentUser, true);
        if (!entry.OpenKey(ProgramRegKey + CollectionListKey + KeySeparator + name, false))
            continue;
        const QString fileName = entry.ReadString(CollectionFileName);
        if (!IsRegularFile(fileName)) {
            EventLog(QStringLiteral("Uninstall: collection left, not an existing file: ") + fileName);
            continue;
        }
        if (const auto manager = CollectionManager())
            manager->FreeIdleConnections(fileName);
        if (DeleteFileShell(nullptr, fileName, true, true) != TFileOperationResult::Done) {
            EventLog(QStringLiteral("Uninstall: collection could not be moved to the trash: ") + fileName);
            continue;
        }
        // A copy that was ended rather than closed leaves its write-ahead log beside the file, with
        // changes the file does not hold yet: they go to the trash with it.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            if (IsRegularFile(fileName + suffix) &&
                DeleteFileShell(nullptr, fileName + suffix, true, true) != TFileOperationResult::Done)
                EventLog(QStringLiteral("Uninstall: could not be moved to the trash: ") + fileName + suffix);
    }
}

// Whether the key or one below it holds a value: keys left empty hold nothing of anybody's.
bool HoldsValues(const TRegistryStore& store, const QString& key) {
    if (!store.ValueNames(key).isEmpty())
        return true;
    for (const QString& name : store.KeyNames(key))
        if (HoldsValues(store, key.isEmpty() ? name : key + u'\\' + name))
            return true;
    return false;
}

void DeleteSettings() {
    try {
        RemoveAllSecretServiceItems();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("Uninstall: ") + QString::fromUtf8(e.what()));
    }
    TBDRegistry registry(RootCurrentUser, false);
    if (!registry.DeleteKey(ProgramRegKey)) {
        EventLog(QStringLiteral("Uninstall: the settings could not be deleted"));
        return;
    }
    // Saved passwords sealed under the key file live in the settings: with nothing left in the store,
    // its file, its lock and the sealing key go too.
    const auto store = TRegistryStore::UserRoot();
    if (HoldsValues(*store, QString()))
        return;
    const QString file = store->FileName();
    for (const QString& path : {file, file + RegistryLockSuffix, UserDataKeyFile()})
        if (QFileInfo::exists(path) && !QFile::remove(path))
            EventLog(QStringLiteral("Uninstall: could not delete ") + path);
    QDir().rmdir(QFileInfo(file).path()); // only when nothing else is left in it
}

// Clears CommandLineProcessing however the services end.
class TCommandLineProcessingScope {
public:
    TCommandLineProcessingScope() { SetCommandLineProcessing(true); }
    ~TCommandLineProcessingScope() { SetCommandLineProcessing(false); }
    TCommandLineProcessingScope(const TCommandLineProcessingScope&) = delete;
    TCommandLineProcessingScope& operator=(const TCommandLineProcessingScope&) = delete;
};

} // namespace

void TCommandLine::ProcessServiceCommands(const QStringList& params, const TCommandLineContext& context) {
    if (IsParamPresentIn(params, SwitchAddPass)) {
        if (const auto services = EncryptionServices())
            services->GetPasswordsFromParams(ReadPasswordFromInput());
        else
            Skipped(SwitchAddPass, QStringLiteral("encryption"));
    }
    if (IsParamPresentIn(params, SwitchInstallExt)) {
        if (InstallGraphicFileAssociationsFromParams(GetProgramFilePath(),
                                                     GetParamValueIn(params, SwitchInstallExt)))
            NotifyShellAssociationsChanged();
        else
            Skipped(SwitchInstallExt, QStringLiteral("the file association writer"));
    }
    if (IsParamPresentIn(params, SwitchCPU1))
        SetProcessorCount(1);
    if (IsParamPresentIn(params, SwitchInstall) && Guarded()) {
        InitMediaAssociations();
        SetApplicationClosing();
    }
    if (IsParamPresentIn(params, SwitchUninstall) && Guarded()) {
        UninstallCleanup(params);
        SetApplicationClosing();
    }
    if (IsParamPresentIn(params, SwitchClose))
        SetApplicationClosing();
    RunMaintenance(params, SwitchPackTable, PackName, QStringLiteral("Packing..."), context,
                   &ICollectionMaintenance::PackCollection);
    RunMaintenance(params, SwitchBackUp, BackUpName, QStringLiteral("BackUp..."), context,
                   &ICollectionMaintenance::BackUpCollection);
}

void TCommandLine::ProcessUserCommandLine(const QStringList& params, const TCommandLineContext& context,
                                          TFormInterfaces& registry) {
    if (IsParamPresentIn(params, SwitchCmd)) {
        CloseSplashWindow();
        SetApplicationClosing();
    }
    TPictureCommands pictures(params, context, registry);
    pictures.Run(SwitchEncrypt, &IEncryptionServices::EncryptImageByFileName);
    pictures.Run(SwitchDecrypt, &IEncryptionServices::DecryptImageByFileName);
    // A line that encrypts or decrypts is done then, also as the first copy: the script or file manager
    // that gave it waits for the program's end and its status.
    if (IsParamPresentIn(params, SwitchEncrypt) || IsParamPresentIn(params, SwitchDecrypt))
        SetApplicationClosing();

    // A line handed over is the running copy's to open.
    if (!CommandLineHandedOver())
        OpenImportFromDrive(params, registry);
}

namespace {

void ShowNotFound(const QString& text) {
    ShowMessageBoxDB(nullptr, text, TranslateText(ErrorCaption, CommandLineScope), TD_ICON_ERROR,
                     TD_BUTTON_OK);
}

QStringList& HandOverNotices() {
    static QStringList notices;
    return notices;
}

// A start that handed its line over waits for this copy's answer: a box shown before the answer would
// hold it until that start takes this copy for hung, so a handed-over line's box waits for the answer.
void TellNotFound(const QString& text) {
    if (ProcessingHandOver)
        HandOverNotices() << text;
    else
        ShowNotFound(text);
}

} // namespace

void ShowHandOverNotices() {
    for (const QString& text : std::exchange(HandOverNotices(), {}))
        QMetaObject::invokeMethod(
            qApp, [text] { ShowNotFound(text); }, Qt::QueuedConnection);
}

bool ProcessHandedOverCommandLine(const QStringList& params, TFormInterfaces& registry) {
    // The start that handed the line over encrypts and decrypts itself, with its own input's password.
    if (IsParamPresentIn(params, SwitchEncrypt) || IsParamPresentIn(params, SwitchDecrypt))
        return true;
    if (OpenImportFromDrive(params, registry))
        return true;
    const QScopedValueRollback handingOver(ProcessingHandOver, true);
    const QScopedValueRollback failed(HandOverFailed, false);
    ProcessCommandLine(params, registry);
    return !HandOverFailed;
}

void RunCommandLineServices(const QStringList& params, const TCommandLineContext& context,
                            TFormInterfaces& registry) {
    TCommandLineProcessingScope scope;
    TCommandLine::ProcessServiceCommands(params, context);
    TCommandLine::ProcessUserCommandLine(params, context, registry);
}

void UninstallCleanup(const QStringList& params) {
    // The start-up's icon loader writes the data folder's setting and its cache: let it finish first,
    // or it puts both back behind the cleanup.
    TLoad::Instance().RequaredDBKernelIcons();
    DeleteDataFolder(IsParamPresentIn(params, SwitchUninstallSettings),
                     IsParamPresentIn(params, SwitchUninstallCollections));
    if (IsParamPresentIn(params, SwitchUninstallCollections))
        TrashCollectionFiles();
    if (IsParamPresentIn(params, SwitchUninstallSettings))
        DeleteSettings();
}

void ProcessCommandLine(const QStringList& params, TFormInterfaces& registry) {
    QString first = params.value(1);
    QString folder = FolderOf(params.value(2));
    if (FolderView()) {
        first = SwitchExplorer;
        folder = GetProgramDirectory();
    }
    TProgramStatInfo::CommandLineUsed();
    const TImportDevice import = FindImportDevice(params);

    if (UpperCaseAscii(first) != SwitchExplorer) {
        if (IsPictureParameter(first)) {
            const QString picture = first.trimmed();
            if (!IsDevicePath(picture) && !QFileInfo(picture).isFile()) {
                // A stale name from a file manager or a typo: said, and nothing opens for it.
                CloseSplashWindow();
                EventLog(QStringLiteral("Command line: no such picture: ") + picture);
                CommandLineFailedHere();
                TellNotFound(FormatStrings(TranslateText(PictureNotFoundText, CommandLineScope), {picture}));
                return;
            }
            OpenViewer(first, registry);
        } else {
            TW::Current().Start(QStringLiteral("RUN NewExplorer"));
            OpenExplorer(false, [&](IExplorerForm& explorer) {
                if (import.Device)
                    explorer.SetPath(DevicesPlace + import.Device->GetName());
                else
                    explorer.LoadLastPath();
            });
        }
    } else if (DirectoryExistsSafe(folder)) {
        OpenExplorer(false, [&](IExplorerForm& explorer) { explorer.SetPath(folder); });
    } else {
        OpenExplorer(true, nullptr);
        if (!folder.isEmpty()) {
            // The explorer opens where the user left it, and says why it is not at the folder asked for.
            CommandLineFailedHere();
            TellNotFound(FormatStrings(TranslateText(FolderNotFoundText, CommandLineScope), {folder}));
        }
    }

    if (import.Device) {
        const QString name = import.Device->GetName();
        if (const auto window =
                OpenRegisteredWindow(QStringLiteral("import"), [&] { return ImportForm(registry); }))
            window->FromDevice(name);
    }
}
