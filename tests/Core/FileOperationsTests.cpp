/*
 * Runs copying, moving and deleting on real files in a temporary folder and checks both the
 * returned result and what is left on disk. A scripted user interface stands in for the dialogs: a
 * test sets its answers first, passes it to the operation, then reads which questions and progress
 * calls came. The fixtures build on each other, adding a second file system for moves that cannot
 * be renames, or a private home for the trash. The interface object lives as long as one test, so
 * tests with several runs clear its records in between.
 */
#include "FileTestSupport.h"
#include "uFileOperations.h"
#include "uPlatformFileOperations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Answers as the test says and writes down what it was asked.
class TScriptedUI : public IFileOperationUI {
public:
    // Runs inside the operation, which makes it the place to sample RunningCopyOperations while a
    // copy is under way. The highest value is kept, because the count has dropped again once the
    // copy returns.
    void Progress(const QString&, qint64 done, qint64 total) override {
        ++ProgressCalls;
        LastDone = done;
        LastTotal = total;
        MostRunningCopies = qMax(MostRunningCopies, RunningCopyOperations());
        // Only raises the flag. The operation learns of it when it next asks Cancelled, so further
        // progress calls may come after the chosen one.
        if (CancelAtProgress > 0 && ProgressCalls >= CancelAtProgress)
            CancelNow = true;
    }
    bool Cancelled() override { return CancelNow; }
    // Records the target path, not the source, so the expected lists in the tests hold target
    // paths.
    TFileCollisionAnswer AskCollision(const QString&, const QString& target) override {
        Collisions.append(target);
        return CollisionAnswer;
    }
    TFileErrorAnswer AskError(const QString& path, const QString&) override {
        Errors.append(path);
        return ErrorAnswer;
    }
    // Appends the whole list of paths at once, so one question about three files adds three
    // entries.
    bool ConfirmDelete(const QStringList& paths, bool) override {
        Confirmations.append(paths);
        return ConfirmAnswer;
    }
    bool ConfirmDeleteForGood(const QString& path, const QString&) override {
        ForGoodQuestions.append(path);
        return ForGoodAnswer;
    }

    // Cancel is the default for collisions and errors, so a question that a test did not expect
    // ends the operation with a result other than Done and does not pass unnoticed.
    TFileCollisionAnswer CollisionAnswer = TFileCollisionAnswer::Cancel;
    TFileErrorAnswer ErrorAnswer = TFileErrorAnswer::Cancel;
    bool ConfirmAnswer = true;
    bool ForGoodAnswer = false;
    int CancelAtProgress = 0; // cancel once this many progress calls came; 0 never
    bool CancelNow = false;

    int ProgressCalls = 0;
    // Minus one means that no progress was reported, which zero could not show, since zero is a
    // possible amount.
    qint64 LastDone = -1;
    qint64 LastTotal = -1;
    int MostRunningCopies = 0;
    QStringList Collisions;
    QStringList Errors;
    QStringList Confirmations;
    QStringList ForGoodQuestions;
};

