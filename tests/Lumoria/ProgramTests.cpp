// The main program as a real process, run from a copy in a temporary folder.
#include "uAppendedStore.h"
#include "uPortableStore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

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

    // Runs it to its end and returns what it logged.
    static QString Run(const QString& program) {
        QProcess process;
        process.start(program, {QStringLiteral("/NoLogo")});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromUtf8(process.readAllStandardError());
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

} // namespace
