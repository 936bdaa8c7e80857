// The backup and packing jobs: when the silent backup is due, the online copy taken while another
// connection writes, what a failed or stopped backup keeps, and the lines packing reports.

#include "DatabaseTestSupport.h"
#include "WaitSupport.h"
#include "uDBBackUp.h"
#include "uDBDataSets.h"
#include "uDBScheme.h"
#include "uDBThreadManager.h"
#include "uSettings.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

// A TDateTime counts in days, so a minute is 1/1440 of one, about 0.0007.
constexpr double Minute = 1.0 / (24 * 60);

// A file that is missing or cannot be opened reads as empty, so comparing it with a known text
// fails the test. An empty result alone does not tell a missing file from an empty one.
QByteArray Contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A failed assertion leaves only this helper, and the calling test
// goes on.
void WriteContents(const QString& fileName, const QByteArray& data) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives 0 when no date is stored. The tests write 0 beforehand and take a value above 0 as the
// sign that a backup was recorded.
TDateTime StoredBackUpDate() {
    return AppSettings().ReadDateTime(BackUpSettingsSection, BackUpDateTimeName, 0);
}

// What a job told the commands window.
struct TJobLines {
    QList<QPair<QString, int>> Lines;
    bool Ended = false;
    // The returned function writes into this very object, not into a copy of it, so the object
    // must stay in place until the job has ended.
    TCmdWriteLineEvent Writer() {
        return [this](QObject*, const QString& text, int infoType) { Lines.append({text, infoType}); };
    }
    TCmdNotifyEvent End() {
        return [this](QObject*) { Ended = true; };
    }
};

// Waits for the count to fall to the given number or below it, since threads that ran before the
// test may end in the meantime too.
bool WaitForThreads(int count) {
    return ProcessEventsUntil([count] { return DBThreadManager().ThreadCount() <= count; });
}

// Runs the jobs on a collection with a Filler table, starting with no stored backup date and no
// copies of that collection. The thread count taken in SetUp is the mark to which RunBackUp and
// TearDown wait for the count to return, so one job's thread is gone before the next step touches
// the files.
class BackUp : public TCollectionTest {
protected:
    void SetUp() override {
        TCollectionTest::SetUp();
        FThreads = DBThreadManager().ThreadCount();
        AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, 0);
        // Copies left from before would change the number of copies and files that the tests
        // count.
        for (const TBackUpCopy& copy : BackUpCopiesOf(FFile))
            PlatformDeleteFileIfAny(copy.FileName);
        // SQLite numbers an INTEGER PRIMARY KEY upwards from 1 when no row is deleted, so max(ID)
        // equals count(*) as long as no row is missing. The snapshot tests rely on this.
        Execute(FFile, {QStringLiteral("CREATE TABLE Filler (ID INTEGER PRIMARY KEY, Payload BLOB)")});
    }
    void TearDown() override {
        // The job threads must be gone before the base class clears up, as they may still have the
        // collection open.
        EXPECT_TRUE(WaitForThreads(FThreads));
        TCollectionTest::TearDown();
    }
    static void PlatformDeleteFileIfAny(const QString& fileName) { QFile::remove(fileName); }

    // Each insert is a statement of its own with 1000 random bytes, so 500 rows make the file
    // about half a megabyte larger and give a copy many pages to go through.
    void AddRows(TSQLiteConnection& connection, int count) {
        for (int i = 0; i < count; ++i)
            connection.ExecuteSQL(QStringLiteral("INSERT INTO Filler (Payload) VALUES (randomblob(1000))"));
    }

    // Runs the backup job for the file and waits for its end.
    TJobLines RunBackUp(const QString& fileName, std::shared_ptr<std::atomic<bool>> cancel = nullptr) {
        TJobLines lines;
        TBackUpTableThreadOptions options;
        options.FileName = fileName;
        options.OnEnd = lines.End();
        options.WriteLineProc = lines.Writer();
        // Null unless the test passes a flag; a flag that is already true stops the job from the
        // start.
        options.Cancel = std::move(cancel);
        BackUpTableInCMD::Start(options);
        // The end notice and the thread's leaving the manager are two separate moments, so both
        // are waited for. The first wait also keeps lines alive while the job's callbacks write to
        // it.
        EXPECT_TRUE(ProcessEventsUntil([&] { return lines.Ended; }));
        EXPECT_TRUE(WaitForThreads(FThreads));
        return lines;
    }

    int FThreads = 0;
};

} // namespace

