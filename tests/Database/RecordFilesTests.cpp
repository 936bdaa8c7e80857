/*
 * Checks that files and folders and their database records stay together through renames, and that
 * a folder's listing carries the records of its files. A test typically writes small files and
 * records through the fixture, calls one function, then reads back the disk, the record's columns
 * and the events collected by `TRenameEvents`. How a path is stored depends on the folder view, a
 * process-wide switch, so the tests that turn it on do so before the path is stored and turn it
 * off again through a scope guard.
 */
#include "RecordTestSupport.h"
#include "uPlatformFileOperations.h"
#include "uRecordFiles.h"
#include "uRuntime.h"
#include "uSpecialFolders.h"
#include "uStoredFileNames.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>

#include <sys/stat.h>

namespace {

TEST(RecordRotations, DeltaAndCombination) {
    // Rotations run from 0 to 3 and wrap at 4: from 3 to 1 is 1 - 3 = -2, which wraps to 2, and
    // turning 3 by 2 gives 5, which wraps to 1.
    EXPECT_EQ(GetRotationDelta(3, 1), 2);
    EXPECT_EQ(CombineRotations(3, 2), 1);
    for (qint32 from = 0; from < 4; ++from)
        for (qint32 to = 0; to < 4; ++to) {
            // The delta is the inverse of the combination: applied to the start it has to give the
            // target for all 16 pairs, negative differences included.
            EXPECT_EQ(CombineRotations(from, GetRotationDelta(from, to)), to) << from << " to " << to;
            EXPECT_EQ(CombineRotations(from, to), CombineRotations(to, from));
        }
}

TEST(NormalizeRecordFileName, CollapsesDoubledSeparatorsAfterTheFirstCharacter) {
    const struct {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"/home/ann//Photos/a.jpg", "/home/ann/Photos/a.jpg"},
        {"/home///ann/a.jpg", "/home/ann/a.jpg"},
        {"//server/share//a.jpg", "//server/share/a.jpg"},
        {"/a.jpg", "/a.jpg"},
        {"/Case/Kept.JPG", "/Case/Kept.JPG"},
    };
    // A pair at the very start, as in //server, is kept because it marks a network name; later
    // runs shrink to one separator, even three in a row. Letter case is left as it is.
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeRecordFileName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Expected)) << c.Name;
}

TEST(NormalizeRecordFileName, PortableNamesGainTheProgramFolderUnlessTheyExist) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("here.jpg"));
    ASSERT_TRUE(WriteBytes(existing, "x"));
    // The switch holds for the whole process, so the guard below turns it off even when a check
    // ends the test early; later tests would otherwise store relative names.
    SetFolderView(true);
    const auto restore = qScopeGuard([] { SetFolderView(false); });
    // Two changes meet here: the doubled separator collapses and the program folder is put in
    // front. The folder is joined without a separator, so GetProgramDirectory has to end in one.
    EXPECT_EQ(NormalizeRecordFileName(QStringLiteral("Trip//a.jpg")), GetProgramDirectory() + QStringLiteral("Trip/a.jpg"));
    EXPECT_EQ(NormalizeRecordFileName(existing), existing);
}

// The cfName events a rename gave its callback, in order.
struct TRenameEvents {
    struct TEvent {
        QObject* Owner;
        qint32 ID;
        TChangedFields Fields;
        TEventValues Values;
    };
    TRecordEventCallback Callback() {
        // The callback holds a pointer to this object, so the object has to stay alive and in
        // place for as long as the callback can be called.
        return [this](QObject* owner, qint32 id, const TChangedFields& fields, const TEventValues& values) {
            Events.push_back({owner, id, fields, values});
        };
    }
    std::vector<TEvent> Events;
};

class RecordFiles : public TRecordFileTest {
protected:
    // Hides the base's Record, hence the qualified call; an unqualified one would look here first.
    qint32 Record(const QString& path, qint32 rating = 0) {
        return TRecordFileTest::Record(path, {{QStringLiteral("Rating"), rating}});
    }
    // FFileName, Name and FolderCRC stand for the path.
    void ExpectRecordAt(qint32 id, const QString& path) {
        // The column holds the stored form, which can differ from the path, so the expected value
        // goes through the same conversion that made the record.
        EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(), ToStoredFileName(path));
        EXPECT_EQ(Column(id, QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(path, true)) << path.toStdString();
    }
};

