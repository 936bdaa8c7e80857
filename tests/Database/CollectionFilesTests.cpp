/*
 * Tests the work done on whole collection files: folder checksums, read-only portable copies,
 * making the sample file, compacting, salvaging after damage, the error report page and the data
 * set helpers. Most fixtures are aliases of TCollectionTest, whose FFile is the collection under
 * test, while Path() names further files. Many tests write through a connection in an inner block,
 * so that it is closed before the file is compacted, damaged or read, and then check the result
 * with ReadValue. The program probe, language loader, URL opener and settings files are
 * process-wide, so the classes that swap them also put them back.
 */
#include "DatabaseTestSupport.h"
#include "uCRC32.h"
#include "uDBCompact.h"
#include "uDBDataSets.h"
#include "uDBErrorPage.h"
#include "uExceptions.h"
#include "uLanguage.h"
#include "uProgramStatistics.h"
#include "uRegistryStore.h"
#include "uSQLiteError.h"
#include "uSiteLinks.h"
#include "uSqlCommands.h"
#include "uTranslate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

#include <map>
#include <optional>
#include <sqlite3.h>

namespace {

// Pretends to be a portable copy whose program file is `programFile` for as long as it lives.
class TPortableCopy {
public:
    // SetPortableProgramProbe returns the probe it replaces, and the destructor puts that one
    // back. The lambda keeps its own copy of the path, so a temporary may be passed.
    explicit TPortableCopy(const QString& programFile)
        : FSaved(SetPortableProgramProbe([programFile] { return programFile; })) {}
    ~TPortableCopy() { SetPortableProgramProbe(FSaved); }
    // A copy would restore the saved probe a second time, perhaps while another portable copy is
    // still alive.
    TPortableCopy(const TPortableCopy&) = delete;
    TPortableCopy& operator=(const TPortableCopy&) = delete;

private:
    TPortableProgramProbe FSaved;
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray Contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FolderPathCRC, OneChecksumForAFolderHoweverItIsNamed) {
    // The flag tells whether the path ends in a file name. With false the whole path is the
    // folder; with true the last part is cut off first.
    const qint32 folder = FolderPathCRC(QStringLiteral("/home/ann/Photos/Trip"), false);
    // The checksum is taken over the lower-case path without a closing slash, which is why the
    // spellings below all agree.
    EXPECT_EQ(folder, static_cast<qint32>(StringCRC(QStringLiteral("/home/ann/photos/trip"))));
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/home/ann/Photos/Trip/"), false), folder);
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/HOME/ann/photos/TRIP/IMG_0001.JPG"), true), folder);
    // With the flag set, "Trip" is cut off as a file name and the checksum is that of
    // /home/ann/Photos.
    EXPECT_NE(FolderPathCRC(QStringLiteral("/home/ann/Photos/Trip"), true), folder) << "then it names a file";
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/a.jpg"), true), 0) << "the root is the empty text";
}

TEST(FolderPathCRC, IsStoredAsASigned32BitValue) {
    // Find a folder whose checksum has the top bit set.
    QString name;
    // The condition itself assigns the name, so when the loop stops, name still holds the path
    // whose checksum passed the test.
    for (int i = 0; !(StringCRC(name = QStringLiteral("/f%1").arg(i)) & 0x80000000u); ++i) {
    }
    // A set top bit makes the signed value negative: 0x80000001 is stored as -2147483647.
    EXPECT_LT(FolderPathCRC(name, false), 0);
    // Casting back to unsigned restores the same 32 bits, so nothing is lost by the signed form.
    EXPECT_EQ(static_cast<quint32>(FolderPathCRC(name, false)), StringCRC(name));
}

TEST(FolderPathCRC, APortableCopyCountsFromItsFolder) {
    // The program file is Lumoria inside the folder /media/USB/Lumoria, so paths are counted from
    // that folder and only "photos" remains of those inside it.
    const TPortableCopy portable(QStringLiteral("/media/USB/Lumoria/Lumoria"));
    const qint32 photos = static_cast<qint32>(StringCRC(QStringLiteral("photos")));
    // The folder is recognised in a different case too, so /media/usb/lumoria counts as the
    // program's own folder.
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/media/usb/lumoria/Photos/x.jpg"), true), photos);
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/media/USB/Lumoria/Photos/"), false), photos);
    // A folder outside the program's folder keeps its whole path except the leading slash, unlike
    // in a copy that is not portable.
    EXPECT_EQ(FolderPathCRC(QStringLiteral("/elsewhere/Photos"), false),
              static_cast<qint32>(StringCRC(QStringLiteral("elsewhere/photos"))));
}

using PortableCollection = TCollectionTest;

TEST_F(PortableCollection, IsReadOnlyOnlyInAPortableCopyWithAReadOnlyFile) {
    const QString program = Path(QStringLiteral("Lumoria"));
    const QString shared = Path(ReadOnlyPortableCollectionName);
    // The own file is named after the program file, here Lumoria.lumoria, while the shared one has
    // a fixed name.
    const QString own = program + QStringLiteral(".lumoria");
    struct TCase {
        const char* Name;
        bool Portable;
        int SharedMode; // 0: no such file
        int OwnMode;
        bool ReadOnly;
    };
    // In a portable copy one read-only file is enough, whichever of the two it is and whatever the
    // other allows. A missing file does not count as read-only, and outside a portable copy the
    // modes do not matter at all.
    const TCase cases[] = {
        {"not portable", false, 0444, 0444, false},
        {"read-only FolderDB", true, 0444, 0644, true},
        {"writable FolderDB, read-only own file", true, 0644, 0444, true},
        {"writable files", true, 0644, 0644, false},
        {"read-only own file alone", true, 0, 0444, true},
        {"no files", true, 0, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& [file, mode] : {std::pair{shared, c.SharedMode}, std::pair{own, c.OwnMode}}) {
            // The cases share the same two paths, so the file of the case before has to go first.
            // For mode 0 this is also what leaves the file missing.
            QFile::remove(file);
            if (mode) {
                WriteSampleCollection(file);
                // Only 0444 takes away the owner's right to write; the other mode in the table,
                // 0644, keeps it.
                QFile::setPermissions(file, mode == 0444
                                                ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
            }
        }
        // Being optional, the probe is installed only for the portable cases, and it is lifted
        // again at the end of each turn, before the next case starts.
        std::optional<TPortableCopy> portable;
        if (c.Portable)
            portable.emplace(program);
        EXPECT_EQ(IsReadOnlyPortableCollection(), c.ReadOnly);
    }
}

TEST_F(PortableCollection, AReadOnlyOneReadsAndRefusesWrites) {
    const QString program = Path(QStringLiteral("Lumoria"));
    const QString own = program + QStringLiteral(".lumoria");
    WriteSampleCollection(own);
    // The row has to go in while the file can still be written; the reads below count on finding
    // exactly one.
    Execute(own, {QStringLiteral("INSERT INTO DBSettings (Version) VALUES (3)")});
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const TPortableCopy portable(program);
    {
        // The commands live in this block so that they have given their connections back before
        // the pool is emptied below.
        TSelectCommand select(QStringLiteral("DBSettings"), own, false, cmRead);
        select.AddValue(std::make_unique<TAllParameter>());
        EXPECT_EQ(select.Execute(), 1);
        EXPECT_TRUE(select.DataSet().ReadOnly());
        // The insert asks for a writing mode, and the refusal is expected from Execute, not from
        // building the command.
        TInsertCommand insert(QStringLiteral("DBSettings"), own, cmShareDenyNone);
        insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Version"), 4));
        EXPECT_THROW(insert.Execute(), ESQLiteError);
    }
    // Closes the idle connections first, so that the checks for files beside the collection see
    // what remains after use.
    RemoveConnectionsForFile(own, true);
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("-wal")))
        << "nothing is made beside it, as on a disc";
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("-shm")));
    // Still the one row from the start: the refused insert added nothing.
    EXPECT_EQ(ReadValue(own, QStringLiteral("SELECT count(*) FROM DBSettings")), qint64(1));
}

