// The install script's own steps, run with `cmake -P` on small prefixes.
#include "uDesktopAssociations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString CMakeProgram = QStringLiteral(LUMORIA_CMAKE_PROGRAM);
const QString InstallSteps = QStringLiteral(LUMORIA_SOURCE_FOLDER "/cmake/InstallSteps.cmake");

QByteArray ExecLine(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return QByteArray();
}

TEST(InstallSteps, DesktopEntryQuotesAsTheProgramDoes) {
    // No "\\" in the table: CMake takes it for a path separator, so no install goes into such a prefix.
    const char* names[] = {"plain", "my app", "a\"b", "a$b", "a`b", "50%", "semi;colon", "it's"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QTemporaryDir root;
        const QString prefix = root.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(prefix));
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(CMakeProgram, {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-DLUMORIA_INSTALL_STEP=DesktopEntry",
                                   "-P", InstallSteps});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
        QFile installed(prefix + QStringLiteral("/share/applications/lumoria.desktop"));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        const QByteArray text = installed.readAll();
        EXPECT_EQ(QString::fromUtf8(ExecLine(text)),
                  DesktopEntryExecValue(prefix + QStringLiteral("/bin/Lumoria")));
        EXPECT_TRUE(text.contains("\nIcon=lumoria\n"));
        EXPECT_TRUE(text.contains("\nCategories=Graphics;Photography;\n"));
        EXPECT_TRUE(text.contains("\n" + InstalledEntryKey + "=true\n"));
    }
}

} // namespace
