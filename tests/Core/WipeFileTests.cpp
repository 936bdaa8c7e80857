/*
 * Checks that WipeFile overwrites a file's contents in place, reports its progress, can be
 * cancelled and refuses what it can't wipe. Each test starts with a fresh file full of 'S', so
 * surviving old bytes can be counted or compared.
 */
#include "FileTestSupport.h"
#include "uPlatformFileOperations.h"
#include "uWipeFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

class TWipeFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(WriteFile(FFile, FContents));
    }

    QTemporaryDir FRoot;
    // Built from FRoot, which must therefore be declared first.
    const QString FFile = FRoot.filePath(QStringLiteral("secret.txt"));
    // Two whole blocks and a short one.
    const QByteArray FContents = QByteArray(2 * 4096 + 1000, 'S');
};

TEST_F(TWipeFile, OverwritesEveryByteInBlocksEachPass) {
    std::vector<qint64> positions;
    const auto progress = [&](const QString& fileName, bool&, qint64 position, qint64 size) {
        EXPECT_EQ(fileName, FFile);
        EXPECT_EQ(size, FContents.size());
        positions.push_back(position);
    };

    EXPECT_TRUE(WipeFile(FFile, 2, progress));

    const QByteArray wiped = ReadFile(FFile);
    ASSERT_EQ(wiped.size(), FContents.size());
    EXPECT_LT(wiped.count('S'), 100) << "random bytes hit the old value only now and then";
    // Positions are the ends of blocks, and the short block ends at 8192 + 1000 = 9192. The second
    // pass starts over.
    EXPECT_EQ(positions, (std::vector<qint64>{4096, 8192, 9192, 4096, 8192, 9192}));
}

TEST_F(TWipeFile, StopsWhenCancelled) {
    int calls = 0;
    // Cancels on the second call, when two blocks have been written.
    const auto progress = [&](const QString&, bool& cancel, qint64, qint64) { cancel = ++calls == 2; };

    EXPECT_FALSE(WipeFile(FFile, 3, progress));

    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ReadFile(FFile).mid(8192), FContents.mid(8192)) << "the third block was never written";
}

TEST_F(TWipeFile, FailsWhileAnotherHoldsTheLock) {
    TPlatformExclusiveFile holder;
    // The holder stays open until the test ends, so WipeFile meets the lock.
    ASSERT_TRUE(holder.Open(FFile).Ok());

    EXPECT_FALSE(WipeFile(FFile, 1));

    EXPECT_EQ(ReadFile(FFile), FContents);
}

TEST_F(TWipeFile, EdgeFiles) {
    ASSERT_TRUE(WriteFile(FRoot.filePath("empty"), QByteArray()));
    ASSERT_TRUE(QDir().mkpath(FRoot.filePath("folder")));
    // An empty file counts as wiped; a missing file, folder, device or empty path must fail.
    const struct {
        const char* Name;
        QString Path;
        bool Wiped;
    } cases[] = {
        {"Empty", FRoot.filePath("empty"), true},
        {"Missing", FRoot.filePath("missing"), false},
        {"Folder", FRoot.filePath("folder"), false},
        {"Device", "/dev/null", false},
        {"NoPath", QString(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(WipeFile(test.Path, 1), test.Wiped);
    }
}

} // namespace
