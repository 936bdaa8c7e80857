/*
 * Tests the pool that lends SQLite connections to queries and leases by file and mode. A user
 * takes an entry when it is created and gives it back when it is freed; the tests take a snapshot
 * of the file's entries after such steps and compare it with the expected list, in order. New
 * entries are added at the end, and a committed write makes the read entries stale, so that they
 * are replaced instead of lent again. Inner blocks decide when a lease or command gives its
 * connection back, so moving them changes what a snapshot shows.
 */
#include "DatabaseTestSupport.h"
#include "uDBDataSets.h"
#include "uExceptions.h"
#include "uSQLiteError.h"
#include "uSqlCommands.h"

#include <QFileInfo>

#include <atomic>
#include <optional>
#include <sqlite3.h>
#include <thread>

namespace {

using ConnectionPool = TCollectionTest;

// The part of an entry's state that the tests compare. The defaulted operator lets whole vectors
// be compared, so number, order and flags must all agree.
struct TEntry {
    TDBMode Mode;
    bool InUse;
    bool IsStale;
    bool operator==(const TEntry&) const = default;
};

std::vector<TEntry> Entries(const QString& file) {
    std::vector<TEntry> entries;
    for (const TPooledConnectionState& state : PooledConnections(file))
        entries.push_back({state.Mode, state.InUse, state.IsStale});
    return entries;
}

// Makes a failed comparison readable: each entry is its mode's number, then "in use" or "idle",
// then "stale" where that holds.
std::string Describe(const std::vector<TEntry>& entries) {
    std::string text;
    for (const TEntry& e : entries)
        text += "(" + std::to_string(e.Mode) + (e.InUse ? " in use" : " idle") + (e.IsStale ? " stale" : "") +
                ")";
    return text;
}

// A query of the mode taken and freed again: its entry stays idle when the pool keeps it.
void TakeAndFree(const QString& file, TDBMode mode) {
    auto query = CreateCollectionQuery(file, false, mode);
    FreeDataSet(query);
}

void InsertSettingsRow(const QString& file) {
    TInsertCommand insert(QStringLiteral("DBSettings"), file, cmShareDenyNone);
    insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Version"), 3));
    insert.Execute();
}

TEST_F(ConnectionPool, ALeaseGivesItsConnectionBackOnceFromWhereItWent) {
    std::optional<TPooledConnectionLease> moved;
    {
        TPooledConnectionLease lease(FFile, false, cmRead);
        EXPECT_EQ(lease.Connection().FileName(), FFile);
        // After the move the first lease owns nothing, so its end at the closing brace must not
        // free the connection that moved now holds.
        moved.emplace(std::move(lease));
    }
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, true, false}}))
        << "still out after the source went";
    moved.reset();
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, false, false}}));
    // Handed over, it stays out until its new holder gives it back.
    TSQLiteConnection* handed = nullptr;
    {
        TPooledConnectionLease lease(FFile, false, cmRead);
        // HandOver parts the lease from its connection, so the pointer stays usable after the
        // block and the entry stays in use.
        handed = &lease.HandOver();
    }
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, true, false}}));
    // The result is not kept, so it ends with this statement and gives the connection back.
    TPooledConnectionLease::Adopt(*handed);
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, false, false}}));
}

TEST_F(ConnectionPool, AnIdleReadConnectionServesNoWriter) {
    TakeAndFree(FFile, cmRead);
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, false, false}}));
    auto writer = CreateCollectionQuery(FFile, false, cmShareDenyNone);
    // The idle read entry is passed over and a second one opened, since its mode does not fit a
    // writer.
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmRead, false, false}, {cmShareDenyNone, true, false}}));
    FreeDataSet(writer);
    EXPECT_EQ(writer, nullptr);
    // The idle one of the same mode is taken again, by any thread.
    std::thread([&] { auto reader = CreateCollectionQuery(FFile, false, cmRead); }).join();
    // Had the other thread opened a connection of its own, there would be three. The join makes
    // sure its query has been freed before the count.
    EXPECT_EQ(Entries(FFile).size(), 2u);
}

