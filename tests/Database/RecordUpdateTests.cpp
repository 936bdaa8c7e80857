/*
 * Checks how a record is brought up to date from its file, how it is stamped after a write and how
 * it is copied into another collection. Records start with values that the update has to replace
 * or leave alone; the tests then read the columns straight from the database and, in several
 * cases, the events from a `TEventRecorder`. Settings, session passwords and the portable program
 * probe are shared by the whole process, so a test that changes them has to put them back for the
 * next one.
 */
#include "RecordTestSupport.h"
#include "uCRC32.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBFiles.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uFileAssociations.h"
#include "uImageHashStorage.h"
#include "uMediaInfo.h"
#include "uMediaRepository.h"
#include "uRecordUpdate.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStoredFileNames.h"
#include "uStrongCrypt.h"
#include "uSyncFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>

namespace {

class RecordUpdate : public TRecordFileTest {
protected:
    // A record of the file as adding leaves it, with the picture's hash when asked.
    qint32 Record(const QString& path, bool withHash, const QVariantMap& values = {}) {
        QVariantMap row = values;
        // Needed where two records have to be recognised as the same picture; tests of a single
        // record pass false and spare the reading of the file.
        if (withHash) {
            TMediaInfo info;
            GetMediaInfoForFile(*FContext, path, true, info);
            // The column holds a signed 32-bit number, so the checksum is cast before it is
            // stored, and the comparisons further down cast the same way. Inserting replaces a
            // StrThCrc given in `values`.
            row.insert(QStringLiteral("StrThCrc"), static_cast<qint32>(StringCRC(info.Hash)));
        }
        return TRecordFileTest::Record(path, row);
    }
    // Reads the record anew at each call; an item loaded earlier does not follow later changes to
    // the table.
    std::unique_ptr<TMediaItem> Item(qint32 id) { return FContext->MediaRepository()->LoadItemByID(id); }
};

TEST_F(RecordUpdate, VanishedFileGivesFalseAndWritesNothing) {
    const QString path = WriteJpeg(QStringLiteral("gone.jpg"), Noise(320, 240, 1));
    // A width the picture does not have: still finding 7 at the end proves that nothing was
    // written.
    const qint32 id = Record(path, false, {{QStringLiteral("Width"), 7}});
    ASSERT_TRUE(QFile::remove(path));
    // Created after the record, right before the call under test, so the events it holds come from
    // that call.
    TEventRecorder recorder;
    const auto item = Item(id);
    EXPECT_FALSE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr));
    EXPECT_EQ(Column(id, QStringLiteral("Width")).toInt(), 7);
    EXPECT_EQ(Column(id, QStringLiteral("DateUpdated")).toDouble(), 0.0);
    EXPECT_TRUE(recorder.Events.empty());

    // Here the file exists and the record is what is missing: first an item whose ID was never
    // set, then an ID that no record has. Both have to fail without making a record.
    TMediaItem unrecorded;
    unrecorded.FileName = WriteJpeg(QStringLiteral("new.jpg"), Noise(320, 240, 2));
    EXPECT_FALSE(UpdateImageRecordEx(FContext, nullptr, unrecorded, nullptr)) << "no ID, no record";
    EXPECT_FALSE(UpdateImageRecord(FContext, nullptr, unrecorded.FileName, 12345));
}

TEST_F(RecordUpdate, RewritesThePictureValuesAndAnnouncesTheFullRecord) {
    const QString path = WriteJpeg(QStringLiteral("a.jpg"), Noise(320, 240, 3));
    // Attr 1 stands for a missing file and has to go, because the file is there. Rating 2 has to
    // survive, because the file brings no rating to replace it.
    const qint32 id = Record(path, false, {{QStringLiteral("Rating"), 2}, {QStringLiteral("Attr"), 1}});
    TEventRecorder recorder;
    ASSERT_TRUE(UpdateImageRecord(FContext, nullptr, path, id));

    // The expected values come from reading the file a second time with the same function, so the
    // test checks that they reach the right columns, not how they are worked out.
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, path, true, info);
    EXPECT_EQ(Column(id, QStringLiteral("Width")).toInt(), 320);
    EXPECT_EQ(Column(id, QStringLiteral("Height")).toInt(), 240);
    EXPECT_EQ(Column(id, QStringLiteral("FileSize")).toLongLong(), QFileInfo(path).size());
    EXPECT_EQ(Column(id, QStringLiteral("StrTh")).toByteArray(), ImageHashToStored(info.Hash));
    EXPECT_EQ(Column(id, QStringLiteral("StrThCrc")).toInt(), static_cast<qint32>(StringCRC(info.Hash)));
    EXPECT_EQ(Column(id, QStringLiteral("Thum")).toByteArray(), info.Thumbnail->Bytes());
    EXPECT_EQ(Column(id, QStringLiteral("Histogram")).toByteArray().size(), qsizetype(sizeof(info.Histogram)));
    // The exact moment is not known to the test, so it is enough that the stamp is far from the 0
    // of a record never updated.
    EXPECT_GT(Column(id, QStringLiteral("DateUpdated")).toDouble(), 40000.0);
    EXPECT_EQ(Column(id, QStringLiteral("Attr")).toInt(), 0) << "the file exists again";
    EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 2) << "no rating in the file";

    ASSERT_EQ(recorder.Events.size(), 1u);
    const auto& event = recorder.Events[0];
    EXPECT_EQ(event.ID, id);
    EXPECT_TRUE(event.Fields == (TChangedFields{cfFullRecord, cfAttr}));
    EXPECT_EQ(event.Values.FileName, path);
    // The event carries the new value, so a receiver need not read the record again to learn that
    // the file is back.
    EXPECT_EQ(event.Values.Attr, 0);
}

