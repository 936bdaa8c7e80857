// The main program as a real process, run from a copy in a temporary folder.
#include "uAppendedStore.h"
#include "uPortableStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Far beyond a sanitizer build's start and end under load, far below CTest's limit for the test.
constexpr int RunTimeoutMs = 60000;

class Program : public testing::Test {
protected:
    // Copies the program as "Photos" and returns its path.
    QString CopyProgram(const QByteArray& appended = QByteArray()) {
        const QString copy = FDir.filePath(QStringLiteral("Photos"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(QStringLiteral(LUMORIA_PROGRAM_PATH), copy));
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write(appended);
        return copy;
    }

    // Runs it to its end in the test's own home, where nothing makes it ask a question, and returns what
    // it logged. "/close" ends it once started: otherwise its explorer window stays open.
    static QString Run(const QString& program) {
        QProcess process;
        process.start(program, {QStringLiteral("/NoLogo"), QStringLiteral("/close")});
        EXPECT_TRUE(process.waitForFinished(RunTimeoutMs)) << "it did not end";
        const QString log = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
        return log;
    }

    void Touch(const QString& name) {
        QFile file(FDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir FDir;
};

TEST_F(Program, RunsInFolderViewOnlyBesideItsCollectionFile) {
    const QString program = CopyProgram();
    Touch(QStringLiteral("Photos.exe.lumoria"));
    EXPECT_TRUE(Run(program).contains(QStringLiteral("Folder View = 0")));
    // Its first start made the user's collection and settings in the test's home, nowhere else.
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(documents.entryList({QStringLiteral("*.lumoria")}).size(), 1);
    EXPECT_TRUE(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/Lumoria/user.reg")));
    Touch(QStringLiteral("Photos.lumoria"));
    EXPECT_TRUE(Run(program).contains(QStringLiteral("Folder View = -1")));
}

TEST_F(Program, StillRunsWithAStoreAppended) {
    QByteArray mobileFS(MobileFSEntryHeaderSize, '\0');
    mobileFS[0] = 2;
    mobileFS[1] = 'I';
    mobileFS[2] = 'D';
    const QByteArray id("\xEF\xBB\xBF{11111111-2222-3333-4444-555555555555}");
    qToLittleEndian<qint64>(id.size(), mobileFS.data() + 256);
    mobileFS += id;
    const qint64 size = QFile(QStringLiteral(LUMORIA_PROGRAM_PATH)).size();
    const QString program =
        CopyProgram(BuildAppendedStore(size, {{StoreTypeRCData, MobileFSResourceName, 0, mobileFS}}));
    Touch(QStringLiteral("Photos.lumoria"));

    EXPECT_TRUE(Run(program).contains(QStringLiteral("Folder View = -1")));
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("ID")),
              QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(TAppendedStore::Open(program).ProgramSize(), size);
}

TEST_F(Program, OpensItsExplorerWindowOnAFirstStart) {
    // Without "/close" the explorer is made and shown; Qt's offscreen platform says so when the window is
    // raised (once for the hidden application window, then for the explorer). The preview once crashed
    // while the explorer was being made.
    const QString program = CopyProgram();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("/NoLogo")});
    QString log;
    const QString raised = QStringLiteral("does not support raise()");
    while (log.count(raised) < 2 && process.state() != QProcess::NotRunning)
        if (process.waitForReadyRead(RunTimeoutMs))
            log += QString::fromUtf8(process.readAll());
        else
            break;
    EXPECT_EQ(process.state(), QProcess::Running) << log.toStdString();
    EXPECT_GE(log.count(raised), 2) << log.toStdString();
    process.kill();
    process.waitForFinished(RunTimeoutMs);
}

} // namespace