TEST_F(ConnectionPool, SixIdleBecomeFive) {
    std::vector<TCollectionQuery> queries;
    for (int i = 0; i < 6; ++i)
        queries.push_back(CreateCollectionQuery(FFile, false, cmShareDenyNone));
    EXPECT_EQ(Entries(FFile).size(), 6u);
    // All six were in use together, so each had its own connection. As they come back, five stay
    // idle and the sixth is closed: the limit is on idle connections, not on open ones.
    queries.clear();
    EXPECT_EQ(Entries(FFile), std::vector<TEntry>(5, {cmShareDenyNone, false, false}))
        << Describe(Entries(FFile));
    EXPECT_EQ(CountIdleConnections(cmShareDenyNone), 5);
}

TEST_F(ConnectionPool, ACommittedWriteRetiresTheReadConnections) {
    auto reader = CreateCollectionQuery(FFile, false, cmRead);
    // The first read connection is taken, so this makes a second one and leaves it idle. The write
    // below then meets both kinds.
    TakeAndFree(FFile, cmRead);
    {
        TInsertCommand insert(QStringLiteral("DBSettings"), FFile, cmShareDenyNone);
        insert.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("Version"), 3));
        insert.Execute();
        // Both read entries are stale now, the one in use as well. The writer's own entry is not,
        // and it stays in use because the command lives until the end of the block.
        EXPECT_EQ(Entries(FFile),
                  (std::vector<TEntry>{
                      {cmRead, true, true}, {cmRead, false, true}, {cmShareDenyNone, true, false}}))
            << Describe(Entries(FFile));
        // A stale entry is never handed out again; a release frees one idle stale entry.
        auto another = CreateCollectionQuery(FFile, false, cmRead);
        EXPECT_EQ(Entries(FFile).back(), (TEntry{cmRead, true, false}));
        FreeDataSet(another);
        // Freeing the query removed the idle stale entry. The other stale one is still held by
        // reader and has to wait.
        EXPECT_EQ(Entries(FFile),
                  (std::vector<TEntry>{
                      {cmRead, true, true}, {cmShareDenyNone, true, false}, {cmRead, false, false}}))
            << Describe(Entries(FFile));
    }
    // The last stale entry goes as soon as its user gives it back, instead of turning idle.
    FreeDataSet(reader);
    EXPECT_EQ(Entries(FFile), (std::vector<TEntry>{{cmShareDenyNone, false, false}, {cmRead, false, false}}))
        << Describe(Entries(FFile));
}

TEST_F(ConnectionPool, NoExclusiveConnectionStays) {
    // Leaves an idle entry in the pool, to show that the exclusive connection does not spare it.
    TakeAndFree(FFile, cmShareDenyNone);
    auto exclusive = CreateCollectionQuery(FFile, false, cmExclusive);
    EXPECT_EQ(exclusive->Connection().Options().TransactionKind, TTransactionKind::Exclusive);
    FreeDataSet(exclusive);
    EXPECT_TRUE(Entries(FFile).empty())
        << "it takes the file's idle connections with it: " << Describe(Entries(FFile));
}

TEST_F(ConnectionPool, ModesOpenTheirOwnKindOfConnection) {
    struct TCase {
        TDBMode Mode;
        bool QueryOnly;
        TTransactionKind Kind;
    };
    // Only the read mode is barred from writing. Its deferred transaction takes no lock until it
    // needs one, while an immediate one asks for the write lock at its start.
    for (const TCase& c : {TCase{cmShareDenyNone, false, TTransactionKind::Immediate},
                           TCase{cmRead, true, TTransactionKind::Deferred},
                           TCase{cmExclusive, false, TTransactionKind::Exclusive},
                           TCase{cmSeparateUpdate, false, TTransactionKind::Immediate}}) {
        auto query = CreateCollectionQuery(FFile, false, c.Mode);
        EXPECT_EQ(query->Connection().Options().QueryOnly, c.QueryOnly) << int(c.Mode);
        EXPECT_EQ(query->Connection().Options().TransactionKind, c.Kind) << int(c.Mode);
    }
    auto reader = CreateCollectionQuery(FFile, false, cmRead);
    SetSQL(*reader, QStringLiteral("DELETE FROM DBSettings"));
    EXPECT_THROW(ExecuteInTransaction(*reader), ESQLiteError) << "a read connection writes nothing";
}

