/*
 * Checks the file system helpers against real entries in a temporary folder: existence, deletion,
 * file details, listing, opening, unique files and the search for writers. The fixture supplies
 * one entry of each kind, and the tests compare the result for each. Two rules run through them:
 * questions about a path follow links to the target, while deletion acts on the link itself. Some
 * helpers report success as a bool, others as an errno value with 0 for success.
 */
#include "uPlatformFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace {

// A file, a folder, links to both kinds of target and a missing name, with non-ASCII names so that
// the UTF-8 path encoding is exercised.
class TPlatformFiles : public testing::Test {
protected:
    // Creates the file empty; tests that need content write it themselves. MissingPath is never
    // created, which is what leaves the second link dangling.
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir().mkpath(FolderPath));
        ASSERT_TRUE(QFile::link(FilePath, FileLinkPath));
        ASSERT_TRUE(QFile::link(MissingPath, DanglingLinkPath));
    }

    // Must stay declared before the paths below: members are initialised in the order of
    // declaration, and the paths are built from this folder.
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

// Deleting a link removes the link and leaves its target, which is why the file is deleted last. A
// folder is refused even when it is empty, as this one is.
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

// A folder with something in it must stay, so Inner has to go first; after that its parent is
// empty and can be removed by the same call.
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

TEST_F(TPlatformFiles, FileInfoFollowsLinks) {
    {
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("12345"), 5);
        ASSERT_TRUE(file.flush()); // else closing writes, and so stamps, after the time is set
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1600000000123, Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }
    // The mode 0604 gives the group nothing and others read access, an unusual pattern that
    // default permissions would not produce by chance. Changing the mode does not touch the
    // modification time set above.
    ASSERT_TRUE(QFile::setPermissions(FilePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    // The link must report the same values as the file, so none of them may come from the link
    // itself.
    for (const QString& path : {FilePath, FileLinkPath}) {
        SCOPED_TRACE(path.toStdString());
        TPlatformFileInfo info;
        ASSERT_TRUE(PlatformGetFileInfo(path, info));
        EXPECT_TRUE(info.IsRegularFile);
        EXPECT_FALSE(info.IsDirectory);
        EXPECT_EQ(info.Size, 5);
        EXPECT_EQ(info.ModifiedMSecs, 1600000000123);
        EXPECT_EQ(info.Permissions, 0604u);
    }
    TPlatformFileInfo folder;
    ASSERT_TRUE(PlatformGetFileInfo(FolderPath, folder));
    EXPECT_TRUE(folder.IsDirectory);
    EXPECT_FALSE(folder.IsRegularFile);

    TPlatformFileInfo none;
    // A dangling link fails as a missing file does, since there is no target to describe.
    EXPECT_FALSE(PlatformGetFileInfo(MissingPath, none));
    EXPECT_FALSE(PlatformGetFileInfo(DanglingLinkPath, none));
    EXPECT_FALSE(PlatformGetFileInfo(QString(), none));
}

// A link to a folder counts as a folder, and a name in other letter case does not match.
TEST_F(TPlatformFiles, DirectoryExistsForFoldersOnly) {
    const QString folderLink = FRoot.filePath(QStringLiteral("FolderLink"));
    ASSERT_TRUE(QFile::link(FolderPath, folderLink));
    EXPECT_TRUE(PlatformDirectoryExists(FolderPath));
    EXPECT_TRUE(PlatformDirectoryExists(folderLink));
    EXPECT_FALSE(PlatformDirectoryExists(FilePath));
    EXPECT_FALSE(PlatformDirectoryExists(MissingPath));
    EXPECT_FALSE(PlatformDirectoryExists(FolderPath.toUpper()));
    EXPECT_FALSE(PlatformDirectoryExists(QString()));
}

TEST_F(TPlatformFiles, SetPermissionsChangesTheModeBits) {
    ASSERT_TRUE(PlatformSetPermissions(FilePath, 0640));
    TPlatformFileInfo info;
    ASSERT_TRUE(PlatformGetFileInfo(FilePath, info));
    EXPECT_EQ(info.Permissions, 0640u);
    // A missing file must give failure, not be created.
    EXPECT_FALSE(PlatformSetPermissions(MissingPath, 0600));
}

// A link is listed with the kind of its target, and one without a target as Other. The whole map
// is compared, so an additional entry such as "." or ".." would fail the test too.
TEST_F(TPlatformFiles, ListDirectoryTellsTheKindOfEachEntry) {
    const QString folderLink = FRoot.filePath(QStringLiteral("FolderLink"));
    ASSERT_TRUE(QFile::link(FolderPath, folderLink));
    QMap<QString, TPlatformListEntryKind> kinds;
    EXPECT_EQ(PlatformListDirectory(FRoot.path(),
                                    [&kinds](const TPlatformListEntry& entry) {
                                        kinds.insert(entry.Name, entry.Kind);
                                        // Returning true asks for the next entry.
                                        return true;
                                    }),
              0);
    const QMap<QString, TPlatformListEntryKind> expected = {
        {QStringLiteral("Ünï Photo.JPG"), TPlatformListEntryKind::File},
        {QStringLiteral("Ålbum"), TPlatformListEntryKind::Directory},
        {QStringLiteral("Link.JPG"), TPlatformListEntryKind::File},
        {QStringLiteral("Dangling.JPG"), TPlatformListEntryKind::Other},
        {QStringLiteral("FolderLink"), TPlatformListEntryKind::Directory},
    };
    EXPECT_EQ(kinds, expected);
}

// Sizes, times and identities come from the target of a link; a dangling link has none; without details
// nothing is read.
TEST_F(TPlatformFiles, ListDirectoryWithDetailsGivesSizesAndTimes) {
    {
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("12345"), 5);
    }
    const qint64 modified = 1357000000123;
    // Milliseconds times 1000000 give nanoseconds, about 1.36e18, which still fits in 64 signed
    // bits. The time is set after the block above has closed the file, since writing stamps it
    // anew.
    ASSERT_TRUE(PlatformSetFileModifiedNs(FilePath, modified * 1000000));
    QMap<QString, TPlatformListEntry> entries;
    const auto collect = [&entries](const TPlatformListEntry& entry) {
        entries.insert(entry.Name, entry);
        return true;
    };
    // The last argument asks for the details; the call further down leaves it out.
    ASSERT_EQ(PlatformListDirectory(FRoot.path(), collect, true), 0);
    for (const QString& name : {QStringLiteral("Ünï Photo.JPG"), QStringLiteral("Link.JPG")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(entries[name].Kind, TPlatformListEntryKind::File);
        EXPECT_EQ(entries[name].Size, 5);
        EXPECT_EQ(entries[name].ModifiedMSecs, modified);
    }
    EXPECT_EQ(entries[QStringLiteral("Ålbum")].Kind, TPlatformListEntryKind::Directory);
    EXPECT_GT(entries[QStringLiteral("Ålbum")].ModifiedMSecs, 0);
    EXPECT_EQ(entries[QStringLiteral("Dangling.JPG")].Kind, TPlatformListEntryKind::Other);
    // Without a target there is no time to read, so the field keeps 0.
    EXPECT_EQ(entries[QStringLiteral("Dangling.JPG")].ModifiedMSecs, 0);
    // The link and its target are one real file, the same one the status of its path names.
    TPlatformFileInfo target;
    ASSERT_TRUE(PlatformGetFileInfo(FilePath, target));
    for (const QString& name : {QStringLiteral("Ünï Photo.JPG"), QStringLiteral("Link.JPG")}) {
        EXPECT_EQ(entries[name].Device, target.Device);
        EXPECT_EQ(entries[name].Inode, target.Inode);
    }
    EXPECT_NE(entries[QStringLiteral("Ålbum")].Inode, target.Inode);

    // Cleared first, so that no details of the earlier listing remain. The size is then 0 although
    // the file holds five bytes, while the kind is still known.
    entries.clear();
    ASSERT_EQ(PlatformListDirectory(FRoot.path(), collect), 0);
    EXPECT_EQ(entries[QStringLiteral("Ünï Photo.JPG")].Kind, TPlatformListEntryKind::File);
    EXPECT_EQ(entries[QStringLiteral("Ünï Photo.JPG")].Size, 0);
}

TEST_F(TPlatformFiles, ListDirectoryStopsWhenAskedAndReportsErrors) {
    int seen = 0;
    // A stop asked for by the callback is not an error: the result is 0, and the callback is not
    // called again although more entries remain.
    EXPECT_EQ(PlatformListDirectory(FRoot.path(),
                                    [&seen](const TPlatformListEntry&) {
                                        ++seen;
                                        return false;
                                    }),
              0);
    EXPECT_EQ(seen, 1);

    const auto count = [&seen](const TPlatformListEntry&) {
        ++seen;
        return true;
    };
    seen = 0;
    // The folder is empty, so a count of 0 also shows that "." and ".." are not handed to the
    // callback.
    EXPECT_EQ(PlatformListDirectory(FolderPath, count), 0);
    EXPECT_EQ(seen, 0);
    // On failure the errno value is the result and the callback is not called, so the count stays
    // at 0 for all three.
    EXPECT_EQ(PlatformListDirectory(MissingPath, count), ENOENT);
    EXPECT_EQ(PlatformListDirectory(FilePath, count), ENOTDIR);
    EXPECT_EQ(PlatformListDirectory(QString(), count), ENOENT);
    EXPECT_EQ(seen, 0);
}

TEST_F(TPlatformFiles, OpenFileForReadTakesRegularFilesOnly) {
    {
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("photo"), 5);
    }
    // Starts at a value no call would report, so that the 0 below proves that success writes it.
    int error = -1;
    const std::unique_ptr<QFile> file = PlatformOpenFileForRead(FileLinkPath, error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file->readAll(), "photo");

    // A pipe without a writer would block an ordinary open.
    const QString pipe = FRoot.filePath(QStringLiteral("pipe"));
    // The pipe is given no writer, so a helper that simply opened it for reading would hang the
    // test here instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const struct {
        const char* Name;
        QString Path;
        int Error;
    } cases[] = {
        {"Folder", FolderPath, EISDIR},
        {"Missing", MissingPath, ENOENT},
        {"Dangling", DanglingLinkPath, ENOENT},
        {"Pipe", pipe, EINVAL},
        {"Device", QStringLiteral("/dev/null"), EINVAL},
        {"Empty", QString(), ENOENT},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_FALSE(PlatformOpenFileForRead(test.Path, error));
        EXPECT_EQ(error, test.Error);
    }
}