using SampleCollection = TCollectionTest;

TEST_F(SampleCollection, IsAnEmptyCollectionWithTheFiveTables) {
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    QStringList tables;
    GetQueryTableNames(*query, tables);
    for (const char* table : {"DBSettings", "ImageTable", "Groups", "Objects", "ObjectMapping"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(table))) << table;
    // SetSQL replaces $DB$ with ImageTable, so this counts the picture records.
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM $DB$"));
    OpenDataSet(*query);
    EXPECT_EQ(query->Fields(0).AsInteger(), 0);
}

TEST_F(SampleCollection, ReplacesAnOldFileAndItsLog) {
    // Marks the old file with a row, so that a count of 0 after the rewrite proves the file was
    // really replaced.
    Execute(FFile, {QStringLiteral("INSERT INTO DBSettings (Version) VALUES (3)")});
    {
        // Leaves 5000 bytes of junk where SQLite looks for the log of this file. The new
        // collection must open and read properly despite it.
        QFile log(FFile + QStringLiteral("-wal"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(5000, '\x17'));
    }
    WriteSampleCollection(FFile);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM DBSettings")), qint64(0));

    // The open query keeps the file in use. Replacing it must then raise, and the byte comparison
    // shows that the refusal comes before anything is written.
    auto busy = CreateCollectionQuery(FFile, false, cmRead);
    const QByteArray before = Contents(FFile);
    EXPECT_THROW(WriteSampleCollection(FFile), Exception);
    EXPECT_EQ(Contents(FFile), before);
}

// Rows with 4 KB pictures, so the compacted copy grows over many pages.
void FillImageTable(TSQLiteConnection& connection, int rows) {
    // N counts from 1 to rows, so one statement inserts them all. In a table that has had no rows,
    // the ID of each record equals its I: record 7 is p7.jpg, with the path /p/p7.jpg and FileSize
    // 7. The salvage test relies on this pairing to recognise records that were saved wrongly.
    connection.ExecuteSQL(
        QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                       "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, "
                       "FileSize, KeyWords, "
                       "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, "
                       "FolderCRC, Rotated, "
                       "Colors, DateUpdated) SELECT 'p' || I || '.jpg', '/p/p' || I || '.jpg', ' ', 1, "
                       "41000, 0, randomblob(4096), "
                       "I, ' ', ' ', x'', 0, 0, 0, 1, 1, 1, ' ', 0.5, 1, 7, 0, '', 41000 FROM N")
            .arg(rows));
}