TEST(BackUpDue, AfterMoreThanTheDaysSinceTheLastOne) {
    const TDateTime now = 46000.5;
    // The limit itself is not yet due. With now at 46000.5 and 7 days, a last backup at 45993.5 is
    // exactly 7 days old and gives false, while one minute earlier gives true. These halves are
    // exact in floating point, so the equal case really compares as equal. A last date of 0 lies
    // 46000.5 days back and is due.
    const struct {
        const char* Name;
        TDateTime Last;
        int Days;
        bool Due;
    } cases[] = {
        {"SevenDaysAndOneMinute", now - 7 - Minute, 7, true},
        {"ExactlySevenDays", now - 7, 7, false},
        {"OneMinuteShort", now - 7 + Minute, 7, false},
        {"NeverBackedUp", 0, 7, true},
        {"EveryDay", now - 1 - Minute, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBackUpDue(now, c.Last, c.Days), c.Due) << c.Name;
}

// Covers the reasons for a backup one after another: a date not yet old enough, no copy at all,
// and no stored date.
TEST_F(BackUp, TheCheckStartsTheSilentBackupOnlyWhenDue) {
    AppSettings().WriteInteger(BackUpSettingsSection, BackUpDaysName, 7);
    const TDateTime now = Now();
    AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, now - 7);
    QDir().mkpath(BackUpDirectory());
    // A copy has to exist here, since a missing one would make the backup due whatever the date
    // says.
    WriteContents(BackUpFileFor(FFile), "the last copy");
    EXPECT_FALSE(CheckForBackUp(FFile, now));
    EXPECT_EQ(Contents(BackUpFileFor(FFile)), QByteArray("the last copy"));
    // A collection without any copy (another one was backed up last) is due at once.
    QFile::remove(BackUpFileFor(FFile));
    EXPECT_TRUE(CheckForBackUp(FFile, now));
    // The file can appear before the job has finished, so the threads are waited for as well
    // before its copies are removed and the date is reset.
    EXPECT_TRUE(ProcessEventsUntil([this] { return QFile::exists(BackUpFileFor(FFile)); }));
    EXPECT_TRUE(WaitForThreads(FThreads));
    for (const TBackUpCopy& copy : BackUpCopiesOf(FFile))
        QFile::remove(copy.FileName);

    // The job just run may have stored a date of its own; 0 brings back the state of a collection
    // never backed up.
    AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, 0);
    EXPECT_TRUE(CheckForBackUp(FFile, now));
    EXPECT_TRUE(ProcessEventsUntil([] { return StoredBackUpDate() > 0; }));
    EXPECT_TRUE(WaitForThreads(FThreads));
    EXPECT_EQ(BackUpFileFor(FFile), GetAppDataDirectory() + QStringLiteral("/DBBackUp/Photos.lumoria"));
    EXPECT_EQ(ReadValue(BackUpFileFor(FFile), QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    // Thirty days on, the date alone would make a backup due, so it is the empty name that gives
    // false.
    EXPECT_FALSE(CheckForBackUp(QString(), now + 30)) << "no collection, nothing to copy";
}

TEST_F(BackUp, AnOnlineCopyIsOneSnapshotWhileAnotherConnectionWrites) {
    // Writer and reader are separate connections because SQLite starts an online backup over when
    // another connection changes the source between steps. The copy can hold exactly the first 500
    // rows only if the reader keeps to one state throughout.
    TSQLiteConnection writer(FFile);
    AddRows(writer, 500);
    TSQLiteOpenOptions readOnly;
    readOnly.QueryOnly = true;
    TSQLiteConnection reader(FFile, readOnly);
    const QString copy = Path(QStringLiteral("Copy.lumoria"));
    int steps = 0;
    // A row committed between every two steps of the copy.
    EXPECT_TRUE(reader.BackUpTo(
        copy,
        [&] {
            ++steps;
            AddRows(writer, 1);
            // True lets the copy go on to its next step.
            return true;
        },
        1));
    // Makes sure that the writes really fell between steps; a copy made in a few steps would prove
    // little.
    EXPECT_GT(steps, 100);
    EXPECT_EQ(ReadValue(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 500);
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT max(ID) FROM Filler")).toInt(), 500);
    // The writer was not held up by the copy: each step added one row to the collection, so 150
    // steps would leave 650 rows there and still 500 in the copy.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 500 + steps);
}

// The same promise as above, but for the whole job and with a writer on a real thread. The exact
// number of rows copied depends on timing, so it is held between two bounds.
TEST_F(BackUp, TheJobCopiesWhileAWriterThreadCommits) {
    {
        TSQLiteConnection writer(FFile);
        AddRows(writer, 2000);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::thread writerThread([&] {
        // The thread opens its own connection, so nothing is shared with the test but the two
        // atomics.
        TSQLiteConnection writer(FFile);
        while (!stop.load()) {
            writer.ExecuteSQL(QStringLiteral("INSERT INTO Filler (Payload) VALUES (randomblob(1000))"));
            committed.fetch_add(1);
        }
    });
    // The backup must not begin before the writer is under way, or the two might never overlap.
    ASSERT_TRUE(WaitUntil([&] { return committed.load() > 10; }));
    // The lower bound. A row is counted after its insert has returned, so each row counted here
    // was committed before the job began: 12 counted gives 2012.
    const int before = 2000 + committed.load();
    const TJobLines lines = RunBackUp(FFile);
    // The writer is stopped and joined before the upper bound is read, so the last insert is
    // counted in it.
    stop.store(true);
    writerThread.join();
    const int after = 2000 + committed.load();
    ASSERT_EQ(lines.Lines.size(), 1);
    EXPECT_EQ(lines.Lines[0], qMakePair(QStringLiteral("Backup process successfully ended."), CmdLineDone));
    const QString copy = BackUpFileFor(FFile);
    EXPECT_EQ(ReadValue(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int rows = ReadValue(copy, QStringLiteral("SELECT count(*) FROM Filler")).toInt();
    EXPECT_GE(rows, before);
    EXPECT_LE(rows, after);
    // Every committed row up to the snapshot, none missing in between.
    EXPECT_EQ(ReadValue(copy, QStringLiteral("SELECT max(ID) FROM Filler")).toInt(), rows);
    EXPECT_GT(StoredBackUpDate(), 0);
}

TEST_F(BackUp, ASecondBackupTakesTheNameAndTheFirstCopyStaysUnderItsDate) {
    RunBackUp(FFile);
    // The first copy holds no rows and the second will hold three, which is how the two are told
    // apart below.
    EXPECT_EQ(ReadValue(BackUpFileFor(FFile), QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 0);
    // Must be read before the second backup, which gives this file another name; that name is made
    // from this time.
    const QDateTime firstMade = QFileInfo(BackUpFileFor(FFile)).lastModified();
    {
        TSQLiteConnection writer(FFile);
        AddRows(writer, 3);
    }
    RunBackUp(FFile);
    EXPECT_EQ(ReadValue(BackUpFileFor(FFile), QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 3);
    // A copy made on 5 March 2024 at 14:07:09 would be called "Photos (2024-03-05
    // 14-07-09).lumoria".
    const QString first = BackUpDirectory() + QStringLiteral("/Photos (") +
                          firstMade.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
                          QStringLiteral(").lumoria");
    EXPECT_EQ(ReadValue(first, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 0);
    EXPECT_EQ(QDir(BackUpDirectory()).entryList(QDir::Files).size(), 2) << "no temporary file left";
    const std::vector<TBackUpCopy> copies = BackUpCopiesOf(FFile);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].FileName, BackUpFileFor(FFile)) << "the newest comes first";
    EXPECT_EQ(copies[1].FileName, first);
    EXPECT_EQ(copies[0].Size, QFileInfo(BackUpFileFor(FFile)).size());
    // The copy holds the whole collection: nobody but the user reads it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(BackUpDirectory()) & others);
    EXPECT_FALSE(QFile::permissions(BackUpFileFor(FFile)) & others);
    EXPECT_FALSE(QFile::permissions(first) & others);
}

// Copies of the collection beyond the number kept go, the oldest first; another collection's copies
// and the side files of a copy are no copies of it.
TEST_F(BackUp, OnlyTheNewestCopiesAreKept) {
    QDir().mkpath(BackUpDirectory());
    // Listed from oldest to newest. Two share the same second, and the one with the added 2 counts
    // as the later.
    const QStringList older = {QStringLiteral("Photos (2020-01-01 10-00-00).lumoria"),
                               QStringLiteral("Photos (2021-01-01 10-00-00).lumoria"),
                               QStringLiteral("Photos (2022-01-01 10-00-00).lumoria"),
                               QStringLiteral("Photos (2022-01-01 10-00-00 2).lumoria"),
                               QStringLiteral("Photos (2023-01-01 10-00-00).lumoria"),
                               QStringLiteral("Photos (2024-01-01 10-00-00).lumoria")};
    // Near misses that must be left alone: a side file's ending, another collection whose name
    // begins the same, and a further extension after the right one.
    const QStringList others = {QStringLiteral("Photos (2019-01-01 10-00-00).lumoria-wal"),
                                QStringLiteral("Photos2 (2019-01-01 10-00-00).lumoria"),
                                QStringLiteral("Photos.lumoria.txt")};
    for (const QString& name : older + others)
        WriteContents(BackUpDirectory() + u'/' + name, "a copy");
    // An empty text means success. The new copy joins the six older ones, and of these seven the
    // five newest stay, so the copies of 2020 and 2021 go.
    EXPECT_EQ(BackUpCollectionNow(FFile), QString());
    const std::vector<TBackUpCopy> copies = BackUpCopiesOf(FFile);
    QStringList kept;
    for (const TBackUpCopy& copy : copies)
        kept << QFileInfo(copy.FileName).fileName();
    ASSERT_EQ(kept.size(), BackUpsKept);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("Photos.lumoria"), older[5], older[4], older[3], older[2]}));
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(BackUpDirectory() + u'/' + name)) << name.toStdString();
    EXPECT_GT(StoredBackUpDate(), 0);
    // Removed by hand because SetUp clears only what counts as a copy of this collection, and the
    // other names would stay and upset later file counts.
    for (const QString& name : older + others)
        QFile::remove(BackUpDirectory() + u'/' + name);
}

// The chosen copy goes in the collection's place, the collection as it was is kept as the newest copy
// and the file keeps its permissions; a copy that is missing or no collection changes nothing.
TEST_F(BackUp, RestoringACopyKeepsTheCollectionAsItWasFirst) {
    TDBScheme::SetCollectionVersion(FFile, 3);
    RemoveConnectionsForFile(FFile, true);
    // This copy holds an empty Filler table. The three rows added next mark the state that the
    // restore has to keep.
    RunBackUp(FFile);
    {
        TSQLiteConnection writer(FFile);
        AddRows(writer, 3);
    }
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(FFile, shared));
    const QString notes = Path(QStringLiteral("Notes.lumoria"));
    WriteContents(notes, "These are my holiday notes, not a collection.");
    // One path does not exist and the other holds plain text. Each must give an error text and
    // leave both the three rows and the single copy as they were.
    for (const QString& bad : {Path(QStringLiteral("Missing.lumoria")), notes}) {
        EXPECT_NE(RestoreCollectionBackUp(FFile, bad).toStdString(), "") << bad.toStdString();
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 3)
            << bad.toStdString();
        EXPECT_EQ(BackUpCopiesOf(FFile).size(), 1u) << bad.toStdString();
    }
    EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("Notes.lumoria"), QStringLiteral("Photos.lumoria")}))
        << "no staged copy left";

    // The chosen copy has the name that the newest copy takes, so keeping the present collection
    // must not cost the copy being restored.
    EXPECT_EQ(RestoreCollectionBackUp(FFile, BackUpFileFor(FFile)).toStdString(), "");
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 0);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Qt reports the current user's rights in flags of their own beside the owner's. They are
    // masked out, since shared names only owner, group and others.
    EXPECT_EQ(QFile::permissions(FFile) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              shared);
    const std::vector<TBackUpCopy> copies = BackUpCopiesOf(FFile);
    ASSERT_EQ(copies.size(), 2u);
    // The newest copy is the collection just before the restore, with its three rows; the older
    // one is the empty copy that was restored.
    EXPECT_EQ(ReadValue(copies[0].FileName, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 3);
    EXPECT_EQ(ReadValue(copies[1].FileName, QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 0);
}

TEST_F(BackUp, AFailingOneKeepsTheDateAndTheOldCopy) {
    // A value with an exact binary form, so it can be compared for equality after being stored and
    // read back.
    const TDateTime last = 45000.25;
    AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, last);
    // No such file is made, so the job fails at its source, while a copy under the matching backup
    // name is already there to be lost.
    const QString missing = Path(QStringLiteral("Photos2.lumoria"));
    const QString old = BackUpFileFor(missing);
    QDir().mkpath(BackUpDirectory());
    WriteContents(old, "the last good copy");
    TLogCapture log;
    const TJobLines lines = RunBackUp(missing);
    ASSERT_EQ(lines.Lines.size(), 1);
    EXPECT_TRUE(lines.Lines[0].first.startsWith(QStringLiteral("Error: ")))
        << lines.Lines[0].first.toStdString();
    // Some reason must follow the prefix; "Error: " alone would not tell the user anything.
    EXPECT_GT(lines.Lines[0].first.size(), QStringLiteral("Error: ").size());
    EXPECT_EQ(lines.Lines[0].second, CmdLineError);
    EXPECT_EQ(StoredBackUpDate(), last);
    EXPECT_EQ(Contents(old), QByteArray("the last good copy"));
    EXPECT_EQ(QDir(BackUpDirectory()).entryList(QDir::Files).size(), 1) << "no temporary file left";
    // SetUp removes only the copies of Photos, so this one for Photos2 would stay and be counted
    // by other tests.
    QFile::remove(old);
}

