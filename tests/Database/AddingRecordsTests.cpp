/*
 * Tests how pictures get into the collection: refusing small ones, filling the row, encrypting
 * thumbnails, handling copies and groups, and announcing the result. Most tests write a JPEG,
 * collect its information with GetMediaInfoForFile, pass both to DatabaseUpdateManager and then
 * read the columns back from the database. TAddedRecorder listens to the collection events
 * meanwhile, and TSkipOrAddQuestions answers the group questions a user would otherwise get. The
 * information must be collected before a record is added, because it carries the thumbnail, the
 * hash and the number of records with the same picture.
 */
#include "RecordTestSupport.h"
#include "uBitmap.h"
#include "uCRC32.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBFiles.h"
#include "uDatabaseUpdateManager.h"
#include "uFileAssociations.h"
#include "uGroupReplace.h"
#include "uGroups.h"
#include "uImageHashStorage.h"
#include "uMediaRepository.h"
#include "uPixelFormat.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The events raised while it lives, with the thread each arrived on.
class TAddedRecorder : public QObject {
public:
    TAddedRecorder() { CollectionEvents().Subscribe(this, Handler()); }
    // The handler is built again from the same object and method, not stored. Leaving it
    // subscribed would let a later event call a destroyed recorder.
    ~TAddedRecorder() override { CollectionEvents().Unsubscribe(this, Handler()); }
    void Changed(QObject*, int id, const TChangedFields& fields, const TEventValues& values) {
        // IsMainThread is asked here, inside the callback, because only this call runs on the
        // thread that delivers the event.
        TEvent event{id, fields, values, IsMainThread(), QByteArray()};
        if (values.JPEGImage)
            event.Thumbnail = values.JPEGImage->Bytes();
        event.Values.JPEGImage = nullptr; // borrowed only for the call
        Events.push_back(event);
    }
    struct TEvent {
        int ID;
        TChangedFields Fields;
        TEventValues Values;
        bool OnMainThread;
        // A copy of the thumbnail's bytes, made because the image itself may not outlive the
        // callback. It stays empty when the event carries no image.
        QByteArray Thumbnail;
    };
    std::vector<TEvent> Events;

private:
    TDBEventHandler Handler() { return TDBEventHandler(this, &TAddedRecorder::Changed); }
};

// Skips every group whose code is "Skip" and adds the others to the collection.
class TSkipOrAddQuestions : public IGroupReplaceQuestions {
public:
    // Both kinds of question go to Answer, so a test gets the same decision whether or not the
    // group comes with a picture.
    void ShowGroupReplace(const std::shared_ptr<IDBContext>&, const TGroup& group, bool,
                          TGroupAction& action) override {
        Answer(group, action);
    }
    void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>&, const TGroup& group, bool,
                                     TGroupAction& action) override {
        Answer(group, action);
    }
    void ShowError(const QString&, const QString&) override {}
    // The codes asked about, in order. Its size shows whether an earlier answer was reused.
    QStringList Asked;

private:
    void Answer(const TGroup& group, TGroupAction& action) {
        Asked.append(group.GroupCode);
        // Starts from a default action so that nothing the caller had in it survives into the
        // answer.
        action = TGroupAction();
        action.Action = group.GroupCode == QStringLiteral("Skip") ? TGroupAction::SkipGroup
                                                                  : TGroupAction::AddToCollection;
        // The target group repeats the code and name of the incoming one, so an added group keeps
        // its code and the tests can look for it in the item.
        action.OutGroup = std::make_unique<TGroup>();
        action.OutGroup->GroupCode = group.GroupCode;
        action.OutGroup->GroupName = group.GroupName;
    }
};

class AddingRecords : public TRecordFileTest {
protected:

    // What the updater does per file: information, then AddFile.
    bool Add(const QString& path, TMediaItem& item, TMediaInfo& info) {
        item.FileName = path;
        // Must run first, since AddFile takes the thumbnail, hash and further details from info.
        GetMediaInfoForFile(*FContext, path, false, info);
        return DatabaseUpdateManager::AddFile(FContext, item, info);
    }
    // For tests that only care whether the file was accepted; the item and its new ID are dropped.
    bool Add(const QString& path) {
        TMediaItem item;
        TMediaInfo info;
        return Add(path, item, info);
    }