TEST_F(RecordFiles, NamesThatQuoteOrMatchMoveWithTheirRecords) {
    // Names that change a statement when pasted into its text: quotes end a literal, % is a
    // wildcard of LIKE, `comment` is also a column's name, and the last one would set Rating to 5
    // and turn the rest of the statement, its condition included, into a comment.
    for (const QString& name : {QStringLiteral("say \"cheese\".jpg"), QStringLiteral("ann's.jpg"),
                                QStringLiteral("100% sun.jpg"), QStringLiteral("comment"),
                                QStringLiteral("x\", Rating=5 --.jpg")}) {
        const QString oldPath = Write(QStringLiteral("old/") + name);
        const qint32 id = Record(oldPath, 3);
        // The target lies one folder above the source, so the rename has to change the folder's
        // checksum as well as the name.
        const QString newPath = Path(QStringLiteral("new ") + name);
        TRenameEvents events;
        ASSERT_TRUE(RenameFileAndRecord(FContext, oldPath, newPath, false, id, events.Callback(), nullptr))
            << name.toStdString();
        EXPECT_FALSE(QFile::exists(oldPath));
        EXPECT_TRUE(QFile::exists(newPath));
        ExpectRecordAt(id, newPath);
        EXPECT_EQ(Column(id, QStringLiteral("Name")).toString(), QStringLiteral("new ") + name);
        EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 3) << "nothing else was written";
        ASSERT_EQ(events.Events.size(), 1u);
        EXPECT_EQ(events.Events[0].ID, id);
        EXPECT_TRUE(events.Events[0].Fields == TChangedFields{cfName});
        EXPECT_EQ(events.Events[0].Values.FileName, oldPath);
        EXPECT_EQ(events.Events[0].Values.NewName, newPath);
    }
    // Looks at the records of all rounds together: an update that lost its condition would have
    // reached the earlier ones too.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE Rating <> 3")).toInt(), 0);
}

TEST_F(RecordFiles, TakenTargetLeavesFileAndRecord) {
    const QString oldPath = Write(QStringLiteral("a.jpg"));
    const QString taken = Write(QStringLiteral("b.jpg"));
    const qint32 id = Record(oldPath);
    TRenameEvents events;
    EXPECT_FALSE(RenameFileAndRecord(FContext, oldPath, taken, false, id, events.Callback(), nullptr));
    EXPECT_TRUE(QFile::exists(oldPath));
    // `Write` puts the relative path into each file, so the content tells which file is now at the
    // target: the text of b.jpg proves that a.jpg did not replace it.
    QFile target(taken);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("picture b.jpg"));
    ExpectRecordAt(id, oldPath);
    EXPECT_TRUE(events.Events.empty());
}

// Another file system for the moves across one: the shared-memory folder when it is one.
QString OtherFileSystemFolder(const QString& near) {
    const QString shm = QStringLiteral("/dev/shm");
    const TPlatformEntry here = PlatformEntryInfo(near);
    const TPlatformEntry there = PlatformEntryInfo(shm);
    // Two paths are on different file systems when their device numbers differ. The result is
    // empty when the shared-memory folder is missing or on the same device, and the caller then
    // skips its test.
    return there.Kind == TPlatformEntryKind::Directory && there.Device != here.Device ? shm : QString();
}

TEST_F(RecordFiles, AcrossFileSystemsAFileIsCopiedAndAFolderRefused) {
    const QString other = OtherFileSystemFolder(FFolder.path());
    if (other.isEmpty())
        GTEST_SKIP() << "no second file system at hand";
    // Lies outside the fixture's folder, so it is a temporary folder of its own that cleans up
    // after itself.
    QTemporaryDir target(other + QStringLiteral("/RecordFilesXXXXXX"));
    ASSERT_TRUE(target.isValid());
    const QString oldPath = Write(QStringLiteral("far.jpg"));
    const qint32 id = Record(oldPath, 2);
    const QString newPath = target.filePath(QStringLiteral("far.jpg"));
    // A plain rename cannot cross file systems, so success here means that the content was copied
    // and the source removed; the checks below cover both halves and the record.
    ASSERT_TRUE(RenameFileAndRecord(FContext, oldPath, newPath, false, id, {}, nullptr));
    EXPECT_FALSE(QFile::exists(oldPath));
    QFile moved(newPath);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("picture far.jpg"));
    ExpectRecordAt(id, newPath);

    const QString folder = QFileInfo(Write(QStringLiteral("stays/a.jpg"))).path();
    const qint32 inFolder = Record(folder + QStringLiteral("/a.jpg"));
    // A folder has no record of its own, so the ID is 0. The refusal has to come before anything
    // is touched: the file inside and its record are both still at the old place.
    EXPECT_FALSE(RenameFileAndRecord(FContext, folder, target.filePath(QStringLiteral("stays")), false, 0, {}, nullptr));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a.jpg")));
    ExpectRecordAt(inFolder, folder + QStringLiteral("/a.jpg"));
}

