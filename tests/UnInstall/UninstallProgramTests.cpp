// The uninstaller on a real install: `cmake --install` of this build into a fresh home's ~/.local, the
// installed programs run as processes, then the uninstaller's window and worker in this process.

#include "FormsTestSupport.h"
#include "SecretServiceSupport.h"
#include "uCloseApplications.h"
#include "uDesktopAssociations.h"
#include "uElevation.h"
#include "uFileLock.h"
#include "uFormBusyApplications.h"
#include "uFrmMain.h"
#include "uInstallFrames.h"
#include "uInstallManifest.h"
#include "uInstallThread.h"
#include "uInstalledFiles.h"
#include "uProcessModules.h"
#include "uRegistryStore.h"
#include "uSecretStore.h"
#include "uSingleInstance.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Both values are compiled in as string literals, so the tests install from the build tree they
// were built with.
const QString BuildFolder = QStringLiteral(LUMORIA_BUILD_FOLDER);
const QString CMakeProgram = QStringLiteral(LUMORIA_CMAKE_PROGRAM);
// The same two minutes limit a child process and each longer wait for a window or for the
// installed program.
constexpr int ProgramTimeoutMs = 120000;

// The -1 stands for a program that did not start, ran out of time or crashed. A normal exit code
// on Linux lies between 0 and 255, so the two can't be mixed up.
struct TRun {
    int ExitCode = -1;
    QByteArray Output;
};

// Runs the program to its end and blocks this thread meanwhile, so it doesn't suit a program that
// needs an answer from a window of the test. No failure is raised here: callers judge ExitCode and
// print Output.
TRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = ProgramTimeoutMs) {
    QProcess process;
    // Error text joins the normal output, so a failing check can print all the program said.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A program that reads its input meets the end of file at once instead of waiting for a
    // person.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    TRun run;
    // The second wait after kill() lets the process really end before the QProcess is destroyed,
    // and what it wrote until then is still handed back.
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.Output = process.readAll();
        return run;
    }
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Output = process.readAll();
    return run;
}