    // Counts the rows with plain SQL on the collection file, so the result doesn't depend on what
    // the repository reports.
    qint64 RecordCount() {
        return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toLongLong();
    }
};

TEST_F(AddingRecords, SmallPictureIsRefusedUnlessTheSettingIsOff) {
    const QString path = WriteJpeg(QStringLiteral("small.jpg"), Noise(200, 300, 1));
    // 200 x 300 is too small under the setting, while the 320 x 240 pictures of the other tests
    // pass. A refusal must return false and leave no row behind.
    EXPECT_FALSE(Add(path));
    EXPECT_EQ(RecordCount(), 0);

    // The same file is added again, so only the setting can account for the different result.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("DontAddSmallImages"), false);
    TMediaItem item;
    TMediaInfo info;
    EXPECT_TRUE(Add(path, item, info));
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Width")).toInt(), 200);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Height")).toInt(), 300);
}

TEST_F(AddingRecords, StoresTheRowFromItemAndInformation) {
    const QString path = WriteJpeg(QStringLiteral("row.jpg"), Noise(320, 240, 2));
    TMediaItem item;
    item.Comment = QStringLiteral("by the sea");
    item.Rating = 4;
    item.KeyWords = QStringLiteral("sea sand");
    item.Access = 1;
    item.Include = true;
    TMediaInfo info;
    ASSERT_TRUE(Add(path, item, info));
    // AddFile writes the new record's ID into the item; the column checks below depend on it.
    ASSERT_GT(item.ID, 0);

    EXPECT_EQ(Column(item.ID, QStringLiteral("Name")).toString(), QStringLiteral("row.jpg"));
    EXPECT_EQ(Column(item.ID, QStringLiteral("FFileName")).toString(), path);
    // FolderPathCRC is given the path of the file, not that of its folder.
    EXPECT_EQ(Column(item.ID, QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(path, true));
    EXPECT_EQ(Column(item.ID, QStringLiteral("FileSize")).toLongLong(), QFileInfo(path).size());
    EXPECT_EQ(Column(item.ID, QStringLiteral("Comment")).toString(), item.Comment);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Rating")).toInt(), 4);
    EXPECT_EQ(Column(item.ID, QStringLiteral("KeyWords")).toString(), item.KeyWords);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Access")).toInt(), 1);
    // 0 marks an ordinary record. The duplicate tests below expect 2 for an older copy.
    EXPECT_EQ(Column(item.ID, QStringLiteral("Attr")).toInt(), 0);
    EXPECT_EQ(Column(item.ID, QStringLiteral("PreviewSize")).toInt(), info.ThumbnailSize);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Thum")).toByteArray(), info.Thumbnail->Bytes());
    EXPECT_EQ(Column(item.ID, QStringLiteral("Histogram")).toByteArray().size(), 4104);
    // The cast gives the checksum the signed form in which toInt returns the column, so one with
    // its top bit set compares as the same negative number.
    EXPECT_EQ(Column(item.ID, QStringLiteral("StrThCrc")).toInt(), static_cast<qint32>(StringCRC(info.Hash)));
    EXPECT_EQ(Column(item.ID, QStringLiteral("StrTh")).toByteArray(), ImageHashToStored(info.Hash));
}

TEST_F(AddingRecords, DateComesFromExifElseFromTheFile) {
    const QString withExif = WriteJpeg(QStringLiteral("exif.jpg"), Noise(320, 240, 3),
                                       ExifSegment(6, QByteArray("2021:07:04 08:09:10")));
    TMediaItem item;
    TMediaInfo info;
    ASSERT_TRUE(Add(withExif, item, info));
    const TDateTime expected = DateTimeFromQDateTime(QDateTime(QDate(2021, 7, 4), QTime(8, 9, 10)));
    // The moment is split over two columns: the whole days go here and the fraction of the day
    // goes to aTime. For 08:09:10 the fraction is 29350 / 86400, about 0.3397.
    EXPECT_DOUBLE_EQ(Column(item.ID, QStringLiteral("DateToAdd")).toDouble(), std::floor(expected));
    // The tolerance of 1e-6 days is a little under a tenth of a second, enough for rounding in the
    // split but not for a wrong second.
    EXPECT_NEAR(Column(item.ID, QStringLiteral("aTime")).toDouble(), expected - std::floor(expected), 1e-6);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Rotated")).toInt(), 1); // orientation 6: 90° clockwise
    EXPECT_TRUE(Column(item.ID, QStringLiteral("IsDate")).toBool());
    EXPECT_TRUE(Column(item.ID, QStringLiteral("IsTime")).toBool());

    const QString plain = WriteJpeg(QStringLiteral("plain.jpg"), Noise(320, 240, 4));
    const QDateTime modified(QDate(2019, 2, 3), QTime(4, 5, 6));
    {
        // The file has to be open for its time to be set. The block closes it before the picture
        // is added, so the changed time is in place when the file is read.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // Fresh objects, so that no date or rotation from the first picture can carry over into this
    // one.
    TMediaItem plainItem;
    TMediaInfo plainInfo;
    ASSERT_TRUE(Add(plain, plainItem, plainInfo));
    const TDateTime fileTime = DateTimeFromQDateTime(modified);
    EXPECT_DOUBLE_EQ(Column(plainItem.ID, QStringLiteral("DateToAdd")).toDouble(), std::floor(fileTime));
    EXPECT_NEAR(Column(plainItem.ID, QStringLiteral("aTime")).toDouble(), fileTime - std::floor(fileTime),
                1e-6);
    // Without EXIF there is no rotation, but IsDate and IsTime are still set because the file's
    // modification time stands in for the date.
    EXPECT_EQ(Column(plainItem.ID, QStringLiteral("Rotated")).toInt(), 0);
    EXPECT_TRUE(Column(plainItem.ID, QStringLiteral("IsDate")).toBool());
    EXPECT_TRUE(Column(plainItem.ID, QStringLiteral("IsTime")).toBool());
}

// What the caller fills in wins over the EXIF data, which here offers another date and would give
// rotation 1. Day 40000 with time 0.25, six in the morning, must arrive unchanged. The rotation 10
// is binary 1010, whose low three bits are 2.
TEST_F(AddingRecords, GivenDateAndRotationAreKept) {
    const QString path = WriteJpeg(QStringLiteral("given.jpg"), Noise(320, 240, 5),
                                   ExifSegment(6, QByteArray("2021:07:04 08:09:10")));
    TMediaItem item;
    item.Date = 40000;
    item.Time = 0.25;
    item.IsDate = true;
    item.IsTime = true;
    item.Rotation = 8 + 2; // only the low three bits are a rotation
    TMediaInfo info;
    ASSERT_TRUE(Add(path, item, info));
    EXPECT_DOUBLE_EQ(Column(item.ID, QStringLiteral("DateToAdd")).toDouble(), 40000);
    EXPECT_DOUBLE_EQ(Column(item.ID, QStringLiteral("aTime")).toDouble(), 0.25);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Rotated")).toInt(), 2);
}

TEST_F(AddingRecords, EncryptedPictureGetsAnEncryptedThumbnail) {
    // The ciphers must be set up before the file is encrypted.
    InitCiphers();
    const QString path = WriteJpeg(QStringLiteral("secret.jpg"), Noise(320, 240, 6));
    const QString password = QStringLiteral("Open 9");
    ASSERT_EQ(CryptGraphicFileV3(path, password, 0), CryptResultOk);
    // The picture is encrypted in place, so its thumbnail can only be made if the password is
    // known to the session while the record is added.
    SessionPasswords().AddForSession(password);
    TAddedRecorder recorder;
    TMediaItem item;
    TMediaInfo info;
    const bool added = Add(path, item, info);
    // Cleared before the assertions, which leave the test when they fail and would otherwise pass
    // the password on to later tests.
    SessionPasswords().ClearSession();
    ASSERT_TRUE(added);
    ASSERT_TRUE(info.Thumbnail);

    const QByteArray blob = Column(item.ID, QStringLiteral("Thum")).toByteArray();
    // Only the stored bytes are encrypted; info keeps the plain thumbnail, so decrypting the
    // column must give the same bytes back.
    EXPECT_NE(blob, info.Thumbnail->Bytes());
    int version = 0;
    EXPECT_EQ(DecryptBlob(blob, password, version), info.Thumbnail->Bytes());
    EXPECT_EQ(version, 3);

    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_TRUE(recorder.Events[0].Values.IsEncrypted);
    // Listeners get the plain thumbnail together with the IsEncrypted flag and don't have to
    // decrypt it.
    EXPECT_EQ(recorder.Events[0].Thumbnail, info.Thumbnail->Bytes());
}

TEST_F(AddingRecords, NameWithCapitalsIsStoredAndFoundExactly) {
    ASSERT_TRUE(QDir(FFolder.path()).mkdir(QStringLiteral("Holiday")));
    const QString path = WriteJpeg(QStringLiteral("Holiday/IMG_Big.JPG"), Noise(320, 240, 7));
    TMediaItem item;
    TMediaInfo info;
    ASSERT_TRUE(Add(path, item, info));
    EXPECT_EQ(Column(item.ID, QStringLiteral("FFileName")).toString(), path);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Name")).toString(), QStringLiteral("IMG_Big.JPG"));
    EXPECT_EQ(FContext->MediaRepository()->FindIDByFileName(path), item.ID);
    // 0 means not found: the lookup distinguishes capitals, as paths on Linux do.
    EXPECT_EQ(FContext->MediaRepository()->FindIDByFileName(path.toLower()), 0);
}

TEST_F(AddingRecords, SecondCopyIsAddedAndTheOlderMarkedDuplicate) {
    // Both files are written from the same image, so the second matches the first by picture
    // although the names differ.
    const QImage picture = Noise(320, 240, 8);
    const QString first = WriteJpeg(QStringLiteral("first.jpg"), picture);
    TMediaItem firstItem;
    TMediaInfo firstInfo;
    ASSERT_TRUE(Add(first, firstItem, firstInfo));

    const QString second = WriteJpeg(QStringLiteral("second.jpg"), picture);
    TMediaItem item;
    item.FileName = second;
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, second, false, info);
    // The first record is the one match. Collecting the information for the second file does not
    // add a record for it.
    ASSERT_EQ(info.SameCount, 1);
    // Created after the first picture was added, so it sees only what AddDuplicateFile raises.
    TAddedRecorder recorder;
    ASSERT_TRUE(DatabaseUpdateManager::AddDuplicateFile(FContext, item, info));
    EXPECT_EQ(RecordCount(), 2);
    // The older record gets the duplicate mark 2 and the new one stays 0. Since the first file
    // still exists, both records remain.
    EXPECT_EQ(Column(firstItem.ID, QStringLiteral("Attr")).toInt(), 2);
    EXPECT_EQ(Column(item.ID, QStringLiteral("Attr")).toInt(), 0);
    // Adding one record and marking another gives a single event, and the Attr it carries is 2.
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_EQ(recorder.Events[0].Values.Attr, 2);
}

TEST_F(AddingRecords, VanishedSamePictureRecordIsMergedAndDeleted) {
    const QImage picture = Noise(320, 240, 9);
    const QString old = WriteJpeg(QStringLiteral("old.jpg"), picture);
    TMediaItem oldItem;
    oldItem.Comment = QStringLiteral("old note");
    oldItem.Rating = 3;
    oldItem.KeyWords = QStringLiteral("cat");
    oldItem.Groups = QStringLiteral("${A}[#Alpha#]");
    TMediaInfo oldInfo;
    ASSERT_TRUE(Add(old, oldItem, oldInfo));
    // Removing the file is what sets this test apart from the one before: the old record now
    // describes a picture that is gone, so it is merged into the new one.
    ASSERT_TRUE(QFile::remove(old));

    const QString moved = WriteJpeg(QStringLiteral("moved.jpg"), picture);
    TMediaItem item;
    item.FileName = moved;
    item.Comment = QStringLiteral("new note");
    item.KeyWords = QStringLiteral("dog");
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, moved, false, info);
    ASSERT_EQ(info.SameCount, 1);
    ASSERT_TRUE(DatabaseUpdateManager::AddDuplicateFile(FContext, item, info));

    EXPECT_EQ(RecordCount(), 1);
    // Reading a column of a deleted record gives an invalid value, which proves that this very row
    // is gone and not just that one row is left.
    EXPECT_FALSE(Column(oldItem.ID, QStringLiteral("ID")).isValid());
    // Both comments are kept, the new one first, with a line break between them.
    EXPECT_EQ(Column(item.ID, QStringLiteral("Comment")).toString(), QStringLiteral("new note\r\nold note"));
    // The new item has no rating or groups of its own, so both come from the old record. Keywords
    // are joined, again with the new ones first.
    EXPECT_EQ(Column(item.ID, QStringLiteral("Rating")).toInt(), 3);
    EXPECT_EQ(Column(item.ID, QStringLiteral("KeyWords")).toString(), QStringLiteral("dog cat"));
    EXPECT_EQ(Column(item.ID, QStringLiteral("Groups")).toString(), QStringLiteral("${A}[#Alpha#]"));
}

