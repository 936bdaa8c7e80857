/*
 * Tests a helper that tells whether a folder holds private pictures, from a set of folder
 * checksums which a thread of its own loads from the current collection. Until that set is there,
 * every folder counts as private, so a wrong answer errs on the side of hiding. The fixture writes
 * records with Access 1 or 0 and makes the file the current collection; the tests then start or
 * reset a load and handle events until a folder without private records answers False.
 */
#include "DatabaseTestSupport.h"
#include "SettingsTestSupport.h"
#include "WaitSupport.h"
#include "uDBManager.h"
#include "uPrivateHelper.h"

#include <QFile>

#include <mutex>

namespace {

const QString InsertRecordSQL = QStringLiteral(
    "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, KeyWords, "
    "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, FolderCRC, "
    "Rotated, "
    "Colors, DateUpdated) VALUES (:Name, :FileName, '', 0, 0, 0, x'', 0, '', '', x'', 0, 0, :Access, 0, 0, "
    "0, "
    "'', 0, 0, :FolderCRC, 0, '', 0)");

// Each row takes its number as folder checksum, so 20000 rows make as many private folders. The
// numbers that equal a checksum of the three test folders are left out: were Public's checksum
// 512, row 512 would turn it private, and waiting for its False would never succeed.
const QString BulkPrivateSQL = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :Count) "
    "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, KeyWords, "
    "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, FolderCRC, "
    "Rotated, "
    "Colors, DateUpdated) SELECT 'a.jpg', '/bulk/a.jpg', '', 0, 0, 0, x'', 0, '', '', x'', 0, 0, 1, 0, 0, 0, "
    "'', 0, 0, i, 0, '', 0 FROM n WHERE i NOT IN (:Private, :Public, :Empty)");

// What EventLog is given while it lives, written by any thread.
class TThreadSafeLog {
public:
    // The sink keeps a pointer to this object and may be called from the helper's thread, hence
    // the lock around the list.
    TThreadSafeLog() {
        FSaved = SetEventLogSink([this](const QString& text) {
            const std::lock_guard guard(FLock);
            FLines.append(text);
        });
    }
    // Puts the sink found at construction back before the list and the lock are destroyed.
    ~TThreadSafeLog() { SetEventLogSink(FSaved); }
    // The destructor of a copy would take the sink away while the first object is still recording.
    TThreadSafeLog(const TThreadSafeLog&) = delete;
    TThreadSafeLog& operator=(const TThreadSafeLog&) = delete;
    bool Contains(const QString& part) const {
        const std::lock_guard guard(FLock);
        return !FLines.filter(part).isEmpty();
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
    TEventLogSink FSaved;
};

// The current collection, with records in three folders: private ones, public ones and none.
class PrivateHelper : public TCollectionTest {
protected:
    void SetUp() override {
        TCollectionTest::SetUp();
        Private = Path(QStringLiteral("Photos/Private"));
        Public = Path(QStringLiteral("Photos/Public"));
        Empty = Path(QStringLiteral("Photos/Empty"));
        std::shared_ptr<IDBContext> context;
        // The helper is given no file name: it reads whichever collection is current.
        DBManagerInstance().SetDataBase(FFile, context);
        ASSERT_NE(context, nullptr);
    }