// A missing file and an empty one both give an empty array. Where that matters, a test has to
// check separately that the file exists.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// HOME and the XDG folders in a temporary folder for one test; ~/.local/bin is made first.
class TFreshHome {
public:
    // The variables are set for this whole process, and the child processes inherit them, so the
    // installer, the installed program and the uninstaller's window all see the same home. The
    // object therefore has to exist before any of them starts.
    TFreshHome() {
        Home = FRoot.path() + QStringLiteral("/home");
        const std::map<QByteArray, QString> folders{
            {"HOME", Home},
            {"XDG_CONFIG_HOME", Home + QStringLiteral("/.config")},
            {"XDG_DATA_HOME", Home + QStringLiteral("/.local/share")},
            {"XDG_STATE_HOME", Home + QStringLiteral("/.local/state")},
            {"XDG_CACHE_HOME", Home + QStringLiteral("/.cache")},
            {"XDG_RUNTIME_DIR", FRoot.path() + QStringLiteral("/run")},
        };
        for (const auto& [name, folder] : folders) {
            FSaved[name] = qgetenv(name.constData());
            QDir().mkpath(folder);
            qputenv(name.constData(), folder.toUtf8());
        }
        // The runtime folder may be open to its owner only, as the XDG base directory rules
        // demand.
        QFile::setPermissions(FRoot.path() + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(Home + QStringLiteral("/.local/bin"));
        QDir().mkpath(Home + QStringLiteral("/Documents"));
        QDir().mkpath(Home + QStringLiteral("/Pictures"));
        // QStandardPaths and other readers of the XDG user folders take Documents and Pictures
        // from this file. CollectionFile() relies on that, as it looks for the program's
        // collection in Documents.
        QFile dirs(Home + QStringLiteral("/.config/user-dirs.dirs"));
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
        dirs.close();
        TRegistryStore::SetRootFiles(QString(), QString());
    }
    // The body runs before the members are destroyed, so the old environment is back before FRoot
    // deletes the folder.
    ~TFreshHome() {
        for (const auto& [name, value] : FSaved)
            qputenv(name.constData(), value);
        TRegistryStore::SetRootFiles(QString(), QString());
    }
    QString Prefix() const { return Home + QStringLiteral("/.local"); }

    // Every entry below the home, folders marked with "/".
    QSet<QString> Listing() const {
        QSet<QString> entries;
        // Hidden is needed because nearly everything of interest lies below dot folders, and
        // System adds broken links and sockets. Links to folders are listed but not entered.
        QDirIterator it(Home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // The home's own path is cut off and a real folder gets a slash: the folder bin below
            // .local becomes "/.local/bin/", while a link to a folder stays without the slash.
            entries << info.filePath().mid(Home.size()) + (info.isDir() && !info.isSymLink() ? "/" : "");
        }
        return entries;
    }

    QString Home;

private:
    // QTemporaryDir removes the whole tree with this object, so a failed test leaves no
    // installation behind.
    QTemporaryDir FRoot;
    std::map<QByteArray, QByteArray> FSaved;
};

// What the tools regenerate and the trash: left out of the home's comparison when they name nothing of ours.
bool IsToolOrTrashEntry(const QString& entry) {
    // The entry is judged by its place alone, not by its content. Prefixes end in a slash, so a
    // neighbour whose name merely begins alike is not let through.
    static const QStringList prefixes{"/.local/share/Trash/", "/.local/share/mime/", "/.cache/"};
    for (const QString& prefix : prefixes)
        if (entry.startsWith(prefix) || prefix == entry)
            return true;
    // These three must match exactly. A lumoria.desktop left in the same folder still counts as a
    // difference.
    return entry == QStringLiteral("/.local/share/applications/") ||
           entry == QStringLiteral("/.local/share/applications/mimeinfo.cache") ||
           entry == QStringLiteral("/.local/share/applications/mimeapps.list");
}

// Makes the uninstaller's code in this process take itself for the installed UnInstall program,
// then works its window as a user would. The probe is global, so the former one comes back when
// the object goes, and such objects have to be nested, not interleaved.
class TUninstallerRun {
public:
    explicit TUninstallerRun(const QString& prefix)
        : FProgram(prefix + QStringLiteral("/libexec/lumoria/UnInstall")),
          FPreviousProbe(SetProgramPathProbe([program = FProgram] { return program; })) {}
    ~TUninstallerRun() { SetProgramPathProbe(FPreviousProbe); }

    // Opens the window, ticks as asked and presses Uninstall; waits until the worker closed it.
    bool Run(bool deleteSettings, bool deleteCollections,
             const std::function<void(QWidget& window)>& beforeInstall = nullptr) {
        const auto window = MakeForm<TFrmMain>();
        window->show();
        // The boxes are worked through click(), so the window's own handlers run as they would for
        // a user.
        Find<QCheckBox>(*window, UninstallPageControls::YesUninstall)->click();
        // A box is clicked only when its state differs from the wanted one, so the result doesn't
        // depend on how the page presets it.
        auto* settings = Find<QCheckBox>(*window, UninstallPageControls::AllUserSettings);
        if (settings->isChecked() != deleteSettings)
            settings->click();
        auto* collections = Find<QCheckBox>(*window, UninstallPageControls::AllCollections);
        if (collections->isChecked() != deleteCollections)
            collections->click();
        if (beforeInstall)
            beforeInstall(*window);
        // The callback has run by now, with both boxes set but nothing started, which is the one
        // moment to look at the page's text.
        Find<QPushButton>(*window, MainWindowControls::Install)->click();
        // The wait serves this thread's events. The window, its timers and the answers to the busy
        // dialog depend on them, so a plain sleep would stall the run.
        const bool closed = ProcessEventsUntil([&] { return window->IsClosed(); }, ProgramTimeoutMs);
        LastLevel = window->ProgressWindow() ? window->ProgressWindow()->Level() : -1;
        EXPECT_FALSE(window->ProgressWindow() && window->ProgressWindow()->isVisible());
        // The worker's last step was the close; let it go.
        ProcessEventsUntil([] { return false; }, 300);
        // False means only that the window was still open at the time limit. An aborted run closes
        // its window too and gives true, so callers check the files and messages themselves.
        return closed;
    }