// The new record, the deletion of the vanished copy and the duplicate mark land together: when the
// last of them fails, the collection is as it was, nothing is announced, and the same add works
// once the write is allowed again.
TEST_F(AddingRecords, FailedDuplicateMergeLeavesTheCollectionAsItWas) {
    const QImage picture = Noise(320, 240, 11);
    TMediaItem keptItem;
    TMediaInfo keptInfo;
    ASSERT_TRUE(Add(WriteJpeg(QStringLiteral("kept.jpg"), picture), keptItem, keptInfo));
    const QString vanished = WriteJpeg(QStringLiteral("vanished.jpg"), picture);
    TMediaItem vanishedItem;
    TMediaInfo vanishedInfo;
    // Added through AddFile, which takes a second copy without marking the first; the kept record
    // is therefore still at 0 when the merge starts.
    ASSERT_TRUE(Add(vanished, vanishedItem, vanishedInfo));
    ASSERT_TRUE(QFile::remove(vanished));

    const QString added = WriteJpeg(QStringLiteral("added.jpg"), picture);
    // Builds the item and information anew on each call, so the second attempt can't benefit from
    // anything the failed one left in them.
    const auto addDuplicate = [&] {
        TMediaItem item;
        item.FileName = added;
        TMediaInfo info;
        GetMediaInfoForFile(*FContext, added, false, info);
        // Two records share the picture: one whose file exists and one whose file is gone. A
        // single call thus has to insert, delete and mark.
        EXPECT_EQ(info.SameCount, 2);
        return DatabaseUpdateManager::AddDuplicateFile(FContext, item, info);
    };
    // The trigger aborts any update that names the Attr column but lets inserts and deletes
    // through, so the failure strikes when the kept record is to be marked.
    TSQLiteConnection(FFile).ExecuteSQL(
        QStringLiteral("CREATE TRIGGER RefuseMarks BEFORE UPDATE OF Attr ON ImageTable "
                       "BEGIN SELECT RAISE(ABORT, 'marks refused'); END"));
    {
        // Lives only for the failed attempt, which must raise no event because its changes are
        // undone.
        TAddedRecorder recorder;
        EXPECT_FALSE(addDuplicate());
        EXPECT_TRUE(recorder.Events.empty());
    }
    EXPECT_EQ(RecordCount(), 2);
    // The count alone could hide a swap, one row deleted and one inserted, so the vanished record
    // is looked up by its ID.
    EXPECT_EQ(Column(vanishedItem.ID, QStringLiteral("ID")).toInt(), vanishedItem.ID);
    EXPECT_EQ(Column(keptItem.ID, QStringLiteral("Attr")).toInt(), 0);

    TSQLiteConnection(FFile).ExecuteSQL(QStringLiteral("DROP TRIGGER RefuseMarks"));
    EXPECT_TRUE(addDuplicate());
    // Still two rows, but different ones: the vanished record has made way for the new one.
    EXPECT_EQ(RecordCount(), 2);
    EXPECT_FALSE(Column(vanishedItem.ID, QStringLiteral("ID")).isValid());
    EXPECT_EQ(Column(keptItem.ID, QStringLiteral("Attr")).toInt(), 2);
}