TEST_F(RecordUpdate, SecondExistingCopyGivesAttrTwo) {
    const QByteArray bytes = Jpeg(Noise(320, 240, 4));
    const QString first = Path(QStringLiteral("first.jpg"));
    const QString second = Path(QStringLiteral("second.jpg"));
    ASSERT_TRUE(WriteBytes(first, bytes));
    ASSERT_TRUE(WriteBytes(second, bytes));
    const qint32 firstId = Record(first, true);
    // Both files are on disk with the same bytes, but this record says that its file is missing.
    // The search for copies goes by the record, so the first update still gives 0.
    const qint32 secondId = Record(second, true, {{QStringLiteral("Attr"), 1}});
    const auto item = Item(firstId);
    ASSERT_TRUE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr));
    EXPECT_EQ(Column(firstId, QStringLiteral("Attr")).toInt(), 0) << "the other copy is a missing one";

    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Attr = 0 WHERE ID = %1").arg(secondId)});
    // The item is the one loaded before the change, yet the result becomes 2: the copies are
    // looked up in the table at each update.
    ASSERT_TRUE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr));
    EXPECT_EQ(Column(firstId, QStringLiteral("Attr")).toInt(), 2);
}

TEST_F(RecordUpdate, TakesDateRatingAndKeywordsFromTheFile) {
    const QString path =
        WriteJpeg(QStringLiteral("exif.jpg"), Noise(320, 240, 5), ExifSegment(6, "2019:07:14 10:30:00"));
    // Rating and keywords are added to the Exif data already in the file, and the date and
    // orientation of the segment have to come through the saving, as the checks below rely on
    // them.
    TExifData exif;
    ASSERT_TRUE(LoadExifFromFile(exif, path, true));
    exif.SetUserRating(4);
    exif.SetXPKeywords(QStringLiteral("beach dog"));
    exif.SaveToFile(path);
    // The record gets a rating and a keyword that differ from the file's, so that taking over the
    // file's values can be seen.
    const qint32 id = Record(path, false, {{QStringLiteral("Rating"), 1}, {QStringLiteral("KeyWords"), QStringLiteral("old")}});
    TEventRecorder recorder;
    const auto item = Item(id);
    ASSERT_TRUE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr));

    const TDateTime expected = DateTimeFromQDateTime(QDateTime(QDate(2019, 7, 14), QTime(10, 30)));
    // Date and time are kept apart: the whole days go to DateToAdd and the fraction of the day to
    // aTime. For 10:30 the fraction is 630 of 1440 minutes, which is 0.4375.
    EXPECT_DOUBLE_EQ(Column(id, QStringLiteral("DateToAdd")).toDouble(), std::floor(expected));
    // The tolerance is under a tenth of a second, enough for the rounding when the fraction is
    // split off a large number.
    EXPECT_NEAR(Column(id, QStringLiteral("aTime")).toDouble(), expected - std::floor(expected), 1e-6);
    EXPECT_EQ(Column(id, QStringLiteral("IsDate")).toInt(), 1);
    EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 4);
    EXPECT_EQ(Column(id, QStringLiteral("KeyWords")).toString(), QStringLiteral("beach dog"));
    EXPECT_EQ(Column(id, QStringLiteral("Rotated")).toInt(), 1) << "orientation 6 turns 90 degrees";
    ASSERT_EQ(recorder.Events.size(), 1u);
    const auto& fields = recorder.Events[0].Fields;
    for (const TChangedField field : {cfDate, cfTime, cfIsDate, cfIsTime, cfRating, cfKeyWords, cfRotation})
        EXPECT_TRUE(fields.Contains(field)) << int(field);
    // The file holds no comment, so the event must not announce one; receivers would take it for a
    // change.
    EXPECT_FALSE(fields.Contains(cfComment));
    EXPECT_EQ(recorder.Events[0].Values.Rating, 4);

    // Switched off, the file's values stay out.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("FixDateAndTime"), false);
    AppSettings().Exif().SetReadInfoFromExif(false);
    // Placed right after the switch, so a failing assertion below cannot leave reading turned off
    // for the tests that follow.
    const auto restore = qScopeGuard([] { AppSettings().Exif().SetReadInfoFromExif(true); });
    // The first update left 4 and the file's date in the record. They are reset, as unchanged
    // values would pass whether or not the file was read.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Rating = 1, DateToAdd = 0 WHERE ID = %1").arg(id)});
    // Loaded again because the old item does not know the values just written to the table.
    const auto again = Item(id);
    ASSERT_TRUE(UpdateImageRecordEx(FContext, nullptr, *again, nullptr));
    EXPECT_EQ(Column(id, QStringLiteral("Rating")).toInt(), 1);
    EXPECT_EQ(Column(id, QStringLiteral("DateToAdd")).toDouble(), 0.0);
}

