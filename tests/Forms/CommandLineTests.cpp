/*
 * Checks what a command line sets off: service jobs, opened windows and the clean-up on uninstall.
 * Fakes write what they are asked into the shared Calls list, so comparing it with an expected
 * list covers the actions, their arguments and their order at once. Each service case runs in a
 * child process and reports through its exit code, while the window cases run here with fakes that
 * the fixture installs and removes. The uninstall cases work on a temporary home with files and
 * settings in it, and the last tests cover the small functions that the commands rely on. Since
 * Calls is global, it must be cleared before a test or case that compares it.
 */
#include "../Core/FileTestSupport.h"
#include "FormsTestSupport.h"
#include "SettingsTestSupport.h"
#include "uCollectionMaintenance.h"
#include "uCollectionManager.h"
#include "uCommandLine.h"
#include "uCommandLineParams.h"
#include "uCryptImageForm.h"
#include "uDBRegistry.h"
#include "uDeviceManager.h"
#include "uEncryptionServices.h"
#include "uExceptions.h"
#include "uExplorerManager.h"
#include "uFormCollection.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uNeighbourServices.h"
#include "uRegistryStore.h"
#include "uRuntime.h"
#include "uSpecialFolders.h"
#include "uUserDataProtection.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Given to the commands as the current collection. The test creates no file there; the fakes only
// repeat the name.
const QString Collection = QStringLiteral("/home/me/Photos.lumoria");

// What the fakes below were asked, in order.
QStringList Calls;

void RecordSplash() {
    Calls << QStringLiteral("Splash");
}

// The pictures the lines below name: the command line opens only files that exist.
const QString& PhotosFolder() {
    // Made on the first call and kept for the life of the process. The folder must be declared
    // before the string whose initialiser uses it. Child processes leave through _Exit, which runs
    // no destructors, so they do not remove it.
    static QTemporaryDir dir;
    static const QString folder = [] {
        // Two names differ only in the case of their extension, and one lies in a folder with a
        // blank in its name, for the test of a quoted path.
        for (const char* name :
             {"a.jpg", "b.jpg", "unknown.jpg", "Summer.JPG", "Summer.jpg", "notes.txt", "My Summer/a.png"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            // Needed for "My Summer/a.png", whose folder does not exist yet.
            QDir().mkpath(QFileInfo(path).path());
            // The unnamed QFile creates the file and closes it at the end of the statement. The
            // files stay empty, as only their existence and names matter here.
            QFile(path).open(QIODevice::WriteOnly);
        }
        return dir.path();
    }();
    return folder;
}

// Only builds the path and does not check it, so Photo("gone.jpg") can name a file that is
// missing.
QString Photo(const char* name) {
    return PhotosFolder() + u'/' + QString::fromLatin1(name);
}

// Writes the password it receives into the call list, so an expected line shows where it came
// from: "line2" was read from the input, "typed-in-dialog" came from the window, and "key of" plus
// the path was found by FindForFile.
class TFakeEncryption : public IEncryptionServices {
public:
    // No known password opens "unknown.jpg".
    QString FindForFile(const QString& fileName) override {
        return fileName.endsWith(QLatin1String("unknown.jpg")) ? QString()
                                                               : QStringLiteral("key of ") + fileName;
    }
    void GetPasswordsFromParams(const QString& list) override { Calls << QStringLiteral("AddPass ") + list; }
    int EncryptImageByFileName(const QString& collection, const QString& file, const QString& password,
                               int id) override {
        // The three strings are filled in first and the number takes the remaining place, giving
        // collection, file, password and id separated by bars.
        Calls << QStringLiteral("Encrypt %1|%2|%3|%4").arg(collection, file, password).arg(id);
        return 0;
    }
    int DecryptImageByFileName(const QString& collection, const QString& file, const QString& password,
                               int id) override {
        Calls << QStringLiteral("Decrypt %1|%2|%3|%4").arg(collection, file, password).arg(id);
        return 0;
    }
    QString FailureText(int /*result*/) const override { return QString(); }
};

// Records whether the job ran while the command-line services held CommandLineProcessing.
class TFakeMaintenance : public ICollectionMaintenance {
public:
    // With throwing set, PackCollection fails after it has been recorded; BackUpCollection does
    // not look at the flag.
    explicit TFakeMaintenance(bool throwing) : FThrowing(throwing) {}
    void PackCollection(const QString& file) override {
        // The word "outside" appears only if the flag was not set during the call, so a job run at
        // the wrong moment no longer matches the expected line.
        Calls << (CommandLineProcessing() ? QStringLiteral("Pack ") : QStringLiteral("Pack outside ")) + file;
        // Thrown after recording, so the expected list can show that the job was started.
        if (FThrowing)
            throw Exception(QStringLiteral("Disk full"));
    }
    void BackUpCollection(const QString& file) override {
        Calls << (CommandLineProcessing() ? QStringLiteral("BackUp ") : QStringLiteral("BackUp outside ")) +
                     file;
    }

private:
    bool FThrowing;
};

class TFakeAssociations : public IFileAssociations {
public:
    // A bar stands on both sides of each extension, so a whole entry such as "|.jpg|" can be told
    // from a part of a longer one.
    QString GetExtensionList() override { return QStringLiteral("|.jpg|.png|.tif|"); }
};

// Records the three steps of opening a picture, so that a test sees loading, showing and restoring
// in their order.
class TTestViewer : public TTestForm, public IViewerForm {
public:
    void ExecuteDirectoryWithFileOnThread(const QString& fileName) override {
        Calls << QStringLiteral("Viewer.Execute ") + fileName;
    }
    void Show() override { Calls << QStringLiteral("Viewer.Show"); }
    void RestoreFromMinimized() override { Calls << QStringLiteral("Viewer.Restore"); }
};

// Tells the two sources apart: a device is passed by its name, a drive by its mount point.
class TTestImport : public TTestForm, public IImportForm {
public:
    void FromDevice(const QString& name) override { Calls << QStringLiteral("Import.FromDevice ") + name; }
    void FromDrive(const QString& mountPoint) override {
        Calls << QStringLiteral("Import.FromDrive ") + mountPoint;
    }
};

// The windows "/e" and "/d" ask without "/p": the encrypt dialog answers, the password window cancels.
class TTestEncryptForm : public TTestForm, public IEncryptForm {
public:
    // Answers with a fixed password that occurs nowhere else, so it can be recognised in the
    // "Encrypt" line that follows.
    TEncryptImageOptions QueryPassword(const QString&) override {
        Calls << QStringLiteral("Encrypt dialog");
        return {QStringLiteral("typed-in-dialog"), 0};
    }
    void EncryptObjects(QObject*, const QString&, const TMediaItemCollection&) override {}
    void DecryptObjects(QObject*, const TMediaItemCollection&) override {}
};

class TTestPasswordForm : public TTestForm, public IRequestPasswordForm {
public:
    // An empty result means that the user gave no password; the command is then expected to leave
    // the file alone.
    QString ForImage(const QString& fileName) override {
        Calls << QStringLiteral("Password dialog ") + fileName;
        return QString();
    }
    // These variants answer with nothing and leave no trace in Calls.
    QString ForImageEx(const QString&, bool&) override { return QString(); }
    QString ForBlob(const QByteArray&, const QString&) override { return QString(); }
    QString ForFileWithHash(const QString&, quint32) override { return QString(); }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return QString(); }
};