    // Public and static, because the busy dialog's hooks use it as well. A missing widget is
    // recorded as a failure under its name and null is returned.
    template <class T> static T* Find(QWidget& window, const QString& name) {
        T* widget = window.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    int LastLevel = -1; // the progress window's level when the worker closed the window

private:
    // Declared before FPreviousProbe: members are initialised in this order, and the initialiser
    // of the next one copies this path into the probe.
    QString FProgram;
    TProgramPathProbe FPreviousProbe;
};

// Each test gets its own home and a complete installation in it. FHome is a member, so the
// environment is already switched when SetUp runs the install. A failed ASSERT in SetUp skips the
// test's body, but TearDown still runs.
class UninstallProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A busy dialog nobody expects fails the test instead of waiting for an answer.
        // A loaded machine may take longer than the close action waits for the closed copy to end: the
        // copy still has to end, so the dialog is answered with Retry once it has, else the test fails.
        FPreviousBusyHook = SetBusyApplicationsHook([](TFormBusyApplications& form) {
            // The hook itself waits here, serving events, until no process uses the installed
            // modules any longer.
            const bool ended = ProcessEventsUntil(
                [] { return ProcessesUsingModules(InstalledModulePaths()).isEmpty(); }, ProgramTimeoutMs);
            if (!ended)
                ADD_FAILURE() << "busy programs were shown and did not end";
            // The click is posted rather than made inside the hook, so it arrives after the hook
            // has returned. With the form as context the click is dropped if the form goes first,
            // and ended is copied because the hook's locals are gone by then.
            QTimer::singleShot(0, &form, [&form, ended] {
                TUninstallerRun::Find<QPushButton>(
                    form, ended ? BusyApplicationsControls::Retry : BusyApplicationsControls::Cancel)
                    ->click();
            });
        });
        // Taken before the install but after TFreshHome made its folders, so those belong to what
        // an uninstall must leave alone.
        FBefore = FHome.Listing();
        // One install at a time: each writes the build tree's own install_manifest.txt.
        TFileLock installing;
        ASSERT_TRUE(installing.Acquire(BuildFolder + QStringLiteral("/UnInstallTests-install.lock")));
        const TRun install = RunProgram(CMakeProgram, {"--install", BuildFolder, "--prefix", FHome.Prefix()});
        // Released before the result is checked, so a failed install returns from SetUp without
        // holding up other test processes, and the rest of the test may run beside them.
        installing.Release();
        ASSERT_EQ(install.ExitCode, 0) << install.Output.toStdString();
        // CMake can end with 0 in spite of a warning, so its text is searched too.
        EXPECT_FALSE(install.Output.contains("CMake Warning")) << install.Output.toStdString();
        // Read back from the installed copy, the same relative path below the prefix that later
        // tests expect to be listed and removed.
        const auto manifest = ReadInstallManifest(FHome.Prefix() + u'/' + InstallManifestRelativePath);
        ASSERT_TRUE(manifest);
        FManifest = *manifest;
        FEntry = FHome.Prefix() + QStringLiteral("/share/applications/lumoria.desktop");
        FProgram = FHome.Prefix() + QStringLiteral("/bin/Lumoria");
    }

    // The hook was exchanged first thing in SetUp, so there is a former one to put back even after
    // an install that failed.
    void TearDown() override { SetBusyApplicationsHook(FPreviousBusyHook); }

