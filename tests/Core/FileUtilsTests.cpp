/*
 * Checks the file helpers on a small set of entries made anew for each test: a file, a folder,
 * links to both and a link to nothing. Existence, sizes, dates and listings are compared with what
 * is known to be on disk. The opening of files with retries takes its opener and its pause as
 * functions, so a recorder can inject errors and note the waits without waiting. Listings are
 * checked for order as well as content.
 */
#include "TextTestSupport.h"
#include "uFileUtils.h"
#include "uPlatformFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A file, a folder, links to both and a dangling link in a folder of the test's own.
class TFileUtils : public testing::Test {
protected:
    // The links are made after the file and folder they lead to, except the last, whose target is
    // deliberately not created.
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        WriteFile(FilePath, "abc");
        ASSERT_TRUE(QDir().mkpath(FolderPath));
        ASSERT_TRUE(QFile::link(FilePath, FileLinkPath));
        ASSERT_TRUE(QFile::link(FolderPath, FolderLinkPath));
        ASSERT_TRUE(QFile::link(MissingPath, DanglingLinkPath));
    }

    // A fatal check needs a function without a return value and leaves only that function, so
    // after a failure here the calling test still goes on.
    static void WriteFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QString Path(const QString& name) const { return FRoot.filePath(name); }

    // Declared first because the paths below are built from it while the fixture is being
    // constructed.
    QTemporaryDir FRoot;
    const QString FilePath = Path(QStringLiteral("Photo.JPG"));
    const QString FolderPath = Path(QStringLiteral("Album"));
    const QString FileLinkPath = Path(QStringLiteral("FileLink.JPG"));
    const QString FolderLinkPath = Path(QStringLiteral("FolderLink"));
    const QString DanglingLinkPath = Path(QStringLiteral("Dangling.JPG"));
    const QString MissingPath = Path(QStringLiteral("Missing.JPG"));
};

TEST_F(TFileUtils, ExistenceFollowsLinksAndLetterCase) {
    // Links count as what they lead to, so a dangling link exists neither as a file nor as a
    // folder. The case with other letters expects a file system that tells upper from lower case.
    // For these entries File and IsAFile agree; the test after this one shows where they differ.
    const struct {
        const char* Name;
        QString Path;
        bool File;
        bool Directory;
        bool IsAFile;
    } cases[] = {
        {"File", FilePath, true, false, true},
        {"Folder", FolderPath, false, true, false},
        {"LinkToFile", FileLinkPath, true, false, true},
        {"LinkToFolder", FolderLinkPath, false, true, false},
        {"DanglingLink", DanglingLinkPath, false, false, false},
        {"Missing", MissingPath, false, false, false},
        {"OtherLetterCase", FilePath.toLower(), false, false, false},
        {"Empty", QString(), false, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(FileExistsSafe(test.Path), test.File);
        EXPECT_EQ(DirectoryExistsSafe(test.Path), test.Directory);
        EXPECT_EQ(IsFile(test.Path), test.IsAFile);
    }
}

TEST_F(TFileUtils, IsFileTakesEntriesThatAreNoRegularFiles) {
    // /dev/null is a device: not a regular file, yet no folder.
    EXPECT_FALSE(FileExistsSafe("/dev/null"));
    // Asks only for something that exists and is no folder, so a device passes here but not in
    // FileExistsSafe.
    EXPECT_TRUE(IsFile("/dev/null"));
}

TEST_F(TFileUtils, ResetFileAttributesMakesTheFileWritableForItsOwner) {
    // Takes the write right from everybody, so the one that appears afterwards must come from the
    // call.
    ASSERT_TRUE(QFile::setPermissions(FilePath, QFile::ReadOwner | QFile::ReadGroup));
    // Only the owner gains the right to write. The existing read rights stay, and neither the
    // group nor others may write afterwards.
    EXPECT_TRUE(ResetFileAttributes(FilePath, faReadOnly | faHidden | faSysFile | faArchive));
    const QFile::Permissions after = QFile::permissions(FilePath);
    EXPECT_TRUE(after.testFlag(QFile::WriteOwner));
    EXPECT_TRUE(after.testFlag(QFile::ReadOwner));
    EXPECT_TRUE(after.testFlag(QFile::ReadGroup));
    EXPECT_FALSE(after.testFlag(QFile::WriteGroup));
    EXPECT_FALSE(after.testFlag(QFile::WriteOther));

    EXPECT_TRUE(ResetFileAttributes(FilePath, 0)); // already writable
    EXPECT_FALSE(ResetFileAttributes(MissingPath, faReadOnly));
}

TEST_F(TFileUtils, SizesOfLargeFilesFoldersAndMissingPaths) {
    const QString large = Path(QStringLiteral("Large.bin"));
    // Five times 1024 cubed, which is above the 32-bit limit of 4294967296. A size cut to 32 bits
    // would come out as 1073741824.
    constexpr qint64 fiveGiB = 5368709120;
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(fiveGiB)); // sparse: takes no disk space
    }
    // The two functions report trouble differently: by name a folder or missing path gives 0, the
    // same as an empty file, while by stream it gives -1. Callers that must tell these apart need
    // the second.
    const struct {
        const char* Name;
        QString Path;
        qint64 ByName;
        qint64 ByStream;
    } cases[] = {
        {"FiveGiB", large, fiveGiB, fiveGiB}, {"Small", FilePath, 3, 3},       {"Link", FileLinkPath, 3, 3},
        {"Folder", FolderPath, 0, -1},        {"Missing", MissingPath, 0, -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(GetFileSizeByName(test.Path), test.ByName);
        EXPECT_EQ(GetFileSizeByStream(test.Path), test.ByStream);
    }
}