// Fields the file holds none of: emptied by another program only when the program keeps them in the file
// and the file changed since the record read it; otherwise the program may never have written them.
TEST_F(RecordUpdate, KeywordsAndCommentTheFileNoLongerHoldsLeaveOnlyAfterAnEditElsewhere) {
    // Each row but the first takes away one of the two conditions, so dropping either check from
    // the update would make a row fail.
    const struct {
        const char* Name;
        bool SavedToTheFile;
        bool ChangedSinceTheRead;
        bool Emptied;
    } rows[] = {
        {"EditedElsewhere", true, true, true},
        {"NotKeptInTheFile", false, true, false},
        {"UnchangedSinceTheRead", true, false, false},
    };
    // Set up before the loop because the second row turns saving off; an assertion that ends the
    // test in that row would otherwise leave it off.
    const auto restore = qScopeGuard([] { AppSettings().Exif().SetSaveInfoToExif(true); });
    int n = 0;
    for (const auto& row : rows) {
        AppSettings().Exif().SetSaveInfoToExif(row.SavedToTheFile);
        // A file of its own for each row, with another picture, so that no row finds a copy or a
        // record of the one before.
        const QString path = WriteJpeg(QStringLiteral("texts%1.jpg").arg(++n), Noise(320, 240, 20 + n),
                                       ExifSegment(1, "2019:07:14 10:30:00"));
        // Taken from the file system rather than the clock, since the update compares the record's
        // stamp with the file's own time.
        const TDateTime written = DateTimeFromQDateTime(QFileInfo(path).lastModified());
        // The unit is a day: the record was last updated a day before the file was written, or a
        // day after it. So wide a gap leaves no doubt about the order even where file times are
        // coarse.
        const qint32 id =
            Record(path, false,
                   {{QStringLiteral("KeyWords"), QStringLiteral("beach sea")},
                    {QStringLiteral("Comment"), QStringLiteral("Boats")},
                    {QStringLiteral("DateUpdated"), row.ChangedSinceTheRead ? written - 1 : written + 1}});
        const auto item = Item(id);
        ASSERT_TRUE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr)) << row.Name;
        EXPECT_EQ(Column(id, QStringLiteral("KeyWords")).toString(),
                  row.Emptied ? QString() : QStringLiteral("beach sea"))
            << row.Name;
        EXPECT_EQ(Column(id, QStringLiteral("Comment")).toString(),
                  row.Emptied ? QString() : QStringLiteral("Boats"))
            << row.Name;
    }
}

TEST_F(RecordUpdate, EncryptedPictureKeepsAnEncryptedThumbnail) {
    // The ciphers have to be registered before the first encryption or decryption.
    InitCiphers();
    const QString path = WriteJpeg(QStringLiteral("secret.jpg"), Noise(320, 240, 6));
    const QString password = QStringLiteral("Open 9");
    ASSERT_EQ(CryptGraphicFileV3(path, password, 0), CryptResultOk);
    const qint32 id = Record(path, false);
    // Without the password in the session the update could not decrypt the picture to make its
    // thumbnail.
    SessionPasswords().AddForSession(password);
    const auto item = Item(id);
    const bool updated = UpdateImageRecordEx(FContext, nullptr, *item, nullptr);
    // Cleared before the result is asserted, which is why the result is kept in a variable: a
    // failing assertion would leave the test and hand the password on to the next one.
    SessionPasswords().ClearSession();
    ASSERT_TRUE(updated);

    int version = 0;
    // Opening the blob with the picture's own password shows that the thumbnail was encrypted with
    // it and not stored in the open.
    const QByteArray plain = DecryptBlob(Column(id, QStringLiteral("Thum")).toByteArray(), password, version);
    EXPECT_EQ(version, 3);
    // The right length or a readable header would not prove much, so the decrypted bytes have to
    // load as a JPEG.
    TJPEGImage thumbnail;
    EXPECT_TRUE(thumbnail.LoadFromBytes(plain));
}

