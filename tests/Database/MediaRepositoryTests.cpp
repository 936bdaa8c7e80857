/*
 * Tests the media repository against a real collection file: rows go in by direct SQL helpers, a
 * repository call runs, and the outcome is read back from ImageTable as well as from recorded
 * change events. The fixture supplies a collection and a repository over the same file, so a test
 * can compare what was stored with what was announced. Exact, case-sensitive paths are a recurring
 * theme, since the folder checksum ignores case. The last test needs process-wide portable mode
 * and therefore runs its checks in a child process that reports through its exit code.
 */
#include "RepositoryTestSupport.h"
#include "uCRC32.h"
#include "uDBFiles.h"
#include "uImageHashStorage.h"
#include "uMediaRepository.h"
#include "uProgramInfo.h"
#include "uRuntime.h"
#include "uSpecialFolders.h"
#include "uStoredFileNames.h"

#include <QFile>

#include <cstdlib>

namespace {

class MediaRepository : public TRepositoryTest {
protected:
    // The base set-up has to run first, because the repository is built from the context it leaves
    // in FContext.
    void SetUp() override {
        TRepositoryTest::SetUp();
        FMedia = std::make_shared<TMediaRepository>(FContext);
    }

    // Bypasses the repository, so a test does not depend on the code it checks. The checksum is
    // taken from the full file path, with true telling FolderPathCRC that the path ends in a file
    // name; values adds or sets further columns.
    qint32 Insert(const QString& path, const QVariantMap& values = {}) {
        return InsertImage(FFile, path, FolderPathCRC(path, true), values);
    }

    // The column name is spliced into the SQL text, as an identifier cannot be bound as a
    // parameter. Pass column names written in the tests, not outside input.
    QString Column(const QString& column, qint32 id) const {
        return ReadValue(FFile, QStringLiteral("SELECT %1 FROM ImageTable WHERE ID = %2").arg(column).arg(id))
            .toString();
    }

    // Besides collecting IDs in the order of arrival, this checks that an event reports a deletion
    // and nothing else. The checks are non-fatal, so the list is still complete when one of them
    // fails.
    static QList<int> EventIDs(const TEventRecorder& events) {
        QList<int> ids;
        for (const auto& event : events.Events) {
            EXPECT_EQ(event.Fields, TChangedFields{cfDeleted});
            EXPECT_EQ(event.Values.ID, event.ID);
            ids.append(event.ID);
        }
        return ids;
    }

    std::shared_ptr<IMediaRepository> FMedia;
};

TEST_F(MediaRepository, FindsRecordsByTheirExactPath) {
    const qint32 id = Insert(QStringLiteral("/a/Photos/x.jpg"));
    EXPECT_EQ(FMedia->FindIDByFileName(QStringLiteral("/a/Photos/x.jpg")), id);
    // Zero is the answer for "no such record"; the two lookups differ from the stored path in the
    // case of the folder and of the file name.
    EXPECT_EQ(FMedia->FindIDByFileName(QStringLiteral("/a/photos/x.jpg")), 0) << "another file";
    EXPECT_EQ(FMedia->FindIDByFileName(QStringLiteral("/a/Photos/X.jpg")), 0) << "another file";
    EXPECT_EQ(FMedia->FindFileNameByID(id), QStringLiteral("/a/Photos/x.jpg"));
    EXPECT_TRUE(FMedia->FindFileNameByID(id + 1).isEmpty());

    // Gives Attr a value other than 0, so that the 0 expected after the move proves that moving a
    // record resets it.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Attr = 1")});
    FMedia->MoveRecordToPath(id, QStringLiteral("/b/Trip/Y.JPG"));
    // The expected checksum comes from the lower-case path although the record moved to
    // /b/Trip/Y.JPG: names keep their case, the folder checksum does not.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT FFileName, Name, Attr, FolderCRC FROM ImageTable")),
              QStringList{QStringLiteral("/b/Trip/Y.JPG|Y.JPG|0|%1")
                              .arg(FolderPathCRC(QStringLiteral("/b/trip/y.jpg"), true))});
    EXPECT_EQ(FMedia->FindIDByFileName(QStringLiteral("/b/Trip/Y.JPG")), id);
    EXPECT_EQ(FMedia->FindIDByFileName(QStringLiteral("/a/Photos/x.jpg")), 0);
}

