/*
 * Runs the folder guard, the two deleting functions and the creating one on real files in a
 * temporary folder. SetUp builds the tree anew for each test, with links that lead to a folder and
 * a file outside it. Tests that delete then call ExpectOutsideIntact to show that links went but
 * not what they point to. HOME is set to a folder inside the temporary one, so the rules about the
 * home folder can be tried without the user's own.
 */
#include "FileTestSupport.h"
#include "uDirectoryTrees.h"
#include "uMounts.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A tree of folders, files and links, a home folder made for the test, and things outside the tree
// that links inside it point to.
class TDirectoryTrees : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        for (const char* folder : {"Tree/Sub/Deeper", "Tree/Kept", "Tree/Empty", "Outside/Folder", "Home"})
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
        // Each file holds its own relative name, so reading it back later shows that it is still
        // the same file.
        for (const char* file : {"Tree/a.jpg", "Tree/b.JPG", "Tree/c.png", "Tree/d.txt", "Tree/noext",
                                 "Tree/Sub/e.jpg", "Tree/Sub/Deeper/f.png", "Tree/Kept/g.txt",
                                 "Outside/Folder/x.jpg", "Outside/y.jpg", "Home/keep.txt"})
            ASSERT_TRUE(WriteFile(Path(file), file));
        ASSERT_TRUE(QFile::link(Path("Outside/Folder"), Path("Tree/ToFolder")));
        // A link to a folder with a picture's extension: the extension mask has to judge it by its
        // name and remove the link without entering the folder.
        ASSERT_TRUE(QFile::link(Path("Outside/Folder"), Path("Tree/ToFolder.jpg")));
        ASSERT_TRUE(QFile::link(Path("Outside/y.jpg"), Path("Tree/Sub/ToY.jpg")));
    }

    QString Path(const QString& part) const { return FRoot.filePath(part); }

    void ExpectOutsideIntact() {
        EXPECT_EQ(Entries(Path("Outside/Folder")), QStringList{"x.jpg"});
        EXPECT_EQ(ReadFile(Path("Outside/y.jpg")), "Outside/y.jpg");
    }

    // FRoot must stay ahead of FHome: members are initialised in the order they are declared, and
    // FHome's initialiser calls Path(), which reads FRoot.
    QTemporaryDir FRoot;
    TScopedEnvironment FHome{"HOME", Path("Home").toUtf8()};
};

TEST_F(TDirectoryTrees, ProtectedPaths) {
    ASSERT_TRUE(QFile::link(Path("Home"), Path("ToHome")));
    // The home folder counts as protected however it is spelled, with a slash, by dots or through
    // a link, and so does a folder above it. What lies inside it does not, nor does a path that
    // doesn't exist. An embedded NUL makes even the otherwise allowed Tree protected.
    const struct {
        const char* Name;
        QString Path;
        bool Protected;
    } cases[] = {
        {"Empty", QString(), true},
        {"Relative", "Tree", true},
        {"DotRelative", "./Tree", true},
        {"Root", "/", true},
        {"DoubleSlash", "//", true},
        {"RootByDots", Path("Tree/../../../../../../../.."), true},
        {"Home", Path("Home"), true},
        {"HomeWithSlash", Path("Home/"), true},
        {"HomeByDots", Path("Tree/../Home"), true},
        {"HomeByLink", Path("ToHome"), true},
        {"AboveHome", FRoot.path(), true},
        {"Proc", "/proc", true},
        {"Nul", Path("Tree") + QChar(u'\0'), true},
        {"Tree", Path("Tree"), false},
        {"InsideHome", Path("Home/keep.txt"), false},
        {"Missing", Path("Missing"), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(IsFolderProtected(test.Path), test.Protected);
    }
}

TEST_F(TDirectoryTrees, EveryMountPointIsProtected) {
    const QList<TMountEntry> mounts = ReadMountTable();
    // The table is the running machine's own; an empty one would let the loop pass without
    // checking anything.
    ASSERT_FALSE(mounts.isEmpty());
    for (const TMountEntry& mount : mounts) {
        SCOPED_TRACE(mount.MountPoint.toStdString());
        EXPECT_TRUE(IsFolderProtected(mount.MountPoint));
    }
}

TEST_F(TDirectoryTrees, RefusedFoldersStay) {
    const QString current = QDir::currentPath();
    // From here "Tree" and "./Tree/Sub" name folders that do exist, so the refusal comes from the
    // paths being relative and not from missing folders.
    ASSERT_TRUE(QDir::setCurrent(FRoot.path()));
    const QString refused[] = {QString(),   "Tree", "./Tree/Sub", Path("Home"), Path("Tree/../Home"),
                               FRoot.path()};
    for (const QString& folder : refused) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(DeleteDirectoryTree(folder));
        // The mask "||" takes every file, so an unrefused call would empty the folder.
        EXPECT_FALSE(DeleteFilesByExtensions(folder, "||"));
    }
    // The current folder belongs to the whole process and must not stay inside a temporary folder
    // that is about to go.
    QDir::setCurrent(current);
    EXPECT_EQ(ReadFile(Path("Home/keep.txt")), "Home/keep.txt");
    EXPECT_EQ(ReadFile(Path("Tree/Sub/e.jpg")), "Tree/Sub/e.jpg");
}