TEST_F(RecordFiles, WithoutFileOperationOnlyTheRecordFollowsAndNamesStayEmpty) {
    // This file is never written, while the target exists already. A real rename would fail on
    // both counts, so success shows that the `true` passed below keeps the function away from the
    // disk.
    const QString oldPath = Path(QStringLiteral("gone.jpg"));
    const QString newPath = Write(QStringLiteral("moved/here.jpg"));
    const qint32 id = Record(oldPath, 2);
    TRenameEvents events;
    QObject owner;
    ASSERT_TRUE(RenameFileAndRecord(FContext, oldPath, newPath, true, id, events.Callback(), &owner));
    ExpectRecordAt(id, newPath);
    EXPECT_EQ(Column(id, QStringLiteral("Name")).toString(), QStringLiteral("here.jpg"));
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Owner, &owner);
    // No file was renamed, so the event carries no names; a receiver has the ID and the owner to
    // go by.
    EXPECT_TRUE(events.Events[0].Values.FileName.isEmpty());
    EXPECT_TRUE(events.Events[0].Values.NewName.isEmpty());
}

TEST_F(RecordFiles, FolderMoveRewritesEveryRecordBelowItAndNothingElse) {
    const QStringList below{QStringLiteral("p/Photos/a.jpg"), QStringLiteral("p/Photos/sub/b.jpg"),
                            QStringLiteral("p/Photos/sub/deep/c.jpg")};
    QList<qint32> ids;
    for (const QString& relative : below)
        ids.append(Record(Write(relative), 4));
    const QString root = FFolder.path();
    // Paths a loose comparison would catch: Photos2 begins like the folder's name, the mnt path
    // contains the whole old path further in, photos differs in case, Photo_ in its last
    // character, and the last one equals the folder's own path without being below it. They exist
    // as records only.
    const QStringList others{Path(QStringLiteral("p/Photos2/x.jpg")),
                             Path(QStringLiteral("mnt/b")) + root + QStringLiteral("/p/Photos/x.jpg"),
                             Path(QStringLiteral("p/photos/x.jpg")), Path(QStringLiteral("p/Photo_/x.jpg")),
                             Path(QStringLiteral("p/Photos"))};
    QList<qint32> otherIds;
    for (const QString& path : others)
        otherIds.append(Record(path));

    TRenameEvents events;
    // The folder itself has no record, so the ID is 0 and the records below it are found by their
    // paths.
    ASSERT_TRUE(RenameFileAndRecord(FContext, Path(QStringLiteral("p/Photos")), Path(QStringLiteral("p/Pictures")),
                                    false, 0, events.Callback(), nullptr));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("p/Pictures/sub/deep/c.jpg"))));
    for (int i = 0; i < below.size(); ++i) {
        QString moved = below[i];
        moved.replace(QStringLiteral("p/Photos/"), QStringLiteral("p/Pictures/"));
        ExpectRecordAt(ids[i], Path(moved));
        EXPECT_EQ(Column(ids[i], QStringLiteral("Rating")).toInt(), 4);
    }
    for (int i = 0; i < others.size(); ++i)
        ExpectRecordAt(otherIds[i], others[i]);

    // One per record, then the rename's own.
    ASSERT_EQ(events.Events.size(), 4u);
    QStringList newNames;
    for (int i = 0; i < 3; ++i) {
        // The ID is 0 even though a record moved, so FileName and NewName are what identifies the
        // picture.
        EXPECT_EQ(events.Events[i].ID, 0);
        EXPECT_TRUE(events.Events[i].Fields == TChangedFields{cfName});
        // The events follow the order in which the records were added, which is also the order of
        // their paths, so the index into `below` fits.
        EXPECT_EQ(events.Events[i].Values.FileName, Path(below[i]));
        newNames.append(events.Events[i].Values.NewName);
    }
    EXPECT_TRUE(newNames.contains(Path(QStringLiteral("p/Pictures/sub/deep/c.jpg"))));
    EXPECT_EQ(events.Events[3].Values.NewName, Path(QStringLiteral("p/Pictures")));
}