QDateTime Modified(const QString& path) {
    // Reads the modification time through QFileInfo, which works for folders too, while a QFile
    // would have to be opened.
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

class TFileOperations : public testing::Test {
protected:
    void SetUp() override {
        // Nothing below makes sense without the temporary folder; a fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(QDir().mkpath(FSource));
        ASSERT_TRUE(QDir().mkpath(FTarget));
    }

    QString Source(const QString& name) const { return FSource + u'/' + name; }
    QString Target(const QString& name) const { return FTarget + u'/' + name; }

    // The rename flag asks for a free name without a question; without it a taken name leads to
    // AskCollision.
    TFileOperationResult Copy(const QStringList& files, bool rename, bool move = false) {
        return CopyFilesShell(FUI, files, FTarget, rename, move);
    }

    // Must stay ahead of the two paths below: members are initialised in the order of declaration,
    // and both paths are built from this folder. Its destructor removes everything the test made.
    QTemporaryDir FRoot;
    const QString FSource = FRoot.filePath(QStringLiteral("Source"));
    const QString FTarget = FRoot.filePath(QStringLiteral("Target"));
    // Shared with the operation, so the test can still read the records after the call has
    // returned.
    const std::shared_ptr<TScriptedUI> FUI = std::make_shared<TScriptedUI>();
};

// --- Copying and moving -------------------------------------------------------------------------------

TEST_F(TFileOperations, TakenNamesGetTheNextFreeNumber) {
    // The number goes in front of the last extension only, so "archive.tar.gz" becomes
    // "archive.tar (2).gz". A leading dot does not start an extension, which is why ".profile"
    // gets its number at the end.
    const struct {
        QString Name;
        QString Second;
        QString Third;
    } cases[] = {
        {"a.jpg", "a (2).jpg", "a (3).jpg"},
        {"archive.tar.gz", "archive.tar (2).gz", "archive.tar (3).gz"},
        {".profile", ".profile (2)", ".profile (3)"},
        {"noext", "noext (2)", "noext (3)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name.toStdString());
        ASSERT_TRUE(WriteFile(Source(test.Name), "new"));
        ASSERT_TRUE(WriteFile(Target(test.Name), "old"));

        // The first call finds the plain name taken and uses number 2; the second finds both taken
        // and goes on to 3. The file that was there first keeps its content.
        EXPECT_EQ(Copy({Source(test.Name)}, true), TFileOperationResult::Done);
        EXPECT_EQ(Copy({Source(test.Name)}, true), TFileOperationResult::Done);

        EXPECT_EQ(ReadFile(Target(test.Name)), "old");
        EXPECT_EQ(ReadFile(Target(test.Second)), "new");
        EXPECT_EQ(ReadFile(Target(test.Third)), "new");
    }
    EXPECT_TRUE(FUI->Collisions.isEmpty()) << "renaming was asked for, so nobody is asked";
}

TEST_F(TFileOperations, CollisionAnswersDecideWhatHappens) {
    // Kept is the content expected under the original name afterwards, and Renamed tells whether
    // the incoming file should appear beside it as "a (2).jpg".
    const struct {
        const char* Name;
        TFileCollisionAnswer Answer;
        TFileOperationResult Result;
        QByteArray Kept;
        bool Renamed;
    } cases[] = {
        {"Replace", TFileCollisionAnswer::Replace, TFileOperationResult::Done, "new", false},
        {"Skip", TFileCollisionAnswer::Skip, TFileOperationResult::Done, "old", false},
        {"Rename", TFileCollisionAnswer::Rename, TFileOperationResult::Done, "old", true},
        {"Cancel", TFileCollisionAnswer::Cancel, TFileOperationResult::Cancelled, "old", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Starts each case with an empty target. Otherwise the "a (2).jpg" of the Rename case
        // would still be there in the Cancel case and break its checks.
        ASSERT_TRUE(QDir(FTarget).removeRecursively() && QDir().mkpath(FTarget));
        ASSERT_TRUE(WriteFile(Source("a.jpg"), "new"));
        ASSERT_TRUE(WriteFile(Target("a.jpg"), "old"));
        // The interface is shared by all the cases, so an old question would be counted again.
        FUI->Collisions.clear();
        FUI->CollisionAnswer = test.Answer;

        EXPECT_EQ(Copy({Source("a.jpg")}, false), test.Result);

        EXPECT_EQ(FUI->Collisions, QStringList{Target("a.jpg")});
        EXPECT_EQ(ReadFile(Target("a.jpg")), test.Kept);
        EXPECT_EQ(QFile::exists(Target("a (2).jpg")), test.Renamed);
        // Counting the entries also catches leftovers under names the other checks do not look
        // for.
        EXPECT_EQ(Entries(FTarget).size(), test.Renamed ? 2 : 1) << Entries(FTarget).join(", ").toStdString();
    }
}

TEST_F(TFileOperations, ReplacingAFolderMergesIntoIt) {
    ASSERT_TRUE(QDir().mkpath(Source("Album")));
    ASSERT_TRUE(QDir().mkpath(Target("Album")));
    ASSERT_TRUE(WriteFile(Source("Album/a.jpg"), "new a"));
    ASSERT_TRUE(WriteFile(Source("Album/b.jpg"), "new b"));
    ASSERT_TRUE(WriteFile(Target("Album/a.jpg"), "old a"));
    ASSERT_TRUE(WriteFile(Target("Album/c.jpg"), "old c"));
    // This one answer serves twice: for the folder itself, and again for the file inside whose
    // name is taken.
    FUI->CollisionAnswer = TFileCollisionAnswer::Replace;

    EXPECT_EQ(Copy({Source("Album")}, false), TFileOperationResult::Done);

    // The album is asked about before its content. Nothing is asked for b.jpg, which is new in the
    // target, and c.jpg, which exists only there, survives the replacement.
    EXPECT_EQ(FUI->Collisions, (QStringList{Target("Album"), Target("Album/a.jpg")}));
    EXPECT_EQ(ReadFile(Target("Album/a.jpg")), "new a");
    EXPECT_EQ(ReadFile(Target("Album/b.jpg")), "new b");
    EXPECT_EQ(ReadFile(Target("Album/c.jpg")), "old c");
}

TEST_F(TFileOperations, ReplacingAFileByAFolderIsAnError) {
    ASSERT_TRUE(QDir().mkpath(Source("Album")));
    ASSERT_TRUE(WriteFile(Target("Album"), "a file"));
    // Even with Replace as the answer a folder does not take the place of a file. The refusal
    // arrives as an error, and skipping that error lets the operation end as Done.
    FUI->CollisionAnswer = TFileCollisionAnswer::Replace;
    FUI->ErrorAnswer = TFileErrorAnswer::Skip;

    EXPECT_EQ(Copy({Source("Album")}, false), TFileOperationResult::Done);

    // The error names the source entry, although the obstacle is in the target.
    EXPECT_EQ(FUI->Errors, QStringList{Source("Album")});
    EXPECT_EQ(ReadFile(Target("Album")), "a file");
}

TEST_F(TFileOperations, CopyOntoItselfMakesARenamedCopy) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "picture"));
    ASSERT_TRUE(QDir().mkpath(Source("Album/Inner")));
    ASSERT_TRUE(WriteFile(Source("Album/Inner/b.jpg"), "inner"));

    // The target is the folder that already holds both entries. Although renaming was not asked
    // for, no collision is reported and each entry gets a numbered copy, the folder with all its
    // content.
    EXPECT_EQ(CopyFilesShell(FUI, {Source("a.jpg"), Source("Album")}, FSource, false, false),
              TFileOperationResult::Done);

    EXPECT_TRUE(FUI->Collisions.isEmpty());
    EXPECT_EQ(ReadFile(Source("a.jpg")), "picture");
    EXPECT_EQ(ReadFile(Source("a (2).jpg")), "picture");
    EXPECT_EQ(ReadFile(Source("Album (2)/Inner/b.jpg")), "inner");
    EXPECT_EQ(ReadFile(Source("Album/Inner/b.jpg")), "inner");
}

