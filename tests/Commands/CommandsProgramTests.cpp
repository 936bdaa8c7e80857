// Commands run as a real process, the way the uninstaller starts it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QString CommandsProgram = QStringLiteral(LUMORIA_COMMANDS_PROGRAM);

// Far beyond the one second a run may take, far below the waits a faulty run would make.
constexpr int EndTimeoutMs = 30000;
// Commands sleeps this long after a wait, whether the wait was for anything or not.
constexpr int SettleTimeMs = 1000;

// A process for Commands to wait for; it runs until ended, at the latest with the test.
class TSleeper {
public:
    TSleeper() {
        FProcess.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(FProcess.waitForStarted());
    }
    ~TSleeper() { End(); }
    QString Pid() const { return QString::number(FProcess.processId()); }
    bool IsRunning() const { return FProcess.state() == QProcess::Running; }
    void End() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

private:
    QProcess FProcess;
};

void ExpectQuietEnd(QProcess& commands) {
    ASSERT_TRUE(commands.waitForFinished(EndTimeoutMs));
    EXPECT_EQ(commands.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(commands.exitCode(), 0);
    EXPECT_EQ(commands.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(commands.readAllStandardError(), QByteArray());
}

void RunCommands(const QStringList& parameters) {
    QProcess commands;
    commands.start(CommandsProgram, parameters);
    ExpectQuietEnd(commands);
}

class TCommandsProgram : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FRoot.isValid()); }

    QString Path(const QString& relative) const { return FRoot.filePath(relative); }

    // Makes the file and the folders above it; returns its full path.
    QString MakeFile(const QString& relative) const {
        const QString path = Path(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir FRoot;
};

// The uninstaller's own case: a copy of the program in a temporary folder, the full command line, and a
// folder name with blanks and non-ASCII letters.
TEST_F(TCommandsProgram, CopyDeletesFileAndFolderOnlyAfterTheProcessEnds) {
    const QString copy = Path(QStringLiteral("Temp/~Commands.tmp"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Temp"))));
    ASSERT_TRUE(QFile::copy(CommandsProgram, copy));
    const QString uninstaller = MakeFile(QStringLiteral("Lumoria Ünï/UnInstall"));
    TSleeper sleeper;

    QProcess commands;
    commands.start(copy,
                   {"/delete", uninstaller, "/wait", "100000", "/pid", sleeper.Pid(), "/withdirectory"});
    // Past the extra second that follows any wait: a run that did not wait for the process ends by now.
    EXPECT_FALSE(commands.waitForFinished(SettleTimeMs + 500));
    EXPECT_TRUE(QFile::exists(uninstaller));

    sleeper.End();
    ExpectQuietEnd(commands);
    EXPECT_FALSE(QFile::exists(uninstaller));
    EXPECT_FALSE(QDir(Path(QStringLiteral("Lumoria Ünï"))).exists());
}

TEST_F(TCommandsProgram, WithoutWaitDeletesAtOnce) {
    const QString file = MakeFile(QStringLiteral("Album/Photo.JPG"));
    TSleeper sleeper;
    RunCommands({"/delete", file, "/pid", sleeper.Pid()});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(sleeper.IsRunning());
}

TEST_F(TCommandsProgram, WithDirectoryRemovesOnlyAnEmptiedFolder) {
    const struct {
        const char* Name;
        bool WithDirectory;
        bool OtherFile;
        bool FolderStays;
    } cases[] = {
        {"emptied folder", true, false, false},
        {"folder with another file", true, true, true},
        {"without the switch", false, false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString folder = QString::fromUtf8(test.Name);
        const QString file = MakeFile(folder + QStringLiteral("/Photo.JPG"));
        if (test.OtherFile)
            MakeFile(folder + QStringLiteral("/Other.JPG"));
        QStringList parameters{"/delete", file};
        if (test.WithDirectory)
            parameters << QStringLiteral("/WithDirectory");
        RunCommands(parameters);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(QDir(Path(folder)).exists(), test.FolderStays);
    }
}

TEST_F(TCommandsProgram, InvalidCommandOrNoSuchFileLeavesEverything) {
    const QString photo = MakeFile(QStringLiteral("Album/Photo.JPG"));
    const QString empty = Path(QStringLiteral("Empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QStringList cases[] = {
        {"/DELETE", photo, "/withdirectory"},
        {"/Delete", photo},
        {"delete", photo},
        {"/wait", "0", "/delete", photo},
        {"/delete", Path(QStringLiteral("Album/photo.jpg")), "/withdirectory"},
        {"/delete", empty + QStringLiteral("/Gone.JPG"), "/withdirectory"},
        {"/delete", empty, "/withdirectory"},
        {},
    };
    for (const QStringList& parameters : cases) {
        SCOPED_TRACE(parameters.join(u' ').toStdString());
        RunCommands(parameters);
        EXPECT_TRUE(QFile::exists(photo));
        EXPECT_TRUE(QDir(empty).exists());
    }
}

// Runs side by side, since each spends the extra second after its (failed or short) wait.
TEST_F(TCommandsProgram, DeletesAfterTheSleepWhenThereIsNothingToWaitFor) {
    TSleeper sleeper;
    const struct {
        const char* Name;
        QString Wait;
        QString Pid;
    } cases[] = {
        {"pid 0", "100000", "0"},
        {"no such process", "100000", "2147483647"},
        {"negative pid", "100000", "-1"},
        {"pid not a number", "100000", "x"},
        {"wait not a number", "abc", sleeper.Pid()},
    };
    std::vector<std::unique_ptr<QProcess>> runs;
    QStringList files;
    for (const auto& test : cases) {
        files << MakeFile(QString::fromUtf8(test.Name) + QStringLiteral("/Photo.JPG"));
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(CommandsProgram, {"/delete", files.back(), "/wait", test.Wait, "/pid", test.Pid});
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        ExpectQuietEnd(*runs[i]);
        EXPECT_FALSE(QFile::exists(files[i]));
    }
    EXPECT_TRUE(sleeper.IsRunning());
}

} // namespace
