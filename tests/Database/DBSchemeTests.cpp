/*
 * Tests how a collection database is created, recognised by version, backed up and migrated from
 * version 2 to 3, always on real SQLite files in the test folder. The helpers at the top hold the
 * expected version-3 layout as text and build a populated version-2 file. The tests run a
 * TDBScheme entry point and then query the file itself, so layout, rows, keys and logs are
 * compared as plain string lists. Settings, upgrade window, backup clock and log are replaced or
 * captured by scoped objects, which have to be alive before the call under test and last until its
 * results are read.
 */
#include "SchemeTestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const QString ImageTableName = QStringLiteral("ImageTable");
// Month, day and second have one digit and the hour is past noon, so the name it gives, 2014-03-05
// 17-42-09, shows both zero padding and the 24-hour clock.
const QDateTime BackupTime(QDate(2014, 3, 5), QTime(17, 42, 9));

// The version-3 image table, every column NOT NULL but the key, Histogram and the ones named.
QStringList Version3Columns(const QStringList& nullable = {}) {
    // The order is part of the expectation: the result is compared as a list, so a column that
    // ends up in another position fails the test too.
    const QStringList names = {
        QStringLiteral("Name"),      QStringLiteral("FFileName"), QStringLiteral("Comment"),
        QStringLiteral("IsDate"),    QStringLiteral("DateToAdd"), QStringLiteral("Rating"),
        QStringLiteral("Thum"),      QStringLiteral("FileSize"),  QStringLiteral("KeyWords"),
        QStringLiteral("Groups"),    QStringLiteral("StrTh"),     QStringLiteral("StrThCrc"),
        QStringLiteral("Attr"),      QStringLiteral("Access"),    QStringLiteral("Width"),
        QStringLiteral("Height"),    QStringLiteral("Include"),   QStringLiteral("Links"),
        QStringLiteral("aTime"),     QStringLiteral("IsTime"),    QStringLiteral("FolderCRC"),
        QStringLiteral("Rotated"),   QStringLiteral("Colors"),    QStringLiteral("PreviewSize"),
        QStringLiteral("ViewCount"), QStringLiteral("Histogram"), QStringLiteral("DateUpdated")};
    QStringList columns = {QStringLiteral("ID")};
    for (const QString& name : names) {
        // Histogram stays nullable in every case. A caller passes further names only where a row
        // is known to keep a column from becoming NOT NULL, as Comment does in the migration test.
        const bool isNullable = name == QStringLiteral("Histogram") || nullable.contains(name);
        columns.append(isNullable ? name : name + QStringLiteral(" NOT NULL"));
    }
    return columns;
}

const QStringList Version3Indexes = {QStringLiteral("I_FolderCRC"), QStringLiteral("I_ID UNIQUE"),
                                     QStringLiteral("I_StrThCrc")};
// Each entry reads table|from|to|on_delete, the column order of the query in MappingForeignKeys,
// and ImageID comes before ObjectID because that query sorts by "from".
const QStringList MappingKeys = {QStringLiteral("ImageTable|ImageID|ID|CASCADE"),
                                 QStringLiteral("Objects|ObjectID|ObjectID|CASCADE")};

QStringList MappingForeignKeys(const QString& fileName) {
    // The column names table, from and to are SQL keywords and have to be quoted. The sort makes
    // the result independent of the order in which SQLite lists the keys.
    return ReadRows(fileName,
                    QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete "
                                   "FROM pragma_foreign_key_list('ObjectMapping') ORDER BY \"from\""));
}