using Compaction = TCollectionTest;

TEST_F(Compaction, KeepsRowsStillOnlyInTheLog) {
    // A file left with its log by a program that died: the rows are in the -wal file only.
    const QString crashed = Path(QStringLiteral("Crashed.lumoria"));
    {
        TSQLiteConnection writer(FFile);
        // By default SQLite copies the log into the main file once it reaches 1000 pages. Switched
        // off here, so that the rows stay in the log.
        writer.ExecuteSQL(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        FillImageTable(writer, 1000);
        ASSERT_GT(QFileInfo(FFile + QStringLiteral("-wal")).size(), 0);
        // Both files must be copied while the writer is open, because closing the last connection
        // merges the log into the main file and deletes it.
        ASSERT_TRUE(QFile::copy(FFile, crashed));
        ASSERT_TRUE(QFile::copy(FFile + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
    }
    std::vector<std::pair<qint64, qint64>> reports;
    // Collects the (total, value) pairs for the checks below. The sender is null when the
    // compaction is called directly like this.
    EXPECT_TRUE(CompactCollectionFile(crashed, [&](QObject* sender, qint64 total, qint64 value) {
        EXPECT_EQ(sender, nullptr);
        reports.emplace_back(total, value);
    }));
    // The log is gone although its 1000 rows are counted next, so they have moved into the
    // collection itself.
    EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-wal")));
    EXPECT_EQ(ReadValue(crashed, QStringLiteral("SELECT count(*) FROM ImageTable")), qint64(1000));
    EXPECT_EQ(ReadValue(crashed, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // Progress: the copy's size, rising, never past the total, ending at it.
    ASSERT_GE(reports.size(), 3u);
    // The total is fixed from the first report on; each later one must repeat it.
    const qint64 total = reports.front().first;
    EXPECT_EQ(reports.front().second, 0);
    EXPECT_EQ(reports.back().second, total);
    bool between = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, total);
        EXPECT_LE(reports[i].second, total);
        if (i > 0) {
            // Strictly greater, so the same size is not reported twice in a row.
            EXPECT_GT(reports[i].second, reports[i - 1].second);
        }
        // Becomes true once a report lies strictly between 0 and the total. Start and end alone
        // would not show that progress is given while the copy is being made.
        between = between || (reports[i].second > 0 && reports[i].second < total);
    }
    EXPECT_TRUE(between) << "the copy was seen growing";
}

TEST_F(Compaction, WithABackupKeepsTheOldFile) {
    {
        TSQLiteConnection writer(FFile);
        FillImageTable(writer, 20);
        // Deleting 10 of the 20 records leaves their pages free inside the file. That is the space
        // the compaction can win, and the size comparison below depends on it.
        writer.ExecuteSQL(QStringLiteral("DELETE FROM ImageTable WHERE ID > 10"));
    }
    const QString backup = Path(QStringLiteral("Photos_2014-03-05 17-42-09.lumoria"));
    // With a third argument the file as it was before is kept under that name, so both files hold
    // the same 10 records but the backup is still the larger.
    EXPECT_TRUE(CompactCollectionFile(FFile, nullptr, backup));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM ImageTable")), qint64(10));
    EXPECT_EQ(ReadValue(backup, QStringLiteral("SELECT count(*) FROM ImageTable")), qint64(10));
    EXPECT_LT(QFileInfo(FFile).size(), QFileInfo(backup).size());
    // Here the compacted copy goes to a path of its own, instead of taking the place of the
    // collection.
    EXPECT_TRUE(CompactDatabase_JRO(FFile, Path(QStringLiteral("Copy.lumoria")), nullptr));
    EXPECT_EQ(
        ReadValue(Path(QStringLiteral("Copy.lumoria")), QStringLiteral("SELECT count(*) FROM ImageTable")),
        qint64(10));
}

TEST_F(Compaction, RefusesAFileInUseAndKeepsAFailedOneWhole) {
    {
        // An open query is enough to make the file count as in use. Both ways of compacting, with
        // and without a backup, must refuse and log it once each, which makes the count of 2.
        auto busy = CreateCollectionQuery(FFile, false, cmRead);
        const QByteArray before = Contents(FFile);
        TLogCapture log;
        EXPECT_FALSE(CompactCollectionFile(FFile, nullptr));
        EXPECT_FALSE(CompactCollectionFile(FFile, nullptr, Path(QStringLiteral("Backup.lumoria"))));
        EXPECT_EQ(log.Count(QStringLiteral("refused")), 2);
        EXPECT_EQ(Contents(FFile), before);
    }
    const QString damaged = Path(QStringLiteral("Damaged.lumoria"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes lack the header of an SQLite file, so the compaction starts but cannot read
        // its source.
        file.write(QByteArray(8192, 'd'));
    }
    TLogCapture log;
    // The failure comes back as false and a log line, not as an exception, and the damaged file
    // keeps its bytes.
    EXPECT_FALSE(CompactCollectionFile(damaged, nullptr));
    EXPECT_EQ(log.Count(QStringLiteral(":CompactDatabase_JRO() throw exception: ")), 1);
    EXPECT_EQ(Contents(damaged), QByteArray(8192, 'd'));
    EXPECT_TRUE(QDir(FFolder.path()).entryList({QStringLiteral("~*")}, QDir::Files).isEmpty())
        << "no temporary file is left";
}

// A collection of 1000 records with one page of its picture table overwritten, the page found by its
// place in the table's tree before the damage.
struct TSalvageCase {
    // Becomes part of the test's name, where gtest allows only letters, digits and underscores.
    const char* Name;
    // The test runs this text twice: as it stands for the page number, and with "SELECT pageno,"
    // shortened to "SELECT" for the number of records. Each query must therefore begin with
    // exactly those words.
    const char* Page; // gives the page number and the records on it
};

// Called by gtest to show the parameter in its messages, in place of the bytes of the structure.
void PrintTo(const TSalvageCase& salvageCase, std::ostream* out) {
    *out << salvageCase.Name;
}

class Salvage : public TCollectionTest, public testing::WithParamInterface<TSalvageCase> {};

// Every record on the other pages is saved as it was, the counter of IDs stays where it was (no ID of
// a lost record comes again), and the copy is sound with its indexes.
TEST_P(Salvage, SavesEveryRecordOffTheDamagedPage) {
    constexpr int Rows = 1000;
    {
        TSQLiteConnection writer(FFile);
        // A row in a second table, which the damage does not touch, shows that the tables are
        // judged one by one.
        writer.ExecuteSQL(QStringLiteral("INSERT INTO DBSettings (Version) VALUES (3)"));
        FillImageTable(writer, Rows);
    }
    // dbstat is SQLite's virtual table that describes the pages of the file. It has to be asked
    // now, while the tree is still whole.
    const qint64 page = ReadValue(FFile, QString::fromLatin1(GetParam().Page)).toLongLong();
    // Without the first column the same query yields the record count: "SELECT pageno, ncell FROM"
    // becomes "SELECT ncell FROM". The inner SELECT count(*) does not match and stays.
    const qint64 lost = ReadValue(FFile, QString::fromLatin1(GetParam().Page).replace(
                                             QStringLiteral("SELECT pageno,"), QStringLiteral("SELECT")))
                            .toLongLong();
    // Page 1 holds the file header and the schema, and without them there would be no table to
    // salvage. A query that finds no page gives 0 and stops here as well.
    ASSERT_GT(page, 1);
    ASSERT_GT(lost, 0);
    {
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1 and are 4096 bytes long here, so page 5 begins at byte 16384.
        ASSERT_TRUE(file.seek((page - 1) * 4096));
        file.write(QByteArray(4096, '\x5a'));
    }
    const QString copy = Path(QStringLiteral("Saved.lumoria"));
    const std::vector<TSalvagedTable> tables = SalvageDatabaseInto(FFile, copy);
    std::map<QString, TSalvagedTable> byName;
    for (const TSalvagedTable& table : tables)
        byName[table.Name] = table;
    ASSERT_EQ(byName.count(QStringLiteral("ImageTable")), 1u);
    // If one leaf held 12 records, 988 would be expected; in the case of the root all 1000 are
    // lost and the table comes back empty.
    EXPECT_EQ(byName[QStringLiteral("ImageTable")].Rows, Rows - lost);
    EXPECT_TRUE(byName[QStringLiteral("ImageTable")].Damaged);
    EXPECT_EQ(byName[QStringLiteral("DBSettings")].Rows, 1);
    EXPECT_FALSE(byName[QStringLiteral("DBSettings")].Damaged);
    EXPECT_EQ(ReadValue(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT count(*) FROM ImageTable")), qint64(Rows - lost));
    // Counts saved records whose path does not fit their ID or whose picture has lost bytes; there
    // must be none.
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT count(*) FROM ImageTable WHERE FFileName <> '/p/p' || ID || "
                                             "'.jpg' OR length(Thum) <> 4096")),
              qint64(0));
    // The counter must stay at 1000 even when the last leaf, with the highest IDs, is lost.
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'ImageTable'")),
              qint64(Rows));
    // The damaged file can still be asked for this, because its schema is on the untouched page 1.
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
              ReadValue(FFile, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")));
    EXPECT_EQ(ReadValue(copy, QStringLiteral("PRAGMA user_version")),
              ReadValue(FFile, QStringLiteral("PRAGMA user_version")));
}

// Ordering by path puts the leaves in the order of their IDs, so the first and last hold the
// lowest and highest. The middle one is found by skipping half of them: 5 of 11. Overwriting the
// root cuts off the whole tree, so that case counts all 1000 records as lost.
INSTANTIATE_TEST_SUITE_P(
    ImageTable, Salvage,
    testing::Values(
        TSalvageCase{"AMiddleLeaf",
                     "SELECT pageno, ncell FROM dbstat WHERE name = 'ImageTable' AND pagetype = 'leaf' ORDER BY path "
                     "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name = 'ImageTable' AND pagetype = "
                     "'leaf')"},
        TSalvageCase{"TheFirstLeaf", "SELECT pageno, ncell FROM dbstat WHERE name = 'ImageTable' AND pagetype = "
                                     "'leaf' ORDER BY path LIMIT 1"},
        TSalvageCase{"TheLastLeaf", "SELECT pageno, ncell FROM dbstat WHERE name = 'ImageTable' AND pagetype = "
                                    "'leaf' ORDER BY path DESC LIMIT 1"},
        TSalvageCase{"TheRoot", "SELECT pageno, 1000 FROM dbstat WHERE name = 'ImageTable' AND path = '/'"}),
    [](const testing::TestParamInfo<TSalvageCase>& info) { return std::string(info.param.Name); });

TEST_F(Compaction, NoSalvageOfAFileThatIsNoDatabase) {
    {
        QFile file(FFile);
        // Truncate throws the sample collection away, so that nothing but the filler bytes is
        // left.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'd'));
    }
    const QString copy = Path(QStringLiteral("Saved.lumoria"));
    // Unlike CompactCollectionFile, which returns false, the salvage lets the error out to its
    // caller.
    EXPECT_THROW(SalvageDatabaseInto(FFile, copy), ESQLiteError);
    EXPECT_EQ(Contents(FFile), QByteArray(8192, 'd'));
}

// The language "DE", settings and data in a temporary folder, and opened pages recorded.
class ErrorPage : public testing::Test {
protected:
    // The data folder, settings files and language loader are in place before the translate
    // manager is freed, so a manager made afterwards starts from them.
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        qputenv("XDG_DATA_HOME", FFolder.filePath(QStringLiteral("data")).toUtf8());
        TRegistryStore::SetRootFiles(FFolder.filePath(QStringLiteral("user.reg")),
                                     FFolder.filePath(QStringLiteral("machine.reg")));
        // Hands back no language object, only the code, so the tests do not depend on an installed
        // language file.
        FSavedLoader = SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
            language.reset();
            code = QStringLiteral("DE");
        });
        FreeTranslateManager();
        // Records the address and reports success, so no browser is started.
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            FOpened << url;
            return true;
        });
    }
    // The opener holds a pointer to this fixture and must be replaced before the fixture goes.
    // Freeing the manager keeps the "DE" language from reaching later tests.
    void TearDown() override {
        SetUrlOpener(FSavedOpener);
        FreeTranslateManager();
        SetLanguageLoader(FSavedLoader);
        TRegistryStore::SetRootFiles(QString(), QString());
        qunsetenv("XDG_DATA_HOME");
    }

    QTemporaryDir FFolder;
    QList<QUrl> FOpened;

