#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteFunctions.h"
#include "uSQLiteQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SQLiteConnection : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FFile = FFolder.filePath(QStringLiteral("test.db"));
    }
    std::unique_ptr<TSQLiteConnection> Create(TSQLiteOpenOptions options = {}) {
        options.Create = true;
        return std::make_unique<TSQLiteConnection>(FFile, options);
    }
    static QVariant Value(TSQLiteConnection& connection, const QString& sql) {
        TSQLiteQuery query(connection);
        query.SetSQL(sql);
        query.Open();
        return query.Eof() ? QVariant() : query.Fields(0).Value();
    }
    static int ErrorOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const ESQLiteError& e) {
            return e.PrimaryCode();
        }
        return SQLITE_OK;
    }

    QTemporaryDir FFolder;
    QString FFile;
};

TEST_F(SQLiteConnection, EveryConnectionIsSetUpAlike) {
    auto connection = Create();
    struct TCase {
        const char* Pragma;
        QVariant Expected;
    };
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
    EXPECT_FALSE(QFileInfo::exists(FFile));
}

TEST_F(SQLiteConnection, DamagedFilesRaiseClearErrors) {
    {
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    try {
        TSQLiteConnection connection(FFile);
        FAIL() << "a file of x opened";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_NOTADB);
    }

    // A real database whose pages after the first were overwritten.
    ASSERT_TRUE(QFile::remove(FFile));
    {
        auto connection = Create();
        connection->ExecuteSQL(QStringLiteral("PRAGMA journal_mode = DELETE"));
        connection->ExecuteSQL(QStringLiteral("CREATE TABLE T (Data BLOB)"));
        connection->ExecuteSQL(QStringLiteral(
            "INSERT INTO T SELECT randomblob(3000) FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3)"));
    }
    {
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(4096));
        file.write(QByteArray(file.size() - 4096, '\xFF'));
    }
    EXPECT_NE(ErrorOf([&] {
                  TSQLiteConnection connection(FFile);
                  Value(connection, QStringLiteral("SELECT sum(length(Data)) FROM T"));
              }),
              SQLITE_OK);
}

TEST_F(SQLiteConnection, ReadOnlyConnectionsReadAndRefuseWrites) {
    {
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
    EXPECT_EQ(Value(connection, QStringLiteral("SELECT count(*) FROM T")), qint64(1));
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral("-shm")));
}

TEST_F(SQLiteConnection, ATextHoldsOneStatement) {
    auto connection = Create();
    EXPECT_EQ(ErrorOf([&] { connection->AcquireStatement(QStringLiteral("SELECT 1; SELECT 2")); }),
              SQLITE_MISUSE);
    EXPECT_EQ(ErrorOf([&] { connection->AcquireStatement(QStringLiteral("  ")); }), SQLITE_MISUSE);
    sqlite3_stmt* statement = connection->AcquireStatement(QStringLiteral("SELECT 1; -- and a comment"));
    EXPECT_NE(statement, nullptr);
    connection->ReleaseStatement(statement);
}

TEST_F(SQLiteConnection, StatementsAreKeptByTheirText) {
    auto connection = Create();
    const QString text = QStringLiteral("SELECT 1");
    sqlite3_stmt* first = connection->AcquireStatement(text);
    connection->ReleaseStatement(first);
    sqlite3_stmt* again = connection->AcquireStatement(text);
    EXPECT_EQ(again, first);
    // While it is out, the same text gets a statement of its own.
    sqlite3_stmt* second = connection->AcquireStatement(text);
    EXPECT_NE(second, again);
    connection->ReleaseStatement(second);
    connection->ReleaseStatement(again);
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
    EXPECT_EQ(Value(*connection, QStringLiteral("SELECT group_concat(N) FROM T")), QStringLiteral("2"));
    connection->Rollback(); // none open: nothing happens
    EXPECT_TRUE(connection->TableNames().contains(QStringLiteral("T")));
    EXPECT_TRUE(connection->TableNames().contains(QStringLiteral("sqlite_schema")));
}

TEST_F(SQLiteConnection, CollectionFunctions) {
    auto connection = Create();
    connection->ExecuteSQL(QStringLiteral("CREATE TABLE G (K INTEGER, V TEXT)"));
    connection->ExecuteSQL(QStringLiteral("INSERT INTO G VALUES (1, NULL), (1, 'b'), (2, 'c'), (2, 'd')"));
    struct TCase {
        const char* Name;
        const char* Sql;
        QVariant Expected; // invalid: NULL
    };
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
    EXPECT_EQ(ErrorOf([&] { Value(*connection, QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'ab'")); }),
              SQLITE_ERROR);
}

TEST(UnicodeLike, PatternsMatchWholeTexts) {
    struct TCase {
        const char* Name;
        const char* Pattern;
        const char* Text;
        bool Matches;
    };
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

} // namespace