QStringList ReadLines(const QString& fileName) {
    QFile file(fileName);
    // A file that can't be opened gives an empty list, so a missing error log shows up in the
    // caller as zero lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The name is put between quotes here and used twice, for Name and the path. Comment and crc go in
// as raw SQL, so the caller passes either NULL or a literal with its own quotes, such as 'first'.
// Owner and Collection are filled because the version-2 table still has them; Version3Columns
// lists neither.
QString ImageValues(const QString& name, const QString& comment, const QString& crc) {
    return QStringLiteral(
               "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Owner, Rating, Thum, "
               "FileSize, KeyWords, Groups, StrTh, StrThCrc, Attr, Collection, Access, Width, Height, "
               "Colors, Include, Links, aTime, IsTime, FolderCRC, Rotated) VALUES ('%1', '/p/%1', %2, 1, "
               "41000, 'owner', 3, x'FFD8', 10, 'k', 'g', x'4100', %3, 0, 'c', 0, 640, 480, 7, 1, ' ', "
               "0.5, 1, 12, 0)")
        .arg(name, comment, crc);
}

// A version-2 collection as the creation steps leave it: an image without its hash checksum, one
// without a comment that has a face area, and a third one deleted again.
void MakeVersion2Collection(const QString& fileName) {
    // The order matters: the version is stored in the settings table, and ObjectMapping can only
    // be made once ImageTable has its primary key on ID. ASSERT_TRUE returns from the function it
    // stands in, which is why this helper returns void.
    TDBScheme::CreateDatabaseFile(fileName);
    TDBScheme::ADOCreateSettingsTable(fileName);
    TDBScheme::ADOCreateImageTable(fileName);
    TDBScheme::ADOCreateGroupsTable(fileName);
    ASSERT_TRUE(TDBScheme::ADOCreateObjectsTable(fileName));
    ASSERT_TRUE(TDBScheme::ADOCreateObjectMappingTable(fileName));
    TDBScheme::SetCollectionVersion(fileName, 2);
    // The statements depend on each other. The images get the IDs 1, 2 and 3 in turn, deleting 3
    // leaves a gap at the end of the sequence, and the face area then refers to object 1 and image
    // 2, which must already exist.
    Execute(
        fileName,
        {ImageValues(QStringLiteral("a.jpg"), QStringLiteral("'first'"), QStringLiteral("NULL")),
         ImageValues(QStringLiteral("b.jpg"), QStringLiteral("NULL"), QStringLiteral("99")),
         ImageValues(QStringLiteral("c.jpg"), QStringLiteral("'gone'"), QStringLiteral("5")),
         QStringLiteral("DELETE FROM ImageTable WHERE ID = 3"),
         QStringLiteral(
             "INSERT INTO Objects (ObjectType, ObjectUniqID, ObjectName, RelatedGroups, BirthDate, "
             "Phone, Address, Company, JobTitle, IMNumber, Email, Sex, ObjectComment, CreateDate) "
             "VALUES (0, 'u', 'Ann', '', 0, '', '', '', '', '', '', 1, '', 41000)"),
         QStringLiteral("INSERT INTO ObjectMapping (ObjectID, [Left], [Right], [Top], [Bottom], ImageWidth, "
                        "ImageHeight, PageNumber, ImageID) VALUES (1, 10, 20, 30, 40, 640, 480, 0, 2)")});
}

QStringList Texts(const TUpgradeUILog& log) {
    QStringList texts;
    for (const QString& event : log.Events)
        if (event.startsWith(QStringLiteral("text ")))
            texts.append(event);
    return texts;
}

// The collection files and logs of the folder, without SQLite's own files.
QStringList CollectionFiles(const QString& folder) {
    // A backup also ends in .lumoria and the error list in .log, so either of them would appear
    // here as an extra entry. Sorting by name keeps the comparison stable.
    return QDir(folder).entryList({QStringLiteral("*.lumoria"), QStringLiteral("*.log")}, QDir::Files,
                                  QDir::Name);
}

using NewCollection = TCollectionTest;

TEST_F(NewCollection, IsAtVersion3WithTheDefaultRowTheLayoutAndTheIndexes) {
    const TScopedUserSettings settings;
    const TScopedUpgradeUI upgradeUI;
    ASSERT_TRUE(TDBScheme::CreateCollection(FFile));

    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 3);
    EXPECT_TRUE(TDBScheme::IsValidCollection(FFile));
    EXPECT_FALSE(TDBScheme::NeedsUpdate(FFile));
    EXPECT_FALSE(TDBScheme::IsCollectionFromNewerVersion(FFile));
    // The whole row is compared, so a changed default or an added settings column fails here.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT * FROM DBSettings")),
              QStringList{QStringLiteral("3|<null>|<null>|75|100|200|400")});
    EXPECT_EQ(TableColumns(FFile, ImageTableName), Version3Columns());
    EXPECT_EQ(TableIndexes(FFile, ImageTableName), Version3Indexes);
    EXPECT_EQ(TableIndexes(FFile, QStringLiteral("Objects")), QStringList{QStringLiteral("aObjectID")});
    EXPECT_EQ(TableIndexes(FFile, QStringLiteral("ObjectMapping")),
              QStringList{QStringLiteral("aObjectMappingID")});
    EXPECT_EQ(MappingForeignKeys(FFile), MappingKeys);
    EXPECT_EQ(CollectionFiles(FFolder.path()), QStringList{QStringLiteral("Photos.lumoria")})
        << "every step ran, so there is no error list, and no backup was asked for";

    const TUpgradeUILog& log = upgradeUI.UI->Log;
    // Checking and updating share one window: it is made once and its splash closed once, although
    // the three texts below report three separate passes.
    EXPECT_EQ(log.SplashClosed, 1);
    EXPECT_EQ(log.WindowsMade, 1);
    EXPECT_FALSE(log.OffMainThread);
    EXPECT_EQ(Texts(log),
              QStringList({QStringLiteral("text Check file, %"), QStringLiteral("text Upgdate file, %"),
                           QStringLiteral("text Check file, %")}));
    // The window must be shown before the first text is set; indexOf finds the first of the two
    // "Check file" texts.
    EXPECT_LT(log.Events.indexOf(QStringLiteral("show")),
              log.Events.indexOf(QStringLiteral("text Check file, %")));
    // Progress may repeat a value but not go back. It runs on one scale of 300 across the passes,
    // so 100 and 200 have to be reached on the way to 300/300, and a pass that started again from
    // 0 would break the sorting.
    EXPECT_TRUE(std::is_sorted(log.Progress.begin(), log.Progress.end()))
        << log.Events.join(u',').toStdString();
    EXPECT_TRUE(log.Progress.contains(100) && log.Progress.contains(200));
    EXPECT_TRUE(log.Events.contains(QStringLiteral("progress 300/300")));
    EXPECT_EQ(log.Events.last(), QStringLiteral("close"));
}