private:
    TLanguageLoader FSavedLoader;
    TUrlOpener FSavedOpener;
};

TEST_F(ErrorPage, CarriesTheResultCodeAndTheEncodedMessage) {
    // The extended code is 19 + 5 * 256 = 1299, or 513 in hexadecimal, which the address shows
    // with eight digits. The message contains the characters that would start a new parameter or
    // end the query if they were not encoded.
    const ESQLiteError error(SQLITE_CONSTRAINT_NOTNULL, QStringLiteral("NOT NULL failed: T.x&admin=1#top"));
    OpenOleErrorReportPage(error);
    ASSERT_EQ(FOpened.size(), 1);
    const QUrl& url = FOpened.first();
    EXPECT_TRUE(url.toString().startsWith(GetHomePageAddress() +
                                          QStringLiteral("?action=ole-exception&code=00000513&msg=")))
        << url.toString().toStdString();
    EXPECT_EQ(url.fragment(), QString()) << "the message cannot end the query";
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("msg"), QUrl::FullyDecoded), error.Message());
    // An unencoded & in the message would have turned admin into a parameter of its own.
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("admin")));
    EXPECT_TRUE(url.toString().endsWith(u'&' + GetSiteQueryParams())) << url.toString().toStdString();

    struct TCase {
        const char* Name;
        std::function<QString()> Address;
        const char* Code;
    };
    const TCase cases[] = {
        {"no SQLite error", [] { return OleErrorReportPageAddress(std::runtime_error("disk")); }, "00000000"},
        {"nested in ours",
         [] {
             // The SQLite error is wrapped in an exception of ours, so its code can be found only
             // by looking into the nested one. SQLITE_BUSY is 5.
             try {
                 try {
                     throw ESQLiteError(SQLITE_BUSY, QStringLiteral("busy"));
                 } catch (...) {
                     std::throw_with_nested(Exception(QStringLiteral("Loading failed")));
                 }
             } catch (const std::exception& e) {
                 return OleErrorReportPageAddress(e);
             }
             return QString();
         },
         "00000005"},
    };
    // The & behind the code makes sure that the whole number is compared, not just its beginning.
    for (const TCase& c : cases)
        EXPECT_TRUE(c.Address().contains(QStringLiteral("&code=") + QString::fromLatin1(c.Code) + u'&'))
            << c.Name;
}