// Days since 1899-12-30 with the time of day, counted by hand.
TDateTime DaysAndTime(const QDate& date, int hour, int minute, int second, int ms) {
    // The whole part counts days and the fraction is the share of the day, so noon on 1899-12-31
    // gives 1.5. The factor 1000.0 makes the sum a floating-point number; with integers the
    // division would drop the time of day.
    return QDate(1899, 12, 30).daysTo(date) +
           (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / MSecsPerDay;
}

TEST_F(TFileUtils, ModifyDateIsTheLastWriteInLocalTime) {
    // Given in local time with 89 milliseconds, so both a missing conversion from UTC, outside a
    // UTC time zone, and a cut to whole seconds would show.
    const QDateTime written(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime);
    {
        QFile file(FilePath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const TDateTime expected = DaysAndTime(QDate(2021, 3, 4), 5, 6, 7, 89);
    // A time of day is seldom exact as a binary fraction, so the difference is taken in
    // milliseconds and not by comparing the numbers.
    EXPECT_EQ(MilliSecondsBetween(GetFileModifyDate(FilePath), expected), 0);
    EXPECT_EQ(MilliSecondsBetween(FileAgeOrNow(FilePath), expected), 0);
    EXPECT_EQ(MilliSecondsBetween(FileTimeToLocalDateTime(written.toMSecsSinceEpoch()), expected), 0);

    // A missing file gives 0 here but the current time from FileAgeOrNow. The latter is checked by
    // taking the clock before and after; equal values are allowed, since the clock may not have
    // moved.
    EXPECT_EQ(GetFileModifyDate(MissingPath), 0);
    const TDateTime before = Now();
    const TDateTime missingAge = FileAgeOrNow(MissingPath);
    EXPECT_LE(before, missingAge);
    EXPECT_LE(missingAge, Now());
}

// Counts the tries and the pauses between them, answering with the real open or a given error.
struct TOpenRecorder {
    int Attempts = 0;
    QList<int> Pauses;
    // A positive number fails that many times and then opens for real, a negative one fails
    // without end, and zero goes straight to the real open.
    int FailuresLeft = 0;
    int Failure = 0;

    TFileOpener Opener() {
        // Holds a pointer to this recorder, so the recorder has to outlive the opener and must not
        // be moved meanwhile.
        return [this](const QString& path, int& error) -> std::unique_ptr<QFile> {
            ++Attempts;
            if (FailuresLeft != 0) {
                // Only positive counts go down, so that -1 stays negative and keeps failing.
                if (FailuresLeft > 0)
                    --FailuresLeft;
                error = Failure;
                return nullptr;
            }
            return PlatformOpenFileForRead(path, error);
        };
    }
    TRetryPause Pause() {
        // Notes the delay and returns at once, so tests with long delays still finish quickly.
        return [this](int delayMs) { Pauses.append(delayMs); };
    }
};

TEST_F(TFileUtils, TryOpenFileForReadReadsTheFile) {
    // Uses the default opener and pause, which the tests with a recorder replace.
    const std::unique_ptr<QFile> file = TryOpenFileForRead(FilePath, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->readAll(), "abc");
}

TEST_F(TFileUtils, TryOpenFileForReadGivesUpAtOnceOnLastingErrors) {
    const struct {
        const char* Name;
        QString Path;
        int Failure; // 0: the real answer of the system
    } cases[] = {
        {"Missing", MissingPath, 0},        {"DanglingLink", DanglingLinkPath, 0}, {"Folder", FolderPath, 0},
        {"AccessDenied", FilePath, EACCES}, {"InputOutputError", FilePath, EIO},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TOpenRecorder recorder;
        // For an injected error the opener would go on failing, so any retry would show as a
        // second attempt. The other cases get their error from the system.
        recorder.FailuresLeft = test.Failure == 0 ? 0 : -1;
        recorder.Failure = test.Failure;
        // Ten minutes of delay are only handed to the recorder; the empty list of pauses shows
        // that not even one was asked for.
        EXPECT_FALSE(TryOpenFileForRead(test.Path, 600000, recorder.Opener(), recorder.Pause()));
        EXPECT_EQ(recorder.Attempts, 1);
        EXPECT_TRUE(recorder.Pauses.isEmpty());
    }
}

TEST_F(TFileUtils, TryOpenFileForReadRetriesPassingErrors) {
    // These errors can pass by themselves, such as a busy file or too many open ones, so trying
    // again is worthwhile.
    for (const int failure : {EINTR, EAGAIN, EBUSY, EMFILE, ENFILE, ENOMEM}) {
        SCOPED_TRACE(failure);
        TOpenRecorder recorder;
        // Two failures, then the real open: three attempts with a pause after each of the first
        // two.
        recorder.FailuresLeft = 2;
        recorder.Failure = failure;
        const std::unique_ptr<QFile> file =
            TryOpenFileForRead(FilePath, 50, recorder.Opener(), recorder.Pause());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->readAll(), "abc");
        EXPECT_EQ(recorder.Attempts, 3);
        EXPECT_EQ(recorder.Pauses, QList<int>({50, 50}));
    }
}

TEST_F(TFileUtils, TryOpenFileForReadStopsAfterTwentyTries) {
    TOpenRecorder recorder;
    recorder.FailuresLeft = -1;
    recorder.Failure = EBUSY;
    // The error does not go away, so the limit ends the attempts. Twenty tries have nineteen
    // pauses between them and none after the last, and the negative delay is raised to 0 before it
    // reaches the pause.
    EXPECT_FALSE(TryOpenFileForRead(FilePath, -5, recorder.Opener(), recorder.Pause()));
    EXPECT_EQ(recorder.Attempts, 20);
    EXPECT_EQ(recorder.Pauses, QList<int>(19, 0));
}

TEST_F(TFileUtils, TryOpenFileForReadNeverThrows) {
    const TFileOpener throwing = [](const QString&, int&) -> std::unique_ptr<QFile> {
        throw std::runtime_error("no handles");
    };
    // An exception from the opener becomes a null result, so callers need to check only the
    // pointer.
    EXPECT_FALSE(TryOpenFileForRead(FilePath, 0, throwing, [](int) {}));
}

TEST_F(TFileUtils, TryOpenFileForReadOfAMissingFileDoesNotWait) {
    // Were it to wait, ten minutes between tries would stop the test run.
    EXPECT_FALSE(TryOpenFileForRead(MissingPath, 600000));
}

TEST_F(TFileUtils, CheckDriveStateTellsMissingEmptyAndFilledFolders) {
    const QString empty = Path(QStringLiteral("Empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    // Album starts out empty, so it needs an entry to count as filled.
    WriteFile(FolderPath + QStringLiteral("/a.jpg"), "x");
    EXPECT_EQ(CheckDriveState(MissingPath), DriveNotReady);
    EXPECT_EQ(CheckDriveState(empty), DriveEmpty);
    EXPECT_EQ(CheckDriveState(FolderPath), DriveHasEntries);
    // A path that exists but is no folder is told apart from a missing one, which is not ready.
    EXPECT_EQ(CheckDriveState(FilePath), DriveFailed);
}

TEST_F(TFileUtils, HasSubFoldersCountsVisibleFoldersAndLinksToThem) {
    const QString onlyFiles = Path(QStringLiteral("OnlyFiles"));
    ASSERT_TRUE(QDir().mkpath(onlyFiles));
    WriteFile(onlyFiles + QStringLiteral("/a.jpg"), "x");
    // A link to a file must not be taken for a subfolder just because it is a link.
    ASSERT_TRUE(QFile::link(FilePath, onlyFiles + QStringLiteral("/link.jpg")));
    const QString withLink = Path(QStringLiteral("WithLink"));
    ASSERT_TRUE(QDir().mkpath(withLink));
    ASSERT_TRUE(QFile::link(FolderPath, withLink + QStringLiteral("/album")));
    const QString onlyHidden = Path(QStringLiteral("OnlyHidden"));
    // The only subfolder is hidden, so the folder counts as having none.
    ASSERT_TRUE(QDir().mkpath(onlyHidden + QStringLiteral("/.thumbnails")));

    EXPECT_TRUE(HasSubFolders(FRoot.path()));
    EXPECT_TRUE(HasSubFolders(withLink));
    EXPECT_FALSE(HasSubFolders(onlyFiles));
    EXPECT_FALSE(HasSubFolders(onlyHidden));
    // Album is still empty in this test. A missing path and a plain file also give false and no
    // error.
    EXPECT_FALSE(HasSubFolders(FolderPath));
    EXPECT_FALSE(HasSubFolders(MissingPath));
    EXPECT_FALSE(HasSubFolders(FilePath));
}

TEST_F(TFileUtils, GetFilesByExtensionsListsMatchingFilesByName) {
    // On Linux a backslash is an ordinary character in a name, so "h\x.jpg" is one file and must
    // not be split or changed into a path with a folder.
    for (const char* name : {"a.jpg", "B.JPG", "c.png", "d.txt", "noext", "h\\x.jpg"})
        WriteFile(FolderPath + "/" + name, "x");
    // A folder with a matching extension must stay out of the list, and so must the dangling link
    // below, while the link to a real file belongs in it.
    ASSERT_TRUE(QDir().mkpath(FolderPath + "/e.jpg"));
    ASSERT_TRUE(QFile::link(FilePath, FolderPath + "/f.jpg"));
    ASSERT_TRUE(QFile::link(MissingPath, FolderPath + "/g.jpg"));
    const QString f = FolderPath + "/";
    // Sorted by character code, so "B.JPG" comes before "a.jpg".
    const QStringList images = {f + "B.JPG", f + "a.jpg", f + "c.png", f + "f.jpg", f + "h\\x.jpg"};

    // Extensions match regardless of letter case, in the filter and in the names. The next call
    // passes the folder with a slash at its end, which must not be doubled in the results.
    EXPECT_EQ(GetFilesByExtensions(FolderPath, "|JPG|PNG|"), images);
    EXPECT_EQ(GetFilesByExtensions(f, "|jpg|png|"), images);
    // An empty filter takes every file, also one without an extension. The folder e.jpg and the
    // dangling g.jpg are still missing, so they were not left out because of their names.
    EXPECT_EQ(GetFilesByExtensions(FolderPath, "||"),
              QStringList({f + "B.JPG", f + "a.jpg", f + "c.png", f + "d.txt", f + "f.jpg", f + "h\\x.jpg",
                           f + "noext"}));
    EXPECT_TRUE(GetFilesByExtensions(FolderPath, "|GIF|").isEmpty());
    EXPECT_TRUE(GetFilesByExtensions(QString(), "||").isEmpty());
    EXPECT_TRUE(GetFilesByExtensions(MissingPath, "||").isEmpty());
}

TEST_F(TFileUtils, GetDirectoryNamesListsSubFoldersOnly) {
    for (const char* name : {"Trip", "a", ".hidden"})
        ASSERT_TRUE(QDir().mkpath(FolderPath + "/" + name));
    WriteFile(FolderPath + "/file.jpg", "x");
    ASSERT_TRUE(QFile::link(FolderPath + "/Trip", FolderPath + "/TripLink"));

    // The old entry must be gone afterwards: the function replaces the list and does not add to
    // it. For a missing folder it leaves the list empty.
    QStringList names = {"left over"};
    GetDirectoryNames(FolderPath, names);
    // Hidden folders are listed here, although HasSubFolders does not count them, and a link to a
    // folder is listed under its own name.
    EXPECT_EQ(names, QStringList({".hidden", "Trip", "TripLink", "a"}));
    GetDirectoryNames(MissingPath, names);
    EXPECT_TRUE(names.isEmpty());
}

} // namespace