TEST_F(TFileOperations, MoveOntoItselfLeavesTheEntryAlone) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "picture"));

    // With the move flag the same situation changes nothing: no numbered copy appears, the file
    // stays, and the result is still Done.
    EXPECT_EQ(CopyFilesShell(FUI, {Source("a.jpg")}, FSource, false, true), TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList{"a.jpg"});
    EXPECT_TRUE(FUI->Collisions.isEmpty());
}

TEST_F(TFileOperations, FoldersAreCopiedWholeWithLinksAsLinksAndTimesKept) {
    // Three years back, so a time set by the copying itself cannot be mistaken for a kept one.
    const QDateTime old = QDateTime::currentDateTimeUtc().addYears(-3).addMSecs(-123);
    ASSERT_TRUE(QDir().mkpath(Source("Album/Inner")));
    ASSERT_TRUE(WriteFile(Source("Album/a.jpg"), "a"));
    // The five extra bytes make the size odd, so a copy that works in power-of-two blocks ends
    // with a short block.
    ASSERT_TRUE(WriteFile(Source("Album/Inner/b.jpg"), QByteArray(3 * 1024 * 1024 + 5, 'b')));
    ASSERT_TRUE(WriteFile(Source("Outside.jpg"), "outside"));
    // A relative target is stored as written and resolved from the folder of the link. The copied
    // link therefore leads to the copied file, while the absolute one further down keeps leading
    // to the source folder.
    ASSERT_TRUE(QFile::link("a.jpg", Source("Album/ToA.jpg")));
    ASSERT_TRUE(QFile::link("Inner", Source("Album/ToInner")));
    ASSERT_TRUE(QFile::link(Source("Outside.jpg"), Source("Album/ToOutside.jpg")));
    // A link to nothing can only be copied as a link; following it would fail.
    ASSERT_TRUE(QFile::link("Missing.jpg", Source("Album/Dangling.jpg")));
    // Times are set after all entries exist, because making an entry in a folder updates the
    // modification time of that folder.
    for (const char* file : {"Album/a.jpg", "Album/Inner/b.jpg"}) {
        QFile handle(Source(file));
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Folders cannot be opened as files; their times come from a file that has the old one.
    for (const char* folder : {"Album/Inner", "Album"})
        ASSERT_TRUE(PlatformCopyAttributes(Source("Album/a.jpg"), Source(folder)).Ok());
    // This is mode 0740. A folder simply made under the common umask 022 would get 0755, so equal
    // permissions later show that they were really copied.
    ASSERT_TRUE(QFile::setPermissions(Source("Album/Inner"), QFile::ReadOwner | QFile::ExeOwner |
                                                                 QFile::WriteOwner | QFile::ReadGroup));

    EXPECT_EQ(Copy({Source("Album")}, false), TFileOperationResult::Done);

    // The listing sorts by character code, so names with capitals come before "a.jpg".
    EXPECT_EQ(Entries(Target("Album")),
              (QStringList{"Dangling.jpg", "Inner", "ToA.jpg", "ToInner", "ToOutside.jpg", "a.jpg"}));
    EXPECT_EQ(ReadFile(Target("Album/a.jpg")), "a");
    EXPECT_EQ(ReadFile(Target("Album/Inner/b.jpg")), ReadFile(Source("Album/Inner/b.jpg")));
    // Points holds absolute paths, because symLinkTarget resolves a relative link from the place
    // where the link is.
    const struct {
        const char* Link;
        QString Points;
    } links[] = {
        {"Album/ToA.jpg", Target("Album/a.jpg")},
        {"Album/ToInner", Target("Album/Inner")},
        {"Album/ToOutside.jpg", Source("Outside.jpg")},
        {"Album/Dangling.jpg", Target("Album/Missing.jpg")},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.Link);
        EXPECT_TRUE(QFileInfo(Target(link.Link)).isSymLink());
        EXPECT_EQ(QFileInfo(Target(link.Link)).symLinkTarget(), link.Points);
    }
    // Folders are included because writing their content changes their time, so it has to be set
    // once everything inside is finished.
    for (const char* entry : {"Album", "Album/Inner", "Album/a.jpg", "Album/Inner/b.jpg"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(Modified(Target(entry)), Modified(Source(entry)));
        // The first comparison could also hold if both times were wrong in the same way, so this
        // one ties them to the time that was set. Whole seconds are enough for that.
        EXPECT_EQ(Modified(Target(entry)).toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }
    EXPECT_EQ(QFileInfo(Target("Album/Inner")).permissions(), QFileInfo(Source("Album/Inner")).permissions());
    EXPECT_EQ(Entries(FTarget), QStringList{"Album"}) << "no temporary name is left";
    EXPECT_EQ(FUI->LastDone, FUI->LastTotal);
    // One byte for a.jpg plus 3145733 for b.jpg gives 3145734. Links and folders add nothing to
    // the total.
    EXPECT_EQ(FUI->LastTotal, 1 + 3 * 1024 * 1024 + 5);
}

TEST_F(TFileOperations, CancellingLeavesNoPartialTarget) {
    // CancelAt is the number of the progress call that raises the cancel flag. The later cases
    // stop when part of the data may already have been written.
    const struct {
        const char* Name;
        int CancelAt;
    } cases[] = {{"FirstBlock", 1}, {"SecondBlock", 2}, {"FourthBlock", 4}};
    ASSERT_TRUE(QDir().mkpath(Source("Album")));
    ASSERT_TRUE(WriteFile(Source("Album/1 small.jpg"), "small"));
    // Large enough that progress has to be reported several times within one file; the case that
    // cancels at the fourth call depends on it.
    ASSERT_TRUE(WriteFile(Source("Album/2 big.jpg"), QByteArray(4 * 1024 * 1024, 'x')));
    ASSERT_TRUE(WriteFile(Source("big.jpg"), QByteArray(4 * 1024 * 1024, 'x')));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // The single file checks that its own partial copy is removed, the folder that files
        // finished earlier go as well.
        for (const QString& source : {Source("big.jpg"), Source("Album")}) {
            *FUI = TScriptedUI();
            // Has to follow the reset above, which sets this back to zero.
            FUI->CancelAtProgress = test.CancelAt;

            EXPECT_EQ(Copy({source}, false), TFileOperationResult::Cancelled);

            EXPECT_EQ(Entries(FTarget), QStringList());
            // Makes sure the cancel point was reached. More calls are allowed, since the flag
            // takes effect only when it is asked for.
            EXPECT_GE(FUI->ProgressCalls, test.CancelAt);
        }
    }
}

TEST_F(TFileOperations, RunningCopiesAreCountedForTheDuration) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
    // The counter is shared by the whole process, so the test first makes sure that no earlier
    // copy is still counted.
    ASSERT_EQ(RunningCopyOperations(), 0);

    EXPECT_EQ(Copy({Source("a.jpg")}, false), TFileOperationResult::Done);

    // The count is sampled only in Progress. Without a single call the maximum below would stay
    // zero whatever the counter did.
    EXPECT_GT(FUI->ProgressCalls, 0);
    EXPECT_EQ(FUI->MostRunningCopies, 1);
    EXPECT_EQ(RunningCopyOperations(), 0);
}