TEST_F(RecordFiles, FolderRecordsMoveWithoutAnyFolderLeft) {
    // Neither folder is made on disk, and the record is expected to keep its old path. The next
    // two tests of MoveFolderRecords make the source folder first.
    const qint32 id = Record(Path(QStringLiteral("nowhere/a.jpg")));
    MoveFolderRecords(FContext, Path(QStringLiteral("nowhere")), Path(QStringLiteral("elsewhere")), {}, {}, nullptr);
    ExpectRecordAt(id, Path(QStringLiteral("nowhere/a.jpg")));
}

TEST_F(RecordFiles, AFailingFolderMoveIsShownInAMessageBox) {
    // Made so that the move gets as far as the collection; without a folder on disk the records
    // are left alone, as the test above expects, and no error would arise.
    QDir().mkpath(Path(QStringLiteral("here")));
    const QString broken = Path(QStringLiteral("Broken.lumoria"));
    // The file is no database, so the first access to it fails.
    ASSERT_TRUE(WriteBytes(broken, "no collection"));
    const auto context = std::make_shared<TDBContext>(broken);
    // Catches the message boxes while it lives, so none waits for a click. MoveFolderRecords
    // returns nothing, which leaves the box as the sign of failure to check.
    const TScopedMessageBoxes boxes;
    MoveFolderRecords(context, Path(QStringLiteral("here")), Path(QStringLiteral("there")), {}, {}, nullptr);
    // Stands before the assertion below, which would leave the test early and keep the connection
    // to the broken file open.
    RemoveConnectionsForFile(broken, true);
    ASSERT_EQ(boxes.Boxes->Requests.size(), 1);
    EXPECT_EQ(boxes.Boxes->Requests[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.Boxes->Requests[0].Icon, TD_ICON_ERROR);
    EXPECT_FALSE(boxes.Boxes->Requests[0].Content.isEmpty());
}

TEST_F(RecordFiles, FolderProgressReachesTheCallerEveryRowFirstThenEveryTenth) {
    QDir().mkpath(Path(QStringLiteral("many")));
    // Records without files are enough here, since the move rewrites paths in the collection; the
    // folder alone has to exist.
    for (int i = 0; i < 25; ++i)
        Record(Path(QStringLiteral("many/%1.jpg").arg(i)));
    QStringList calls;
    TRecordProgressCallbacks progress;
    // The callbacks write to `calls` by reference. They run before MoveFolderRecords returns, so
    // the list is complete when it is compared.
    progress.SetMaximum = [&](QObject*, qint64 maximum) { calls.append(QStringLiteral("max %1").arg(maximum)); };
    progress.Show = [&](QObject*) { calls.append(QStringLiteral("show")); };
    progress.SetPosition = [&](QObject*, qint64 position) { calls.append(QString::number(position)); };
    progress.Close = [&](QObject*) { calls.append(QStringLiteral("close")); };
    MoveFolderRecords(FContext, Path(QStringLiteral("many")), Path(QStringLiteral("more")), progress, {}, nullptr);
    // With 25 rows the maximum is set before the window shows, rows 1 to 10 are reported one by
    // one, then the multiples of ten, here 20. Row 25 is not reported: the window simply closes
    // after it.
    EXPECT_EQ(calls.join(u' '), QStringLiteral("max 25 show 1 2 3 4 5 6 7 8 9 10 20 close"));
}

TEST_F(RecordFiles, PortableRecordsStayRelativeToTheProgramFolder) {
    // Has to lie inside the program folder, because the names of other places cannot be shortened
    // to it.
    QTemporaryDir inProgram(GetProgramDirectory() + QStringLiteral("RecordFilesXXXXXX"));
    ASSERT_TRUE(inProgram.isValid());
    const QString oldPath = inProgram.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(WriteBytes(oldPath, "a"));
    const QString newPath = inProgram.filePath(QStringLiteral("b.jpg"));
    const QString relative = QDir(GetProgramDirectory()).relativeFilePath(newPath);
    // Turned on before Record, which stores the path in the form valid at that moment; the check
    // below expects a name without a leading slash.
    SetFolderView(true);
    const auto restore = qScopeGuard([] { SetFolderView(false); });
    const qint32 id = Record(oldPath);
    EXPECT_FALSE(Column(id, QStringLiteral("FFileName")).toString().startsWith(u'/'));
    ASSERT_TRUE(RenameFileAndRecord(FContext, oldPath, newPath, false, id, {}, nullptr));
    // The rename has to write the relative form again, not the full path it was called with, while
    // the checksum of the folder is still that of the full path.
    EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(), relative);
    EXPECT_EQ(Column(id, QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(newPath, true));
}

class FolderFileList : public RecordFiles {};

TEST_F(FolderFileList, PrivatePicturesAreLeftOutAndTheIndexCountsListedFiles) {
    const QString a = Write(QStringLiteral("f/a.jpg"));
    const QString b = Write(QStringLiteral("f/b.jpg"));
    const QString c = Write(QStringLiteral("f/c.jpg"));
    const QString hidden = Write(QStringLiteral("f/.d.jpg"));
    Write(QStringLiteral("f/notes.txt"));
    // A folder whose name passes the mask, to show that the kind of entry counts and not just its
    // extension.
    QDir().mkpath(Path(QStringLiteral("f/sub.jpg")));
    // The value 1 in Access marks the record as private; the file itself is as ordinary as the
    // others.
    const qint32 privateId = InsertImage(FFile, ToStoredFileName(a), FolderPathCRC(a, true),
                                         {{QStringLiteral("Access"), 1}});
    const qint32 cId = InsertImage(FFile, ToStoredFileName(c), FolderPathCRC(c, true),
                                   {{QStringLiteral("Rating"), 5}, {QStringLiteral("Comment"), QStringLiteral("sea")}});
    TMediaItemCollection items;
    int index = -1;
    // The mask lists the accepted extensions between bars. `c` is the file to find again: its
    // index is counted in the finished list, where .d.jpg is 0, b.jpg is 1 and c.jpg is 2.
    GetFolderFileList(FContext, c, QStringLiteral("|.jpg|.png|"), index, items);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Items(0).FileName, hidden);
    EXPECT_EQ(items.Items(1).FileName, b);
    EXPECT_EQ(items.Items(2).FileName, c);
    EXPECT_EQ(index, 2) << "the private a.jpg is not counted";
    EXPECT_EQ(items.CurrentIndex(), 2);
    EXPECT_EQ(items.Items(2).ID, cId);
    EXPECT_EQ(items.Items(2).Rating, 5);
    EXPECT_EQ(items.Items(2).Comment, QStringLiteral("sea"));
    // A file without a record is listed all the same, with ID 0.
    EXPECT_EQ(items.Items(1).ID, 0);
    for (int i = 0; i < items.Count(); ++i)
        EXPECT_TRUE(items.Items(i).InfoLoaded);

    // Given a folder instead of a file there is nothing to point at, so the index is 0. The four
    // entries are .d.jpg, b.jpg, c.jpg and notes.txt; the private picture stays out under this
    // mask too.
    GetFolderFileList(FContext, Path(QStringLiteral("f")), AllFilesMask, index, items);
    EXPECT_EQ(items.Count(), 4) << "the text file too";
    EXPECT_EQ(index, 0);

    // Asked to show private pictures, the list keeps a.jpg, with its record.
    GetFolderFileList(FContext, c, QStringLiteral("|.jpg|.png|"), index, items, true);
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items.Items(1).FileName, a);
    EXPECT_EQ(items.Items(1).ID, privateId);
    // With a.jpg back in second place c.jpg moves from 2 to 3, so the index follows what is
    // listed.
    EXPECT_EQ(index, 3);
}