TEST_F(AddingRecords, MergeWithExistedInfoTable) {
    // Each case merges the given values into a record that starts with comment "kept", rotation 3,
    // rating 2, keyword "red" and Include set. Empty text, rating 0 and rotation 0 or -1 count as
    // not given and leave the record's value alone. Include has no such state and is taken as it
    // is. Keywords are not doubled: "blue red" merged with "red" stays "blue red".
    struct TCase {
        const char* Name;
        QString Comment;
        qint32 Rotation;
        qint32 Rating;
        QString KeyWords;
        bool Include;
        bool Move;
        QString ExpectComment;
        qint32 ExpectRotation;
        qint32 ExpectRating;
        QString ExpectKeyWords;
        bool ExpectInclude;
    } cases[] = {
        {"nothing given keeps the record", "", 0, 0, "", true, false, "kept", 3, 2, "red", true},
        {"comments joined, values taken", "fresh", 1, 5, "blue red", true, false, "fresh\r\nkept", 1, 5,
         "blue red", true},
        {"rotation -1 is no rotation", "", -1, 0, "", true, false, "kept", 3, 2, "red", true},
        {"keywords gain the record's", "", 0, 0, "blue", true, false, "kept", 3, 2, "blue red", true},
        {"include cleared", "", 0, 0, "", false, false, "kept", 3, 2, "red", false},
        {"moved", "", 0, 0, "", true, true, "kept", 3, 2, "red", true},
    };
    // The mixed case shows that a move stores the path as given.
    const QString target = Path(QStringLiteral("Target.JPG"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new record for each case, so no case sees the merged values of the one before.
        const qint32 id = InsertImage(FFile, QStringLiteral("/gone/x.jpg"), 1,
                                      {{QStringLiteral("Comment"), QStringLiteral("kept")},
                                       {QStringLiteral("Rotated"), 3},
                                       {QStringLiteral("Rating"), 2},
                                       {QStringLiteral("KeyWords"), QStringLiteral("red")},
                                       {QStringLiteral("Include"), 1},
                                       {QStringLiteral("Attr"), 1}});
        TMediaItem item;
        item.FileName = target;
        item.Comment = c.Comment;
        item.Rotation = c.Rotation;
        item.Rating = c.Rating;
        item.KeyWords = c.KeyWords;
        item.Include = c.Include;
        TAddedRecorder recorder;
        // The expected result is false even though the merge succeeds, so success has to be judged
        // by the columns and the event.
        EXPECT_FALSE(DatabaseUpdateManager::MergeWithExistedInfo(FContext, id, c.Move, item));
        EXPECT_EQ(Column(id, QStringLiteral("Comment")).toString(), c.ExpectComment);
        EXPECT_EQ(Column(id, QStringLiteral("Rotated")).toInt(), c.ExpectRotation);
        EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), c.ExpectRating);
        EXPECT_EQ(Column(id, QStringLiteral("KeyWords")).toString(), c.ExpectKeyWords);
        EXPECT_EQ(Column(id, QStringLiteral("Include")).toBool(), c.ExpectInclude);
        EXPECT_EQ(Column(id, QStringLiteral("FFileName")).toString(),
                  c.Move ? target : QStringLiteral("/gone/x.jpg"));
        // Records start with Attr 1. A move sets it back to 0 along with the new path; a plain
        // merge leaves it.
        EXPECT_EQ(Column(id, QStringLiteral("Attr")).toInt(), c.Move ? 0 : 1);
        ASSERT_EQ(recorder.Events.size(), 1u);
        // Listeners are told to reload the record.
        EXPECT_TRUE(recorder.Events[0].Fields.Contains(cfReload));
        EXPECT_EQ(recorder.Events[0].ID, id);
    }
    TAddedRecorder recorder;
    TMediaItem item;
    // An unknown ID also returns false, so the absence of an event is what tells this case from a
    // successful merge.
    EXPECT_FALSE(DatabaseUpdateManager::MergeWithExistedInfo(FContext, 99999, true, item));
    EXPECT_TRUE(recorder.Events.empty());
}