TEST_F(TFileOperations, MoveOnOneFileSystemIsARename) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
    ASSERT_TRUE(QDir().mkpath(Source("Album")));
    ASSERT_TRUE(WriteFile(Source("Album/b.jpg"), "b"));
    // Read before the move, since the source paths are gone afterwards.
    const TPlatformEntry file = PlatformEntryInfo(Source("a.jpg"));
    const TPlatformEntry folder = PlatformEntryInfo(Source("Album"));

    EXPECT_EQ(Copy({Source("a.jpg"), Source("Album")}, false, true), TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList());
    // A rename keeps the inode, while a copy followed by a delete would give the target a new one.
    // The same content alone would not show the difference.
    EXPECT_EQ(PlatformEntryInfo(Target("a.jpg")).Inode, file.Inode);
    EXPECT_EQ(PlatformEntryInfo(Target("Album")).Inode, folder.Inode);
    EXPECT_EQ(ReadFile(Target("Album/b.jpg")), "b");
}

TEST_F(TFileOperations, MoveOntoATakenNameRenamesOrReplaces) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "new"));
    ASSERT_TRUE(WriteFile(Source("b.jpg"), "new"));
    ASSERT_TRUE(WriteFile(Target("a.jpg"), "old"));
    ASSERT_TRUE(WriteFile(Target("b.jpg"), "old"));
    FUI->CollisionAnswer = TFileCollisionAnswer::Replace;

    // Asks for renaming, so the Replace answer is not used: the old a.jpg stays and the moved file
    // becomes "a (2).jpg". The next call does not ask for it, meets the collision and replaces
    // b.jpg. The source is gone in both cases.
    EXPECT_EQ(Copy({Source("a.jpg")}, true, true), TFileOperationResult::Done);
    EXPECT_EQ(Copy({Source("b.jpg")}, false, true), TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList());
    EXPECT_EQ(ReadFile(Target("a.jpg")), "old");
    EXPECT_EQ(ReadFile(Target("a (2).jpg")), "new");
    EXPECT_EQ(ReadFile(Target("b.jpg")), "new");
}