// The path result is set on success and left empty on failure. Only the owner may read or write
// the new file.
TEST_F(TPlatformFiles, CreateUniqueFileMakesNewPrivateFiles) {
    QString first;
    QString second;
    ASSERT_EQ(PlatformCreateUniqueFile(FolderPath, QStringLiteral("~"), first), 0);
    // A trailing slash on the folder must not end up doubled in the path.
    ASSERT_EQ(PlatformCreateUniqueFile(FolderPath + QStringLiteral("/"), QStringLiteral("~"), second), 0);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        EXPECT_EQ(info.path(), FolderPath);
        // One character of prefix and six that make the name unique.
        EXPECT_EQ(info.fileName().size(), 7);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("~")));
        TPlatformFileInfo stat;
        ASSERT_TRUE(PlatformGetFileInfo(path, stat));
        EXPECT_TRUE(stat.IsRegularFile);
        EXPECT_EQ(stat.Size, 0);
        EXPECT_EQ(stat.Permissions, 0600u);
    }
    QString none;
    // A missing folder and a file in place of a folder are told apart by their errors.
    EXPECT_EQ(PlatformCreateUniqueFile(MissingPath, QStringLiteral("~"), none), ENOENT);
    EXPECT_EQ(PlatformCreateUniqueFile(FilePath, QStringLiteral("~"), none), ENOTDIR);
    EXPECT_TRUE(none.isEmpty());
}