using CollectionUpgrade = TCollectionTest;

TEST_F(CollectionUpgrade, BacksUpAndMigratesAVersion2FileKeepingItsRowsAndFaceAreas) {
    MakeVersion2Collection(FFile);
    const TScopedUserSettings settings;
    const TScopedUpgradeUI upgradeUI;
    // Fixes the time that goes into the backup's name, so the exact path can be checked below.
    const TScopedBackupClock clock(BackupTime);
    const TLogCapture quiet;

    EXPECT_TRUE(CheckVersion(FFile));

    const QString backup = Path(QStringLiteral("Photos_2014-03-05 17-42-09.lumoria"));
    ASSERT_TRUE(QFileInfo::exists(backup));
    // The copy still has version 2 and the Owner column, which shows that it was taken before the
    // migration changed anything.
    EXPECT_EQ(ReadValue(backup, QStringLiteral("SELECT Version FROM DBSettings")), qint64(2));
    EXPECT_TRUE(TableColumns(backup, ImageTableName).contains(QStringLiteral("Owner")));

    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 3);
    // The image b.jpg has a NULL comment, so Comment can't become NOT NULL. That one step fails
    // and is logged, while the remaining steps run and the file still reaches version 3.
    EXPECT_EQ(TableColumns(FFile, ImageTableName), Version3Columns({QStringLiteral("Comment")}))
        << "the Comment step failed, the others put NOT NULL on their columns";
    EXPECT_EQ(TableIndexes(FFile, ImageTableName), Version3Indexes);
    // For a.jpg the NULL checksum becomes 0, while b.jpg keeps its 99. Colors was 7 in both rows
    // and is empty afterwards. The last two values are results of comparisons: 1 means that
    // DateUpdated has its default and that Histogram is NULL.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral(
                                  "SELECT ID, Name, Comment, StrThCrc, Colors, PreviewSize, ViewCount, "
                                  "DateUpdated = 36526.0, Histogram IS NULL FROM ImageTable ORDER BY ID")),
              QStringList({QStringLiteral("1|a.jpg|first|0||0|0|1|1"),
                           QStringLiteral("2|b.jpg|<null>|99||0|0|1|1")}));
    // The mapping has a cascading key to ImageTable, so losing image rows during the migration,
    // even for a moment with keys enforced, could take this row along.
    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT ObjectID, ImageID, [Left] FROM ObjectMapping")),
              QStringList{QStringLiteral("1|2|10")});
    // The highest remaining ID is 2, so a sequence rebuilt from the rows would give 2 and hand out
    // ID 3 a second time.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'ImageTable'")),
              qint64(3))
        << "the deleted record's ID is never given again";
    EXPECT_EQ(MappingForeignKeys(FFile), MappingKeys);
    EXPECT_TRUE(ReadRows(FFile, QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // Exactly one line is expected, for the Comment step; a second one would mean that another
    // step failed without stopping the upgrade.
    const QStringList errors = ReadLines(FFile + QStringLiteral(".errors.log"));
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Comment"))) << errors[0].toStdString();

    // Remembering the version lets a later CheckVersion accept the file from the settings alone,
    // as the VersionCheck tests show.
    EXPECT_EQ(TRegistryStore::UserRoot()->ReadInteger(CheckedVersionKey(FFile), QStringLiteral("Version")),
              3);
    EXPECT_EQ(upgradeUI.UI->Log.Progress.last(), 300);
    EXPECT_EQ(upgradeUI.UI->Log.Events.last(), QStringLiteral("close"));

    // The face areas still go with their image.
    Execute(FFile, {QStringLiteral("DELETE FROM ImageTable WHERE ID = 2")});
    // Besides the key definition this needs a connection that enforces foreign keys, which SQLite
    // normally leaves off until it is asked to.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM ObjectMapping")), qint64(0));
}

// Groups, Objects and ObjectMapping are left out on purpose, so the migration has to make them. It
// is called directly, without CheckVersion, which leaves backup, window and settings out of the
// test.
TEST_F(CollectionUpgrade, MakesTheMissingTablesInFortyFourCountedSteps) {
    TDBScheme::CreateDatabaseFile(FFile);
    TDBScheme::ADOCreateSettingsTable(FFile);
    TDBScheme::ADOCreateImageTable(FFile);
    TDBScheme::SetCollectionVersion(FFile, 2);
    QList<qint64> steps;
    QSet<qint64> totals;
    TDBScheme::MigrateToVersion3(FFile, [&](QObject* sender, qint64 total, qint64 value) {
        EXPECT_EQ(sender, nullptr);
        totals.insert(total);
        steps.append(value);
    });
    QList<qint64> expected;
    for (qint64 step = 1; step <= 44; ++step)
        expected.append(step);
    // Comparing the full list catches a skipped, repeated or reordered step, and the set of totals
    // shows that 44 was announced from the first call to the last. A step added to the migration
    // changes both numbers.
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(totals, QSet<qint64>{44});
    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 3);
    // No column is excepted here, unlike in the test with rows: the image table is empty, so no
    // NULL comment stands in the way and no error list is written.
    EXPECT_EQ(TableColumns(FFile, ImageTableName), Version3Columns());
    EXPECT_EQ(MappingForeignKeys(FFile), MappingKeys);
    EXPECT_TRUE(TableColumns(FFile, QStringLiteral("Groups")).contains(QStringLiteral("GroupAddKW")));
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral(".errors.log")));
}