    // The files come in the manifest's order, so tests can compare the joined lists directly and a
    // failure prints the paths. A link whose target is gone counts as missing.
    QStringList ExistingInstalledFiles() const {
        QStringList existing;
        for (const QString& file : FManifest.Files)
            if (QFileInfo::exists(file))
                existing << file;
        return existing;
    }

    // Starts the installed program once and leaves it running: it makes the collection and settings.
    void StartProgram(QProcess& process) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(FProgram, {"/NoLogo", "/NoFullRun"});
        // A failed ASSERT in this helper ends only the helper, not the test that called it.
        ASSERT_TRUE(process.waitForStarted());
        // The path follows XDG_RUNTIME_DIR as TFreshHome set it, so a copy of the program running
        // in the real session is neither found nor spoken to.
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/lumoria");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return QFileInfo::exists(folder + QStringLiteral("/{E1446065-CB87-440D-9315-6FA356F921B5}"));
            },
            ProgramTimeoutMs))
            << "the program's hand-over never listened";
        // The steps go from the first sign of life to the last: the hand-over's file, the
        // collection, the settings, then an answer. A test that went on earlier could act on a
        // program still writing its files.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !CollectionFile().isEmpty(); }, ProgramTimeoutMs))
            << "the program made no collection";
        ASSERT_TRUE(ProcessEventsUntil([] { return QFileInfo::exists(TRegistryStore::DefaultUserFile()); },
                                       ProgramTimeoutMs))
            << "the program wrote no settings";
        // A frame nobody handles is still answered: the program serves its events, its start is through.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                // One try may take a second. Tries that fail are repeated until ProgramTimeoutMs
                // has passed.
                return SendLocalMessage(folder, QStringLiteral("{E1446065-CB87-440D-9315-6FA356F921B5}"), 0,
                                        QString(), QDeadlineTimer(1000)) == TSendResult::Delivered;
            },
            ProgramTimeoutMs))
            << "the program never answered";
    }

    // The folder is read anew on each call, so this can be polled: the result is empty until a
    // collection appears. With several, the first by name is taken.
    QString CollectionFile() const {
        QDir documents(FHome.Home + QStringLiteral("/Documents"));
        const QStringList files = documents.entryList({"*.lumoria"}, QDir::Files);
        return files.isEmpty() ? QString() : documents.filePath(files.first());
    }

    // Being the first member, it is made before the others and destroyed last, after TearDown and
    // after the test's own processes and windows.
    TFreshHome FHome;
    QSet<QString> FBefore;
    TInstallManifest FManifest;
    QString FEntry;
    QString FProgram;
    TBusyApplicationsHook FPreviousBusyHook;
};

