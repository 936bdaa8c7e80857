/*
 * Tests the SQLite layer from the connection down to single pattern matches. The SQLiteConnection
 * tests open a database file in a temporary folder of their own and cover its settings, errors,
 * statement leases, transactions and SQL functions. The LikeFunction tests register the same
 * functions on a bare in-memory database, so that malformed texts and both text encodings reach
 * like(), and compare its answers with UnicodeLike or with fixed results. The last test checks
 * which trigram runs are taken from a LIKE pattern.
 */
#include "private/uSQLiteStatementLease.h"
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteFunctions.h"
#include "uSQLiteQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

namespace {

class SQLiteConnection : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        // Only the path is set here. The file comes into being with Create(), which lets a test
        // start from a missing or damaged file instead.
        FFile = FFolder.filePath(QStringLiteral("test.db"));
    }
    std::unique_ptr<TSQLiteConnection> Create(TSQLiteOpenOptions options = {}) {
        // Set whatever the caller passed, because opening a missing file without it raises
        // SQLITE_CANTOPEN.
        options.Create = true;
        return std::make_unique<TSQLiteConnection>(FFile, options);
    }
    // Gives column 0 of the first row. No row and a NULL both come back as an invalid QVariant, so
    // a test that must tell them apart has to do it in its SQL. Errors pass through as
    // ESQLiteError, which ErrorOf relies on.
    static QVariant Value(TSQLiteConnection& connection, const QString& sql) {
        TSQLiteQuery query(connection);
        query.SetSQL(sql);
        query.Open();
        return query.Eof() ? QVariant() : query.Fields(0).Value();
    }
    // Turns a raised ESQLiteError into its code and a normal return into SQLITE_OK. Exceptions of
    // other types are not caught and fail the test.
    static int ErrorOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const ESQLiteError& e) {
            return e.PrimaryCode();
        }
        return SQLITE_OK;
    }

    // Removes the folder with its files when the fixture goes. Connections are locals of the
    // tests, so they are closed by then.
    QTemporaryDir FFolder;
    QString FFile;
};

TEST_F(SQLiteConnection, EveryConnectionIsSetUpAlike) {
    auto connection = Create();
    struct TCase {
        const char* Pragma;
        QVariant Expected;
    };
    // The journal mode is stored in the database file, while the other settings belong to the
    // connection and have to be made anew at each open. The timeout is in milliseconds.
    const TCase cases[] = {
        {"PRAGMA journal_mode", QStringLiteral("wal")},
        {"PRAGMA foreign_keys", qint64(1)},
        {"PRAGMA synchronous", qint64(1)}, // NORMAL
        {"PRAGMA busy_timeout", qint64(5000)},
        {"PRAGMA query_only", qint64(0)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Value(*connection, QString::fromLatin1(c.Pragma)), c.Expected) << c.Pragma;
}

// SQLite can be built or set to take an unknown double-quoted word as a string, which would turn a
// misspelt column name into a silent comparison with a text. Both halves of the test fail if that
// fallback is on.
TEST_F(SQLiteConnection, DoubleQuotedWordsAreColumnsNeverStrings) {
    auto connection = Create();
    connection->ExecuteSQL(QStringLiteral("CREATE TABLE People (Name TEXT, Email TEXT)"));
    connection->ExecuteSQL(QStringLiteral("INSERT INTO People VALUES ('Email', 'ann@example.org')"));
    // The word compares with the column Email, so the row whose name is "Email" is not found.
    EXPECT_EQ(Value(*connection, QStringLiteral("SELECT count(*) FROM People WHERE Name = \"Email\"")),
              qint64(0));
    EXPECT_EQ(Value(*connection, QStringLiteral("SELECT count(*) FROM People WHERE Name = 'Email'")),
              qint64(1));
    // A word that names no column is an error, not a string.
    EXPECT_EQ(ErrorOf([&] {
                  Value(*connection, QStringLiteral("SELECT count(*) FROM People WHERE Name = \"Ann\""));
              }),
              SQLITE_ERROR);
}

TEST_F(SQLiteConnection, AMissingFileRaisesAndIsNotMade) {
    try {
        TSQLiteConnection connection(FFile);
        FAIL() << "a missing file opened";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_CANTOPEN);
        EXPECT_TRUE(e.Message().contains(FFile)) << e.Message().toStdString();
    }
    // Checked after the failed open, since an open that may create would leave a new file behind.
    EXPECT_FALSE(QFileInfo::exists(FFile));
}

