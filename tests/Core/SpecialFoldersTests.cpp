/*
 * Checks where the program finds or makes its folders, temporary files and helper programs. Each
 * test works in its own temporary folder and points environment variables such as XDG_DATA_HOME or
 * TMPDIR into it, through TScopedEnvironment objects that live until the test ends. The lookups
 * therefore have to read the environment at the time of the call. Missing places give an empty
 * path or an exception, depending on the function.
 */
#include "FileTestSupport.h"
#include "TextTestSupport.h"
#include "uExceptions.h"
#include "uPlatformFiles.h"
#include "uSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

namespace {

class TSpecialFolders : public testing::Test {
protected:
    // Without a valid temporary folder the paths built from it would mean nothing, so the test
    // body does not run then.
    void SetUp() override { ASSERT_TRUE(FRoot.isValid()); }
    QString Path(const QString& name) const { return FRoot.filePath(name); }

    QTemporaryDir FRoot;
};

TEST_F(TSpecialFolders, AppDataDirectoryIsMadeInTheUsersDataFolder) {
    const QString dataHome = Path("data");
    const TScopedEnvironment data("XDG_DATA_HOME", dataHome.toUtf8());
    // This folder comes with a closing slash, the program's own folder below comes without one.
    EXPECT_EQ(GetUserAppDataFolder(), dataHome + "/");
    EXPECT_EQ(GetAppDataDirectory(), dataHome + "/Lumoria");
    EXPECT_TRUE(QFileInfo(dataHome + "/Lumoria").isDir());
    EXPECT_EQ(GetAppDataDirectory(), dataHome + "/Lumoria"); // present already
}

TEST_F(TSpecialFolders, SpecialFoldersComeFromTheFreedesktopPlaces) {
    const QString dataHome = Path("data");
    const TScopedEnvironment data("XDG_DATA_HOME", dataHome.toUtf8());
    // Of a list of data folders the first is the one expected for the common application data.
    const TScopedEnvironment dataDirs("XDG_DATA_DIRS", "/opt/lumoria/share:/usr/share");
    const TScopedEnvironment config("XDG_CONFIG_HOME", Path("config").toUtf8());
    ASSERT_TRUE(QDir().mkpath(Path("config")));
    QFile dirs(Path("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The folder names replace the usual ones, so a pass shows that this file was read and that
    // $HOME in it was expanded.
    dirs.write("XDG_PICTURES_DIR=\"$HOME/My Pictures\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Closing writes the buffered text to disk, which must happen before the lookups read it.
    dirs.close();
    const QString home = QDir::homePath();

    // An empty string is expected for the drives, for the program folders and for numbers that
    // name no folder.
    const struct {
        const char* Name;
        int Id;
        QString Expected;
    } cases[] = {
        {"Pictures", CSIDL_MYPICTURES, home + "/My Pictures"},
        {"Documents", CSIDL_PERSONAL, home + "/Papers"},
        {"AppData", CSIDL_APPDATA, dataHome},
        {"LocalAppData", CSIDL_LOCAL_APPDATA, dataHome},
        {"CommonAppData", CSIDL_COMMON_APPDATA, "/opt/lumoria/share"},
        {"Profile", CSIDL_PROFILE, home},
        {"Drives", CSIDL_DRIVES, ""},
        {"ProgramFiles", CSIDL_PROGRAM_FILES, ""},
        {"ProgramFilesX86", CSIDL_PROGRAM_FILESX86, ""},
        {"Unknown", 9999, ""},
        {"Negative", -1, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetSpecialFolderPath(test.Id), test.Expected);
    }
    EXPECT_EQ(GetMyPicturesFolder(), home + "/My Pictures");
    EXPECT_EQ(GetMyDocumentsFolder(), home + "/Papers");
    // The file above names no desktop folder, so the test asks only for some path and not for a
    // certain one.
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_DESKTOP).isEmpty());
}

TEST_F(TSpecialFolders, RelativeDataHomeIsNoDataFolder) {
    // A relative value is invalid by the freedesktop rules; nothing may be made in the current folder.
    const TScopedEnvironment home("HOME", Path("home").toUtf8());
    const TScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    EXPECT_FALSE(GetAppDataDirectory().startsWith("relative"));
    EXPECT_FALSE(QFileInfo::exists("relative/data/Lumoria"));
}

TEST_F(TSpecialFolders, ProgramDirectoryHoldsTheRunningProgram) {
    EXPECT_EQ(GetProgramDirectory(), QCoreApplication::applicationDirPath() + "/");
}

// From prefix/bin the helper is looked for in prefix/libexec/lumoria. When it is not there, the
// answer is the path beside the program, even though no such file exists in this test.
TEST_F(TSpecialFolders, HelperProgramsAreFoundInTheInstalledHelpersFolderOrBesideTheProgram) {
    const QString root = FRoot.path();
    ASSERT_TRUE(QDir().mkpath(root + "/prefix/bin"));
    ASSERT_TRUE(QDir().mkpath(root + "/prefix/libexec/lumoria"));
    ASSERT_TRUE(QDir().mkpath(root + "/build/Lumoria"));
    QFile helper(root + "/prefix/libexec/lumoria/lumoria-decode");
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.close();
    EXPECT_EQ(GetHelperProgramFileIn(root + "/prefix/bin/", "lumoria-decode"),
              root + "/prefix/libexec/lumoria/lumoria-decode");
    EXPECT_EQ(GetHelperProgramFileIn(root + "/prefix/bin/", "Commands"), root + "/prefix/bin/Commands");
    EXPECT_EQ(GetHelperProgramFileIn(root + "/build/Lumoria/", "lumoria-decode"),
              root + "/build/Lumoria/lumoria-decode");
}

// Two calls in a row must give different names, and each name stands for an empty file that
// already exists.
TEST_F(TSpecialFolders, TempFilesAreNewPrivateAndNamedWithATilde) {
    const TScopedEnvironment temp("TMPDIR", FRoot.path().toUtf8());
    EXPECT_EQ(GetTempDirectory(), FRoot.path() + "/");

    const QString first = GetTempFile();
    const QString second = GetTempFile();
    EXPECT_NE(first, second);
    for (const QString& name : {first, second}) {
        SCOPED_TRACE(name.toStdString());
        const QFileInfo info(name);
        EXPECT_EQ(info.path(), FRoot.path());
        EXPECT_TRUE(info.fileName().startsWith("~"));
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        // Qt reports the rights of the current user in addition to those of the owner. With these
        // two flags masked out, exactly read and write for the owner must remain, so any right for
        // group or others fails the test.
        EXPECT_EQ(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(TSpecialFolders, TempFileInDirectoryAppendsTheSuffixWithoutMakingIt) {
    const QString name = GetTempFileInDirectory(FRoot.path(), ".jpg");
    ASSERT_TRUE(name.endsWith(".jpg"));
    // Cuts off the four characters of ".jpg" to get the file that was really made. The name with
    // the suffix is only returned, so the caller has to create that file and also has the one
    // without suffix to remove.
    const QString made = name.chopped(4);
    EXPECT_TRUE(QFileInfo(made).isFile());
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith("~"));
    EXPECT_EQ(QFileInfo(made).path(), FRoot.path());
    // A closing slash on the folder is accepted, and with an empty suffix the returned name is the
    // made file itself.
    EXPECT_TRUE(QFileInfo(GetTempFileInDirectory(FRoot.path() + "/", QString())).isFile());
}

TEST_F(TSpecialFolders, TempFileInAMissingFolderThrowsTheSystemsText) {
    try {
        GetTempFileInDirectory(Path("Missing"), ".tmp");
        // Reached only if the call above did not throw; without it the test would pass unnoticed.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), PlatformErrorText(ENOENT));
    }
    // An empty folder name is an error as well and does not fall back to the temporary folder.
    EXPECT_THROW(GetTempFileInDirectory(QString(), ".tmp"), Exception);
}

TEST_F(TSpecialFolders, ShellAssociationsRefreshTheUsersDesktopDatabase) {
    const QString bin = Path("bin");
    const QString record = Path("arguments.txt");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile tool(bin + "/update-desktop-database");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.toUtf8() + "'\n");
    // Has to be closed before it is run, as Linux refuses to execute a file that is open for
    // writing.
    tool.close();
    ASSERT_TRUE(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The search path holds only this folder, so the system's own tool cannot be found. The script
    // still works, because it names its shell in full and printf is built into common shells.
    const TScopedEnvironment path("PATH", bin.toUtf8());
    const QString dataHome = Path("data");
    const TScopedEnvironment data("XDG_DATA_HOME", dataHome.toUtf8());

    // No applications folder yet: nothing to refresh.
    NotifyShellAssociationsChanged();
    EXPECT_FALSE(QFileInfo::exists(record));

    ASSERT_TRUE(QDir().mkpath(dataHome + "/applications"));
    NotifyShellAssociationsChanged();
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One folder and one "|" mean exactly one argument. The record is read straight after the
    // call, so the call has to wait for the tool to finish.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), dataHome + "/applications|");
}

} // namespace

namespace {

TEST(ProgramDataDirectory, IsTheProgramsFolderInABuildTree) {
    // The test program does not sit in a "bin" folder, so its data lies beside it.
    EXPECT_EQ(GetProgramDataDirectory(), GetProgramDirectory());
    EXPECT_TRUE(GetProgramDataDirectory().endsWith(u'/'));
}

} // namespace