// /dev/shm is a memory file system on most systems, so it stands for another drive.
class TFileOperationsAcrossFileSystems : public TFileOperations {
protected:
    void SetUp() override {
        // Makes the source and target folders first; the check below also needs the root folder.
        TFileOperations::SetUp();
        // The folder is invalid when it could not be made. With equal device numbers a plain
        // rename would do, and the tests would not reach the path that copies and then deletes, so
        // they are skipped instead of passing for nothing.
        if (!FOther.isValid() ||
            PlatformEntryInfo(FOther.path()).Device == PlatformEntryInfo(FRoot.path()).Device)
            GTEST_SKIP() << "no second file system at /dev/shm";
    }

    // Qt replaces the six X with random characters, so parallel runs do not meet, and removes the
    // folder when the test ends.
    QTemporaryDir FOther{QStringLiteral("/dev/shm/lumoria-test-XXXXXX")};
};

TEST_F(TFileOperationsAcrossFileSystems, MoveCopiesThenDeletesTheSource) {
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-10);
    ASSERT_TRUE(QDir().mkpath(Source("Album/Inner")));
    ASSERT_TRUE(WriteFile(Source("Album/Inner/b.jpg"), "b"));
    // Relative, so after the move it has to lead to the moved file and not back to the source.
    ASSERT_TRUE(QFile::link("Inner/b.jpg", Source("Album/ToB.jpg")));
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
    {
        // The handle lives in its own block, so the file is closed before it is moved.
        QFile handle(Source("a.jpg"));
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(old, QFileDevice::FileModificationTime));
    }

    EXPECT_EQ(CopyFilesShell(FUI, {Source("a.jpg"), Source("Album")}, FOther.path(), false, true),
              TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList());
    EXPECT_EQ(Entries(FOther.path()), (QStringList{"Album", "a.jpg"}));
    EXPECT_EQ(ReadFile(FOther.filePath("a.jpg")), "a");
    // Compared in whole seconds, because two file systems may keep fractions of a second
    // differently.
    EXPECT_EQ(Modified(FOther.filePath("a.jpg")).toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_EQ(ReadFile(FOther.filePath("Album/Inner/b.jpg")), "b");
    EXPECT_EQ(QFileInfo(FOther.filePath("Album/ToB.jpg")).symLinkTarget(),
              FOther.filePath("Album/Inner/b.jpg"));
}