    // Adds 0.jpg, 1.jpg and so on to the folder, in one transaction so that SQLite doesn't sync to
    // disk for each row. The checksum is the one valid at the time of the call, which the portable
    // test depends on.
    void AddRecords(const QString& folder, int access, int count) {
        TSQLiteConnection connection(FFile);
        connection.BeginTransaction();
        TSQLiteQuery query(connection);
        query.SetSQL(InsertRecordSQL);
        for (int i = 0; i < count; ++i) {
            query.SetParamByName(QStringLiteral("Name"), QStringLiteral("%1.jpg").arg(i));
            query.SetParamByName(QStringLiteral("FileName"), folder + QStringLiteral("/%1.jpg").arg(i));
            query.SetParamByName(QStringLiteral("Access"), access);
            query.SetParamByName(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false));
            query.ExecSQL();
        }
        connection.Commit();
    }
    // Private records in `count` folders of their own, so that a load takes a while.
    void AddPrivateFolders(int count) {
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        query.SetSQL(BulkPrivateSQL);
        query.SetParamByName(QStringLiteral("Count"), count);
        query.SetParamByName(QStringLiteral("Private"), FolderPathCRC(Private, false));
        query.SetParamByName(QStringLiteral("Public"), FolderPathCRC(Public, false));
        query.SetParamByName(QStringLiteral("Empty"), FolderPathCRC(Empty, false));
        query.ExecSQL();
    }
    // Changes the mark of all records in the folder, which are found by checksum, not by path.
    static void SetAccess(TSQLiteConnection& connection, const QString& folder, int access) {
        TSQLiteQuery query(connection);
        query.SetSQL(QStringLiteral("UPDATE ImageTable SET Access = :Access WHERE FolderCRC = :FolderCRC"));
        query.SetParamByName(QStringLiteral("Access"), access);
        query.SetParamByName(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false));
        query.ExecSQL();
    }
    // A folder without private records answers False only once the set is loaded.
    static bool WaitLoaded(TPrivateHelper& helper, const QString& publicFolder) {
        // The folder must have no private record, otherwise its answer stays True and the wait
        // runs into its timeout.
        return ProcessEventsUntil([&] { return !helper.FolderIsPrivate(publicFolder); });
    }

    QString Private;
    QString Public;
    QString Empty;

private:
    // As a member it is in place before SetUp runs and stays until after TearDown.
    TScopedSettingsFiles FSettings;
};

} // namespace

TEST_F(PrivateHelper, EveryFolderIsPrivateUntilTheSetIsLoaded) {
    AddRecords(Private, 1, 3);
    AddRecords(Public, 0, 3);
    TPrivateHelper helper;
    for (const QString& folder : {Private, Public, Empty})
        EXPECT_TRUE(helper.FolderIsPrivate(folder)) << "before the load";

    helper.StartLoading();
    ASSERT_TRUE(WaitLoaded(helper, Public));
    EXPECT_TRUE(helper.FolderIsPrivate(Private));
    // A trailing slash makes no difference to the checksum.
    EXPECT_TRUE(helper.FolderIsPrivate(Private + u'/')) << "taken as FolderCRC takes it";
    EXPECT_FALSE(helper.FolderIsPrivate(Empty));
    // Only the folder itself counts: a subfolder doesn't inherit the mark from its parent.
    EXPECT_FALSE(helper.FolderIsPrivate(Private + QStringLiteral("/Sub")));
}

TEST_F(PrivateHelper, ACollectionWithoutPrivatePicturesAnswersFalse) {
    AddRecords(Public, 0, 2);
    TPrivateHelper& helper = TPrivateHelper::Instance();
    EXPECT_EQ(&helper, &TPrivateHelper::Instance());
    // An empty set that has been loaded must not be mistaken for one not loaded yet. StartLoading
    // isn't called here, so a reset has to be enough to get a new load.
    helper.Reset();
    ASSERT_TRUE(WaitLoaded(helper, Public));
    for (const QString& folder : {Private, Public, Empty, QStringLiteral("/"), QString()})
        EXPECT_FALSE(helper.FolderIsPrivate(folder)) << folder.toStdString();
}

