/*
 * Checks two routines of uProcessModules.h: one that takes the file path out of a line in the
 * format of /proc/<pid>/maps, and one that is given file paths and reports their use by running
 * processes. The first runs over a table of sample lines, the second against a real child process.
 */
#include "uProcessModules.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProcessModules, MapsLinePath) {
    struct TCase {
        const char* Name;
        QString Line;
        QString Path;
    } cases[] = {
        {"program", "55d0c3a00000-55d0c3a02000 r--p 00000000 08:01 1234   /usr/bin/sleep", "/usr/bin/sleep"},
        {"blanks in the name", "7f00-7f01 r-xp 00001000 fd:00 99 /opt/my app/lib x.so",
         "/opt/my app/lib x.so"},
        {"deleted file", "7f00-7f01 r-xp 00001000 fd:00 99 /tmp/UnInstall (deleted)", "/tmp/UnInstall"},
        {"anonymous", "7f00-7f01 rw-p 00000000 00:00 0 ", ""},
        {"no path column", "7f00-7f01 rw-p 00000000 00:00 0", ""},
        {"pseudo name", "7ffd-7ffe rw-p 00000000 00:00 0                          [stack]", ""},
        {"too few columns", "7f00-7f01 rw-p", ""},
        {"empty", "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MapsLinePath(c.Line), c.Path) << c.Name;
}

TEST(ProcessModules, FindsTheProcessMappingAFile) {
    // A copy of sleep of our own: no other process maps it.
    QTemporaryDir folder;
    // The blank makes sure a path with white space is still matched.
    const QString program = folder.filePath(QStringLiteral("busy program"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());
    // The second path was never created, so the single expected entry also shows that an unmapped
    // file adds nothing.
    EXPECT_EQ(ProcessesUsingModules({program, folder.filePath(QStringLiteral("none"))}),
              QStringList{program});
    process.kill();
    // kill() merely sends the signal, so the child must be waited for before its mapping can be
    // expected gone.
    process.waitForFinished();
    EXPECT_TRUE(ProcessesUsingModules({program}).isEmpty());
    EXPECT_TRUE(ProcessesUsingModules({}).isEmpty());
}

} // namespace