TEST_F(SQLiteConnection, DamagedFilesRaiseClearErrors) {
    {
        // The block closes the file, so its bytes are written out before the connection opens it.
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    try {
        TSQLiteConnection connection(FFile);
        FAIL() << "a file of x opened";
    } catch (const ESQLiteError& e) {
        // SQLite puts off reading the file after an open, so the constructor itself must already
        // touch the database for the error to appear here and not at a later query.
        EXPECT_EQ(e.PrimaryCode(), SQLITE_NOTADB);
    }

    // A real database whose pages after the first were overwritten.
    ASSERT_TRUE(QFile::remove(FFile));
    {
        auto connection = Create();
        // Leaving WAL mode first sends the table and its rows straight to the main file, where the
        // overwriting below has to hit them.
        connection->ExecuteSQL(QStringLiteral("PRAGMA journal_mode = DELETE"));
        connection->ExecuteSQL(QStringLiteral("CREATE TABLE T (Data BLOB)"));
        connection->ExecuteSQL(QStringLiteral(
            "INSERT INTO T SELECT randomblob(3000) FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3)"));
    }
    {
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Skips one page of 4096 bytes, SQLite's default size. Page 1 keeps the header and the
        // schema, so the file still looks like a database, while the pages with the rows of T
        // become 0xFF.
        ASSERT_TRUE(file.seek(4096));
        file.write(QByteArray(file.size() - 4096, '\xFF'));
    }
    // The open and the query share the lambda, so an error from either counts. Which code it is
    // stays open; the damage just must not pass unnoticed.
    EXPECT_NE(ErrorOf([&] {
                  TSQLiteConnection connection(FFile);
                  Value(connection, QStringLiteral("SELECT sum(length(Data)) FROM T"));
              }),
              SQLITE_OK);
}

TEST_F(SQLiteConnection, ReadOnlyConnectionsReadAndRefuseWrites) {
    {
        // Closing this last connection moves the WAL content into the main file. An immutable
        // connection reads that file alone and would otherwise miss the row.
        auto connection = Create();
        connection->ExecuteSQL(QStringLiteral("CREATE TABLE T (Name TEXT)"));
        connection->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES ('kept')"));
    }
    struct TCase {
        const char* Name;
        TSQLiteOpenOptions Options;
        int WriteError;
    };
    TSQLiteOpenOptions immutable;
    immutable.Immutable = true;
    TSQLiteOpenOptions queryOnly;
    queryOnly.QueryOnly = true;
    // Both ways of opening must read the row and refuse the INSERT. The connection goes at the end
    // of each round, so the next one opens the file afresh.
    for (const TCase& c :
         {TCase{"immutable", immutable, SQLITE_READONLY}, TCase{"query only", queryOnly, SQLITE_READONLY}}) {
        SCOPED_TRACE(c.Name);
        TSQLiteConnection connection(FFile, c.Options);
        EXPECT_EQ(Value(connection, QStringLiteral("SELECT Name FROM T")), QStringLiteral("kept"));
        EXPECT_EQ(ErrorOf([&] { connection.ExecuteSQL(QStringLiteral("INSERT INTO T VALUES ('no')")); }),
                  c.WriteError);
    }
    // An immutable file needs no -wal or -shm beside it, as on a disc.
    TSQLiteConnection connection(FFile, immutable);
    // A count of 1 also shows that neither refused INSERT left a row.
    EXPECT_EQ(Value(connection, QStringLiteral("SELECT count(*) FROM T")), qint64(1));
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral("-shm")));
}

TEST_F(SQLiteConnection, ATextHoldsOneStatement) {
    auto connection = Create();
    // A second statement and a text without any statement are refused alike, when the lease is
    // made.
    for (const QString& text : {QStringLiteral("SELECT 1; SELECT 2"), QStringLiteral("  ")})
        EXPECT_EQ(ErrorOf([&] { const TStatementLease lease(*connection, text); }), SQLITE_MISUSE)
            << text.toStdString();
    // A comment after the semicolon is no second statement, so this text is accepted.
    const TStatementLease lease(*connection, QStringLiteral("SELECT 1; -- and a comment"));
    EXPECT_NE(lease.Statement(), nullptr);
}