TEST_F(CollectionUpgrade, RunsOnTheGUIThreadForAWorkerAndWithoutAWindow) {
    MakeVersion2Collection(FFile);
    const TLogCapture quiet;
    std::atomic<bool> done{false};
    bool result = false;
    // The worker sets done after result, and result is read only after join, so a plain bool is
    // enough for it; done is atomic because this thread polls it meanwhile.
    std::thread worker([&] {
        result = TDBScheme::UpdateCollection(FFile, 0, false);
        done = true;
    });
    // The upgrade is handed to this thread, so events must be processed before join. Joining first
    // would leave both threads waiting for each other.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 3);
}

TEST_F(CollectionUpgrade, DoesNotRunWhenTheGUIThreadRefusesAndThenReportsFalse) {
    MakeVersion2Collection(FFile);
    // Starts as true, so the false below can only come from the call.
    bool result = true;
    {
        // While this scope lives the main thread takes no work from others. The direct join works
        // because UpdateCollection then returns instead of waiting for events that nobody
        // processes.
        const TMainThreadWaitScope refusing;
        std::thread worker([&] { result = TDBScheme::UpdateCollection(FFile, 0, false); });
        worker.join();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 2);
}

TEST_F(CollectionUpgrade, LeavesTheFileAloneWhenTheBackupCannotBeMade) {
    MakeVersion2Collection(FFile);
    const TScopedUserSettings settings;
    const TScopedBackupClock clock(BackupTime);
    const QString backup = Path(QStringLiteral("Photos_2014-03-05 17-42-09.lumoria"));
    {
        // Puts a foreign file under the very name the backup will get. The inner block closes it,
        // so its contents are on disk before CheckVersion runs.
        QFile taken(backup);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("not ours");
    }
    const TLogCapture log;
    EXPECT_FALSE(CheckVersion(FFile));
    EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), 2);
    EXPECT_TRUE(TableColumns(FFile, ImageTableName).contains(QStringLiteral("Owner")));
    QFile taken(backup);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The existing file is neither overwritten nor emptied, and without a backup the migration
    // doesn't start, so the collection keeps version 2 and its Owner column.
    EXPECT_EQ(taken.readAll(), QByteArray("not ours"));
    EXPECT_EQ(log.Count(QStringLiteral("could not be backed up")), 1);
}

