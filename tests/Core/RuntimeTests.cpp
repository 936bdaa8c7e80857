/*
 * Checks small program-wide values and predicates: the rotation test, the file that turns a
 * program into a folder view, the setters and the closing sequence. The values are global, so a
 * test that changes one sets it back or runs in a child process.
 */
#include "uRuntime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper on failure, not the calling test.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(Runtime, IsRotatedSidewaysLooksAtTheLowThreeBits) {
    // Only the low three bits count: 9 is binary 1001 and acts as 1, while -1 has all three set
    // and acts as 7, which is not sideways.
    const struct {
        int Rotation;
        bool Sideways;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true},   {4, false},
                 {5, false}, {9, true}, {11, true}, {10, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsRotatedSideways(c.Rotation), c.Sideways) << c.Rotation;
}

TEST(Runtime, FolderViewNeedsTheProgramNamePlusLumoriaBesideIt) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Photos"));
    Touch(program);
    EXPECT_FALSE(IsFolderViewProgram(program));

    Touch(dir.filePath(QStringLiteral("Photos.exe.lumoria")));
    Touch(dir.filePath(QStringLiteral("photos.lumoria")));
    EXPECT_FALSE(IsFolderViewProgram(program)) << "other names and other case do not count";

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos.lumoria")));
    EXPECT_FALSE(IsFolderViewProgram(program)) << "a folder is no collection file";
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("Photos.lumoria")));

    Touch(dir.filePath(QStringLiteral("real.lumoria")));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("real.lumoria")), program + QStringLiteral(".lumoria")));
    EXPECT_TRUE(IsFolderViewProgram(program)) << "links are followed";
    EXPECT_FALSE(IsFolderViewProgram(QString()));
}

TEST(Runtime, ValuesHaveTheirStartingStateAndSetters) {
    EXPECT_EQ(InstanceID(), QStringLiteral("{E1446065-CB87-440D-9315-6FA356F921B5}"));
    SetInstanceID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(InstanceID(), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    SetInstanceID(DefaultInstanceID);

    InitializeRuntimeValues();
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_FALSE(FolderView());
    // A count below 1 is raised to 1, so code that divides work by it never gets 0.
    SetProcessorCount(0);
    EXPECT_EQ(ProcessorCount(), 1);

    EXPECT_FALSE(CommandLineProcessing());
    SetCommandLineProcessing(true);
    EXPECT_TRUE(CommandLineProcessing());
    SetCommandLineProcessing(false);
}

// Starts at -1 so that a handler that never ran differs from both outcomes it can store.
int SplashClosedWhileOpen = -1;

TEST(Runtime, SetApplicationClosingClosesTheSplashFirst) {
    // The statement runs in a child process, so the closing flag and the handler do not reach
    // later tests. Exit code 0 needs both: the handler saw the flag still unset, and the flag is
    // set afterwards.
    EXPECT_EXIT(
        {
            SetCloseSplashHandler([] { SplashClosedWhileOpen = ApplicationClosing() ? 0 : 1; });
            SetApplicationClosing();
            std::_Exit(SplashClosedWhileOpen == 1 && ApplicationClosing() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