// The statements SQLite holds prepared for the connection.
int PreparedCount(TSQLiteConnection& connection) {
    // sqlite3_next_stmt begins at the first statement when given null and returns null after the
    // last. Cached statements and those out on lease are counted alike, as neither are finalized.
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(SQLiteHandle(connection), nullptr); s;
         s = sqlite3_next_stmt(SQLiteHandle(connection), s))
        ++count;
    return count;
}

TEST_F(SQLiteConnection, StatementsAreKeptByTheirText) {
    auto connection = Create();
    const QString text = QStringLiteral("SELECT 1");
    // The temporary lease ends with this line and gives the statement back. The pointer is kept
    // for comparison alone and must not be stepped.
    sqlite3_stmt* first = TStatementLease(*connection, text).Statement();
    TStatementLease again(*connection, text);
    EXPECT_EQ(again.Statement(), first);
    // While it is out, the same text gets a statement of its own, finalized when given back.
    const int kept = PreparedCount(*connection);
    {
        // The cached statement is out with again, so a new one is prepared and the count rises by
        // one. When second goes, the count falls back, which shows that the extra statement was
        // not added to the cache.
        const TStatementLease second(*connection, text);
        EXPECT_NE(second.Statement(), again.Statement());
        EXPECT_EQ(PreparedCount(*connection), kept + 1);
    }
    EXPECT_EQ(PreparedCount(*connection), kept);
}

TEST_F(SQLiteConnection, AMovedLeaseGivesItsStatementBackOnceFromWhereItWent) {
    auto connection = Create();
    const QString text = QStringLiteral("SELECT ?1");
    // Declared outside the block below, so that it outlives the lease it takes over from.
    std::optional<TStatementLease> moved;
    sqlite3_stmt* cached = nullptr;
    {
        TStatementLease lease(*connection, text);
        cached = lease.Statement();
        // Leaves a value behind on purpose: if the 7 survived the return to the cache, the last
        // check would find an integer and not NULL.
        ASSERT_EQ(sqlite3_bind_int(cached, 1, 7), SQLITE_OK);
        moved.emplace(std::move(lease));
        EXPECT_FALSE(lease);
    }
    EXPECT_EQ(moved->Statement(), cached);
    // Had the emptied lease given the statement back at the end of the block, this request would
    // receive the same pointer again.
    EXPECT_NE(TStatementLease(*connection, text).Statement(), cached) << "still out after the source went";
    // Ends the only lease that still holds the statement, so it becomes available for the next
    // request.
    moved.reset();
    // Given back reset, with its bindings cleared.
    const TStatementLease next(*connection, text);
    ASSERT_EQ(next.Statement(), cached);
    // The SELECT returns its own parameter, and an unbound parameter reads as NULL.
    ASSERT_EQ(sqlite3_step(next.Statement()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(next.Statement(), 0), SQLITE_NULL);
}

TEST_F(SQLiteConnection, TransactionsCommitOrRollBack) {
    auto connection = Create();
    connection->ExecuteSQL(QStringLiteral("CREATE TABLE T (N INTEGER)"));
    connection->BeginTransaction();
    EXPECT_TRUE(connection->InTransaction());
    connection->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)"));
    connection->Rollback();
    EXPECT_FALSE(connection->InTransaction());
    connection->BeginTransaction(TTransactionKind::Exclusive);
    connection->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (2)"));
    connection->Commit();
    // group_concat lists every row left, so the single "2" proves both the commit of 2 and the
    // rollback of 1.
    EXPECT_EQ(Value(*connection, QStringLiteral("SELECT group_concat(N) FROM T")), QStringLiteral("2"));
    connection->Rollback(); // none open: nothing happens
    EXPECT_TRUE(connection->TableNames().contains(QStringLiteral("T")));
    // The schema table is part of the list too, so a caller who wants just the tables made by the
    // application must leave it out.
    EXPECT_TRUE(connection->TableNames().contains(QStringLiteral("sqlite_schema")));
}