TEST_F(RecordUpdate, ReadOnlyPortableCollectionGivesFalse) {
    const QString path = WriteJpeg(QStringLiteral("a.jpg"), Noise(320, 240, 7));
    const qint32 id = Record(path, false);
    // Only a path is needed to tell where the program would be; no such file is written. The
    // collection under the reserved name lies beside it.
    const QString program = Path(QStringLiteral("Lumoria"));
    const QString shared = Path(ReadOnlyPortableCollectionName);
    ASSERT_TRUE(WriteBytes(shared, "x"));
    // The missing write permission is what makes the collection count as read-only.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner));
    const auto item = Item(id);
    // Replaced after the record and the item are ready, so that the refusal concerns the update
    // alone and not the preparation.
    const TPortableProgramProbe saved = SetPortableProgramProbe([program] { return program; });
    const auto restore = qScopeGuard([saved] { SetPortableProgramProbe(saved); });
    EXPECT_FALSE(UpdateImageRecordEx(FContext, nullptr, *item, nullptr));
    // The record was made without a width, so 0 means that the update stopped before writing.
    EXPECT_EQ(Column(id, QStringLiteral("Width")).toInt(), 0);
}

TEST_F(RecordUpdate, MarkRecordUpdatedStampsOnlyThatRecord) {
    const qint32 stamped = Record(Path(QStringLiteral("a.jpg")), false);
    // A second record shows an update that reaches more than the ID it was given.
    const qint32 other = Record(Path(QStringLiteral("b.jpg")), false);
    MarkRecordUpdated(FContext, stamped);
    EXPECT_GT(Column(stamped, QStringLiteral("DateUpdated")).toDouble(), 40000.0);
    EXPECT_EQ(Column(other, QStringLiteral("DateUpdated")).toDouble(), 0.0);
}

TEST_F(RecordUpdate, MarkRecordWrittenTakesTheFileSizeAndHasTheFolderComparedAgain) {
    const QString path = WriteJpeg(QStringLiteral("a.jpg"), Noise(320, 240, 4));
    // A size of 3 bytes cannot be that of the JPEG, so the new value has to come from the file.
    const qint32 written = Record(path, false, {{QStringLiteral("FileSize"), 3}});
    const qint32 other = Record(WriteJpeg(QStringLiteral("b.jpg"), Noise(320, 240, 5)), false,
                                {{QStringLiteral("FileSize"), 3}});
    const QString cacheFile = GetFolderCacheFileName(FContext->FileName());
    // The cache knows folders by their full path with a closing slash; without it the entry would
    // not be the one to be dropped.
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    // Two entries, so the test can tell the removal of one folder from the emptying of the whole
    // cache.
    ASSERT_TRUE(SaveFolderCache(cacheFile, {{folder, 3}, {QStringLiteral("/elsewhere/"), 9}}));

    MarkRecordWritten(FContext, written, path);
    EXPECT_EQ(Column(written, QStringLiteral("FileSize")).toLongLong(), QFileInfo(path).size());
    EXPECT_GT(Column(written, QStringLiteral("DateUpdated")).toDouble(), 40000.0);
    EXPECT_EQ(Column(other, QStringLiteral("FileSize")).toLongLong(), 3);
    EXPECT_EQ(Column(other, QStringLiteral("DateUpdated")).toDouble(), 0.0);
    TFolderSizeCache cache;
    LoadFolderCache(cacheFile, cache);
    // The folder's entry is gone rather than corrected: without a remembered size the folder
    // counts as changed at the next comparison. b.jpg lies in the same folder, yet its record was
    // left alone.
    EXPECT_EQ(cache, (TFolderSizeCache{{QStringLiteral("/elsewhere/"), 9}}));
}

class CopyRecord : public RecordUpdate {};