// Has no state; it only notes which calls reach the window, so each new explorer is as good as
// another.
class TFakeExplorer : public IExplorerForm {
public:
    void SetPath(const QString& path) override { Calls << QStringLiteral("Explorer.SetPath ") + path; }
    void LoadLastPath() override { Calls << QStringLiteral("Explorer.LoadLastPath"); }
    void NavigateToFile(const QString& fileName) override {
        Calls << QStringLiteral("Explorer.NavigateToFile ") + fileName;
    }
    void Show() override { Calls << QStringLiteral("Explorer.Show"); }
    void RestoreFromMinimized() override { Calls << QStringLiteral("Explorer.Restore"); }
};

class TFakeExplorerManager : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool goToLastPath) override {
        // The flag is written as 0 or 1: "NewExplorer 1" lets the window open its last path by
        // itself, while after "NewExplorer 0" the caller chooses the path.
        Calls << QStringLiteral("NewExplorer %1").arg(goToLastPath);
        return std::make_shared<TFakeExplorer>();
    }
};

// The identifier is in lower case on purpose, as the command line's one arrives in upper case.
class TFakeDevice : public IPDevice {
public:
    QString GetName() override { return QStringLiteral("Camera"); }
    QString GetDeviceID() override { return QStringLiteral("usb#vid_1234"); }
};

// One camera is connected; identifiers compare with the ASCII letters folded.
class TFakeDeviceManager : public IPManager {
public:
    std::shared_ptr<IPDevice> GetDeviceByName(const QString&) override { return nullptr; }
    // The id is noted as it was received and before it is compared. "/devid:usb#vid_1234" is
    // therefore seen as "Device USB#VID_1234", and an unknown id leaves its line too, although the
    // result is null.
    std::shared_ptr<IPDevice> GetDeviceByID(const QString& id) override {
        Calls << QStringLiteral("Device ") + id;
        const auto device = std::make_shared<TFakeDevice>();
        return UpperCaseAscii(id) == UpperCaseAscii(device->GetDeviceID()) ? device : nullptr;
    }
};

// Only FreeIdleConnections is recorded, which tells for which files the clean-up had connections
// released.
class TFakeCollectionManager : public ICollectionManager {
public:
    QString CurrentCollectionFile() override { return QString(); }
    int ActiveRecordCount() override { return 0; }
    void EditCollectionSyncDirectories(const QString&) override {}
    void CheckForBackUp() override {}
    void FreeIdleConnections(const QString& file) override { Calls << QStringLiteral("FreeIdle ") + file; }
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override { return nullptr; }
    void RecheckUserDirectories() override {}
    void CollectionSwitched() override {}
    void SubscribeChanges(std::function<void(const TCollectionChange&)>) override {}
    void QueueExifWriteBack(const TCollectionChange&) override {}
};

// The windows the registry made are the test's to free.
void DestroyAllForms() {
    // Goes from the last form to the first, so that the indexes still to be visited stay valid
    // when a form leaves the collection.
    for (int i = TFormCollection::Instance().Count() - 1; i >= 0; --i)
        DestroyForm(TFormCollection::Instance().GetFormByIndex(i));
}

QStringList MediaAssociationKeys() {
    return AppSettings().ReadKeys(MediaAssociationsSection);
}

bool ProgramKeyExists() {
    TBDRegistry registry(RootCurrentUser, true);
    // The false keeps OpenKey from creating the very key whose existence is in question.
    return registry.OpenKey(ProgramRegKey, false);
}

// --- Service commands --------------------------------------------------------------------------------