// Runs the registered functions and the collation through a normal connection, one SELECT for each
// case. An expected invalid QVariant stands for NULL.
TEST_F(SQLiteConnection, CollectionFunctions) {
    auto connection = Create();
    connection->ExecuteSQL(QStringLiteral("CREATE TABLE G (K INTEGER, V TEXT)"));
    // Rowids follow this order, and the First cases sort by them: group 2 must give 'c' before
    // 'd', and group 1 must give its NULL and not skip on to 'b'.
    connection->ExecuteSQL(QStringLiteral("INSERT INTO G VALUES (1, NULL), (1, 'b'), (2, 'c'), (2, 'd')"));
    struct TCase {
        const char* Name;
        const char* Sql;
        QVariant Expected; // invalid: NULL
    };
    // Dates count days from 1899-12-30, and below zero the fraction is still a time forward within
    // the day. So -1.25 is day -1 at 06:00, the 29th, where rounding down to -2 would give the
    // 28th. In the same way -18095.75 is 1850-06-15 at 18:00. Text and numbers beyond year 9999
    // give NULL.
    const TCase cases[] = {
        {"like ignores Cyrillic case", "SELECT 'Ёлка' LIKE 'ёлка'", qint64(1)},
        {"like with percent", "SELECT 'Holiday 2014' LIKE 'holi%14'", qint64(1)},
        {"underscore is one character", "SELECT 'abc' LIKE 'a_c'", qint64(1)},
        {"underscore is not none", "SELECT 'ac' LIKE 'a_c'", qint64(0)},
        {"a surrogate pair is one character", "SELECT 'a😀c' LIKE 'a_c'", qint64(1)},
        {"escaped percent is literal", "SELECT '100%' LIKE '100\\%' ESCAPE '\\'", qint64(1)},
        {"escaped percent matches only itself", "SELECT '1000' LIKE '100\\%' ESCAPE '\\'", qint64(0)},
        {"like of NULL", "SELECT NULL LIKE 'a'", QVariant()},
        {"upper over Unicode", "SELECT upper('straße ёлка')", QStringLiteral("STRASSE ЁЛКА")},
        {"lower over Unicode", "SELECT lower('ЁЛКА')", QStringLiteral("ёлка")},
        {"UCase", "SELECT UCase('ёлка')", QStringLiteral("ЁЛКА")},
        {"LCase", "SELECT LCase('ÄÖ')", QStringLiteral("äö")},
        {"upper of NULL", "SELECT upper(NULL)", QVariant()},
        {"collation ignores case", "SELECT 'ёлка' = 'ЁЛКА' COLLATE UNICODE_NOCASE", qint64(1)},
        {"collation orders letters alike", "SELECT 'Zebra' > 'apfel' COLLATE UNICODE_NOCASE", qint64(1)},
        {"Year", "SELECT Year(41710.77)", qint64(2014)},
        {"Month", "SELECT Month(41710.77)", qint64(3)},
        {"Day", "SELECT Day(41710.77)", qint64(12)},
        {"Day before 1899-12-30", "SELECT Day(-1.5)", qint64(29)},
        {"06:00 the day before 1899-12-30", "SELECT Day(-1.25)", qint64(29)},
        {"-0.75 from old data is 1899-12-30", "SELECT Day(-0.75)", qint64(30)},
        {"Month of -0.75", "SELECT Month(-0.75)", qint64(12)},
        {"Year of the zero date", "SELECT Year(0)", qint64(1899)},
        {"Day of noon of the zero date", "SELECT Day(0.5)", qint64(30)},
        {"Year of 1850-06-15 18:00", "SELECT Year(-18095.75)", qint64(1850)},
        {"Month of 1850-06-15 18:00", "SELECT Month(-18095.75)", qint64(6)},
        {"Day of 1850-06-15 18:00", "SELECT Day(-18095.75)", qint64(15)},
        {"Year of text", "SELECT Year('soon')", QVariant()},
        {"Year beyond 9999", "SELECT Year(1e300)", QVariant()},
        {"First keeps the first value", "SELECT First(V) FROM (SELECT V FROM G WHERE K = 2 ORDER BY rowid)",
         QStringLiteral("c")},
        {"First keeps a first NULL",
         "SELECT ifnull(First(V), 'null') FROM (SELECT V FROM G WHERE K = 1 ORDER BY rowid)",
         QStringLiteral("null")},
        {"First of no rows", "SELECT First(V) FROM G WHERE K = 3", QVariant()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Value(*connection, QString::fromUtf8(c.Sql)), c.Expected) << c.Name;
    // An ESCAPE of two characters makes the statement fail; it does not count as no match.
    EXPECT_EQ(ErrorOf([&] { Value(*connection, QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'ab'")); }),
              SQLITE_ERROR);
}

// UnicodeLike takes the pattern first and the text second, the reverse of the SQL operator. A
// match must cover the whole text.
TEST(UnicodeLike, PatternsMatchWholeTexts) {
    struct TCase {
        const char* Name;
        const char* Pattern;
        const char* Text;
        bool Matches;
    };
    // The text in the case with many percents has no b, so it must fail without trying each way to
    // share the letters among the percents, which would take far too long. An escape that ends the
    // pattern has nothing to escape and matches nothing, not even itself.
    const TCase cases[] = {
        {"empty matches only empty", "", "", true},
        {"empty against text", "", "a", false},
        {"percent alone", "%", "", true},
        {"backtracking over percent", "%a%b%c", "xxaxxbxbxxc", true},
        {"needs the end", "%abc", "abcx", false},
        {"runs of percent", "a%%%%%%%%%%%%%%%%b", "aaaaaaaaaaaaaaaaaaaaaaaaaac", false},
        {"escape at the end matches nothing", "abc\\", "abc\\", false},
        {"escaped escape", "a\\\\b", "a\\b", true},
        {"escaped underscore", "a\\_b", "axb", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(UnicodeLike(QString::fromUtf8(c.Pattern), QString::fromUtf8(c.Text), U'\\'), c.Matches)
            << c.Name;
    }
}

// A bare in-memory connection with our functions, to reach like() with any value SQLite can hold.
class TFunctionsDb {
public:
    explicit TFunctionsDb(const char* encoding) {
        sqlite3_open(":memory:", &FDb);
        // SQLite fixes the encoding when the database gets its first content, so this has to run
        // before a table is created.
        Exec(std::string("PRAGMA encoding = '") + encoding + "'");
        FRegistered = RegisterCollectionFunctions(FDb);
    }
    // sqlite3_close refuses while a statement is still prepared, so each result of Prepare must be
    // finalized before this object goes.
    ~TFunctionsDb() { sqlite3_close(FDb); }
    // FRegistered starts as an error, so this is true only after a successful registration. The
    // tests assert it before their first query.
    bool Ready() const { return FDb && FRegistered == SQLITE_OK; }
    void Exec(const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // The caller owns the statement and finalizes it. A text that does not compile records a test
    // failure and returns null.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        return statement;
    }
    // The first column of the only row as text, or "NULL", or "error".
    std::string Value(const char* sql) {
        sqlite3_stmt* statement = Prepare(sql);
        // Stays when the step gives no row. A compile error fails the test in Prepare already, so
        // a case that expects "error" must fail while running.
        std::string value = "error";
        if (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // Copied into the string before sqlite3_finalize, which frees the text SQLite
            // returned.
            value = text ? text : "NULL";
        }
        sqlite3_finalize(statement);
        return value;
    }
    void Insert(const char* table, const char* const* texts, size_t count) {
        sqlite3_stmt* statement = Prepare((std::string("INSERT INTO ") + table + " VALUES (?1)").c_str());
        for (size_t i = 0; i < count; ++i) {
            // SQLITE_STATIC makes no copy, so the texts must live until the statement is
            // finalized. The reset below is needed before the next bind, which SQLite refuses on a
            // statement still in use.
            sqlite3_bind_text(statement, 1, texts[i], -1, SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    // Public because a test passes the handle to sqlite3_limit.
    sqlite3* FDb = nullptr;

private:
    int FRegistered = SQLITE_ERROR;
};

// Both calls work on the UTF-8 form, so the length fits whichever runs first, also in a UTF-16
// database. Passing the length keeps a text with a NUL inside whole.
QString ColumnText(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// like() in SQL must give what UnicodeLike gives, for a pattern that stays the same over many rows (bound
// once, then bound anew) and for one that changes with every row, with and without ESCAPE.
TEST(LikeFunction, AgreesWithUnicodeLike) {
    const char* const patterns[] = {
        "",
        "%",
        "%%",
        "_",
        "__",
        "abc",
        "ABC",
        "a%c",
        "%b%",
        "%B_",
        "%\\%%",
        "%\\_%",
        "a\\\\b",
        "abc\\",
        "%\\",
        "%a%b%c",
        "_%_",
        "%озеро%",
        "%ОЗЕРО%",
        "_лка",
        "%ё%",
        "%Папка 7/%",
        "%😀%",
        "%_😀",
        "a_c",
        "%ß%",
        "%k%",
        "%s%",
        "%σ%",
        "%ⱥ%",
        "%i%",
        "%é",
        "\\%%",
        "%.JPG",
        "/home/%/img\\_%",
        "%\xE2\x80\x8B%",
    };
    const char* const texts[] = {
        "",
        "a",
        "abc",
        "ABC",
        "xAbCx",
        "a_c",
        "a%c",
        "100%",
        "a\\b",
        "abc\\",
        "Отпуск на озере",
        "ОЗЕРО",
        "Ёлка",
        "ёлка",
        "/home/bench/Фото/Папка 7/IMG_000007.JPG",
        "a😀c",
        "😀",
        "x😀",
        "STRASSE",
        "Straße",
        "STRAẞE",
        "\u212A",
        "\u017F",
        "ΣΊΣΥΦΟΣ",
        "ς",
        "\u023A",
        "\u0130",
        "CAFÉ",
        "cafe\u0301",
        "a\xE2\x80\x8B",
    };
    // SQLite stores text in the encoding of the database, so the same pairs run once over each
    // form.
    for (const char* encoding : {"UTF-8", "UTF-16le"}) {
        SCOPED_TRACE(encoding);
        TFunctionsDb db(encoding);
        ASSERT_TRUE(db.Ready());
        db.Exec("CREATE TABLE Patterns (P TEXT); CREATE TABLE Texts (T TEXT)");
        db.Insert("Patterns", patterns, std::size(patterns));
        db.Insert("Texts", texts, std::size(texts));
        struct TQuery {
            const char* Sql;
            char32_t Escape;
            bool Bound;
        };
        // The first two queries pair the tables in one run, and the other two take one pattern for
        // each run through ?1. like() has the pattern as its first argument, while the operator
        // has it on the right. An Escape of 0 means none.
        const TQuery queries[] = {
            {"SELECT P, T, T LIKE P ESCAPE '\\' FROM Patterns, Texts", U'\\', false},
            {"SELECT P, T, like(P, T) FROM Patterns, Texts", 0, false},
            {"SELECT ?1, T, T LIKE ?1 ESCAPE '\\' FROM Texts", U'\\', true},
            {"SELECT ?1, T, like(?1, T) FROM Texts", 0, true},
        };
        for (const TQuery& q : queries) {
            SCOPED_TRACE(q.Sql);
            sqlite3_stmt* statement = db.Prepare(q.Sql);
            ASSERT_NE(statement, nullptr);
            int rows = 0;
            for (const char* pattern : patterns) {
                if (q.Bound)
                    sqlite3_bind_text(statement, 1, pattern, -1, SQLITE_STATIC);
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    ++rows;
                    // Pattern and text are read back from the row, so UnicodeLike judges exactly
                    // the pair that SQL has compared.
                    const QString p = ColumnText(statement, 0), t = ColumnText(statement, 1);
                    EXPECT_EQ(sqlite3_column_int(statement, 2), UnicodeLike(p, t, q.Escape) ? 1 : 0)
                        << p.toStdString() << " / " << t.toStdString();
                }
                // Needed before the parameter can be bound anew.
                sqlite3_reset(statement);
                // One run without a parameter has already covered each pair, so further rounds
                // would only repeat it.
                if (!q.Bound)
                    break;
            }
            // A failing step ends the inner loop just as the last row does, so the count is what
            // reveals it. Both forms must reach 36 patterns times 30 texts, 1080 rows.
            EXPECT_EQ(rows, int(std::size(patterns) * std::size(texts)));
            sqlite3_finalize(statement);
        }
    }
}

// What like() makes of values that are no clean UTF-8 text, and of odd ESCAPE arguments.
TEST(LikeFunction, ReadsOddValuesAsSQLiteHandsThemOver) {
    struct TCase {
        const char* Name;
        const char* Sql;
        const char* Expected;
    };
    // A CAST from a blob keeps the bytes as they are, which is how malformed text gets in. With FF
    // as the escape, the pattern FF 25 FE 78 matches '%x', because FE reads as U+FFFD as well and
    // escapes the x. In the last case a!% needs a literal percent under '!' but a literal '!'
    // under 'x', hence 1, 0, 1, 1: an escape kept from the row before would change that.
    const TCase utf8Cases[] = {
        {"a bad byte is one character", "SELECT CAST(x'61FF62' AS TEXT) LIKE 'A_B'", "1"},
        {"a bad byte reads as U+FFFD", "SELECT CAST(x'FF' AS TEXT) LIKE char(65533)", "1"},
        {"a cut sequence is one character", "SELECT CAST(x'61C3' AS TEXT) LIKE 'a_'", "1"},
        {"a stray continuation byte is a character", "SELECT CAST(x'6180' AS TEXT) LIKE 'a' || char(128)",
         "1"},
        {"an overlong slash is no slash", "SELECT CAST(x'C0AF' AS TEXT) LIKE '/'", "0"},
        {"an encoded surrogate reads as U+FFFD", "SELECT CAST(x'EDA080' AS TEXT) LIKE char(65533)", "1"},
        {"U+FFFF reads as U+FFFD", "SELECT CAST(x'EFBFBF' AS TEXT) LIKE char(65533)", "1"},
        {"U+FFFE in a pattern reads as U+FFFD", "SELECT char(65533) LIKE CAST(x'EFBFBE' AS TEXT)", "1"},
        {"beyond U+10FFFF is one character", "SELECT CAST(x'F4908080' AS TEXT) LIKE '_'", "1"},
        {"bad bytes in both", "SELECT CAST(x'61FF' AS TEXT) LIKE CAST(x'41FE' AS TEXT)", "1"},
        {"a bad pattern against a good text", "SELECT 'aé' LIKE CAST(x'61FF' AS TEXT)", "0"},
        {"NUL is a character", "SELECT CAST(x'610062' AS TEXT) LIKE 'a_b'", "1"},
        {"NUL is no end", "SELECT CAST(x'610062' AS TEXT) LIKE 'a'", "0"},
        {"a blob reads as UTF-8", "SELECT x'C381' LIKE 'á'", "1"},
        {"a bad blob", "SELECT x'61FF' LIKE 'a_'", "1"},
        {"a number as text", "SELECT 12.5 LIKE '12._'", "1"},
        {"a number as pattern", "SELECT '100' LIKE 100", "1"},
        {"NULL pattern", "SELECT 'a' LIKE NULL", "NULL"},
        {"NULL escape", "SELECT 'a' LIKE 'a' ESCAPE NULL", "NULL"},
        {"empty escape", "SELECT 'a' LIKE 'a' ESCAPE ''", "error"},
        {"escape of two characters", "SELECT 'a' LIKE 'a' ESCAPE 'ab'", "error"},
        {"escape of two UTF-16 units", "SELECT '%' LIKE '😀%' ESCAPE '😀'", "1"},
        {"bad escape byte", "SELECT '%x' LIKE CAST(x'FF25FE78' AS TEXT) ESCAPE CAST(x'FF' AS TEXT)", "1"},
        {"numeric escape", "SELECT 'a5' LIKE 'a55' ESCAPE 5", "1"},
        {"NUL escape is none", "SELECT 'a' || char(0) || 'b' LIKE 'a' || char(0) || '_' ESCAPE char(0)", "1"},
        {"escape changing from row to row",
         "SELECT group_concat(column1 LIKE 'a!%' ESCAPE column2, '') FROM "
         "(VALUES ('a%', '!'), ('a%', 'x'), ('a!x', 'x'), ('a%', '!'))",
         "1011"},
    };
    // The bytes are little-endian units: 00D8 is the lone surrogate D800, and 3DD8 00DE is the
    // pair D83D DE00, one character.
    const TCase utf16Cases[] = {
        {"a lone surrogate is one character", "SELECT CAST(x'00D8' AS TEXT) LIKE '_'", "1"},
        {"a lone surrogate keeps its neighbour", "SELECT CAST(x'00D86100' AS TEXT) LIKE '_A'", "1"},
        {"a pair is one character", "SELECT CAST(x'3DD800DE' AS TEXT) LIKE '_'", "1"},
        {"Cyrillic case", "SELECT 'Ёлка' LIKE 'ЁЛКА'", "1"},
    };
    struct TEncoding {
        const char* Name;
        const TCase* Cases;
        size_t Count;
    };
    for (const TEncoding& e : {TEncoding{"UTF-8", utf8Cases, std::size(utf8Cases)},
                               TEncoding{"UTF-16le", utf16Cases, std::size(utf16Cases)}}) {
        TFunctionsDb db(e.Name);
        ASSERT_TRUE(db.Ready());
        for (size_t i = 0; i < e.Count; ++i)
            EXPECT_EQ(db.Value(e.Cases[i].Sql), e.Cases[i].Expected) << e.Name << ": " << e.Cases[i].Name;
    }
}

TEST(LikeFunction, PatternLimitCountsUTF16Units) {
    TFunctionsDb db("UTF-8");
    ASSERT_TRUE(db.Ready());
    // The limit of 4 holds for this connection. Four Cyrillic letters pass although they take 8
    // bytes in UTF-8, and two emoji pass as two pairs, but one more character makes 5 units and an
    // error.
    sqlite3_limit(db.FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 4);
    EXPECT_EQ(db.Value("SELECT 'abcd' LIKE 'abcd'"), "1");
    EXPECT_EQ(db.Value("SELECT 'abcde' LIKE 'abcde'"), "error");
    EXPECT_EQ(db.Value("SELECT 'ёёёё' LIKE 'ЁЁЁЁ'"), "1");
    EXPECT_EQ(db.Value("SELECT '😀😀' LIKE '😀😀'"), "1");
    EXPECT_EQ(db.Value("SELECT '😀😀a' LIKE '😀😀_'"), "error");
}

} // namespace

// The runs are what the trigram index is asked for; a missing run only costs speed, a wrong one would
// lose records, so a letter the index folds otherwise than like() ends a run.
TEST(UnicodeLike, GivesTheTrigramRunsOfAPattern) {
    struct TCase {
        const char* Pattern;
        const char* Runs; // joined by "|"
    };
    // A run needs three characters, counted as code points: three emoji give a run, two give none.
    // A wildcard ends a run, so "%озе_о%" keeps just the first part. Commas part the spellings of
    // one run: two letters with two forms each give four spellings.
    const TCase cases[] = {
        // The tokenizer's tables leave the narrow Cyrillic o apart from "о", which like() folds with it.
        {"%озеро%", "ОзерО,Озерᲂ,ᲂзерО,ᲂзерᲂ"},
        {"%ОЗЕРО%", "ОЗЕРО,ОЗЕРᲂ,ᲂЗЕРО,ᲂЗЕРᲂ"},
        {"%озе_о%", "Озе,ᲂзе"},
        {"%ab%", ""},
        {"%a%bcd%", "bcd"},
        {"%snake_case%", "snake|case"},
        {"%😀😁😂%", "😀😁😂"},
        {"%😁😂%", ""},
        {"%ſun%", "ſun"},
        {"%kelvin%", "kelvin"},
        {"%ΣΟΦΙΑ%", "ΣΟΦΙΑ"},
        {"%say \"cheese\" now%", "say |cheese| now"},
        {"%tab\tbed%", "tab|bed"},
    };
    for (const TCase& c : cases) {
        QStringList runs;
        // One entry for each run, holding its alternative spellings, so a pattern without a usable
        // run yields an empty text.
        for (const QStringList& spellings : TrigramRunsOfLike(QString::fromUtf8(c.Pattern)))
            runs.append(spellings.join(u','));
        EXPECT_EQ(runs.join(u'|').toStdString(), std::string(c.Runs)) << c.Pattern;
    }
}