// The folder's names as a directory listing gives them: links as their targets, dangling links, pipes
// and hidden files kept, folders left out, in the explorer's order (by name, case aside); an extension
// passes in any letter case.
TEST_F(FolderFileList, ListsAsADirectoryListingByName) {
    const QString folder = Path(QStringLiteral("odd"));
    // b.jpg and B.JPG are two files here, which needs a file system that tells case apart. The
    // last two names end in the same extension in different case with a letter beyond ASCII, so
    // folding plain ASCII letters would miss one of them.
    for (const char* name : {"b.jpg", "B.JPG", "a.Jpg", "\xc3\xa9.jpg", "z.jpg", "noext", ".hidden.jpg",
                             "photo.jpeg", "x.\xc3\x84RW", "y.\xc3\xa4rw"})
        Write(QStringLiteral("odd/") + QString::fromUtf8(name));
    QDir().mkpath(folder + QStringLiteral("/sub.jpg"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/b.jpg"), folder + QStringLiteral("/link.jpg")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/sub.jpg"), folder + QStringLiteral("/dirlink.jpg")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/dangling.jpg")));
    // Nothing opens the pipe for writing, so listing must not open its entries for reading: that
    // would block for good.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);

    // The collator's order can depend on the locale, so the expected lists are sorted with it too
    // instead of being written out in a fixed order.
    QCollator caseAside;
    caseAside.setCaseSensitivity(Qt::CaseInsensitive);
    const auto inOrder = [&caseAside](QStringList names) {
        // Names that are equal but for case, such as B.JPG and b.jpg, compare as the same, and a
        // stable sort leaves them in the order they came in. The lists handed in therefore have to
        // name B.JPG first.
        std::stable_sort(names.begin(), names.end(), caseAside);
        return names;
    };
    // QDir::System is what brings in the pipe and the dangling link; QDir::Files alone leaves them
    // out.
    const QStringList everything =
        inOrder(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
    // An extension has to match one between the bars as a whole: photo.jpeg does not pass .jpg.
    // The mask of two bares holds the empty extension, which belongs to names without a dot.
    const struct {
        const char* Name;
        QString Mask;
        QStringList Expected;
    } cases[] = {
        {"pictures", QStringLiteral("|.jpg|.\u00e4rw|"),
         inOrder({QStringLiteral(".hidden.jpg"), QStringLiteral("B.JPG"), QStringLiteral("a.Jpg"),
                  QStringLiteral("b.jpg"), QStringLiteral("dangling.jpg"), QStringLiteral("link.jpg"),
                  QStringLiteral("pipe.jpg"), QString::fromUtf8("x.\xc3\x84RW"),
                  QString::fromUtf8("y.\xc3\xa4rw"), QStringLiteral("z.jpg"),
                  QString::fromUtf8("\xc3\xa9.jpg")})},
        {"names without a dot", QStringLiteral("||"), {QStringLiteral("noext")}},
        {"everything", AllFilesMask, everything},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMediaItemCollection items;
        int index = -1;
        GetFolderFileList(FContext, folder, c.Mask, index, items);
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            names << QFileInfo(items.Items(i).FileName).fileName();
        EXPECT_EQ(names, c.Expected);
    }
    // Ten written files, link.jpg, dangling.jpg and pipe.jpg make 13. dirlink.jpg counts as a
    // folder because its target is one. The count also guards the comparison above against a
    // reference that came out too short.
    EXPECT_EQ(everything.size(), 13) << "the reference listing: every entry but the two folders";
}

TEST_F(FolderFileList, AFileOutsideAnyFolderIsListedAlone) {
    TMediaItemCollection items;
    int index = -1;
    // The folder does not exist, so there is nothing to list, and the given name becomes the one
    // item with index 0.
    GetFolderFileList(FContext, QStringLiteral("/no/such/place.jpg"), AllFilesMask, index, items);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Items(0).FileName, QStringLiteral("/no/such/place.jpg"));
    EXPECT_EQ(index, 0);

    // The empty relative path stands for the fixture's own folder, which holds no .jpg. The list
    // still has the item of the call before, so a count of 0 also shows that it is cleared first.
    GetFolderFileList(FContext, Path(QStringLiteral("")), QStringLiteral("|.jpg|"), index, items);
    EXPECT_EQ(items.Count(), 0) << "an empty folder lists nothing";
}

} // namespace