struct TServiceCase {
    // Printed with a failed case, so that it can be found in the table.
    const char* Name;
    QStringList Params;
    QStringList Expected;
    // The value ApplicationClosing must have after the run.
    bool Closing = false;
    bool FolderView = false;
    // Chooses whether the encryption, maintenance and file association fakes are installed.
    // Without them a command has nobody to do its work.
    bool Seams = true;
    bool StartUpSettings = false;      // "StartUp" "Pack" and "BackUp" before the run
    bool StartUpSettingsAfter = false; // and after it
    // How many media association keys must exist afterwards; none are written unless the line asks
    // for it.
    int MediaKeys = 0;
    // Equals the number set before the run, so the default means that the line left it alone.
    int Processors = 4;
    bool ThrowingPack = false;
};

// Everything that ends the program sets ApplicationClosing for good, so each case runs in a child
// process that reports its differences on stderr; _Exit keeps the leak check out of it.
[[noreturn]] void RunServiceCase(const TServiceCase& c) {
    // Collects all logged text in the child, for the later check that no password got into it.
    QStringList log;
    // The two job messages are also copied into Calls, which fixes their place between closing the
    // splash and the job itself.
    SetEventLogSink([&](const QString& text) {
        log << text;
        if (text == QLatin1String("Packing...") || text == QLatin1String("BackUp..."))
            Calls << text;
    });
    SetCloseSplashHandler(RecordSplash);
    SetFolderView(c.FolderView);
    SetProcessorCount(4);
    // Both settings are written even when false, so each case starts from a known state.
    AppSettings().WriteBool(QStringLiteral("StartUp"), QStringLiteral("Pack"), c.StartUpSettings);
    AppSettings().WriteBool(QStringLiteral("StartUp"), QStringLiteral("BackUp"), c.StartUpSettings);
    if (c.Seams) {
        SetEncryptionServices(std::make_shared<TFakeEncryption>());
        SetCollectionMaintenance(std::make_shared<TFakeMaintenance>(c.ThrowingPack));
        // The program's path differs from one machine to another, so only its being empty or not
        // is noted, next to the list.
        SetGraphicFileAssociationsInstaller([](const QString& program, const QString& list) {
            Calls << (program.isEmpty() ? QStringLiteral("InstallExt without program ")
                                        : QStringLiteral("InstallExt ")) +
                         list;
        });
    }
    // Each read gives the next line, "line1" and then "line2", so an expected call shows which
    // read its password came from. The counter lives in the lambda, which is why it is mutable.
    SetPasswordInput([n = 0]() mutable {
        Calls << QStringLiteral("Input");
        return QStringLiteral("line%1").arg(++n);
    });
    TFormInterfaces registry;
    registry.RegisterFormInterface<IImportForm, TTestImport>();
    registry.RegisterFormInterface<IEncryptForm, TTestEncryptForm>();
    registry.RegisterFormInterface<IRequestPasswordForm, TTestPasswordForm>();
    // The look-up knows only a.jpg, with id 7; any other file gets 0. That id is the last field of
    // the "Encrypt" and "Decrypt" lines.
    TCommandLineContext context{Collection,
                                [](const QString& file) { return file == Photo("a.jpg") ? 7 : 0; }};

    // Differences are gathered as text, because a failed EXPECT in a child would not reach the
    // parent; only the exit code and stderr do. All of them are reported in one go.
    QStringList failures;
    try {
        RunCommandLineServices(c.Params, context, registry);
        // Reached only if nothing was thrown, which is itself a failure when the pack was told to
        // throw.
        if (c.ThrowingPack)
            failures << QStringLiteral("the pack's exception did not pass on");
    } catch (const Exception& e) {
        if (!c.ThrowingPack)
            failures << QStringLiteral("raised ") + e.Message();
    }
    // Checked after both ways out, so the flag also has to be cleared when a service throws.
    if (CommandLineProcessing())
        failures << QStringLiteral("CommandLineProcessing is still set");
    if (Calls != c.Expected)
        failures << QStringLiteral("calls {%1}, expected {%2}").arg(Calls.join(u','), c.Expected.join(u','));
    if (ApplicationClosing() != c.Closing)
        failures << QStringLiteral("ApplicationClosing %1").arg(ApplicationClosing());
    // A start-up job is asked for once: its setting must be off after it has run, but must stay on
    // if the job could not be done.
    for (const QString& name : {QStringLiteral("Pack"), QStringLiteral("BackUp")})
        if (AppSettings().ReadBool(QStringLiteral("StartUp"), name, false) != c.StartUpSettingsAfter)
            failures << QStringLiteral("StartUp setting ") + name;
    if (MediaAssociationKeys().size() != c.MediaKeys)
        failures << QStringLiteral("%1 media association keys").arg(MediaAssociationKeys().size());
    if (ProcessorCount() != c.Processors)
        failures << QStringLiteral("ProcessorCount %1").arg(ProcessorCount());
    // Both secrets in the table, "typed-on-the-line" and "pass-on-the-line", contain this text, so
    // a single search finds either of them.
    if (!log.filter(QStringLiteral("on-the-line")).isEmpty())
        failures << QStringLiteral("a value of the command line was logged");
    DestroyAllForms();
    if (!failures.isEmpty()) {
        // The parent shows the child's stderr when the exit code is not the expected one.
        std::fputs(failures.join(u'\n').toUtf8().constData(), stderr);
        std::_Exit(1);
    }
    std::_Exit(0);
}

