// What the test main gives every test process: a home of its own, a guard over the real home, and
// questions that fail a test instead of waiting.
#include "TestSandbox.h"
#include "uMessageBoxService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the root folder of the sandbox a test process runs in. A child that inherits it keeps that
// root; one started without it has to get a root of its own.
const char* const SandboxVariable = "LUMORIA_TEST_SANDBOX";
// Tells the child run below to write a file there.
const char* const WriteVariable = "LUMORIA_TEST_SANDBOX_WRITE";
// GoogleTest skips names with the DISABLED_ prefix in a normal run, so this test runs only when
// RunChild passes the flag and the filter for it.
const char* const ChildTest = "TestSandboxChild.DISABLED_ReportsItsHome";
// Only a hung child reaches it.
constexpr int ChildTimeoutMs = 60000;

QString Root() {
    return qEnvironmentVariable(SandboxVariable);
}

// The slash after the root keeps a sibling such as /tmp/ab from passing as part of /tmp/a. Without
// the check for an empty root, every absolute path would pass when the variable is unset.
bool IsInRoot(const QString& path) {
    return !Root().isEmpty() && path.startsWith(Root() + u'/');
}

// Gives the permission bits with the set-id and sticky bits. A failed stat gives 0xFFFFFFFF, which
// no result masked with 07777 can equal, so a missing path never matches an expected mode.
quint32 ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFFFFF;
}

// Makes missing parent folders and replaces what the file held. The ASSERT macros need a void
// function, and a failure leaves only this function: the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct TChildRun {
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// Runs the test below as a process of its own with the given environment.
TChildRun RunChild(const QProcessEnvironment& environment) {
    QProcess child;
    // Replaces the whole environment of the child, so a variable the caller removed is really gone
    // there.
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + QString::fromLatin1(ChildTest)});
    // Also false when the child could not start. The check is an EXPECT, so the run is still
    // returned with whatever output there was.
    EXPECT_TRUE(child.waitForFinished(ChildTimeoutMs));
    return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()),
            QString::fromUtf8(child.readAllStandardError())};
}

// Finds a key=value line among the lines GoogleTest prints to the same output. For key "root" the
// line "root=/tmp/x" is cut after 5 characters and gives "/tmp/x"; without such a line the result
// is empty.
QString Reported(const TChildRun& run, const QString& key) {
    for (const QString& line : run.Output.split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return QString();
}

// Not a test of its own: run by the tests below.
TEST(TestSandboxChild, DISABLED_ReportsItsHome) {
    // The form of these lines is what Reported parses: the key at the start of a line, then '='
    // and the value.
    std::printf("root=%s\nhome=%s\n", qgetenv(SandboxVariable).constData(),
                QFile::encodeName(QDir::homePath()).constData());
    // The write happens inside the running test, thus after the process has started up and before
    // its end, where the change has to be noticed.
    if (qEnvironmentVariableIsSet(WriteVariable))
        WriteFile(qEnvironmentVariable(WriteVariable), "written by a test");
}

TEST(TestSandbox, HomeAndEveryUserFolderAreFreshAndOurOwn) {
    ASSERT_FALSE(Root().isEmpty());
    EXPECT_EQ(QDir::homePath(), Root() + QStringLiteral("/home"));
    // The state folder comes straight from its variable, the others as Qt resolves them, which is
    // how the program's own Qt calls would find them.
    const struct {
        const char* Name;
        QString Path;
    } folders[] = {
        {"config", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {"data", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
        {"cache", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)},
        {"state", qEnvironmentVariable("XDG_STATE_HOME")},
        {"runtime", QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)},
        {"documents", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
        {"pictures", QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.Name);
        EXPECT_TRUE(IsInRoot(folder.Path)) << folder.Path.toStdString();
        // Qt names a writable location whether or not it exists, so the folder itself has to be
        // checked too.
        EXPECT_TRUE(QFileInfo(folder.Path).isDir());
    }
    // The XDG rules want the runtime folder open to its owner alone.
    EXPECT_EQ(ModeOf(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)), 0700u);
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation})
        EXPECT_TRUE(QDir(QStandardPaths::writableLocation(location)).isEmpty());
}

TEST(TestSandbox, DesktopFoldersHoldTheMachinesMimeTypesAndNothingElseOfIt) {
    const QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':');
    const QStringList configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':');
    // Splitting an unset or empty variable gives one empty entry, which IsInRoot rejects, so both
    // variables have to be set.
    for (const QString& folder : dataDirs + configDirs) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(IsInRoot(folder));
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_TRUE(entries.isEmpty() || entries == QStringList{QStringLiteral("mime")})
            << entries.join(u' ').toStdString();
    }
    // Matching by extension looks at the name alone, so no file a.gif is needed.
    EXPECT_EQ(QMimeDatabase().mimeTypeForFile(QStringLiteral("a.gif"), QMimeDatabase::MatchExtension).name(),
              QStringLiteral("image/gif"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP"));
    EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
              QStringLiteral("unix:path=") + Root() + QStringLiteral("/run/bus"));
}