TEST_F(BackUp, AStoppedOneEndsWithoutALineAndKeepsTheOldCopy) {
    QDir().mkpath(BackUpDirectory());
    WriteContents(BackUpFileFor(FFile), "the last good copy");
    // The flag is set before the job starts. The job must still send its end notice, or RunBackUp
    // would wait in vain, but it reports neither success nor error.
    const TJobLines lines = RunBackUp(FFile, std::make_shared<std::atomic<bool>>(true));
    EXPECT_TRUE(lines.Lines.isEmpty());
    EXPECT_EQ(StoredBackUpDate(), 0);
    EXPECT_EQ(Contents(BackUpFileFor(FFile)), QByteArray("the last good copy"));
    EXPECT_EQ(QDir(BackUpDirectory()).entryList(QDir::Files).size(), 1);
}

namespace {

// Waits only for the end notice, not for the thread to leave the manager. A test that goes on
// using the file waits for that itself; otherwise TearDown does.
TJobLines RunPacking(const QString& fileName) {
    TJobLines lines;
    TPackingTableThreadOptions options;
    options.FileName = fileName;
    options.OnEnd = lines.End();
    options.WriteLineProc = lines.Writer();
    PackingTable::Start(options);
    EXPECT_TRUE(ProcessEventsUntil([&] { return lines.Ended; }));
    return lines;
}

} // namespace