TEST_F(UninstallProgram, InstallListsEverythingAndTheEntryValidates) {
    EXPECT_TRUE(FManifest.Files.contains(FEntry));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/share/icons/hicolor/scalable/apps/lumoria.svg"));
    EXPECT_TRUE(FManifest.Files.contains(FProgram));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/libexec/lumoria/UnInstall"));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/libexec/lumoria/Commands"));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/libexec/lumoria/lumoria-decode"));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/libexec/lumoria/lumoria-faces.so"));
    // The manual Help opens without a web site, its pages where the README's links name them.
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/share/lumoria/README.md"));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/share/lumoria/docs/viewer.md"));
    EXPECT_TRUE(FManifest.Files.contains(FHome.Prefix() + "/share/lumoria/docs/images/explorer.png"));
    EXPECT_TRUE(FManifest.MadeFolders.contains(FHome.Prefix() + "/share/lumoria/docs/images"));
    // The manifest lists itself, so every later check over the listed files covers it as well.
    EXPECT_EQ(FManifest.Files.last(), FHome.Prefix() + u'/' + InstallManifestRelativePath);
    // Only folders the install itself had to make are recorded. This one came from TFreshHome, and
    // BothTickedLeavesTheHomeAsBefore relies on it staying.
    EXPECT_FALSE(FManifest.MadeFolders.contains(FHome.Prefix() + "/bin")); // made before the install
    EXPECT_TRUE(FManifest.MadeFolders.contains(FHome.Prefix() + "/libexec/lumoria"));
    for (const QString& file : FManifest.Files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    // A missing tool fails the test instead of passing over the check in silence.
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing";
    const TRun valid = RunProgram(validate, {FEntry});
    EXPECT_EQ(valid.ExitCode, 0) << valid.Output.toStdString();
    // The line breaks on both sides make this a match of the whole line, so a longer command with
    // the same beginning would not pass.
    EXPECT_TRUE(ReadFile(FEntry).contains(("\nExec=" + DesktopEntryExecValue(FProgram) + "\n").toUtf8()));

    // Kept to show that associating file types leaves the installed entry unchanged to the byte.
    const QByteArray entry = ReadFile(FEntry);
    const TRun associate =
        RunProgram(FProgram, {"/close", "/NoPrevVersion", "/nologo", "/installExt", ".jpg:c;.png:h"});
    EXPECT_EQ(associate.ExitCode, 0) << associate.Output.toStdString();
    EXPECT_EQ(ReadFile(FEntry), entry);
    const TRun query = RunProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")),
                                  {"query", "default", "image/jpeg"});
    // xdg-mime ends its answer with a line break, hence the trimming.
    EXPECT_EQ(query.Output.trimmed(), QByteArray("lumoria.desktop"));
}

TEST_F(UninstallProgram, BothTickedLeavesTheHomeAsBefore) {
    // Gives the uninstaller associations to take back. The exit code is not looked at, as the test
    // above checks the same call.
    RunProgram(FProgram, {"/close", "/NoPrevVersion", "/nologo", "/installExt", ".jpg:c;.png:h"});
    QProcess running;
    StartProgram(running);
    // The path is kept now, because CollectionFile() would return an empty one once the file is
    // gone.
    const QString collection = CollectionFile();
    ASSERT_FALSE(collection.isEmpty());
    // Message boxes are answered with Yes and recorded, so nothing waits for a person and the
    // requests can be examined afterwards.
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(service);

    TUninstallerRun uninstaller(FHome.Prefix());
    ASSERT_TRUE(uninstaller.Run(true, true));
    EXPECT_EQ(uninstaller.LastLevel, 255);
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    EXPECT_TRUE(running.state() == QProcess::NotRunning || running.waitForFinished(10000))
        << "the running copy did not end";

    for (const TMessageBoxRequest& request : service->Requests())
        EXPECT_NE(request.Icon, TD_ICON_ERROR) << request.Content.toStdString();
    EXPECT_TRUE(ExistingInstalledFiles().isEmpty()) << ExistingInstalledFiles().join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(collection));
    QStringList differences;
    const QSet<QString> after = FHome.Listing();
    // Only added entries pass the filter for tools and trash. Anything that was there before the
    // install and is missing now counts as a difference, wherever it lay.
    for (const QString& entry : after - FBefore)
        if (!IsToolOrTrashEntry(entry))
            differences << QStringLiteral("added ") + entry;
    for (const QString& entry : FBefore - after)
        differences << QStringLiteral("removed ") + entry;
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(FHome.Home + QStringLiteral("/.local/bin")).isDir());
    // The filter lets mimeapps.list stay behind, so its text is searched here for leftovers.
    const QByteArray mimeApps =
        ReadFile(FHome.Home + QStringLiteral("/.local/share/applications/mimeapps.list"));
    EXPECT_FALSE(mimeApps.contains("lumoria")) << mimeApps.toStdString();
    const TRun query = RunProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")),
                                  {"query", "default", "image/jpeg"});
    EXPECT_FALSE(query.Output.contains("lumoria")) << query.Output.toStdString();
}