TEST(TestSandbox, ATestExecutableStartedByATestKeepsItsHome) {
    // The environment is passed on unchanged, with the sandbox variable in it, so the child must
    // report this process's root and leave it in place when it ends.
    const TChildRun run = RunChild(QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(Reported(run, QStringLiteral("root")), Root());
    EXPECT_EQ(Reported(run, QStringLiteral("home")), QDir::homePath());
    EXPECT_TRUE(QFileInfo::exists(Root())) << "the child removed what it did not make";
}

// A run of its own, as from CTest: a fresh home, removed at the end, and a failed run when the home it
// found (here one made by this test) has its settings of ours changed.
TEST(TestSandbox, AFreshRunFailsWhenTheRealHomesSettingsChange) {
    QTemporaryDir realHome;
    ASSERT_TRUE(realHome.isValid());
    const QString settings = realHome.filePath(QStringLiteral(".config/Lumoria/user.reg"));
    WriteFile(settings, "the user's own");
    // Only changes in the settings folder count: rewriting user.reg or adding user.reg.tmp gives
    // exit code 1, while notes.txt at the top of the same home gives 0.
    const struct {
        const char* Name;
        QString Written; // empty: the child writes nothing
        int ExitCode;
    } cases[] = {
        {"nothing written", QString(), 0},
        {"settings rewritten", settings, 1},
        {"file added beside them", realHome.filePath(QStringLiteral(".config/Lumoria/user.reg.tmp")), 1},
        {"elsewhere in the home", realHome.filePath(QStringLiteral("notes.txt")), 0},
    };
    // The cases share one home, and what a child wrote stays there. Each child must therefore
    // compare with the state it found itself: the third starts with user.reg already rewritten by
    // the second.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without the sandbox variable the child makes a root of its own. The two XDG variables
        // point into this process's sandbox and would lead the child away from the .config folder
        // under the HOME set below.
        for (const char* name : {SandboxVariable, "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), realHome.path());
        if (!test.Written.isEmpty())
            environment.insert(QString::fromLatin1(WriteVariable), test.Written);
        const TChildRun run = RunChild(environment);
        EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Errors.toStdString();
        // The message must be there exactly when the run should fail, so an exit code of 1 for
        // another reason does not pass.
        EXPECT_EQ(run.Errors.contains(QStringLiteral("The tests changed the real home's settings")),
                  test.ExitCode != 0);
        const QString root = Reported(run, QStringLiteral("root"));
        // Has to be checked first: an empty path does not exist either, so the check for removal
        // would pass without a report.
        EXPECT_FALSE(root.isEmpty());
        EXPECT_NE(root, Root());
        EXPECT_FALSE(QFileInfo::exists(root)) << "removed at the end";
        EXPECT_EQ(Reported(run, QStringLiteral("home")), root + QStringLiteral("/home"));
    }
}

TEST(FolderWatch, TellsEveryMadeRemovedOrWrittenEntry) {
    const struct {
        const char* Name;
        // Gets the parent of the watched folders, so a case can also act beside them.
        std::function<void(const QString& folder)> Change;
        bool Changed;
    } cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"read",
         [](const QString& folder) {
             // Reading changes neither names nor contents, so it must not be told as a change.
             QFile file(folder + "/Lumoria/user.reg");
             file.open(QIODevice::ReadOnly);
             file.readAll();
         },
         false},
        {"rewritten alike", [](const QString& folder) { WriteFile(folder + "/Lumoria/user.reg", "mine"); },
         true},
        {"replaced by rename",
         [](const QString& folder) {
             // Ends with the same name and the same bytes as at the start, yet in another file.
             // The old file is removed first because QFile::rename does not overwrite.
             WriteFile(folder + "/Lumoria/user.reg.tmp", "mine");
             QFile::remove(folder + "/Lumoria/user.reg");
             QFile::rename(folder + "/Lumoria/user.reg.tmp", folder + "/Lumoria/user.reg");
         },
         true},
        {"file added", [](const QString& folder) { WriteFile(folder + "/Lumoria/deep/new", ""); }, true},
        {"file removed", [](const QString& folder) { QFile::remove(folder + "/Lumoria/user.reg"); }, true},
        {"mode changed",
         [](const QString& folder) { ::chmod(QFile::encodeName(folder + "/Lumoria").constData(), 0755); },
         true},
        {"watched folder made", [](const QString& folder) { QDir().mkpath(folder + "/Missing"); }, true},
        {"beside the watched folders",
         [](const QString& folder) { WriteFile(folder + "/Other/user.reg", ""); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QTemporaryDir dir;
        WriteFile(dir.filePath("Lumoria/user.reg"), "mine");
        // Set outright, so that the later change to 0755 is a real one whatever the umask gave.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("Lumoria")).constData(), 0700), 0);
        // The state to compare with is taken here, after the setup. The second folder does not
        // exist yet, and making it must count as a change.
        const TFolderWatch watch({QFile::encodeName(dir.filePath("Lumoria")).toStdString(),
                                  QFile::encodeName(dir.filePath("Missing")).toStdString()});
        // Times of the change differ from those of the start even on a coarse clock.
        ::usleep(10000);
        test.Change(dir.path());
        EXPECT_EQ(!watch.Changes().empty(), test.Changed);
    }
}

TEST(UnansweredQuestion, FailsTheTestAtOnceNamingIt) {
    static int answer = -1;
    // Catches the failure that the question records, so it does not fail this test, and passes
    // only if there is exactly one, non-fatal, containing the text below.
    EXPECT_NONFATAL_FAILURE(
        answer = AskMessageBox({nullptr, QStringLiteral("Replace \"a.lumoria\"?"), QStringLiteral("Warning"),
                                QString(), TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_WARNING}),
        "A question no test answers: \"Warning\"  Replace \"a.lumoria\"?");
    // The call has to return by itself with no button chosen.
    EXPECT_EQ(answer, ID_NONE);
}

} // namespace