TEST_F(TDirectoryTrees, DeleteDirectoryTreeRemovesLinksButNotTheirTargets) {
    EXPECT_TRUE(DeleteDirectoryTree(Path("Tree")));

    EXPECT_FALSE(QFileInfo::exists(Path("Tree")));
    ExpectOutsideIntact();
}

TEST_F(TDirectoryTrees, DeleteDirectoryTreeOfALinkRemovesOnlyTheLink) {
    ASSERT_TRUE(QFile::link(Path("Outside"), Path("ToOutside")));

    EXPECT_TRUE(DeleteDirectoryTree(Path("ToOutside")));

    // isSymLink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(Path("ToOutside")).isSymLink());
    ExpectOutsideIntact();
}

TEST_F(TDirectoryTrees, DeleteDirectoryTreeOfAFileOrNothing) {
    EXPECT_FALSE(DeleteDirectoryTree(Path("Tree/a.jpg")));
    EXPECT_TRUE(QFile::exists(Path("Tree/a.jpg")));
    // A folder that is already missing counts as deleted, unlike a file, which is refused and
    // kept.
    EXPECT_TRUE(DeleteDirectoryTree(Path("Missing")));
}

TEST_F(TDirectoryTrees, DeleteFilesByExtensionsTakesOnlyMaskedFiles) {
    EXPECT_TRUE(DeleteFilesByExtensions(Path("Tree"), "|JPG|PNG|"));

    // The upper-case mask takes both a.jpg and b.JPG. Sub and Deeper held nothing but masked
    // names, so they end up empty and go, as does Empty; Kept stays for its g.txt.
    EXPECT_EQ(Entries(Path("Tree")), (QStringList{"Kept", "ToFolder", "d.txt", "noext"}));
    EXPECT_EQ(Entries(Path("Tree/Kept")), QStringList{"g.txt"});
    ExpectOutsideIntact();

    EXPECT_TRUE(DeleteFilesByExtensions(Path("Tree"), "|TXT|"));
    // With g.txt gone Kept is empty too and is removed along with it.
    EXPECT_EQ(Entries(Path("Tree")), (QStringList{"ToFolder", "noext"}));

    // An empty extension list takes the rest, noext and the ToFolder link included, and then the
    // emptied top folder itself.
    EXPECT_TRUE(DeleteFilesByExtensions(Path("Tree"), "||"));
    EXPECT_FALSE(QFileInfo::exists(Path("Tree")));
    ExpectOutsideIntact();
}

TEST_F(TDirectoryTrees, CreateDirectoryTree) {
    const struct {
        const char* Name;
        QString Path;
        bool Made;
    } cases[] = {
        {"NestedMissing", Path("New/A/B/C"), true},
        {"Existing", Path("Tree/Sub"), true},
        {"TrailingSlash", Path("New2/A/"), true},
        {"ThroughALink", Path("Tree/ToFolder/Inner"), true},
        {"ExistingRoot", "/", true},
        {"UnderAFile", Path("Tree/a.jpg/Inner"), false},
        {"AFile", Path("Tree/a.jpg"), false},
        {"Relative", "Relative/Folder", false},
        {"Empty", QString(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(CreateDirectoryTree(test.Path), test.Made);
        // The answer has to agree with the disk: true means a folder is there afterwards, whether
        // it was just made or existed before.
        EXPECT_EQ(QFileInfo(test.Path).isDir(), test.Made);
    }
    // The relative path must be refused, not created under whatever folder is current.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Relative")));
}

} // namespace