// Runs each line of the table in a child of its own and expects exit code 0. The first entry of
// Params is the program's name.
TEST(CommandLineDeathTest, ServiceAndUserCommands) {
    const QString pack = QStringLiteral("Pack ") + Collection;
    const QString backUp = QStringLiteral("BackUp ") + Collection;
    // In the first case the order comes from the program and not from the line: "/BACKUP" is typed
    // first but runs after the pack. "/AddPass" reads "line1" from the input, and "/p" later reads
    // "line2", which serves both the encryption of a.jpg with id 7 and the decryption of b.jpg
    // with id 0. The values typed after these switches are not used as passwords, and "/CPU1"
    // lowers the processor count from 4 to 1.
    const TServiceCase cases[] = {
        {.Name = "InTheirOrderWithPasswordsFromTheInput",
         .Params = {"lumoria", "/BACKUP", "/d", Photo("b.jpg"), "/e", u'"' + Photo("a.jpg") + u'"', "/p",
                    "typed-on-the-line", "/PACKTABLE", "/CPU1", "/installExt", "jpg:o;png:c", "/AddPass",
                    "pass-on-the-line"},
         .Expected = {"Input", "AddPass line1", "InstallExt jpg:o;png:c", "Splash", "Packing...", pack,
                      "Splash", "BackUp...", backUp, "Input",
                      "Encrypt " + Collection + u'|' + Photo("a.jpg") + "|line2|7",
                      "Decrypt " + Collection + u'|' + Photo("b.jpg") + "|line2|0", "Splash"},
         .Closing = true,
         .Processors = 1},
        {.Name = "InstallWritesTheMediaAssociationsEndsAndDoesNotPack",
         .Params = {"lumoria", "/install", "/PACKTABLE"},
         .Expected = {"Splash"},
         .Closing = true,
         .MediaKeys = 10},
        {.Name = "UninstallEndsAndDoesNotBackUp",
         .Params = {"lumoria", "/uninstall", "/BACKUP"},
         .Expected = {"Splash"},
         .Closing = true},
        {.Name = "CloseEndsAndDoesNotPack",
         .Params = {"lumoria", "/CLOSE", "/packtable"},
         .Expected = {"Splash"},
         .Closing = true},
        {.Name = "FolderViewGuardsInstallUninstallPackAndBackUp",
         .Params = {"lumoria", "/install", "/uninstall", "/PACKTABLE", "/BACKUP", "/GETPHOTOS",
                    "/media/me/CARD"},
         .Expected = {},
         .FolderView = true},
        {.Name = "StartUpSettingsAskForPackAndBackUpOnce",
         .Params = {"lumoria"},
         .Expected = {"Splash", "Packing...", pack, "Splash", "BackUp...", backUp},
         .StartUpSettings = true},
        {.Name = "WithoutTheirSeamsCommandsAreSkippedWhole",
         .Params = {"lumoria", "/AddPass", "/e", Photo("a.jpg"), "/p", "/d", Photo("b.jpg"), "/PACKTABLE",
                    "/installExt", "jpg:o"},
         .Expected = {"Splash"},
         .Closing = true,
         .Seams = false,
         .StartUpSettings = true,
         .StartUpSettingsAfter = true},
        {.Name = "CmdEndsAfterTheRestOfTheLine",
         .Params = {"lumoria", "/GETPHOTOS", "/media/me/CARD", "/cmd", "/e", Photo("a.jpg")},
         .Expected = {"Splash", "Splash", "Encrypt dialog",
                      "Encrypt " + Collection + u'|' + Photo("a.jpg") + "|typed-in-dialog|7", "Splash",
                      "Import.FromDrive /media/me/CARD"},
         .Closing = true},
        {.Name = "WithoutPasswordDecryptTriesTheKnownPasswordsThenAsks",
         .Params = {"lumoria", "/d", Photo("b.jpg")},
         .Expected = {"Decrypt " + Collection + u'|' + Photo("b.jpg") + "|key of " + Photo("b.jpg") + "|0",
                      "Splash"},
         .Closing = true},
        {.Name = "AnUnansweredPasswordWindowDecryptsNothing",
         .Params = {"lumoria", "/d", Photo("unknown.jpg")},
         .Expected = {"Password dialog " + Photo("unknown.jpg"), "Splash"},
         .Closing = true},
        {.Name = "GetPhotosOnlyAsFirstParameterWithADrive",
         .Params = {"lumoria", "/cmd", "/GETPHOTOS", "/media/me/CARD"},
         .Expected = {"Splash", "Splash"},
         .Closing = true},
        {.Name = "AThrowingServiceClearsCommandLineProcessing",
         .Params = {"lumoria", "/PACKTABLE", "/e", Photo("a.jpg")},
         .Expected = {"Splash", "Packing...", pack},
         .ThrowingPack = true},
    };
    // Some expected lists show what must not happen. "/install", "/uninstall" and "/CLOSE" end the
    // program before a pack or backup on the same line, the folder view skips all of its case's
    // commands without closing, and without the fakes not even the password input is read. After a
    // throwing pack the "/e" is not reached, so the list stops at the pack.
    for (const auto& c : cases) {
        // Each case gets its own home and settings. They are set up here in the parent, before the
        // child starts, so that the child takes them over.
        QTemporaryDir root;
        TScopedEnvironment home("HOME", root.filePath(QStringLiteral("home")).toUtf8());
        TScopedEnvironment data("XDG_DATA_HOME", root.filePath(QStringLiteral("home/.local/share")).toUtf8());
        TScopedSettingsFiles settings;
        // The empty pattern accepts any text on stderr; the exit code alone decides.
        EXPECT_EXIT(RunServiceCase(c), testing::ExitedWithCode(0), "") << c.Name;
    }
}