TEST_F(MediaRepository, ColumnUpdatesAnnounceTheirValue) {
    const qint32 id = Insert(QStringLiteral("/a/x.jpg"));
    // One row per update method: the column it writes, the call, the field flag its event must
    // carry, and a reader that turns the matching event value into text, so that a single Stored
    // string serves for both database and event.
    struct TCase {
        const char* Column;
        std::function<void()> Update;
        TChangedField Field;
        QString Stored;
        std::function<QString(const TEventValues&)> Announced;
    };
    const TCase cases[] = {
        {"Access", [&] { FMedia->UpdateAccess(id, 1); }, cfAccess, QStringLiteral("1"),
         [](const TEventValues& v) { return QString::number(v.Access); }},
        {"Rotated", [&] { FMedia->UpdateRotation(id, 3); }, cfRotation, QStringLiteral("3"),
         [](const TEventValues& v) { return QString::number(v.Rotation); }},
        {"Rating", [&] { FMedia->UpdateRating(id, 5); }, cfRating, QStringLiteral("5"),
         [](const TEventValues& v) { return QString::number(v.Rating); }},
        {"Attr", [&] { FMedia->UpdateAttr(id, 2); }, cfAttr, QStringLiteral("2"),
         [](const TEventValues& v) { return QString::number(v.Attr); }},
        {"Links", [&] { FMedia->UpdateLinks(id, QStringLiteral("[a]=b")); }, cfLinks, QStringLiteral("[a]=b"),
         [](const TEventValues& v) { return v.Links; }},
    };
    for (const TCase& c : cases) {
        // A fresh recorder per case keeps earlier events out of the count. The size check below is
        // an ASSERT because the lines after it index the first event.
        TEventRecorder events;
        c.Update();
        EXPECT_EQ(Column(QString::fromLatin1(c.Column), id), c.Stored) << c.Column;
        ASSERT_EQ(events.Events.size(), 1u) << c.Column;
        EXPECT_EQ(events.Events[0].ID, id);
        EXPECT_EQ(events.Events[0].Values.ID, id);
        EXPECT_EQ(events.Events[0].Fields, TChangedFields{c.Field}) << c.Column;
        EXPECT_EQ(c.Announced(events.Events[0].Values), c.Stored) << c.Column;
    }
    // View counts are the exception: two increments take the column from 0 to 2 without an event.
    TEventRecorder quiet;
    FMedia->IncrementViewCount(id);
    FMedia->IncrementViewCount(id);
    EXPECT_EQ(Column(QStringLiteral("ViewCount"), id), QStringLiteral("2"));
    EXPECT_TRUE(quiet.Events.empty());
}