TEST_F(AddingRecords, AddedEventArrivesOnTheGuiThread) {
    const QString path = WriteJpeg(QStringLiteral("worker.jpg"), Noise(320, 240, 10));
    TAddedRecorder recorder;
    TMediaItem item;
    item.Rating = 2;
    item.Comment = QStringLiteral("from a worker");
    TMediaInfo info;
    // Atomic because the main thread polls it while the worker runs. The plain variables item,
    // info and added are read only after join, which makes the worker's writes visible.
    std::atomic<bool> done = false;
    bool added = false;
    // Adds the picture off the main thread, as a background updater would, so the event has to
    // change threads to reach the recorder.
    std::thread worker([&] {
        added = Add(path, item, info);
        done = true;
    });
    // The main thread has to keep processing events, in turns of up to 10 ms, so that the event
    // can be delivered on it. Going straight to join would leave the event undelivered, and would
    // hang if the worker waits for it.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    ASSERT_TRUE(added);
    ASSERT_EQ(recorder.Events.size(), 1u);
    const auto& event = recorder.Events[0];
    // Recorded inside the callback, so this shows where the listener really ran.
    EXPECT_TRUE(event.OnMainThread);
    EXPECT_TRUE(event.Fields.Contains(cfAdded));
    // The ID comes both as the event's own argument and inside its values, and both must match the
    // ID written to the item.
    EXPECT_EQ(event.ID, item.ID);
    EXPECT_EQ(event.Values.ID, item.ID);
    EXPECT_EQ(event.Values.FileName, path);
    EXPECT_EQ(event.Values.Rating, 2);
    EXPECT_EQ(event.Values.Comment, QStringLiteral("from a worker"));
    EXPECT_FALSE(event.Values.IsEncrypted);
    EXPECT_EQ(event.Thumbnail, info.Thumbnail->Bytes());
}