TEST_F(TFileOperationsAcrossFileSystems, CancelledMoveKeepsTheSource) {
    ASSERT_TRUE(QDir().mkpath(Source("Album")));
    ASSERT_TRUE(WriteFile(Source("Album/a.jpg"), "a"));
    ASSERT_TRUE(WriteFile(Source("Album/b.jpg"), QByteArray(3 * 1024 * 1024, 'b')));
    // Stops the operation after it has begun to report progress but before the folder is complete.
    FUI->CancelAtProgress = 2;

    EXPECT_EQ(CopyFilesShell(FUI, {Source("Album")}, FOther.path(), false, true),
              TFileOperationResult::Cancelled);

    // Both files are still there, so no source file is deleted before the whole folder has been
    // copied. What had reached the other file system is removed again.
    EXPECT_EQ(Entries(Source("Album")), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(Entries(FOther.path()), QStringList());
}

TEST_F(TFileOperations, UnusableRequestsFail) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
    ASSERT_TRUE(WriteFile(FRoot.filePath("File"), "in the way"));
    ASSERT_TRUE(QDir().mkpath(Source("Album/Inner")));
    // Each request must be refused before it changes anything. The last two would copy a folder
    // into itself, once into a subfolder and once directly, where the copy would keep finding its
    // own output.
    const struct {
        const char* Name;
        QStringList Files;
        QString Target;
    } cases[] = {
        {"RelativeSource", {"Source/a.jpg"}, FTarget},
        {"EmptySource", {QString()}, FTarget},
        {"RelativeTarget", {Source("a.jpg")}, "Target"},
        {"TargetIsAFile", {Source("a.jpg")}, FRoot.filePath("File")},
        {"MissingSource", {Source("missing.jpg")}, FTarget},
        {"FolderIntoItself", {Source("Album")}, Source("Album/Inner")},
        {"FolderIntoItsOwnFolder", {Source("Album")}, Source("Album")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        for (const bool move : {false, true}) {
            // Without an interface nobody can answer an error, so it ends the operation as Failed.
            // Copying and moving are both tried, because a move could also lose the source.
            EXPECT_EQ(CopyFilesShell(nullptr, test.Files, test.Target, false, move),
                      TFileOperationResult::Failed);
            EXPECT_EQ(Entries(FTarget), QStringList());
            // Album may hold nothing but Inner, and Inner nothing at all, so even a partly made
            // copy inside the source would show.
            EXPECT_EQ(Entries(Source("Album")), QStringList{"Inner"});
            EXPECT_EQ(Entries(Source("Album/Inner")), QStringList());
            EXPECT_TRUE(QFile::exists(Source("a.jpg")));
        }
    }
    // The count must also come back to zero when an operation fails, not only after a finished
    // copy.
    EXPECT_EQ(RunningCopyOperations(), 0);
}

TEST_F(TFileOperations, SkippedErrorsLetTheRestGoOn) {
    ASSERT_TRUE(WriteFile(Source("b.jpg"), "b"));
    FUI->ErrorAnswer = TFileErrorAnswer::Skip;

    // The file a.jpg was not made, so the first entry fails. Skipping it continues with b.jpg, and
    // the result is Done although one entry was not copied.
    EXPECT_EQ(Copy({Source("a.jpg"), Source("b.jpg")}, false), TFileOperationResult::Done);

    EXPECT_EQ(FUI->Errors, QStringList{Source("a.jpg")});
    EXPECT_EQ(Entries(FTarget), QStringList{"b.jpg"});
}

TEST_F(TFileOperations, MissingTargetFolderIsMade) {
    ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
    // Neither "New" nor "Deeper" exists, so both levels have to be made.
    const QString deep = Target("New/Deeper");

    EXPECT_EQ(CopyFilesShell(FUI, {Source("a.jpg")}, deep, false, false), TFileOperationResult::Done);

    EXPECT_EQ(ReadFile(deep + "/a.jpg"), "a");
}

// --- Deleting ------------------------------------------------------------------------------------------

// The trash lives in the data folder of a home made for the test, on the file system of the files.
class TDeleteFiles : public TFileOperations {
protected:
    void SetUp() override {
        // The base makes the source folder that the files below are written into.
        TFileOperations::SetUp();
        ASSERT_TRUE(QDir().mkpath(FHome));
        ASSERT_TRUE(QDir().mkpath(FData));
        ASSERT_TRUE(WriteFile(Source("a.jpg"), "a"));
        ASSERT_TRUE(QDir().mkpath(Source("Album")));
        ASSERT_TRUE(WriteFile(Source("Album/b.jpg"), "b"));
    }

    // The trash keeps the entries under "files" and a matching record for each under "info"; the
    // part names a path in one of them.
    QString Trash(const QString& part) const { return FData + QStringLiteral("/Trash/") + part; }

    const QString FHome = FRoot.filePath(QStringLiteral("Home"));
    const QString FData = FRoot.filePath(QStringLiteral("Home/.local/share"));
    // Both variables are set while the fixture is built, before SetUp, and need the paths above,
    // so they have to be declared after them. Their destructors restore the old values before the
    // base class removes the temporary folder.
    TScopedEnvironment FHomeVariable{"HOME", FHome.toUtf8()};
    TScopedEnvironment FDataVariable{"XDG_DATA_HOME", FData.toUtf8()};
};

TEST_F(TDeleteFiles, ToTheTrashWithItsInfo) {
    // The null interface shows that moving to the trash needs no answer when nothing goes wrong.
    EXPECT_EQ(DeleteFilesShellNoConfirm(nullptr, {Source("a.jpg"), Source("Album")}, true, true),
              TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList());
    EXPECT_EQ(ReadFile(Trash("files/a.jpg")), "a");
    EXPECT_EQ(ReadFile(Trash("files/Album/b.jpg")), "b");
    // Trash records store the path percent-encoded, so this plain comparison relies on a temporary
    // path that needs no escaping.
    EXPECT_TRUE(ReadFile(Trash("info/a.jpg.trashinfo")).contains("Path=" + Source("a.jpg").toUtf8()));
    EXPECT_TRUE(QFile::exists(Trash("info/Album.trashinfo")));
}

TEST_F(TDeleteFiles, ForGoodWithoutTheTrash) {
    ASSERT_TRUE(QFile::link(Source("Album"), Source("ToAlbum")));

    // The link goes first. If deleting it followed it and took Album away, the second path would
    // be missing and the call would not end as Done.
    EXPECT_EQ(DeleteFilesShellNoConfirm(nullptr, {Source("ToAlbum"), Source("Album")}, false, true),
              TFileOperationResult::Done);
    EXPECT_EQ(DeleteFileShell(nullptr, Source("a.jpg"), false, true), TFileOperationResult::Done);

    EXPECT_EQ(Entries(FSource), QStringList());
    // The trash folder is made only when needed, so its absence shows that nothing went through
    // it.
    EXPECT_FALSE(QFileInfo::exists(FData + QStringLiteral("/Trash")));
}

TEST_F(TDeleteFiles, ConfirmationComesFirst) {
    FUI->ConfirmAnswer = false;

    // A refusal is reported as Cancelled and not as Failed, and the file stays.
    EXPECT_EQ(DeleteFilesShell(FUI, {Source("a.jpg")}, false), TFileOperationResult::Cancelled);
    EXPECT_EQ(FUI->Confirmations, QStringList{Source("a.jpg")});
    EXPECT_TRUE(QFile::exists(Source("a.jpg")));

    FUI->ConfirmAnswer = true;
    EXPECT_EQ(DeleteFilesShell(FUI, {Source("a.jpg")}, false), TFileOperationResult::Done);
    EXPECT_FALSE(QFile::exists(Source("a.jpg")));

    // Empties the record, so that the check after the next call speaks for that call alone.
    FUI->Confirmations.clear();
    EXPECT_EQ(DeleteFilesShellNoConfirm(FUI, {Source("Album")}, false, false), TFileOperationResult::Done);
    EXPECT_TRUE(FUI->Confirmations.isEmpty());
}

TEST_F(TDeleteFiles, WhatCannotGoToTheTrashGoesOnlyWhenAllowed) {
    // No trash folder can be made, because a file stands where the data folder should be. The home
    // stays on the files' own file system, so no trash at the top of a mount is tried.
    ASSERT_TRUE(WriteFile(FRoot.filePath("NoData"), "in the way"));
    // Covers the variable of the fixture until this test ends. It is destroyed before the fixture,
    // so the values are restored in the reverse order of setting.
    const TScopedEnvironment data("XDG_DATA_HOME", FRoot.filePath("NoData/share").toUtf8());
    // Qt 6.4 makes its "files" folder below the working folder then; that one is ours here.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FRoot.path()));

    // The last argument forbids the question, so an entry that cannot go to the trash is left
    // where it is. The count of questions at the end confirms that none was asked here.
    EXPECT_EQ(DeleteFileShell(FUI, Source("a.jpg"), true, true), TFileOperationResult::Failed);
    EXPECT_TRUE(QFile::exists(Source("a.jpg")));

    FUI->ForGoodAnswer = false;
    // Now the question is asked and answered with no. The result is Failed, unlike a refused
    // confirmation, which gives Cancelled.
    EXPECT_EQ(DeleteFileShell(FUI, Source("a.jpg"), true, false), TFileOperationResult::Failed);
    EXPECT_TRUE(QFile::exists(Source("a.jpg")));

    FUI->ForGoodAnswer = true;
    EXPECT_EQ(DeleteFilesShellNoConfirm(FUI, {Source("a.jpg"), Source("Album")}, true, false),
              TFileOperationResult::Done);
    EXPECT_EQ(Entries(FSource), QStringList());
    // One question comes from the refused call and two from the allowed one, a separate question
    // for each entry.
    EXPECT_EQ(FUI->ForGoodQuestions, (QStringList{Source("a.jpg"), Source("a.jpg"), Source("Album")}));
    // The working folder belongs to the whole process, so later tests would inherit it. The checks
    // since the change are EXPECT, which do not leave the test when they fail, so this line is
    // still reached.
    QDir::setCurrent(current);
}

TEST_F(TDeleteFiles, ProtectedAndUnusablePathsStay) {
    ASSERT_TRUE(WriteFile(FHome + QStringLiteral("/keep.txt"), "keep"));
    // The home itself, the same home spelled with "..", a folder that contains the home, a
    // relative path and an empty one. The second shows that paths are compared after they are
    // resolved, the third that parents of the home are protected too.
    const QStringList refused[] = {{FHome},
                                   {FHome + QStringLiteral("/../Home")},
                                   {FRoot.path()},
                                   {QStringLiteral("Source/a.jpg")},
                                   {QString()}};
    for (const QStringList& files : refused) {
        SCOPED_TRACE(files.join(", ").toStdString());
        // Protection must not depend on the way of deleting, so the trash is tried as well.
        for (const bool toTrash : {false, true}) {
            EXPECT_EQ(DeleteFilesShellNoConfirm(nullptr, files, toTrash, true), TFileOperationResult::Failed);
            EXPECT_EQ(ReadFile(FHome + QStringLiteral("/keep.txt")), "keep");
            EXPECT_TRUE(QFile::exists(Source("a.jpg")));
        }
    }
}

TEST_F(TDeleteFiles, MissingEntriesAreErrors) {
    // Skipping the missing entry lets the next one be deleted, and the result is Done. Without an
    // interface, as in the last call, the same error gives Failed.
    FUI->ErrorAnswer = TFileErrorAnswer::Skip;

    EXPECT_EQ(DeleteFilesShellNoConfirm(FUI, {Source("missing.jpg"), Source("a.jpg")}, false, false),
              TFileOperationResult::Done);
    EXPECT_EQ(FUI->Errors, QStringList{Source("missing.jpg")});
    EXPECT_FALSE(QFile::exists(Source("a.jpg")));

    EXPECT_EQ(DeleteFileShell(nullptr, Source("missing.jpg"), false, true), TFileOperationResult::Failed);
}

} // namespace