// Under a Secret Service of the test's own (SecretServiceSupport.h).
TEST_F(UninstallProgram, SavedSecretsGoWithTheSettings) {
    // Only the child run gets past this block. The outer run expects that child to have passed and
    // ends here.
    if (!IsSecretServiceChild()) {
        EXPECT_SECRET_SERVICE_RUN_PASSED();
        return;
    }
    const auto store = SecretServiceStore();
    if (!store->IsAvailable())
        GTEST_SKIP() << "no Secret Service answered on the test's session bus";
    const QString key = QStringLiteral("UninstallProbe");
    // A service may answer and still refuse to store. That says nothing about the uninstaller, so
    // the test is skipped.
    try {
        store->Store(key, QStringLiteral("a saved secret"));
    } catch (const ESecretStoreError& e) {
        GTEST_SKIP() << "the test's keyring keeps no secret: " << e.Message().toStdString();
    }
    // A start that ends at once makes the settings; closing a running copy is the other tests' part.
    const TRun start = RunProgram(FProgram, {"/close", "/NoLogo"});
    ASSERT_EQ(start.ExitCode, 0) << start.Output.toStdString();
    // Without this the last check would also hold for a program that never wrote settings.
    ASSERT_TRUE(QFileInfo::exists(TRegistryStore::DefaultUserFile()));
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(service);
    TUninstallerRun uninstaller(FHome.Prefix());
    ASSERT_TRUE(uninstaller.Run(true, false));
    // An entry that was merely blanked would give an empty string, not nullopt, so this asks for
    // its removal.
    EXPECT_EQ(store->Lookup(key), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(TRegistryStore::DefaultUserFile()));
}

// Every file below the folder with its bytes.
std::map<QString, QByteArray> FolderContents(const QString& folder) {
    std::map<QString, QByteArray> contents;
    // Only files are gathered, so an empty folder that appears or vanishes goes unnoticed in a
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents[path.mid(folder.size())] = ReadFile(path);
    }
    return contents;
}