TEST_F(MediaRepository, MarkDeletedListGoesInListOrderWithOneEventEach) {
    const qint32 a = Insert(QStringLiteral("/a/1.jpg"));
    const qint32 b = Insert(QStringLiteral("/a/2.jpg"));
    const qint32 c = Insert(QStringLiteral("/a/3.jpg"));
    {
        // An empty list must be harmless: no event, and all three records stay active. The block
        // ends this recorder before the next one starts.
        TEventRecorder events;
        FMedia->MarkDeletedList({});
        EXPECT_TRUE(events.Events.empty());
        EXPECT_EQ(FMedia->CountActiveRecords(), 3);
    }
    TEventRecorder events;
    // Taken before the call, so the new time stamps cannot be earlier. Checking the minimum covers
    // all three rows at once.
    const TDateTime before = Now();
    // The order c, a, b differs from the order of insertion, so events sent in ID order would fail
    // the comparison.
    FMedia->MarkDeletedList({c, a, b});
    EXPECT_EQ(EventIDs(events), (QList<int>{c, a, b}));
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT Attr FROM ImageTable")),
              (QStringList{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4")}));
    EXPECT_GE(ReadValue(FFile, QStringLiteral("SELECT min(DateUpdated) FROM ImageTable")).toDouble(), before);
    EXPECT_EQ(FMedia->CountActiveRecords(), 0);

    events.Events.clear();
    // The record is already marked at this point, yet the single-record call still announces it,
    // and with the file name it was given.
    FMedia->MarkDeleted(QStringLiteral("/a/1.jpg"), a);
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Values.FileName, QStringLiteral("/a/1.jpg"));

    events.Events.clear();
    // Unlike marking, which sets Attr to 4 and keeps the row, this removes the rows; c alone
    // remains.
    FMedia->DeleteRecords({b, a});
    EXPECT_EQ(EventIDs(events), (QList<int>{b, a}));
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT ID FROM ImageTable")), QStringList{QString::number(c)});
}

TEST_F(MediaRepository, MarkFolderDeletedTakesOnlyTheFilesOfThatExactFolder) {
    const qint32 inFolder = Insert(QStringLiteral("/a/Photos/x.jpg"));
    const qint32 second = Insert(QStringLiteral("/a/Photos/y.jpg"));
    const qint32 subFolder = Insert(QStringLiteral("/a/Photos/2012/b.jpg"));
    const qint32 otherCase = Insert(QStringLiteral("/a/photos/c.jpg"));
    const qint32 longerName = Insert(QStringLiteral("/a/Photos2/d.jpg"));
    // Guards the test itself: if these checksums differed, the record in /a/photos would be
    // excluded by checksum alone and the path comparison would go untested. It also shows the
    // second argument at work, true for a file's path and false for a folder's.
    ASSERT_EQ(FolderPathCRC(QStringLiteral("/a/photos/c.jpg"), true),
              FolderPathCRC(QStringLiteral("/a/Photos"), false))
        << "the folder checksum alone cannot tell the case apart";

    for (const QString& folder : {QStringLiteral("/a/Photos"), QStringLiteral("/a/Photos/")}) {
        // Makes the records active again, since the first pass left two of them at 4 and the
        // second must start from the same state. The passes differ in the trailing slash, which
        // must not matter.
        Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Attr = 0")});
        TEventRecorder events;
        FMedia->MarkFolderDeleted(folder);
        EXPECT_EQ(EventIDs(events), (QList<int>{inFolder, second})) << folder.toStdString();
        for (const qint32 id : {inFolder, second})
            EXPECT_EQ(Column(QStringLiteral("Attr"), id), QStringLiteral("4"));
        // None of these may be touched: a file one level deeper, a folder differing in case, and a
        // folder whose name merely starts with the same text.
        for (const qint32 id : {subFolder, otherCase, longerName})
            EXPECT_EQ(Column(QStringLiteral("Attr"), id), QStringLiteral("0")) << id;
    }
    TEventRecorder events;
    FMedia->MarkFolderDeleted(QStringLiteral("/a/Empty"));
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(MediaRepository, FillItemsFromFoldersFillsTheFoldersLaterItemsFromOneSelect) {
    Insert(QStringLiteral("/a/Photos/x.jpg"), {{QStringLiteral("Rating"), 4}});
    Insert(QStringLiteral("/a/Photos/y.jpg"), {{QStringLiteral("Rating"), 2}});
    TMediaItemCollection items;
    items.Add(TMediaItem::CreateFromFile(QStringLiteral("/a/Photos/x.jpg")));
    // Loaded already, so it gets no select of its own: only the first item's select can fill it.
    items.Add(TMediaItem::CreateFromFile(QStringLiteral("/a/Photos/y.jpg")));
    items.Items(1).InfoLoaded = true;
    // A value that differs from the stored 2, so the check below shows that the record overwrites
    // what a loaded item held.
    items.Items(1).Rating = 9;
    // Has no record of its own; its folder differs from the stored one in case alone.
    items.Add(TMediaItem::CreateFromFile(QStringLiteral("/a/photos/x.jpg")));

    FMedia->FillItemsFromFolders(items);
    EXPECT_GT(items.Items(0).ID, 0);
    EXPECT_EQ(items.Items(0).Rating, 4);
    EXPECT_TRUE(items.Items(0).InfoLoaded);
    EXPECT_GT(items.Items(1).ID, 0);
    EXPECT_EQ(items.Items(1).Rating, 2);
    EXPECT_EQ(items.Items(2).ID, 0) << "a path in another case is another file";
    EXPECT_FALSE(items.Items(2).InfoLoaded);
}

TEST_F(MediaRepository, ReadItemInfoFindsTheRecordByIDOrByFolderAndName) {
    const qint32 id = Insert(QStringLiteral("/a/Photos/x.jpg"),
                             {{QStringLiteral("Rating"), 3}, {QStringLiteral("Thum"), TinyJpegBytes()}});
    const auto byPath = TMediaItem::CreateFromFile(QStringLiteral("/a/Photos/x.jpg"));
    // With true the thumbnail is read as well; the lookup by ID below passes false and gets none,
    // although the row holds one.
    ASSERT_TRUE(FMedia->ReadItemInfo(*byPath, true));
    EXPECT_EQ(byPath->ID, id);
    EXPECT_EQ(byPath->Rating, 3);
    EXPECT_EQ(byPath->Tag, 1);
    EXPECT_TRUE(byPath->HasThumbnail());

    // Carries nothing but the ID, so the file name expected below must come from the record.
    TMediaItem byId;
    byId.ID = id;
    ASSERT_TRUE(FMedia->ReadItemInfo(byId, false));
    EXPECT_EQ(byId.FileName, QStringLiteral("/a/Photos/x.jpg"));
    EXPECT_FALSE(byId.HasThumbnail());

    // A failed lookup returns false and must leave the item's ID and Tag at 0, where the
    // successful one set Tag to 1.
    const auto otherCase = TMediaItem::CreateFromFile(QStringLiteral("/a/photos/x.jpg"));
    EXPECT_FALSE(FMedia->ReadItemInfo(*otherCase, true));
    EXPECT_EQ(otherCase->ID, 0);
    EXPECT_EQ(otherCase->Tag, 0) << "left as it was";
}

TEST_F(MediaRepository, GetItemsWithSameHashComparesTheWholeHashLoneSurrogatesIncluded) {
    QString hash(100, QChar(0x0101));
    // A high surrogate with no low one after it, which is not valid UTF-16. A conversion that
    // replaces such units would alter the hash, so the stored form has to keep it.
    hash[7] = QChar(0xD800);
    QString other = hash;
    // Completes the pair at positions 7 and 8, so the two hashes differ in one unit of 100.
    other[8] = QChar(0xDC00);
    // Fills both columns the way a stored hash needs them. The cast keeps the checksum within a
    // signed 32-bit column value: 0xFFFFFFFF, for example, becomes -1.
    const auto hashValues = [](const QString& h) {
        return QVariantMap{{QStringLiteral("StrTh"), ImageHashToStored(h)},
                           {QStringLiteral("StrThCrc"), static_cast<qint32>(StringCRC(h))}};
    };
    const qint32 first = Insert(QStringLiteral("/a/1.jpg"), hashValues(hash));
    Insert(QStringLiteral("/a/2.jpg"), hashValues(other));
    const qint32 third = Insert(QStringLiteral("/b/3.jpg"), hashValues(hash));

    const std::unique_ptr<TMediaItemCollection> items = FMedia->GetItemsWithSameHash(hash);
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Items(0).ID, first);
    EXPECT_EQ(items->Items(1).ID, third);
    EXPECT_EQ(items->Items(0).ImageHash, hash);
    EXPECT_EQ(items->CurrentIndex(), 0);
    EXPECT_TRUE(items->Items(0).IsCurrent);
    // No match gives an empty collection rather than a null pointer, so the result can be used
    // directly.
    EXPECT_EQ(FMedia->GetItemsWithSameHash(QString(100, QChar(0x0202)))->Count(), 0);
}

TEST_F(MediaRepository, CountsActiveRecordsAndLoadsItemsByID) {
    EXPECT_EQ(FMedia->CountActiveRecords(), 0) << "a new collection";
    // The two loaders report an unknown ID differently: null for a single item, an empty
    // collection for the other.
    EXPECT_EQ(FMedia->LoadItemByID(1), nullptr);
    EXPECT_EQ(FMedia->LoadItemCollectionByID(1)->Count(), 0);

    const qint32 id = Insert(QStringLiteral("/a/1.jpg"), {{QStringLiteral("Rating"), 5}});
    Insert(QStringLiteral("/a/2.jpg"), {{QStringLiteral("Attr"), 4}});
    Insert(QStringLiteral("/a/3.jpg"), {{QStringLiteral("Attr"), 1}});
    // Attr 2 does not take a record out of the count, so this one and 1.jpg make the expected 2,
    // while Attr 4 and Attr 1 are left out.
    Insert(QStringLiteral("/a/4.jpg"), {{QStringLiteral("Attr"), 2}, {QStringLiteral("Access"), 1}});
    EXPECT_EQ(FMedia->CountActiveRecords(), 2) << "neither a missing nor a deleted one; a private twin counts";
    const std::unique_ptr<TMediaItem> item = FMedia->LoadItemByID(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FileName, QStringLiteral("/a/1.jpg"));
    EXPECT_EQ(item->Rating, 5);
    const std::unique_ptr<TMediaItemCollection> items = FMedia->LoadItemCollectionByID(id);
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Items(0).ID, id);
}