TEST_F(CopyRecord, CutsThePathRecomputesChecksumsAndKeepsTheStoredThumbnail) {
    const QString source = Path(QStringLiteral("Export/Trip/a.jpg"));
    QDir().mkpath(Path(QStringLiteral("Export/Trip")));
    ASSERT_TRUE(WriteBytes(source, "a"));
    // These bytes load as no picture, so finding them unchanged proves that the thumbnail is
    // copied as stored, neither decrypted nor made anew. The length is given because the data is
    // binary.
    const QByteArray encryptedThumb = QByteArray("\x01\x02 encrypted thumbnail", 23);
    const QString hash = QStringLiteral("hash of a");
    // StrThCrc is left out and Attr says that the file is missing, although it was just written:
    // the copy has to work out both instead of taking them over.
    const qint32 id = Record(source, false,
                             {{QStringLiteral("Thum"), encryptedThumb},
                              {QStringLiteral("StrTh"), ImageHashToStored(hash)},
                              {QStringLiteral("Groups"), QStringLiteral("${1}[#Trip#]")},
                              {QStringLiteral("Rating"), 5},
                              {QStringLiteral("Attr"), 1}});
    const QString targetFile = Path(QStringLiteral("Target.lumoria"));
    WriteSampleCollection(targetFile);
    ASSERT_TRUE(TDBScheme::CreateCollection(targetFile));
    // Closes the connections to the second collection at the end of the test, before the fixture's
    // folder with the file goes away.
    const auto cleanup = qScopeGuard([targetFile] { RemoveConnectionsForFile(targetFile, true); });

    // The meaning of PathText depends on UsePath: false makes it a beginning to cut off, so
    // .../Export/Trip/a.jpg without .../Export/ leaves Trip/a.jpg; true makes it the complete new
    // name. With ChangePath false neither applies and the source path stays.
    const struct {
        bool ChangePath;
        bool UsePath;
        QString PathText;
        QString Expected;
    } cases[] = {
        {true, false, Path(QStringLiteral("Export/")), QStringLiteral("Trip/a.jpg")},
        {true, true, QStringLiteral("/new/b.jpg"), QStringLiteral("/new/b.jpg")},
        {false, false, QString(), source},
    };
    for (const auto& c : cases) {
        TCollectionQuery sourceRow = FContext->NewQuery(cmRead);
        SetSQL(*sourceRow, QStringLiteral("SELECT * FROM ImageTable WHERE ID = %1").arg(id));
        OpenDataSet(*sourceRow);
        qint32 newId = 0;
        // Starts with one group, while the record belongs to another one. The copy adds the
        // record's group to this collection, which gives the 2 expected at the end; a fresh object
        // for each case keeps the count from growing.
        TGroups groups = TGroups::CreateFromString(QStringLiteral("${2}[#Home#]"));
        {
            auto table = CreateCollectionTable(targetFile, tkImageTable);
            OpenDataSet(*table);
            // The new row has to be open for editing before the copy fills its fields, and it
            // reaches the database with PostDataSet; CopyRecordToDataSet itself does neither.
            table->Append();
            CopyRecordToDataSet(*sourceRow, *table, c.ChangePath, groups, c.PathText, c.UsePath);
            PostDataSet(*table);
            // The collection may hold other rows, so the new one is found by the highest ID, which
            // is right only after the post. The block then closes the table before the columns are
            // read.
            newId = ReadValue(targetFile, QStringLiteral("SELECT MAX(ID) FROM ImageTable")).toInt();
        }
        const auto value = [&](const QString& column) {
            return ReadValue(targetFile,
                             QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID = %2").arg(column).arg(newId));
        };
        EXPECT_EQ(value(QStringLiteral("FFileName")).toString(), c.Expected);
        EXPECT_EQ(value(QStringLiteral("Thum")).toByteArray(), encryptedThumb);
        EXPECT_EQ(value(QStringLiteral("Rating")).toInt(), 5);
        EXPECT_EQ(value(QStringLiteral("Attr")).toInt(), 0) << "the source file exists";
        // Cutting or replacing the path makes the old checksum of the folder wrong, so it is
        // computed from the new name, and the checksum of the hash with it.
        if (c.ChangePath) {
            EXPECT_EQ(value(QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(c.Expected, true));
            EXPECT_EQ(value(QStringLiteral("StrThCrc")).toInt(), static_cast<qint32>(StringCRC(hash)));
        } else {
            // With the path unchanged the stored checksum is still right and is copied along with
            // the other columns.
            EXPECT_EQ(value(QStringLiteral("FolderCRC")).toInt(), FolderPathCRC(source, true)) << "as stored";
        }
        EXPECT_EQ(groups.Count(), 2);
    }
}

} // namespace