// --- Opening windows ------------------------------------------------------------------------------------

class CommandLineWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        // The list is global and may still hold lines from an earlier test.
        Calls.clear();
        FRegistry.RegisterFormInterface<IViewerForm, TTestViewer>();
        FRegistry.RegisterFormInterface<IImportForm, TTestImport>();
        SetFileAssociations(std::make_shared<TFakeAssociations>());
        SetExplorerManager(std::make_shared<TFakeExplorerManager>());
        // A factory and not an object, so the device manager is made only when a command asks for
        // one.
        SetDeviceManagerFactory([] { return std::make_shared<TFakeDeviceManager>(); });
        // The sink refers to this fixture, so TearDown has to put the earlier one back before the
        // fixture goes.
        FPreviousLog = SetEventLogSink([this](const QString& text) { FLog << text; });
    }
    void TearDown() override {
        SetEventLogSink(FPreviousLog);
        SetFileAssociations(nullptr);
        SetExplorerManager(nullptr);
        SetDeviceManagerFactory(nullptr);
        // A case may have switched the folder view on, and the flag would carry over into other
        // tests.
        SetFolderView(false);
        DestroyAllForms();
    }

    TFormInterfaces FRegistry;
    QTemporaryDir FRoot;
    QStringList FLog;
    // Holds the sink that was in use before SetUp, for TearDown to restore.
    TEventLogSink FPreviousLog;
};

// Runs a table of lines through ProcessCommandLine and compares the windows opened, the error
// boxes shown and the start counters.
TEST_F(CommandLineWindowsTest, WhatTheLineOpens) {
    const QString folder = FRoot.path();
    // The usual result when the line names nothing that can be opened: the explorer is made
    // without a path and then told to load its last one.
    const QStringList lastPath{"NewExplorer 0", "Explorer.LoadLastPath", "Explorer.Show"};
    // Expected for a connected camera: the look-up by id, an explorer on the device's path and
    // last the import.
    const QStringList cameraImport{"Device USB#VID_1234", "NewExplorer 0", "Explorer.SetPath Devices\\Camera",
                                   "Explorer.Show", "Import.FromDevice Camera"};
    // Several cases mark a border. A folder without "/explorer" opens the last path, a doubled
    // slash at its end is reduced to one, and "/explorer" without a folder must not end up at the
    // root. An empty "/devId:" lets "/StiDevice:" supply the id. A picture next to "/import" opens
    // the viewer in place of the explorer, and the import still follows. In the folder view the
    // picture and folder on the line are passed over in favour of the program's folder.
    const struct {
        const char* Name;
        QStringList Params;
        QStringList Expected;
        const char* Counter; // the window start counted besides the command line's
        bool FolderView = false;
        size_t Boxes = 0; // the error boxes it shows
    } cases[] = {
        {"PictureOpensTheViewer",
         {"lumoria", Photo("Summer.JPG")},
         {"Viewer.Execute " + Photo("Summer.JPG"), "Viewer.Show", "Viewer.Restore"},
         "V"},
        {"HandedOverPictureWithBlanks",
         SplitCommandLine(QStringLiteral("lumoria \"") + Photo("My Summer/a.png") + u'"'),
         {"Viewer.Execute " + Photo("My Summer/a.png"), "Viewer.Show", "Viewer.Restore"},
         "V"},
        {"AMissingPictureIsSaidAndOpensNothing", {"lumoria", Photo("gone.jpg")}, {}, "S", false, 1},
        {"FolderWithoutExplorerSwitchOpensTheLastPath", {"lumoria", folder}, lastPath, "D"},
        {"UnsupportedFileOpensTheLastPath", {"lumoria", Photo("notes.txt")}, lastPath, "D"},
        {"NoParameterOpensTheLastPath", {"lumoria"}, lastPath, "D"},
        {"ExplorerOnAnExistingFolder",
         {"lumoria", "/explorer", folder + "//"},
         {"NewExplorer 0", "Explorer.SetPath " + folder + "/", "Explorer.Show"},
         "D"},
        {"ExplorerOnAMissingFolderOpensItsLastPath",
         {"lumoria", "/EXPLORER", folder + "/gone"},
         {"NewExplorer 1", "Explorer.Show"},
         "D",
         false,
         1},
        {"ExplorerWithoutFolderIsNotTheRoot",
         {"lumoria", "/EXPLORER"},
         {"NewExplorer 1", "Explorer.Show"},
         "D"},
        {"FolderViewOpensTheProgramFolder",
         {"lumoria", Photo("Summer.jpg"), folder},
         {"NewExplorer 0", "Explorer.SetPath " + GetProgramDirectory(), "Explorer.Show"},
         "D",
         true},
        {"ImportOfAConnectedDevice", {"lumoria", "/import", "/devid:usb#vid_1234"}, cameraImport, "D"},
        {"ImportFallsBackToStiDevice",
         {"lumoria", "/IMPORT", "/devId:", "/StiDevice:USB#vid_1234"},
         cameraImport,
         "D"},
        {"ImportOfAMissingDeviceOpensTheLastPath",
         {"lumoria", "/import", "/devId:usb#vid_9999"},
         QStringList{"Device USB#VID_9999"} + lastPath,
         "D"},
        {"ImportBesidesAPicture",
         {"lumoria", Photo("a.jpg"), "/import", "/devId:usb#vid_1234"},
         {"Device USB#VID_1234", "Viewer.Execute " + Photo("a.jpg"), "Viewer.Show", "Viewer.Restore",
          "Import.FromDevice Camera"},
         "V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // New settings for each case make the counters start at zero, so reading exactly 1 proves
        // a single increase.
        TScopedSettingsFiles settings;
        Calls.clear();
        SetFolderView(c.FolderView);
        const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
        SetMessageBoxService(boxes);
        ProcessCommandLine(c.Params, FRegistry);
        EXPECT_EQ(Calls, c.Expected);
        EXPECT_EQ(boxes->Requests().size(), c.Boxes);
        EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("S"), 0), 1);
        // For the missing picture the counter is "S" again, so that case checks no second value.
        EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QString::fromLatin1(c.Counter), 0), 1);
        // Frees the windows of this case, so the next one does not find them.
        DestroyAllForms();
    }
}