TEST_F(MediaRepository, ResetDateUpdatedReachesDeletedRecordsToo) {
    Insert(QStringLiteral("/a/1.jpg"), {{QStringLiteral("DateUpdated"), 45000.25}});
    Insert(QStringLiteral("/a/2.jpg"),
           {{QStringLiteral("DateUpdated"), 45001.0}, {QStringLiteral("Attr"), 4}});
    FMedia->ResetDateUpdated();
    // Day 0 is 1899-12-30, which puts 1900-01-01 at 2. Both rows, the one with a fraction of a day
    // and the one with Attr 4, must end at that value.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT DateUpdated FROM ImageTable")),
              (QStringList{QStringLiteral("2"), QStringLiteral("2")}))
        << "1900-01-01 is day 2";
}

// Portable mode holds for the whole process, so this runs in a child.
int PortableRoundTripResult() {
    // Comes before anything that builds or stores a path, as the mode decides how names are
    // written. The distinct return values from 3 to 8 tell which step failed, and 0 means success.
    SetFolderView(true);
    const TScopedUserSettings settings;
    const TScopedUpgradeUI upgradeUI;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Portable.lumoria"));
    if (!TDBScheme::CreateCollection(file))
        return 3;
    const QString path = GetProgramDirectory() + QStringLiteral("Pictures/Trip/a.jpg");
    // Files below the program folder lose that prefix; a path elsewhere stays absolute.
    if (ToStoredFileName(path) != QStringLiteral("Pictures/Trip/a.jpg") ||
        ToStoredFileName(QStringLiteral("/elsewhere/b.jpg")) != QStringLiteral("/elsewhere/b.jpg"))
        return 4;
    // The row holds the relative name but the checksum of the absolute path, and the lookup below
    // must find it by the absolute path.
    const qint32 id = InsertImage(file, QStringLiteral("Pictures/Trip/a.jpg"), FolderPathCRC(path, true));
    const auto media = std::make_shared<TMediaRepository>(std::make_shared<TDBContext>(file));
    if (media->FindIDByFileName(path) != id)
        return 5;
    const QString moved = GetProgramDirectory() + QStringLiteral("Pictures/B.jpg");
    media->MoveRecordToPath(id, moved);
    // This call returns the name as stored, thus relative, whereas LoadItemByID below gives the
    // full path back.
    if (media->FindFileNameByID(id) != QStringLiteral("Pictures/B.jpg"))
        return 6;
    const std::unique_ptr<TMediaItem> item = media->LoadItemByID(id);
    if (!item || item->FileName != moved || media->FindIDByFileName(moved) != id)
        return 7;
    // The record was moved from Pictures/Trip into Pictures itself, so marking that folder must
    // now reach it.
    media->MarkFolderDeleted(GetProgramDirectory() + QStringLiteral("Pictures"));
    if (ReadValue(file, QStringLiteral("SELECT Attr FROM ImageTable")).toInt() != 4)
        return 8;
    // Closes the connections before the temporary folder is removed on return; an open database
    // file can block its deletion on Windows.
    RemoveConnectionsForFile(file, true);
    return 0;
}

// Ends the child with the result, the folders and settings of the run removed.
void PortableRoundTrip() {
    // The result function has returned before _Exit runs, so its local objects are already
    // destroyed. _Exit then skips static destructors and exit handlers in the child.
    std::_Exit(PortableRoundTripResult());
}

TEST(MediaRepositoryDeathTest, PortableRecordsKeepNamesRelativeToTheProgramFolder) {
    // The style is a global flag, so it is saved here and put back afterwards for other death
    // tests. "threadsafe" starts the test program anew for the child instead of continuing from a
    // fork of the current state.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 0 is the sole success; the empty pattern accepts any error output.
    EXPECT_EXIT(PortableRoundTrip(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
