/*
 * Checks how picture types are tied to the program through desktop entries, mimeapps.list files
 * and MIME packages, and how this is undone. The fixture lays out user and system folders in a
 * temporary directory, with a registry store that remembers the earlier default of a type and
 * which types are our own. Rows of extension, description and wanted state go in through Apply,
 * and the tests then read back the state, the files and the store. States read as 0 for no
 * application, 1 for another application, 2 for view and 3 for open; a wanted 0, 1 or 4 removes.
 * The last test checks the folders taken from the environment.
 */
#include "uDesktopAssociations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral("/opt/lumoria/bin/lumoria");
const QString ViewName = QStringLiteral("View with Lumoria");
// The settings key of the fixture followed by the MIME type, so .jpg and .jpeg share one key.
const QString JpegKey = QStringLiteral("Software\\Lumoria\\FileAssociations\\image/jpeg");

// Two layers of escaping add up. Quoting turns the dollar in /a$b into \$, and the string rules of
// the file then double the backslash, giving \\$; a single backslash ends up as four. A percent
// sign is doubled so that it is not read as a field code, which alone needs no quotes.
TEST(DesktopEntryExec, QuotesThePathWhereTheDesktopEntryRulesNeedIt) {
    const struct {
        const char* Name;
        QString Path;
        QString Exec;
    } cases[] = {
        {"plain", "/usr/bin/lumoria", R"(/usr/bin/lumoria %f)"},
        {"blank", "/opt/my app/lumoria", R"("/opt/my app/lumoria" %f)"},
        {"double quote", "/a\"b", R"("/a\\"b" %f)"},
        {"dollar", "/a$b", R"("/a\\$b" %f)"},
        {"backquote", "/a`b", R"("/a\\`b" %f)"},
        {"backslash", "/a\\b", R"("/a\\\\b" %f)"},
        {"percent", "/50%/x", R"(/50%%/x %f)"},
        {"field code in the path", "/a %u", R"("/a %%u" %f)"},
        {"newline", "/a\nb", R"("/a\nb" %f)"},
        {"semicolon and blank before a switch", "/a; --x", R"("/a; --x" %f)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(DesktopEntryExecValue(test.Path), test.Exec);
    }
}

class DesktopAssociationsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        Folders.DataHome = Path("data");
        Folders.DataDirs = {Path("sysdata")};
        Folders.ConfigHome = Path("config");
        Folders.ConfigDirs = {Path("sysconfig")};
        Folders.SettingsKey = QStringLiteral("Software\\Lumoria\\FileAssociations");
        // Every associations object of a test shares this store, so what one Apply remembers is
        // there for the next.
        Store = std::make_shared<TRegistryStore>(Path("user.reg"), false);
        // Another application, the system's default for JPEG and able to open PNG.
        Write("sysdata/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer "
              "%f\nMimeType=image/jpeg;image/png;\n");
        Write("sysdata/applications/mimeapps.list", "[Default Applications]\nimage/jpeg=viewer.desktop;\n");
    }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    void Write(const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(relative)).absolutePath()));
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A missing file reads as empty bytes, so checks that a text is absent also pass when the file
    // is gone.
    QByteArray Read(const QString& relative) const {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Works on a new object for each call, as does State. What one call leaves for the next has to
    // be in the files or the store, not in memory.
    void Apply(const std::vector<TDesktopAssociationRow>& rows) {
        TDesktopAssociations(Folders, Store).Apply(Program, ViewName, rows, nullptr);
    }

    int State(const QString& extension) {
        return TDesktopAssociations(Folders, Store).GetCurrentState(extension);
    }

    // The list in the user's data folder, where Apply writes its lines.
    QByteArray DataList() const { return Read("data/applications/mimeapps.list"); }
    bool EntriesExist() const {
        return QFileInfo::exists(Path("data/applications/lumoria.desktop")) &&
               QFileInfo::exists(Path("data/applications/lumoria-view.desktop"));
    }

    TDesktopFolders Folders;
    std::shared_ptr<TRegistryStore> Store;

private:
    // Private, so the tests reach the directory through Path, Read and Write. It is deleted with
    // the fixture.
    QTemporaryDir FDir;
};

TEST_F(DesktopAssociationsTest, OpenStoresThePreviousDefaultOnceAndRemovalRestoresIt) {
    // The system's list already names viewer.desktop for JPEG, so another application holds the
    // type.
    EXPECT_EQ(State(".jpg"), 1);

    Apply({{".jpg", "JPEG Images", 3}});
    EXPECT_EQ(State(".jpg"), 3);
    EXPECT_EQ(State(".JPEG"), 3) << "rows of one MIME type act as one";
    EXPECT_EQ(Store->ReadString(JpegKey, LumoriaPreviousAssociationValue), "viewer.desktop");
    ASSERT_TRUE(EntriesExist());
    const QByteArray entry = Read("data/applications/lumoria.desktop");
    EXPECT_TRUE(entry.contains("\nExec=/opt/lumoria/bin/lumoria %f\n")) << entry.constData();
    EXPECT_TRUE(Read("data/applications/lumoria-view.desktop").contains("\nName=View with Lumoria\n"));

    // The second call finds lumoria.desktop as the default. Storing that as the previous one would
    // lose viewer.desktop, and removal could not bring it back.
    Apply({{".jpg", "JPEG Images", 3}});
    EXPECT_EQ(State(".jpg"), 3);
    EXPECT_EQ(Store->ReadString(JpegKey, LumoriaPreviousAssociationValue), "viewer.desktop");

    Apply({{".jpg", "JPEG Images", 4}});
    EXPECT_EQ(State(".jpg"), 1);
    // The earlier default is written into the user's own list, although it came from the system's.
    EXPECT_TRUE(DataList().contains("image/jpeg=viewer.desktop;\n")) << DataList().constData();
    EXPECT_FALSE(DataList().contains("lumoria"));
    EXPECT_FALSE(Store->KeyExists(JpegKey));
    EXPECT_FALSE(EntriesExist());
}

TEST_F(DesktopAssociationsTest, ViewLeavesTheDefaultAloneAndIsRemovedWhenNotWanted) {
    Write("data/applications/mimeapps.list", "# kept\n[Default Applications]\ntext/plain=editor.desktop;\n");
    // PNG has no default in any list, but viewer.desktop names the type, so it reads 1 before and
    // after.
    Apply({{".png", "PNG", 2}});
    EXPECT_EQ(State(".png"), 2);
    EXPECT_EQ(State(".jpg"), 1);
    EXPECT_TRUE(DataList().contains("[Added Associations]\nimage/png=lumoria-view.desktop;\n"))
        << DataList().constData();
    // A view goes under the added associations with the entry lumoria-view.desktop; the open entry
    // must not appear for the type.
    EXPECT_FALSE(DataList().contains("image/png=lumoria.desktop"));

    // Wanted 0 removes what reads 2.
    Apply({{".png", "PNG", 0}});
    EXPECT_EQ(State(".png"), 1);
    // The comment and the line of the other application keep their bytes and their place at the
    // top.
    EXPECT_TRUE(DataList().startsWith("# kept\n[Default Applications]\ntext/plain=editor.desktop;\n"));
    EXPECT_FALSE(DataList().contains("lumoria"));
}

TEST_F(DesktopAssociationsTest, UnknownExtensionGetsOurTypeAndLosesItOnRemoval) {
    TDesktopAssociations associations(Folders, Store);
    // An assertion, because a system that knows this extension would make the rest of the test
    // meaningless.
    ASSERT_EQ(associations.MimeTypeOf(".zqx3"), "") << "the test needs an extension the MIME database lacks";
    EXPECT_EQ(associations.GetCurrentState(".zqx3"), 0);

    Apply({{".zqx3", "Test <images> & more", 3}});
    // The type is made from the extension without its dot.
    const QString type = QStringLiteral("image/x-lumoria-zqx3");
    const QString key = Folders.SettingsKey + "\\" + type;
    EXPECT_EQ(TDesktopAssociations(Folders, Store).MimeTypeOf(".zqx3"), type);
    // Marks the type as one we made. A type of the system, such as image/jpeg, has no package of
    // ours to delete.
    EXPECT_EQ(Store->ReadInteger(key, LumoriaOwnerValue), 1);
    const QByteArray package = Read("data/mime/packages/lumoria-zqx3.xml");
    EXPECT_TRUE(package.contains("type=\"image/x-lumoria-zqx3\"")) << package.constData();
    EXPECT_TRUE(package.contains("<glob pattern=\"*.zqx3\"/>"));
    // The description is free text, so the characters special to XML have to be escaped or the
    // package could not be parsed.
    EXPECT_TRUE(package.contains("Test &lt;images&gt; &amp; more"));
    EXPECT_EQ(State(".zqx3"), 3);

    // A wanted 1 removes as well. The package, the key and the type go, and the extension reads 0
    // again.
    Apply({{".zqx3", "Test images", 1}});
    EXPECT_FALSE(QFileInfo::exists(Path("data/mime/packages/lumoria-zqx3.xml")));
    EXPECT_FALSE(Store->KeyExists(key));
    EXPECT_EQ(TDesktopAssociations(Folders, Store).MimeTypeOf(".zqx3"), "");
    EXPECT_EQ(State(".zqx3"), 0);
}

// .jpg and .jpeg are both image/jpeg, so their rows are weighed together before anything is
// written. With .jpg at 0 and .jpeg at 3 the result is 3; handled one by one, the order of the
// rows would decide.
TEST_F(DesktopAssociationsTest, StrongestWantedStateOfATypeWins) {
    const struct {
        const char* Name;
        int Jpg;
        int Jpeg;
        int Expected;
    } cases[] = {
        {"open over removal, wherever it stands", 0, 3, 3},
        {"view over removal", 4, 2, 2},
        {"open over view", 2, 3, 3},
        {"removal of both", 4, 1, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        Apply({{".jpg", "JPEG", test.Jpg}, {".jpeg", "JPEG", test.Jpeg}});
        EXPECT_EQ(State(".jpg"), test.Expected);
        // Clears the type so that the next case starts from viewer.desktop again.
        Apply({{".jpg", "JPEG", 4}});
    }
}

TEST_F(DesktopAssociationsTest, AllRowsAtFourLeaveNoLineOfOurs) {
    // Lines of ours stand in the configuration folder before any Apply, one of them beside an
    // entry of another application.
    Write("config/mimeapps.list", "[Default Applications]\nimage/jpeg=lumoria.desktop;other.desktop;\n"
                                  "[Added Associations]\nimage/jpeg=lumoria-view.desktop;\n");
    Apply({{".jpg", "JPEG", 3}, {".png", "PNG", 2}, {".zqx3", "Test", 3}});
    ASSERT_TRUE(DataList().contains("lumoria"));

    // .gif was never associated; removing it must do no harm and leave no line behind.
    Apply({{".jpg", "JPEG", 4}, {".png", "PNG", 4}, {".zqx3", "Test", 4}, {".gif", "GIF", 4}});
    EXPECT_FALSE(DataList().contains("lumoria")) << DataList().constData();
    const QByteArray config = Read("config/mimeapps.list");
    EXPECT_FALSE(config.contains("lumoria")) << config.constData();
    EXPECT_TRUE(config.contains("image/jpeg=other.desktop;")) << "only our ids go";
    EXPECT_FALSE(EntriesExist());
    EXPECT_FALSE(QFileInfo::exists(Path("data/mime/packages/lumoria-zqx3.xml")));
    // Neither remembered defaults nor marks of our own types stay in the store.
    EXPECT_TRUE(Store->KeyNames(Folders.SettingsKey).isEmpty());
}

TEST_F(DesktopAssociationsTest, AnInstalledEntryNamingTheProgramIsNeitherRewrittenNorDeleted) {
    // The installed entry may lie in the user's folder or in a system folder; both passes expect
    // the same bytes at the end.
    for (const QString& folder : {QStringLiteral("data"), QStringLiteral("sysdata")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString entry = folder + QStringLiteral("/applications/lumoria.desktop");
        // Two things make the entry count as installed for us: the marker line and an Exec value
        // that names this very program.
        const QByteArray installed = "[Desktop Entry]\nType=Application\nName=Lumoria\nExec=" +
                                     DesktopEntryExecValue(Program).toUtf8() +
                                     "\nIcon=lumoria\nX-Lumoria-Installed=true\n";
        Write(entry, installed);
        Apply({{".jpg", "JPEG", 3}, {".png", "PNG", 2}});
        EXPECT_EQ(State(".jpg"), 3);
        EXPECT_EQ(Read(entry), installed);
        // The view entry is still written by us, because the install brings only the main one
        // here.
        EXPECT_TRUE(QFileInfo::exists(Path("data/applications/lumoria-view.desktop")));
        if (folder != QStringLiteral("data")) {
            // With the entry in a system folder no copy may appear in the user's folder.
            EXPECT_FALSE(QFileInfo::exists(Path("data/applications/lumoria.desktop")));
        }
        Apply({{".jpg", "JPEG", 4}, {".png", "PNG", 4}});
        EXPECT_FALSE(DataList().contains("lumoria")) << DataList().constData();
        EXPECT_EQ(Read(entry), installed) << "only the association lines change";
        EXPECT_FALSE(QFileInfo::exists(Path("data/applications/lumoria-view.desktop")));
        // The lists are clean by now, but the entry would stay and spoil the second pass, which
        // expects none in the user's folder.
        QFile::remove(Path(entry));
    }
}

TEST_F(DesktopAssociationsTest, AnInstalledEntryOfAnotherProgramIsReplacedByOurOwn) {
    // What the user's menu editor added stays; the install's marker goes with the program it named.
    const QByteArray installed =
        "[Desktop Entry]\nType=Application\nName=Lumoria\nExec=/elsewhere/bin/Lumoria "
        "%f\nIcon=lumoria\nX-Lumoria-Installed=true\nNoDisplay=true\nName[de]=Lumoria Fotos\n\n"
        "[Desktop Action Slides]\nName=Slides\nExec=/elsewhere/bin/Lumoria /slides\n";
    Write("data/applications/lumoria.desktop", installed);
    Apply({{".jpg", "JPEG", 3}});
    const QByteArray entry = Read("data/applications/lumoria.desktop");
    // Cuts the entry before its first action group, so the counts below look at the main group.
    // The action has an Exec line of its own.
    const QByteArray main = entry.left(entry.indexOf("[Desktop Action"));
    EXPECT_TRUE(main.contains("\nExec=" + DesktopEntryExecValue(Program).toUtf8() + '\n')) << entry.constData();
    // One line means that the old command was replaced and not merely followed by ours.
    EXPECT_EQ(main.count("Exec="), 1) << entry.constData();
    EXPECT_EQ(main.count("\nIcon=lumoria\n"), 1) << entry.constData();
    EXPECT_FALSE(entry.contains(InstalledEntryKey)) << entry.constData();
    // Lines we do not write ourselves survive, and the action keeps its old command.
    for (const QByteArray& line :
         {QByteArray("\nNoDisplay=true\n"), QByteArray("\nName[de]=Lumoria Fotos\n"),
          QByteArray("\n[Desktop Action Slides]\nName=Slides\nExec=/elsewhere/bin/Lumoria /slides\n")})
        EXPECT_TRUE(entry.contains(line)) << line.constData() << " is missing from\n" << entry.constData();
    // Without the marker the entry is ours, so removal deletes the file, unlike in the test
    // before.
    Apply({{".jpg", "JPEG", 4}});
    EXPECT_FALSE(QFileInfo::exists(Path("data/applications/lumoria.desktop"))) << "no longer installed: ours";
}

TEST_F(DesktopAssociationsTest, AUserChoiceInTheConfigFolderWinsOverOurs) {
    // The default named below needs an entry that exists to count as an application.
    Write("sysdata/applications/other.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
    Write("config/mimeapps.list", "[Default Applications]\nimage/jpeg=other.desktop;\n");
    Apply({{".jpg", "JPEG", 3}});
    // Apply writes to the list in the data folder, but the one in the configuration folder ranks
    // higher, so other.desktop stays the default.
    EXPECT_EQ(State(".jpg"), 1);
    // What is remembered is the default in force, not viewer.desktop from the lower-ranking system
    // list.
    EXPECT_EQ(Store->ReadString(JpegKey, LumoriaPreviousAssociationValue), "other.desktop");
}

TEST_F(DesktopAssociationsTest, ProgressIsCalledBeforeEachRowAndCancelStops) {
    std::vector<int> seen;
    TDesktopAssociations(Folders, Store)
        .Apply(Program, ViewName, {{".jpg", "JPEG", 3}, {".png", "PNG", 2}, {".gif", "GIF", 3}},
               [&](int index, int count, bool& cancel) {
                   EXPECT_EQ(count, 3);
                   seen.push_back(index);
                   // Cancel is set in the call for row 1, before that row is handled. Row 0 is
                   // finished and stays, row 1 is left out, and row 2 is never announced.
                   cancel = index == 1;
               });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(State(".jpg"), 3);
    EXPECT_EQ(State(".png"), 1);
    // No application in the test folders handles GIF, so it reads 0 where PNG reads 1.
    EXPECT_EQ(State(".gif"), 0);
}

TEST_F(DesktopAssociationsTest, BadInputNeitherCrashesNorWrites) {
    // No dot, nothing after the dot, or a character that would upset a path, a glob pattern or a
    // list. Such extensions read as 0 and their rows are passed over without an exception.
    for (const char* extension : {"", ".", "jpg", ".a/b", ".a b", ".a\nb", ".*", ".a;b"}) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(State(extension), 0);
        EXPECT_NO_THROW(Apply({{extension, "Bad", 3}}));
        EXPECT_NO_THROW(TDesktopAssociations(Folders, Store).Remove(extension, true));
    }
    // Not even an empty list may be left by the calls above.
    EXPECT_FALSE(QFileInfo::exists(Path("data/applications/mimeapps.list")));

    // A damaged list is edited around, not thrown away.
    Write("data/applications/mimeapps.list",
          QByteArray("\xff\xfe garbage\n=\n[\n[Default Applications]\n", 38));
    // The damaged text ends with a usable group header, and the new line has to find its place
    // there. The first bytes are no valid UTF-8, so decoding and encoding the whole text would
    // change them.
    Apply({{".jpg", "JPEG", 3}});
    EXPECT_EQ(State(".jpg"), 3);
    EXPECT_TRUE(DataList().startsWith("\xff\xfe garbage\n"));

    // A program path that is empty or holds a control character is an error of the caller and
    // throws, unlike a bad extension.
    EXPECT_THROW(TDesktopAssociations(Folders, Store).Apply("", ViewName, {{".png", "PNG", 2}}, nullptr),
                 EDesktopAssociations);
    // The literal is split because "\x01b" would be read as the single character 0x1B.
    EXPECT_THROW(TDesktopAssociations(Folders, Store)
                     .Apply("/a\x01"
                            "b",
                            ViewName, {{".png", "PNG", 2}}, nullptr),
                 EDesktopAssociations);
}

TEST(DesktopFolders, DefaultsFollowTheXdgVariables) {
    // Kept in the same order as names below, since the loop at the end pairs them by index.
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"),
                                qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS")};
    // The XDG rules accept absolute paths only, so this value counts as unset and the folder under
    // the home directory is used.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    qputenv("XDG_DATA_DIRS", "/d1:relative:/d2/");
    qputenv("XDG_CONFIG_HOME", "/c");
    qunsetenv("XDG_CONFIG_DIRS");
    const TDesktopFolders folders = TDesktopFolders::FromEnvironment();
    EXPECT_EQ(folders.DataHome, QDir::homePath() + "/.local/share");
    // The relative part is dropped and the slash at the end of /d2/ is cut off.
    EXPECT_EQ(folders.DataDirs, (QStringList{"/d1", "/d2"}));
    EXPECT_EQ(folders.ConfigHome, "/c");
    EXPECT_EQ(folders.ConfigDirs, QStringList{"/etc/xdg"});
    EXPECT_EQ(folders.ApplicationsFolder(), QDir::homePath() + "/.local/share/applications");
    const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    // The variables belong to the whole test process, so they are put back for the tests that
    // follow. The checks above are EXPECTs, so a failure still gets here.
    for (int i = 0; i < 4; ++i) {
        // qgetenv gives a null array for a variable that was not set; an empty one was set and has
        // to be set again.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

} // namespace