TEST_F(AddingRecords, FileGroupsGoThroughTheReplacementOnce) {
    const auto questions = std::make_shared<TSkipOrAddQuestions>();
    // Returns the questions object that was set before, which is put back at the end because it is
    // shared by the whole program.
    const auto saved = SetGroupReplaceQuestions(questions);
    // Remembered answers outlive a single call and belong to no item, so those from earlier tests
    // must go first or the counts below would be wrong.
    DatabaseUpdateManager::ClearGroupsActions();

    TMediaItem item;
    item.Groups = QStringLiteral("${Own}[#Own#]");
    // With no groups in the file there is nothing to replace: no question is asked, and the item
    // keeps its own group unchanged.
    DatabaseUpdateManager::ProcessGroups(FContext, item, QString());
    EXPECT_TRUE(questions->Asked.isEmpty());
    EXPECT_EQ(item.Groups, QStringLiteral("${Own}[#Own#]"));

    // The file brings two groups. One is skipped and the other joins the item's own group, which
    // must survive.
    DatabaseUpdateManager::ProcessGroups(FContext, item, QStringLiteral("${Skip}[#Skipped#]${New}[#Fresh#]"));
    EXPECT_EQ(questions->Asked, QStringList({QStringLiteral("Skip"), QStringLiteral("New")}));
    EXPECT_TRUE(TGroups::CodeInGroupString(QStringLiteral("Own"), item.Groups));
    EXPECT_TRUE(TGroups::CodeInGroupString(QStringLiteral("New"), item.Groups));
    EXPECT_FALSE(TGroups::CodeInGroupString(QStringLiteral("Skip"), item.Groups));

    // Remembered: the next file is not asked about the same groups.
    TMediaItem next;
    DatabaseUpdateManager::ProcessGroups(FContext, next, QStringLiteral("${Skip}[#Skipped#]${New}[#Fresh#]"));
    // Still two questions in all, yet the remembered answers are applied: "New" is added and
    // "Skip" left out, as for the first file.
    EXPECT_EQ(questions->Asked.size(), 2);
    EXPECT_TRUE(TGroups::CodeInGroupString(QStringLiteral("New"), next.Groups));
    EXPECT_FALSE(TGroups::CodeInGroupString(QStringLiteral("Skip"), next.Groups));

    // Forgets the answers, so the same group is asked about again and the count rises from 2 to 3.
    DatabaseUpdateManager::ClearGroupsActions();
    TMediaItem after;
    DatabaseUpdateManager::ProcessGroups(FContext, after, QStringLiteral("${Skip}[#Skipped#]"));
    EXPECT_EQ(questions->Asked.size(), 3);
    // Leaves no remembered answers behind for the tests that follow.
    DatabaseUpdateManager::ClearGroupsActions();
    SetGroupReplaceQuestions(saved);
}

} // namespace