using DataSetRoutines = TCollectionTest;

TEST_F(DataSetRoutines, SetSQLNamesTheImageTableAndKeepsFailuresForTheRun) {
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    // The placeholder is replaced in either case, and even inside a quoted string.
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM $DB$ WHERE Name <> '$db$'"));
    EXPECT_EQ(query->SQL(), QStringLiteral("SELECT count(*) FROM ImageTable WHERE Name <> 'ImageTable'"));
    SetSQL(*query, QStringLiteral("SELECT 1"));
    EXPECT_EQ(query->SQL(), QStringLiteral("SELECT 1"));

    TLogCapture log;
    // SetSQL logs the failure but does not raise. The query remembers it, and the opening calls
    // below then report it in their own ways.
    SetSQL(*query, QStringLiteral("SELECT * FROM NoSuchTable"));
    EXPECT_EQ(log.Count(QStringLiteral(":SetSQL() throw exception: no such table: NoSuchTable")), 1);
    EXPECT_FALSE(OpenDataSetWithRetry(*query)) << "a missing table is not tried 20 times";
    EXPECT_EQ(log.Count(QStringLiteral(":OpenDataSetWithRetry()")), 1);
    // The plain call raises the error, where the one with retries returned false.
    EXPECT_THROW(OpenDataSet(*query), ESQLiteError);
    // The text searched for is the name of this test, which gtest makes part of the class name of
    // the calling function.
    EXPECT_EQ(log.Count(QStringLiteral("SetSQLNamesTheImageTableAndKeepsFailuresForTheRun")), 2)
        << "the failures name their caller: " << log.Text().toStdString();
}

TEST_F(DataSetRoutines, TablesOfTheCollectionChangeTheirRows) {
    // The row goes through the table itself, without SQL: append, fill the fields, close the
    // stream, then post.
    auto table = CreateCollectionTable(FFile, tkDBSettings);
    OpenDataSet(*table);
    table->Append();
    table->FieldByName(QStringLiteral("Version")).SetValue(3);
    auto stream = CreateFieldBlobStream(table->FieldByName(QStringLiteral("DBName")), QIODevice::WriteOnly);
    stream->write("written");
    stream->close();
    PostDataSet(*table);
    // Joining the two fields checks the streamed and the plain value in one read.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT DBName || Version FROM DBSettings")),
              QStringLiteral("written3"));
    auto reader = CreateFieldBlobStream(table->FieldByName(QStringLiteral("DBName")), QIODevice::ReadOnly);
    EXPECT_EQ(reader->readAll(), QByteArray("written"));
    // The second argument chooses the table, and 3 is not accepted as one.
    EXPECT_THROW(CreateCollectionTable(FFile, 3), Exception);
}

} // namespace
