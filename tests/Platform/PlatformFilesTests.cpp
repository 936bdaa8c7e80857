#include "uPlatformFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file, a folder, links to both kinds of target and a missing name, with non-ASCII names so that
// the UTF-8 path encoding is exercised.
class TPlatformFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir().mkpath(FolderPath));
        ASSERT_TRUE(QFile::link(FilePath, FileLinkPath));
        ASSERT_TRUE(QFile::link(MissingPath, DanglingLinkPath));
    }

    QTemporaryDir FRoot;
    const QString FilePath = FRoot.filePath(QStringLiteral("Ünï Photo.JPG"));
    const QString FolderPath = FRoot.filePath(QStringLiteral("Ålbum"));
    const QString FileLinkPath = FRoot.filePath(QStringLiteral("Link.JPG"));
    const QString DanglingLinkPath = FRoot.filePath(QStringLiteral("Dangling.JPG"));
    const QString MissingPath = FRoot.filePath(QStringLiteral("Missing.JPG"));
};

TEST_F(TPlatformFiles, FileExistsForRegularFilesOnly) {
    const struct {
        QString Path;
        bool Exists;
    } cases[] = {
        {FilePath, true},
        {FileLinkPath, true},
        {FolderPath, false},
        {MissingPath, false},
        {DanglingLinkPath, false},
        {FilePath.toLower(), false},
        {FilePath + QChar(u'\0') + QStringLiteral("x"), false},
        {QString(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path.toStdString());
        EXPECT_EQ(PlatformFileExists(test.Path), test.Exists);
    }
}

TEST_F(TPlatformFiles, DeleteFileTakesFilesAndLinksOnly) {
    EXPECT_FALSE(PlatformDeleteFile(FolderPath));
    EXPECT_TRUE(QDir(FolderPath).exists());
    EXPECT_FALSE(PlatformDeleteFile(MissingPath));

    EXPECT_TRUE(PlatformDeleteFile(FileLinkPath));
    EXPECT_FALSE(QFileInfo(FileLinkPath).isSymLink());
    EXPECT_TRUE(QFile::exists(FilePath));

    EXPECT_TRUE(PlatformDeleteFile(FilePath));
    EXPECT_FALSE(QFile::exists(FilePath));
}

TEST_F(TPlatformFiles, RemoveEmptyDirectoryLeavesFullFoldersAndFiles) {
    const QString inner = QDir(FolderPath).filePath(QStringLiteral("Inner"));
    ASSERT_TRUE(QDir().mkpath(inner));
    EXPECT_FALSE(PlatformRemoveEmptyDirectory(FolderPath));
    EXPECT_TRUE(QDir(FolderPath).exists());
    EXPECT_FALSE(PlatformRemoveEmptyDirectory(FilePath));
    EXPECT_TRUE(QFile::exists(FilePath));

    EXPECT_TRUE(PlatformRemoveEmptyDirectory(inner));
    EXPECT_TRUE(PlatformRemoveEmptyDirectory(FolderPath));
    EXPECT_FALSE(QDir(FolderPath).exists());
}

} // namespace