// The wording depends on the system, so the test asks only that there is a text and that two
// errors do not share it.
TEST(PlatformErrorText, NamesTheError) {
    EXPECT_FALSE(PlatformErrorText(ENOENT).isEmpty());
    EXPECT_NE(PlatformErrorText(ENOENT), PlatformErrorText(EACCES));
}

// A writer anywhere, this process included, holds the read lease back; the folder, the missing name
// and the dangling link cannot be asked.
TEST_F(TPlatformFiles, WriteStateSeesAnOpenWriter) {
    QFile writer(FilePath);
    // Append opens for writing without truncating; no byte has to be written, as being open for
    // writing is enough to count.
    ASSERT_TRUE(writer.open(QIODevice::Append));
    EXPECT_EQ(PlatformFileWriteState(FilePath), TPlatformWriteState::Written);
    // Asking through the link finds the writer of its target.
    EXPECT_EQ(PlatformFileWriteState(FileLinkPath), TPlatformWriteState::Written);
    // Has to be closed before the next question, or the answer would still be Written.
    writer.close();
    QFile reader(FilePath);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(PlatformFileWriteState(FilePath), TPlatformWriteState::NotWritten) << "readers do not count";
    reader.close();
    // Unknown is an answer of its own, so a caller can tell a path that could not be asked from a
    // file that has no writer.
    for (const QString& path : {FolderPath, MissingPath, DanglingLinkPath})
        EXPECT_EQ(PlatformFileWriteState(path), TPlatformWriteState::Unknown) << path.toStdString();
}

} // namespace