// Takes the explorer and device fakes away and passes an empty registry. Each command must then
// end with a log line and neither throw nor count a window.
TEST_F(CommandLineWindowsTest, WithoutTheWindowPartsNothingOpensAndNothingRaises) {
    TScopedSettingsFiles settings;
    TFormInterfaces empty;
    SetExplorerManager(nullptr);
    SetDeviceManagerFactory(nullptr);
    for (const QStringList& params :
         {QStringList{"lumoria", Photo("a.jpg")}, QStringList{"lumoria", "/EXPLORER"},
          QStringList{"lumoria", "/import", "/devId:usb#vid_1234"}}) {
        EXPECT_NO_THROW(ProcessCommandLine(params, empty));
        EXPECT_NO_THROW(
            TCommandLine::ProcessUserCommandLine({"lumoria", "/GETPHOTOS", "/media/me/CARD"}, {}, empty));
    }
    // None of the fakes may have been reached.
    EXPECT_TRUE(Calls.isEmpty()) << Calls.join(u',').toStdString();
    // The log is kept over all three lines, and each missing part must have been named in it at
    // least once.
    for (const char* missing :
         {"no viewer window", "no explorer window", "no device layer", "no import window"})
        EXPECT_FALSE(FLog.filter(QString::fromLatin1(missing)).isEmpty()) << missing;
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("V"), 0), 0);
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("D"), 0), 0);
}

// --- Uninstall clean-up ---------------------------------------------------------------------------------

// A home of its own with the program's data folder, collection files of every kind registered in
// the settings, and a settings key of another program.
class TUninstallSandbox {
public:
    // Prepares one valid collection, Main, and four entries that the clean-up must pass over: Gone
    // has no file, Folder is a directory, Link is a symbolic link and Relative has no full path.
    TUninstallSandbox() {
        Calls.clear();
        SetCollectionManager(std::make_shared<TFakeCollectionManager>());
        // ASSERT cannot be used in a constructor, so success is kept in Ready, which each test
        // checks first. The chain stops at the first step that fails.
        Ready = QDir().mkpath(FData + "/Lumoria/FolderCache") &&
                WriteFile(FData + "/Lumoria/FolderCache/a.cache", "cache") &&
                QDir().mkpath(FData + "/Lumoria/DBBackUp") &&
                WriteFile(FData + "/Lumoria/DBBackUp/Main.lumoria", "backup") &&
                QDir().mkpath(Path("Photos/Album.lumoria")) &&
                WriteFile(Path("Photos/Main.lumoria"), "main") &&
                WriteFile(Path("Photos/Target.lumoria"), "target") &&
                QFile::link(Path("Photos/Target.lumoria"), Path("Photos/Link.lumoria"));
        RegisterCollection("Main", Path("Photos/Main.lumoria"));
        RegisterCollection("Gone", Path("Photos/Gone.lumoria"));
        RegisterCollection("Folder", Path("Photos/Album.lumoria"));
        RegisterCollection("Link", Path("Photos/Link.lumoria"));
        RegisterCollection("Relative", "Main.lumoria");
        // A key outside the program's own, to show that the clean-up does not reach beyond it.
        TBDRegistry other(RootCurrentUser, false);
        other.OpenKey(QStringLiteral("Software\\Other"), true);
        other.WriteString(QStringLiteral("Kept"), QStringLiteral("yes"));
    }
    ~TUninstallSandbox() { SetCollectionManager(nullptr); }
    // One object stands for the folder, the environment and the installed manager, so it must not
    // be copied.
    TUninstallSandbox(const TUninstallSandbox&) = delete;
    TUninstallSandbox& operator=(const TUninstallSandbox&) = delete;

    QString Path(const QString& part) const { return FRoot.filePath(part); }
    // The trash of the home lies in the data folder, which is redirected here, so the real one is
    // not touched.
    bool InTrash(const QString& name) const { return QFile::exists(FData + "/Trash/files/" + name); }
    QString DataFolder() const { return FData + "/Lumoria"; }
    // Returns an empty string when the key is gone, which differs from the "yes" written by the
    // constructor.
    static QString OtherProgramValue() {
        TBDRegistry other(RootCurrentUser, true);
        return other.OpenKey(QStringLiteral("Software\\Other"), false)
                   ? other.ReadString(QStringLiteral("Kept"))
                   : QString();
    }