// The data folder holds the collection's backups and the user's own themes: unticked, nothing of it goes.
TEST_F(UninstallProgram, BothUntickedKeepsSettingsCollectionAndDataFolder) {
    // A start that ends as it should: the collection, the settings and the caches every later start
    // finds as they are.
    const TRun start = RunProgram(FProgram, {"/close", "/NoLogo"});
    ASSERT_EQ(start.ExitCode, 0) << start.Output.toStdString();
    const QString collection = CollectionFile();
    ASSERT_FALSE(collection.isEmpty());
    const QString settings = TRegistryStore::DefaultUserFile();
    ASSERT_TRUE(QFileInfo::exists(settings));
    // The capital letter matters: share/Lumoria holds the user's data, share/lumoria belongs to
    // the install. Unticked, the first has to stay and the second has to go, though they stand
    // side by side.
    const QString data = FHome.Home + QStringLiteral("/.local/share/Lumoria");
    const QString backup = data + QStringLiteral("/DBBackUp/") + QFileInfo(collection).fileName();
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/DBBackUp")));
    // QFile::copy does not overwrite, so this also shows that the program had made no backup of
    // that name itself.
    ASSERT_TRUE(QFile::copy(collection, backup));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Styles")));
    QFile theme(data + QStringLiteral("/Styles/Mine.qss"));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write("QWidget { color: teal; }\n");
    theme.close();
    // Taken once the backup and the theme are written and closed, so whatever differs later comes
    // from the uninstall.
    const auto dataBefore = FolderContents(data);
    const QByteArray collectionBytes = ReadFile(collection);
    const QByteArray settingsBytes = ReadFile(settings);
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
    TMessageBoxServiceScope scope(service);

    TUninstallerRun uninstaller(FHome.Prefix());
    ASSERT_TRUE(uninstaller.Run(false, false, [](QWidget& window) {
        // The page says what goes and what stays before anything starts.
        const QString says = TUninstallerRun::Find<QLabel>(window, UninstallPageControls::WhatGoes)->text();
        EXPECT_TRUE(says.contains(QStringLiteral("Kept: your settings"))) << says.toStdString();
        EXPECT_TRUE(says.contains(QStringLiteral("their backups"))) << says.toStdString();
    }));
    EXPECT_EQ(uninstaller.LastLevel, 255);
    EXPECT_TRUE(ExistingInstalledFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(FHome.Prefix() + QStringLiteral("/share/lumoria")));
    EXPECT_EQ(ReadFile(collection), collectionBytes);
    EXPECT_EQ(ReadFile(settings), settingsBytes);
    EXPECT_EQ(ReadFile(backup), collectionBytes);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Styles/Mine.qss")));
    const auto dataAfter = FolderContents(data);
    QStringList differences;
    // Two passes are needed: this one finds files that changed or vanished, the next one files
    // that are new.
    for (const auto& [file, bytes] : dataBefore)
        if (!dataAfter.count(file) || dataAfter.at(file) != bytes)
            differences << QStringLiteral("changed or removed ") + file;
    for (const auto& [file, bytes] : dataAfter)
        if (!dataBefore.count(file))
            differences << QStringLiteral("added ") + file;
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

TEST_F(UninstallProgram, BusyProgramComesBackAfterRetryAndCancelAborts) {
    QProcess running;
    StartProgram(running);
    running.kill(); // only the settings and collection it made are wanted here
    // The killed copy must be gone before the uninstaller starts, or it would count as a busy
    // program itself.
    running.waitForFinished();
    const QString settings = TRegistryStore::DefaultUserFile();
    const QByteArray settingsBytes = ReadFile(settings);
    QProcess sleeper;
    sleeper.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {"60"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString victim = FHome.Home + QStringLiteral("/victim");
    // Opening for writing creates the empty file, and the temporary object closes it at once.
    QFile(victim).open(QIODevice::WriteOnly);
    QProcess commands;
    // This is an installed program told to wait on the living sleeper, so it is still running when
    // the uninstaller looks for busy programs.
    commands.start(FHome.Prefix() + QStringLiteral("/libexec/lumoria/Commands"),
                   {"/delete", victim, "/wait", "100000", "/pid", QString::number(sleeper.processId())});
    ASSERT_TRUE(commands.waitForStarted());

    int shown = 0;
    // Replaces the fixture's hook, which would wait for Commands to end. It is put back before
    // TearDown restores the one from before the fixture.
    const TBusyApplicationsHook previous = SetBusyApplicationsHook([&](TFormBusyApplications& form) {
        ++shown;
        // The first dialog gets Retry; as Commands still runs, a second one appears and gets
        // Cancel, which makes shown 2.
        const QString button =
            shown == 1 ? BusyApplicationsControls::Retry : BusyApplicationsControls::Cancel;
        QTimer::singleShot(0, &form,
                           [&form, button] { TUninstallerRun::Find<QPushButton>(form, button)->click(); });
    });
    auto service = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(service);
    TUninstallerRun uninstaller(FHome.Prefix());
    EXPECT_TRUE(uninstaller.Run(true, false));
    SetBusyApplicationsHook(previous);
    // Both processes are ended before the checks, so an ASSERT that returns early leaves neither
    // running.
    commands.kill();
    sleeper.kill();
    commands.waitForFinished();
    sleeper.waitForFinished();

    EXPECT_EQ(shown, 2);
    const auto requests = service->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Content, InstallationAbortedText);
    // Cancelling must come before any removal: every listed file is still there, and the settings
    // keep their bytes although their box was ticked.
    EXPECT_EQ(ExistingInstalledFiles().join(u'\n'), FManifest.Files.join(u'\n'));
    EXPECT_EQ(ReadFile(settings), settingsBytes);
    EXPECT_TRUE(QFileInfo::exists(FEntry));
}

// Runs "/admin" as it is: no prompt, no pkexec.
class TTestElevation : public IElevation {
public:
    explicit TTestElevation(bool refuse) : FRefuse(refuse) {}
    // The program really runs, as a child with the test's own rights. Its lines reach onLine only
    // after it has ended, including the empty piece behind the last line break.
    int Run(const QString& program, const QStringList& arguments,
            const std::function<void(const QString& line)>& onLine) override {
        // Refused requests are counted too, so a test can tell a single prompt from a repeated
        // one.
        ++Runs;
        if (FRefuse)
            return 126; // the prompt was dismissed
        const TRun run = RunProgram(program, arguments);
        for (const QByteArray& line : run.Output.split('\n'))
            if (onLine)
                onLine(QString::fromUtf8(line));
        return run.ExitCode;
    }
    int Runs = 0;

private:
    bool FRefuse;
};

TEST_F(UninstallProgram, SystemWideFilesGoOnlyThroughTheElevatedStep) {
    // Both rounds share one installation, so the refusal has to come first: it must leave the
    // files that the second round then removes.
    for (const bool refuse : {true, false}) {
        const auto elevation = std::make_shared<TTestElevation>(refuse);
        const auto previousElevation = SetElevation(elevation);
        // The probe denies deletion in this process only. The elevated step is a process of its
        // own and doesn't see it, so it can delete the files.
        const auto previousProbe = SetDeletePermissionProbe([](const TInstallation&) { return false; });
        auto service = std::make_shared<TRecordingMessageBoxService>(ID_YES);
        TMessageBoxServiceScope scope(service);
        TUninstallerRun uninstaller(FHome.Prefix());
        EXPECT_TRUE(uninstaller.Run(false, false));
        // Both are put back before the checks, because the ASSERT below may leave the test early.
        SetDeletePermissionProbe(previousProbe);
        SetElevation(previousElevation);

        EXPECT_EQ(elevation->Runs, 1);
        const auto requests = service->Requests();
        if (refuse) {
            ASSERT_FALSE(requests.empty());
            EXPECT_TRUE(requests.back().Content.startsWith(QStringLiteral("Error: ")))
                << requests.back().Content.toStdString();
            // Only the menu entry went: it stands in the user's own applications folder.
            QStringList expected = FManifest.Files;
            expected.removeAll(FEntry);
            EXPECT_EQ(ExistingInstalledFiles().join(u'\n'), expected.join(u'\n'));
        } else {
            for (const TMessageBoxRequest& request : requests)
                EXPECT_NE(request.Icon, TD_ICON_ERROR) << request.Content.toStdString();
            // The menu entry was already gone after the first round, so this also shows that a
            // missing file doesn't stop the run.
            EXPECT_TRUE(ExistingInstalledFiles().isEmpty());
        }
    }
}

TEST_F(UninstallProgram, AdminThatMayNotDeleteSaysSoAndEndsWithOne) {
    TUninstallerRun probe(FHome.Prefix()); // the "/admin" run finds its installation from its own file
    const auto previous = SetDeletePermissionProbe([](const TInstallation&) { return false; });
    QStringList out, err;
    // Called as a function in this process, not as a program, so that the probe set above applies
    // to it.
    const int code =
        RunAdminMode([&](const QString& line) { out << line; }, [&](const QString& line) { err << line; });
    SetDeletePermissionProbe(previous);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, QStringList{AdminRightsText});
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(ExistingInstalledFiles().join(u'\n'), FManifest.Files.join(u'\n'));
}

TEST_F(UninstallProgram, AdminOutsideAnInstallDeletesNothing) {
    // Started from outside the installed tree as a separate process, so it finds no installation
    // to act on, and the one in the test's home must stay whole.
    const TRun run = RunProgram(QStringLiteral(LUMORIA_UNINSTALL_PROGRAM), {"/admin"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Output.contains("not installed")) << run.Output.toStdString();
    EXPECT_EQ(ExistingInstalledFiles().join(u'\n'), FManifest.Files.join(u'\n'));
}

} // namespace