TEST_F(BackUp, PackingReportsItsStepsAndAFailureAsAnError) {
    {
        // An open query keeps the collection in use, so packing cannot have the file to itself and
        // fails. The block releases the query before the second run, which has to succeed.
        auto busy = CreateCollectionQuery(FFile, false, cmRead);
        const TJobLines lines = RunPacking(FFile);
        ASSERT_EQ(lines.Lines.size(), 2);
        EXPECT_EQ(lines.Lines[0], qMakePair(QStringLiteral("Packing collection files..."), CmdLineDone));
        EXPECT_EQ(lines.Lines[1],
                  qMakePair(QStringLiteral("Error: The collection file could not be packed"), CmdLineError));
    }
    EXPECT_TRUE(WaitForThreads(FThreads));
    {
        TSQLiteConnection writer(FFile);
        AddRows(writer, 2);
    }
    const TJobLines lines = RunPacking(FFile);
    ASSERT_EQ(lines.Lines.size(), 2);
    EXPECT_EQ(lines.Lines[1], qMakePair(QStringLiteral("Packing completed..."), CmdLineDone));
    // The file as it was before packing is kept in the backup folder.
    EXPECT_EQ(ReadValue(BackUpFileFor(FFile), QStringLiteral("SELECT count(*) FROM Filler")).toInt(), 2);
}