TEST_F(PrivateHelper, MatchesTheChecksumsOfAPortableCopy) {
    const QString programFile = Path(QStringLiteral("Lumoria"));
    // From here on FolderPathCRC computes as in a portable copy, for the records as well as for
    // the lookups.
    const TPortableProgramProbe saved = SetPortableProgramProbe([programFile] { return programFile; });
    const qint32 portableCRC = FolderPathCRC(Private, false);
    AddRecords(Private, 1, 1);
    AddRecords(Public, 0, 1);
    {
        TPrivateHelper helper;
        helper.StartLoading();
        // An EXPECT and not an ASSERT, which would leave the test before the probe is put back and
        // so affect the tests after it.
        EXPECT_TRUE(WaitLoaded(helper, Public));
        EXPECT_TRUE(helper.FolderIsPrivate(Private));
        EXPECT_FALSE(helper.FolderIsPrivate(Empty));
    }
    // The helper is gone by now, so its thread can't compute with the restored probe.
    SetPortableProgramProbe(saved);
    EXPECT_NE(FolderPathCRC(Private, false), portableCRC) << "the records must hold the portable checksum";
}

TEST_F(PrivateHelper, AfterResetAnswersTrueUntilTheNewMarksAreLoaded) {
    AddRecords(Private, 1, 1);
    AddRecords(Public, 0, 1);
    // Makes each load take long enough for a reset to arrive while it is still running.
    AddPrivateFolders(20000);
    TSQLiteConnection connection(FFile);
    TPrivateHelper helper;
    helper.StartLoading();
    ASSERT_TRUE(WaitLoaded(helper, Public));

    // Each round swaps the marks; a Reset lands before, during or after the load of the old marks,
    // whose result must never show once the marks have changed.
    QString privateNow = Private;
    QString publicNow = Public;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Starts a load that may read the old marks or only one of the two changes below. In the
        // first round Private goes from 1 to 0 and Public from 0 to 1, and after the swap
        // privateNow is Public.
        helper.Reset();
        SetAccess(connection, privateNow, 0);
        SetAccess(connection, publicNow, 1);
        std::swap(privateNow, publicNow);
        helper.Reset();
        bool oldMarkSeen = false;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            // privateNow was public until this round, so a False for it can only come from a set
            // read before both changes were made. It is asked on each pass, as such a set might
            // show only briefly.
            oldMarkSeen = oldMarkSeen || !helper.FolderIsPrivate(privateNow);
            return !helper.FolderIsPrivate(publicNow);
        }));
        EXPECT_FALSE(oldMarkSeen);
        EXPECT_TRUE(helper.FolderIsPrivate(privateNow));
        EXPECT_FALSE(helper.FolderIsPrivate(Empty));
    }
}

TEST_F(PrivateHelper, ResetForgetsTheSetAndAFailedLoadKeepsItUnloaded) {
    AddRecords(Private, 1, 1);
    AddRecords(Public, 0, 1);
    // Declared before the helper and so destroyed after it: the helper's thread has ended before
    // the log goes.
    const TThreadSafeLog log;
    TPrivateHelper helper;
    helper.StartLoading();
    ASSERT_TRUE(WaitLoaded(helper, Public));

    // The collection file goes: the reload cannot read it.
    RemoveConnectionsForFile(FFile, true);
    // SQLite keeps recent changes in these side files; left behind, they would lie next to the new
    // collection written under the same name below.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(FFile + suffix);
    helper.Reset();
    for (const QString& folder : {Private, Public, Empty})
        EXPECT_TRUE(helper.FolderIsPrivate(folder));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return log.Contains(QStringLiteral(":TPrivateHelperThread::Execute() throw exception: ")); }));
    // A failed load must not pass for a loaded, empty set, which would show every private folder
    // as public.
    EXPECT_TRUE(helper.FolderIsPrivate(Public));

    WriteSampleCollection(FFile);
    AddRecords(Private, 1, 1);
    AddRecords(Public, 0, 1);
    // Asked again until a load starts: the failed one may still be ending.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        helper.StartLoading();
        return !helper.FolderIsPrivate(Public);
    }));
    EXPECT_TRUE(helper.FolderIsPrivate(Private));

    // A helper that goes while its load runs stops it and waits for it.
    auto leaving = std::make_unique<TPrivateHelper>();
    leaving->StartLoading();
    // Nothing is asserted here; the test is that the destructor returns in the middle of a load.
    leaving.reset();
}
