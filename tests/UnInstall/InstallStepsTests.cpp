// The install script's own steps, run with `cmake -P` on small prefixes.
#include "uDesktopAssociations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The build has to define both macros as string literals: the next line relies on adjacent
// literals being joined into one path.
const QString CMakeProgram = QStringLiteral(LUMORIA_CMAKE_PROGRAM);
const QString InstallSteps = QStringLiteral(LUMORIA_SOURCE_FOLDER "/cmake/InstallSteps.cmake");

// Gives the value of the first Exec line, 5 being the length of "Exec=", or an empty array if
// there is none. Later groups may have Exec lines of their own, which it doesn't reach once one
// was found.
QByteArray ExecLine(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return QByteArray();
}

// Two pieces of code quote the Exec value, the CMake script and DesktopEntryExecValue. Each name
// puts a character that may need quoting or escaping into the prefix, and both must give the same
// text.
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
        // The arguments go as a list, with no shell to interpret the quotes and dollar signs. The
        // -D definitions have to stand before -P, or the script would not see them.
        cmake.start(CMakeProgram, {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-DLUMORIA_INSTALL_STEP=DesktopEntry",
                                   "-P", InstallSteps});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
        QFile installed(prefix + QStringLiteral("/share/applications/lumoria.desktop"));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        const QByteArray text = installed.readAll();
        EXPECT_EQ(QString::fromUtf8(ExecLine(text)),
                  DesktopEntryExecValue(prefix + QStringLiteral("/bin/Lumoria")));
        // The line breaks on both sides make this match a whole line, not a part of a longer one.
        EXPECT_TRUE(text.contains("\nIcon=lumoria\n"));
        EXPECT_TRUE(text.contains("\nCategories=Graphics;Photography;\n"));
        EXPECT_TRUE(text.contains("\n" + InstalledEntryKey + "=true\n"));
    }
}

// Runs the step and returns the entry found afterwards, empty if it can't be opened. ASSERT macros
// need a void function, so a failed run is recorded with ADD_FAILURE and the function goes on; the
// entry returned may then be the one from before the run.
QByteArray RunDesktopEntryStep(const QString& prefix) {
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(CMakeProgram, {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-DLUMORIA_INSTALL_STEP=DesktopEntry", "-P",
                               InstallSteps});
    if (!cmake.waitForFinished(60000) || cmake.exitCode() != 0)
        ADD_FAILURE() << cmake.readAll().toStdString();
    QFile installed(prefix + QStringLiteral("/share/applications/lumoria.desktop"));
    return installed.open(QIODevice::ReadOnly) ? installed.readAll() : QByteArray();
}

// The lines of an entry but its Exec and install marker, the two that tell the programs apart.
QList<QByteArray> SharedLines(const QByteArray& entry) {
    // Order and empty lines are kept, so comparing two results also compares the layout of the
    // entries.
    QList<QByteArray> lines = entry.split('\n');
    lines.removeIf([](const QByteArray& line) {
        return line.startsWith("Exec=") || line.startsWith(InstalledEntryKey + '=');
    });
    return lines;
}

// The program's associations and the install write one entry under one id: installed over the
// associations' entry, it differs only in the program it names and the install's marker.
TEST(InstallSteps, DesktopEntryIsTheEntryTheAssociationsWrite) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("local"));
    TDesktopFolders folders;
    // With the data folder at the prefix's share, the associations write the very file that the
    // install step writes later.
    folders.DataHome = prefix + QStringLiteral("/share");
    folders.ConfigHome = root.filePath(QStringLiteral("config"));
    folders.SettingsKey = QStringLiteral("Software\\Lumoria\\FileAssociations");
    // The store's file lies in the temporary folder as well, like the two desktop folders.
    const auto store = std::make_shared<TRegistryStore>(root.filePath(QStringLiteral("user.reg")), false);
    // Names a program outside the prefix, so that the Exec lines of the two writers differ.
    TDesktopAssociations(folders, store)
        .Apply(QStringLiteral("/opt/other/Lumoria"), QStringLiteral("View with Lumoria"), {{".jpg", "JPEG", 3}},
               nullptr);
    QFile made(prefix + QStringLiteral("/share/applications/lumoria.desktop"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // Has to be read before the step runs, which writes to the same path.
    const QByteArray associations = made.readAll();
    made.close();
    const QByteArray installed = RunDesktopEntryStep(prefix);
    EXPECT_EQ(SharedLines(installed), SharedLines(associations))
        << installed.toStdString() << "\nover\n" << associations.toStdString();
    EXPECT_TRUE(installed.contains("\nExec=" + DesktopEntryExecValue(prefix + QStringLiteral("/bin/Lumoria")).toUtf8()));
}

// The entry the program's associations (or the user's menu editor) made under the same id: the install
// names its program and keeps every other line.
TEST(InstallSteps, DesktopEntryKeepsWhatAnEntryThereHeld) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("local"));
    const QString entry = prefix + QStringLiteral("/share/applications/lumoria.desktop");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
    // Has lines the step must carry over, among them a comment, a translated name and a second
    // group with its own Exec, but neither an Icon line nor the install marker, which the step has
    // to add.
    const QByteArray before = "# mine\n"
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Lumoria\n"
                              "Exec=/opt/other/Lumoria %f\n"
                              "Terminal=false\n"
                              "NoDisplay=true\n"
                              "MimeType=image/jpeg;image/png;\n"
                              "Name[de]=Lumoria Fotos\n"
                              "Actions=Slides;\n"
                              "\n"
                              "[Desktop Action Slides]\n"
                              "Name=Slides\n"
                              "Exec=/opt/other/Lumoria /slides\n";
    {
        // The block ends the file's life here, so the text is flushed and closed before cmake
        // reads it.
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const QByteArray text = RunDesktopEntryStep(prefix);
    // Cuts off the action group, whose own Name and Exec lines would otherwise spoil the counts
    // below.
    const QByteArray main = text.left(text.indexOf("[Desktop Action"));
    EXPECT_EQ(QString::fromUtf8(ExecLine(main)), DesktopEntryExecValue(prefix + QStringLiteral("/bin/Lumoria")))
        << text.toStdString();
    // The old Exec line must be replaced, not joined by a second one.
    EXPECT_EQ(main.count("\nExec="), 1) << text.toStdString();
    // "Name[de]=" is not counted, since the search text has the equals sign right after "Name".
    EXPECT_EQ(main.count("\nName="), 1) << text.toStdString();
    // The last piece still names /opt/other/Lumoria: only the main group's Exec changes, an action
    // keeps its command.
    for (const QByteArray& line : {QByteArray("# mine\n[Desktop Entry]\n"), QByteArray("\nIcon=lumoria\n"),
                                   "\n" + InstalledEntryKey + "=true\n", QByteArray("\nNoDisplay=true\n"),
                                   QByteArray("\nMimeType=image/jpeg;image/png;\n"),
                                   QByteArray("\nName[de]=Lumoria Fotos\n"), QByteArray("\nActions=Slides;\n"),
                                   QByteArray("\n[Desktop Action Slides]\nName=Slides\n"
                                              "Exec=/opt/other/Lumoria /slides\n")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << " is missing from\n" << text.toStdString();
}

} // namespace