// A collection whose page went bad is never copied, by the silent backup or by "Back up now": the copy
// would take the place of the last good one. That copy and the date of the last backup stay.
TEST_F(BackUp, ADamagedCollectionIsNotCopiedAndTheGoodCopyStays) {
    {
        TSQLiteConnection writer(FFile);
        AddRows(writer, 20);
    }
    // Connections to the file are dropped before the backup and again before its bytes are
    // overwritten, so no open one goes on with pages read earlier.
    RemoveConnectionsForFile(FFile, true);
    RunBackUp(FFile);
    const QByteArray good = Contents(BackUpFileFor(FFile));
    // Contents gives an empty array for a missing file too, so without this check the later
    // comparison could pass with no copy at all.
    ASSERT_FALSE(good.isEmpty());
    const TDateTime last = StoredBackUpDate();
    RemoveConnectionsForFile(FFile, true);
    {
        // Every page after the header's: the file opens, its rows do not read.
        QByteArray bytes = Contents(FFile);
        // More than two blocks of 4096 bytes, so that there is something to spoil behind the first
        // one.
        ASSERT_GT(bytes.size(), 8192);
        // Keeps the first 4096 bytes and the file's length: of 40960 bytes, the last 36864 are
        // overwritten.
        bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, '\x5a'));
        WriteContents(FFile, bytes);
    }
    // Called directly, the backup returns its error as text; the job below must report the same
    // trouble as an error line.
    EXPECT_TRUE(BackUpCollectionNow(FFile).contains(QStringLiteral("damaged")));
    const TJobLines lines = RunBackUp(FFile);
    ASSERT_EQ(lines.Lines.size(), 1);
    EXPECT_EQ(lines.Lines[0].second, CmdLineError);
    EXPECT_TRUE(lines.Lines[0].first.contains(QStringLiteral("damaged")))
        << lines.Lines[0].first.toStdString();
    ASSERT_EQ(BackUpCopiesOf(FFile).size(), 1u);
    EXPECT_EQ(Contents(BackUpFileFor(FFile)), good);
    EXPECT_EQ(StoredBackUpDate(), last);
    EXPECT_EQ(QDir(BackUpDirectory()).entryList(QDir::Files).size(), 1) << "a temporary copy was left";
}