using VersionCheck = TCollectionTest;

TEST_F(VersionCheck, ReadsOnlyAnIntegerVersion) {
    struct TCase {
        const char* Name;
        QString Row; // values of the DBSettings row, none for no row
        int Version;
    };
    // Whatever isn't an integer that fits 32 bits counts as 0. 3.5 must not be cut to 3, and
    // 4294967299 is 2^32 + 3, which would pass as version 3 if only its low 32 bits were kept.
    const TCase cases[] = {
        {"no row", QString(), 0},
        {"version 3", QStringLiteral("3"), 3},
        {"version 2", QStringLiteral("2"), 2},
        {"text", QStringLiteral("'abc'"), 0},
        {"fraction", QStringLiteral("3.5"), 0},
        {"null", QStringLiteral("NULL"), 0},
        {"beyond 32 bits", QStringLiteral("4294967299"), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptying the table first leaves at most the row of the current case; a null Row, unlike
        // the text NULL, inserts none.
        Execute(FFile, {QStringLiteral("DELETE FROM DBSettings")});
        if (!c.Row.isNull())
            Execute(FFile, {QStringLiteral("INSERT INTO DBSettings (Version) VALUES (%1)").arg(c.Row)});
        EXPECT_EQ(TDBScheme::GetCollectionVersion(FFile), c.Version);
    }

    // Files that can't be read as a collection also give 0 instead of an exception, but leave a
    // trace: at least two log lines for the missing and the garbage file together.
    const TLogCapture log;
    EXPECT_EQ(TDBScheme::GetCollectionVersion(Path(QStringLiteral("missing.lumoria"))), 0);
    {
        QFile garbage(Path(QStringLiteral("garbage.lumoria")));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(TDBScheme::GetCollectionVersion(Path(QStringLiteral("garbage.lumoria"))), 0);
    EXPECT_GE(log.Lines().size(), 2);
}

TEST_F(VersionCheck, TrustsTheSettingsOrTheFileAndLeavesOtherVersionsAlone) {
    struct TCase {
        const char* Name;
        QString Row;  // the file's DBSettings version, none for no row
        bool Checked; // the settings say this program version checked the file
        bool Result;
        bool RemembersIt; // "Version" 3 is written to the settings
    };
    // None of these versions leads to an upgrade. A remembered check wins over the file's
    // contents, version 3 is accepted and then remembered, and both an unusable and a newer
    // version are refused without being remembered.
    const TCase cases[] = {
        {"checked before, even though the file is at 0 now", QString(), true, true, true},
        {"version 3", QStringLiteral("3"), false, true, true},
        {"no usable version", QStringLiteral("'abc'"), false, false, false},
        {"from a newer program", QStringLiteral("4"), false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Made anew for each case; otherwise the "Version" value left by the first two would make
        // the last two look already checked.
        const TScopedUserSettings settings;
        const TScopedUpgradeUI upgradeUI;
        const QString key = CheckedVersionKey(FFile);
        Execute(FFile, {QStringLiteral("DELETE FROM DBSettings")});
        if (!c.Row.isNull())
            Execute(FFile, {QStringLiteral("INSERT INTO DBSettings (Version) VALUES (%1)").arg(c.Row)});
        if (c.Checked)
            TRegistryStore::UserRoot()->WriteInteger(key, QStringLiteral("Version"), 3);
        // Taken after the case is set up and just before the call, so that any change seen later
        // comes from CheckVersion.
        const QStringList rowsBefore = ReadRows(FFile, QStringLiteral("SELECT * FROM DBSettings"));
        const QStringList columnsBefore = TableColumns(FFile, ImageTableName);

        EXPECT_EQ(CheckVersion(FFile), c.Result);

        // In the first case the value is the one the test wrote itself; in the second CheckVersion
        // has to write it.
        EXPECT_EQ(TRegistryStore::UserRoot()->ValueExists(key, QStringLiteral("Version")), c.RemembersIt);
        EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT * FROM DBSettings")), rowsBefore);
        EXPECT_EQ(TableColumns(FFile, ImageTableName), columnsBefore);
        EXPECT_TRUE(upgradeUI.UI->Log.Events.isEmpty()) << "no upgrade ran";
        EXPECT_EQ(CollectionFiles(FFolder.path()), QStringList{QStringLiteral("Photos.lumoria")});
    }
}

TEST(BackupFileName, StampsTheNameWithoutItsExtension) {
    struct TCase {
        QString File;
        QString Backup;
    };
    // Only the part after the last dot of the file name is cut: my.photos keeps its first dot, and
    // the dot in the folder c.d isn't taken for an extension. A name without an extension still
    // gets .lumoria.
    const TCase cases[] = {
        {QStringLiteral("/c/Photos.lumoria"), QStringLiteral("/c/Photos_2014-03-05 17-42-09.lumoria")},
        {QStringLiteral("/c/my.photos.lumoria"), QStringLiteral("/c/my.photos_2014-03-05 17-42-09.lumoria")},
        {QStringLiteral("/c.d/Photos"), QStringLiteral("/c.d/Photos_2014-03-05 17-42-09.lumoria")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPackCollectionTask::BackupFileName(c.File, BackupTime), c.Backup) << c.File.toStdString();
    EXPECT_EQ(TPackCollectionTask::BackupFileName(QStringLiteral("/c/P.lumoria"),
                                                  QDateTime(QDate(2014, 12, 31), QTime(9, 5, 7))),
              QStringLiteral("/c/P_2014-12-31 09-05-07.lumoria"))
        << "24-hour clock, two digits each";
}

using CollectionCreation = TCollectionTest;

TEST_F(CollectionCreation, FailuresAreLoggedAndRaisedOrGiveFalse) {
    TDBScheme::CreateDatabaseFile(FFile);
    struct TCase {
        const char* Name;
        bool (*Create)(const QString&);
        bool Raises;
        QString Log;
    };
    // The order counts, because every case builds on the same file: the mapping table needs the
    // image and object tables made before it. The log texts differ in "throw" and "throws" and are
    // matched as written.
    const TCase cases[] = {
        {"settings", &TDBScheme::ADOCreateSettingsTable, true,
         QStringLiteral(":ADOCreateSettingsTable() throw exception: ")},
        {"images", &TDBScheme::ADOCreateImageTable, true,
         QStringLiteral(":ADOCreateImageTable() throw exception: ")},
        {"groups", &TDBScheme::ADOCreateGroupsTable, true,
         QStringLiteral(":ADOCreateGroupsTable() throw exception: ")},
        {"objects", &TDBScheme::ADOCreateObjectsTable, false,
         QStringLiteral(":ADOCreateObjectsTable() throws exception: ")},
        {"object mapping", &TDBScheme::ADOCreateObjectMappingTable, false,
         QStringLiteral(":ADOCreateObjectMappingTable() throws exception: ")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(c.Create(FFile)) << "the first time the table is made";
        // Starts after the successful first call, so it sees only the second, which fails because
        // the table already exists. The first three functions pass the exception on, the last two
        // turn it into false.
        const TLogCapture log;
        if (c.Raises)
            EXPECT_THROW(c.Create(FFile), std::exception);
        else
            EXPECT_FALSE(c.Create(FFile));
        EXPECT_GE(log.Count(c.Log), 1) << log.Lines().join(u'\n').toStdString();
    }

    const TLogCapture log;
    // The folder doesn't exist, so creation fails at its first step, the database file, and the
    // exception reaches the caller after being logged once.
    EXPECT_THROW(TDBScheme::CreateCollection(Path(QStringLiteral("missing/Photos.lumoria"))), std::exception);
    EXPECT_EQ(log.Count(QStringLiteral(":CreateDatabaseFile() throw exception: ")), 1);
}

TEST_F(CollectionCreation, MakesNoFaceAreaTableWithoutTheImageKey) {
    TDBScheme::CreateDatabaseFile(FFile);
    ASSERT_TRUE(TDBScheme::ADOCreateObjectsTable(FFile));
    // ID is an ordinary column here, without PRIMARY KEY, so it can't serve as the target of the
    // mapping's foreign key. Objects is made properly beforehand, which leaves the image key as
    // the only obstacle.
    Execute(FFile, {QStringLiteral("CREATE TABLE ImageTable (ID INTEGER, Name TEXT)")});
    const TLogCapture log;
    EXPECT_FALSE(TDBScheme::ADOCreateObjectMappingTable(FFile));
    EXPECT_EQ(log.Count(QStringLiteral("ImageTable has no primary key on ID")), 1);
    // The refusal must leave nothing behind: a table without a working key would look finished to
    // later code.
    EXPECT_TRUE(ReadRows(FFile, QStringLiteral("SELECT name FROM sqlite_schema WHERE name = 'ObjectMapping'"))
                    .isEmpty());
}

} // namespace