TEST_F(ConnectionPool, RemovingAFileFreesItsIdleConnections) {
    TakeAndFree(FFile, cmRead);
    // The result tells whether the file had no connections when the call began. The first call
    // still finds one and frees it, so only the second returns true.
    EXPECT_FALSE(RemoveConnectionsForFile(FFile, true));
    EXPECT_TRUE(Entries(FFile).empty());
    EXPECT_TRUE(RemoveConnectionsForFile(FFile, true));

    auto busy = CreateCollectionQuery(FFile, false, cmRead);
    // A connection in use is not closed under its user, so the answer stays false however often it
    // is asked.
    EXPECT_FALSE(RemoveConnectionsForFile(FFile, true));
    EXPECT_FALSE(RemoveConnectionsForFile(FFile, true)) << "a connection in use stays";
    EXPECT_EQ(Entries(FFile).size(), 1u);
}

TEST_F(ConnectionPool, AMissingFileRaisesAndIsNeverMade) {
    const QString missing = Path(QStringLiteral("Missing.lumoria"));
    // Caught by hand, because the result code has to be checked and not just the type of the
    // exception.
    try {
        CreateCollectionQuery(missing, false, cmShareDenyNone);
        FAIL() << "a missing collection opened";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_CANTOPEN);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The failed opening must not leave an entry behind in the pool either.
    EXPECT_TRUE(PooledConnections(missing).isEmpty());
    // Paths keep their case: another spelling is another file.
    EXPECT_THROW(CreateCollectionQuery(Path(QStringLiteral("photos.lumoria")), false, cmRead), ESQLiteError);
}

TEST(ConnectionEntry, NeverHandsOutAnEntryInUseOrStale) {
    // A new entry counts as in use by its maker, so even the first Acquire raises until Release
    // has been called.
    TDBConnection entry(QStringLiteral("/a.lumoria"), cmRead);
    try {
        entry.Acquire();
        FAIL() << "an entry in use was acquired";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Connection is already in use in thread ")));
    }
    entry.Release();
    entry.Acquire();
    entry.Release();
    // The entry is idle at this point, so only the stale mark can be what makes Acquire raise.
    entry.IsStale = true;
    try {
        entry.Acquire();
        FAIL() << "a stale entry was acquired";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Connection should be destroyed! ThreadId = ")));
    }

    TConnectionManager manager;
    manager.AddConnection(QStringLiteral("/a.lumoria"), cmRead);
    // With one entry only index 0 is valid; an index on either side gives null and removes
    // nothing.
    EXPECT_EQ(manager.Delete(1), nullptr);
    EXPECT_EQ(manager.Delete(-1), nullptr);
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_NE(manager.Delete(0), nullptr);
    EXPECT_EQ(manager.Count(), 0);
}

// A writer that meets another's transaction waits for it instead of failing.
TEST_F(ConnectionPool, AWriterWaitsForTheLock) {
    auto holder = CreateCollectionQuery(FFile, false, cmShareDenyNone);
    // This mode starts an immediate transaction, so the write lock is held from here until the
    // commit.
    holder->Connection().BeginTransaction();
    holder->Connection().ExecuteSQL(QStringLiteral("INSERT INTO DBSettings (Version) VALUES (1)"));
    std::atomic<bool> started{false};
    // An exception leaving this function would end the whole program, so a writer that failed at
    // the lock could not go unnoticed.
    std::thread writer([&] {
        started = true;
        InsertSettingsRow(FFile);
    });
    while (!started)
        std::this_thread::yield();
    // The flag shows only that the thread has started. The pause gives it time to reach the lock
    // while the transaction is still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder->Connection().Commit();
    writer.join();
    // One row from each writer: the second was written after the commit had released the lock.
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM DBSettings")), qint64(2));
}

} // namespace