    bool Ready = false;

private:
    // Writes an entry as the settings keep it: a key named after the title under "DBS", with the
    // path in its FileName value. No check is made that the file exists.
    static void RegisterCollection(const QString& title, const QString& fileName) {
        TBDRegistry registry(RootCurrentUser, false);
        registry.OpenKey(ProgramRegKey + "DBS\\" + title, true);
        registry.WriteString(QStringLiteral("FileName"), fileName);
    }

    // The order of these members matters. The folder comes first because the others take their
    // paths from it, and the settings come after the redirected environment. Destruction runs the
    // other way round, so the settings and variables are released before the folder is removed.
    QTemporaryDir FRoot;
    const QString FData = FRoot.filePath(QStringLiteral("home/.local/share"));
    TScopedEnvironment FHome{"HOME", FRoot.filePath(QStringLiteral("home")).toUtf8()};
    TScopedEnvironment FDataHome{"XDG_DATA_HOME", FData.toUtf8()};
    TScopedSettingsFiles FSettings;
};

// Tries both switches alone, together and not at all. The last case writes them in mixed case,
// which must make no difference.
TEST(UninstallCleanupTest, WhatGoesWithEachSwitch) {
    const struct {
        const char* Name;
        QStringList Params;
        // The two flags say what is expected to go, and the checks below are written in terms of
        // them.
        bool Collections;
        bool Settings;
    } cases[] = {
        {"NothingChosen", {"lumoria", "/uninstall"}, false, false},
        {"Collections", {"lumoria", "/uninstall", "/uninstall_collections"}, true, false},
        {"Settings", {"lumoria", "/uninstall", "/uninstall_settings"}, false, true},
        {"CollectionsAndSettings",
         {"lumoria", "/uninstall", "/Uninstall_Collections", "/UNINSTALL_SETTINGS"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new sandbox for each case, because the clean-up destroys what it works on; its
        // constructor also clears Calls.
        TUninstallSandbox box;
        ASSERT_TRUE(box.Ready);
        UninstallCleanup(c.Params);
        // The data folder's backups go with the collections, the rest of it with the settings.
        EXPECT_EQ(QFileInfo::exists(box.DataFolder() + "/DBBackUp/Main.lumoria"), !c.Collections);
        EXPECT_EQ(QFileInfo::exists(box.DataFolder() + "/FolderCache/a.cache"), !c.Settings);
        // Each switch empties only its own part, so the folder itself disappears only when both
        // are given.
        EXPECT_EQ(QFileInfo::exists(box.DataFolder()), !(c.Collections && c.Settings));
        EXPECT_EQ(QFile::exists(box.Path("Photos/Main.lumoria")), !c.Collections);
        // The collection is moved to the trash and not erased, so together with the line above
        // this shows where the file went.
        EXPECT_EQ(box.InTrash("Main.lumoria"), c.Collections);
        // One call at most: of the five registered entries only Main is an existing regular file
        // with a full path.
        EXPECT_EQ(Calls,
                  c.Collections ? QStringList{"FreeIdle " + box.Path("Photos/Main.lumoria")} : QStringList{});
        // Only existing regular files go: no folder, no link, no relative name.
        EXPECT_TRUE(QFileInfo(box.Path("Photos/Album.lumoria")).isDir());
        EXPECT_TRUE(QFileInfo(box.Path("Photos/Link.lumoria")).isSymLink());
        EXPECT_EQ(ReadFile(box.Path("Photos/Target.lumoria")), "target");
        EXPECT_EQ(ProgramKeyExists(), !c.Settings);
        EXPECT_EQ(TUninstallSandbox::OtherProgramValue(), "yes");
    }
}

// The settings file can hold keys of other programs. Only when nothing is left in it may the file
// go, together with its lock file and the key file.
TEST(UninstallCleanupTest, WithNothingElseInTheStoreItsFileLockAndSealingKeyGo) {
    for (const bool otherProgram : {true, false}) {
        SCOPED_TRACE(otherProgram ? "another program's value stays" : "nothing else");
        TUninstallSandbox box;
        ASSERT_TRUE(box.Ready);
        // Removes the foreign key that the sandbox wrote, so that the program's own key is the
        // only content.
        if (!otherProgram) {
            TBDRegistry other(RootCurrentUser, false);
            ASSERT_TRUE(other.DeleteKey(QStringLiteral("Software\\Other")));
        }
        // Asked for after the sandbox has been set up, so the name is that of the redirected
        // store.
        const QString store = TRegistryStore::UserRoot()->FileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(UserDataKeyFile()).path()));
        ASSERT_TRUE(WriteFile(UserDataKeyFile(), "key"));
        // Makes sure the store is there beforehand; otherwise its absence at the end would prove
        // nothing.
        ASSERT_TRUE(QFileInfo::exists(store));
        UninstallCleanup({"lumoria", "/uninstall", "/uninstall_settings"});
        EXPECT_FALSE(ProgramKeyExists());
        EXPECT_EQ(QFileInfo::exists(store), otherProgram);
        if (!otherProgram) {
            EXPECT_FALSE(QFileInfo::exists(store + RegistryLockSuffix));
        }
        // The key file shares the fate of the store: it stays as long as another program's values
        // do.
        EXPECT_EQ(QFileInfo::exists(UserDataKeyFile()), otherProgram);
        // In the first round the file is meant to survive, so it is taken away here before the
        // next one.
        QFile::remove(UserDataKeyFile());
    }
}

// Both switches are given, yet a data folder that is only a link must be left alone: following it
// would delete files that lie somewhere else.
TEST(UninstallCleanupTest, ADataFolderLinkedElsewhereStays) {
    TUninstallSandbox box;
    ASSERT_TRUE(box.Ready);
    // The real data folder has to make room for a link of the same name.
    ASSERT_TRUE(QDir(box.DataFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(box.Path("Elsewhere")));
    ASSERT_TRUE(WriteFile(box.Path("Elsewhere/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(box.Path("Elsewhere"), box.DataFolder()));
    UninstallCleanup({"lumoria", "/uninstall", "/uninstall_settings", "/uninstall_collections"});
    EXPECT_EQ(ReadFile(box.Path("Elsewhere/keep.txt")), "keep");
    EXPECT_TRUE(QFileInfo(box.DataFolder()).isSymLink());
}

// --- Seams ----------------------------------------------------------------------------------------------

TEST(CommandLineSeamsTest, IsGraphicFileFollowsTheExtensionList) {
    // The part after the last dot of the file name decides, whatever its case. "a.jpg|.png"
    // therefore counts as "png", while "a.png|" gives "png|", which is not in the list. A dot in
    // the folder's name, as in "/photos.jpg/a", does not count, and neither does a dot with
    // nothing after it.
    const struct {
        const char* FileName;
        bool Graphic;
    } cases[] = {
        {"/photos/a.jpg", true},   {"/photos/a.JPG", true},
        {"/photos/a.tif", true},   {"/photos/a.jpeg", false},
        {"/photos/a", false},      {"/photos.jpg/a", false},
        {"/photos/a.", false},     {"/photos/a.jpg|.png", true},
        {"/photos/a.png|", false}, {"", false},
    };
    // Must come before the list is installed: with no associations even a ".jpg" is not
    // recognised.
    EXPECT_FALSE(IsGraphicFile(QStringLiteral("/photos/a.jpg"))) << "without a table";
    SetFileAssociations(std::make_shared<TFakeAssociations>());
    for (const auto& c : cases)
        EXPECT_EQ(IsGraphicFile(QString::fromLatin1(c.FileName)), c.Graphic) << c.FileName;
    // Leaves the process without associations again, the state in which this test expects to
    // start.
    SetFileAssociations(nullptr);
}

// Covers both sides of the rule: an empty section gets the default extensions, while a section
// with even one entry is left exactly as it is.
TEST(CommandLineSeamsTest, InitMediaAssociationsWritesOnlyAnEmptySection) {
    TScopedSettingsFiles settings;
    InitMediaAssociations();
    // The store lists sub-keys by name.
    QStringList expected = DefaultMediaExtensions.split(u',');
    expected.sort();
    EXPECT_EQ(MediaAssociationKeys(), expected);
    // Each key must hold an unnamed value that is present but empty. ValueExists tells this from a
    // missing value, and the "?" would be returned if there were none to read.
    for (const QString& extension : MediaAssociationKeys()) {
        TBDRegistry key(RootCurrentUser, true);
        ASSERT_TRUE(key.OpenKey(GetSettingsRegKey() + MediaAssociationsSection + "\\" + extension, false));
        EXPECT_TRUE(key.ValueExists(QString())) << extension.toStdString();
        EXPECT_EQ(key.ReadString(QString(), QStringLiteral("?")), "");
    }

    // Switches to a second, empty set of settings, so the defaults written above do not count
    // here.
    TScopedSettingsFiles other;
    AppSettings().WriteString(MediaAssociationsSection + "\\.mkv", QString(), QStringLiteral("/usr/bin/mpv"));
    InitMediaAssociations();
    // The user's single entry remains and no default joins it.
    EXPECT_EQ(MediaAssociationKeys(), QStringList{".mkv"});
}

// Looks the password up through the installed service; with none installed the answer is an empty
// string and not an error.
TEST(CommandLineSeamsTest, PasswordForFileIsEmptyWithoutEncryption) {
    EXPECT_EQ(FindPasswordForFile(QStringLiteral("/photos/a.jpg")), "");
    SetEncryptionServices(std::make_shared<TFakeEncryption>());
    EXPECT_EQ(FindPasswordForFile(QStringLiteral("/photos/a.jpg")), "key of /photos/a.jpg");
    SetEncryptionServices(nullptr);
}

// Standard input is replaced by a file in a child process, so the test's own input stays as it is.
TEST(CommandLineSeamsDeathTest, PasswordsAreReadLineByLineFromStandardInput) {
    QTemporaryDir dir;
    const QString inputFile = dir.filePath(QStringLiteral("input"));
    // Three lines for three borders: one longer than the limit, one ending in a carriage return
    // and line feed, and one that stops at the end of the file. Of the 70000 characters 65536 are
    // kept, and the other 4464 must be skipped up to the line break, or they would turn up as the
    // second password.
    ASSERT_TRUE(WriteFile(inputFile, QByteArray(70000, 'a') + "\nsecond line\r\nlast"));
    // The child makes descriptor 0 refer to the file. Code 2 means that this preparation failed
    // and 1 that a line was read differently. The fourth read meets the end of the input and must
    // give an empty string.
    EXPECT_EXIT(
        {
            QFile input(inputFile);
            if (!input.open(QIODevice::ReadOnly) || dup2(input.handle(), STDIN_FILENO) < 0)
                std::_Exit(2);
            const QString first = ReadPasswordFromInput();
            const QString second = ReadPasswordFromInput();
            const QString last = ReadPasswordFromInput();
            const QString ended = ReadPasswordFromInput();
            std::_Exit(first == QString(65536, u'a') && second == "second line" && last == "last" &&
                               ended.isEmpty()
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
