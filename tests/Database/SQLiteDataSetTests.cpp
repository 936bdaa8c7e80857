/*
 * Exercises the dataset classes on a real SQLite file: buffered and forward-only queries, fields
 * and their conversions, bound parameters, read-only mode and table editing. The fixture builds a
 * new database in a temporary folder before each test, so the row counts and IDs a test expects do
 * not depend on other tests. Datasets are used in one order throughout: give the SQL or table
 * name, set parameters, Open, then move and read fields. Failures are expected as ESQLiteError,
 * mostly at the moment a dataset is run or moved rather than when it is set up.
 */
#include "uSQLiteConnection.h"
#include "uSQLiteError.h"
#include "uSQLiteQuery.h"
#include "uSQLiteTable.h"

#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

// A table T with rows 2, 5 and 9 inserted out of order, on a connection of the test's own.
class SQLiteDataSet : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        TSQLiteOpenOptions options;
        // The temporary folder starts empty, so the connection has to be told to make the file.
        options.Create = true;
        FConnection = std::make_unique<TSQLiteConnection>(FFolder.filePath(QStringLiteral("t.db")), options);
        // The append test leans on this layout: Name has no default, so a row without it is
        // refused, while an unset Flag becomes 7. ID, as an INTEGER PRIMARY KEY, is the rowid
        // itself, so RowId and ID must agree.
        FConnection->ExecuteSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, "
                                               "Size INTEGER, Ratio REAL, Data BLOB, "
                                               "Flag INTEGER NOT NULL DEFAULT 7)"));
        // The values are edge cases for the conversions: a positive and a negative fraction, a
        // number far beyond 64 bits, and a filled, a NULL and an empty BLOB.
        FConnection->ExecuteSQL(QStringLiteral(
            "INSERT INTO T (ID, Name, Size, Ratio, Data) VALUES (5, 'five', 5, 2.75, x'0102'), "
            "(2, 'two', 2, -1.5, NULL), (9, 'nine', 9, 1e300, x'')"));
    }
    // Leaves the dataset at its end. It begins with First, so it needs a dataset that can still go
    // back to its first row; a forward-only query that has moved on would throw here.
    static QStringList Names(TDataSet& dataSet) {
        QStringList names;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            names.append(dataSet.FieldByName(QStringLiteral("name")).AsString());
        return names;
    }

    // Declared before the connection, hence destroyed after it: the database file is closed by the
    // time the folder is removed.
    QTemporaryDir FFolder;
    std::unique_ptr<TSQLiteConnection> FConnection;
};

TEST_F(SQLiteDataSet, BufferedQueryKnowsItsRowsAndWalksThemAgain) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(Names(query), QStringList({"two", "five", "nine"}));
    // The second walk starts from the end the first one reached, which shows that First rewinds.
    EXPECT_EQ(Names(query), QStringList({"two", "five", "nine"}));
    EXPECT_TRUE(query.Eof());
    EXPECT_THROW(query.Fields(0).Value(), ESQLiteError) << "no current row at the end";
}

TEST_F(SQLiteDataSet, ABufferedQueryGoesStraightToARow) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELECT Name FROM T ORDER BY ID"));
    EXPECT_THROW(query.MoveTo(0), ESQLiteError) << "not open";
    query.Open();
    // Rows count from 0, so 2 is the last of the three.
    query.MoveTo(2);
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("nine"));
    query.MoveTo(0);
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("two"));
    query.Next();
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("five"));
    // One past the last row is allowed and means the end, and MoveTo can come back from there. A
    // negative row throws.
    query.MoveTo(3);
    EXPECT_TRUE(query.Eof());
    query.MoveTo(1);
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("five"));
    EXPECT_THROW(query.MoveTo(-1), ESQLiteError);

    TSQLiteQuery forward(*FConnection);
    forward.SetForwardOnly(true);
    forward.SetSQL(QStringLiteral("SELECT Name FROM T ORDER BY ID"));
    forward.Open();
    // Refused even for row 0, where the query already stands.
    EXPECT_THROW(forward.MoveTo(0), ESQLiteError);
}

TEST_F(SQLiteDataSet, ForwardOnlyQueryStepsAsTheCallerMoves) {
    TSQLiteQuery query(*FConnection);
    query.SetForwardOnly(true);
    query.SetSQL(QStringLiteral("SELECT Name FROM T ORDER BY ID"));
    query.Open();
    // Rows are stepped one at a time, so the count is not known and -1 is given instead.
    EXPECT_EQ(query.RecordCount(), -1);
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("two"));
    query.First(); // still at the first row: allowed
    query.Next();
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("five"));
    // The first row has been passed and is not kept. First throws rather than quietly running the
    // statement again; only Open does that.
    EXPECT_THROW(query.First(), ESQLiteError);
    query.Next();
    query.Next();
    EXPECT_TRUE(query.Eof());
    // Reopening runs it again from the start.
    query.Open();
    EXPECT_EQ(query.Fields(0).AsString(), QStringLiteral("two"));
}

TEST_F(SQLiteDataSet, FieldsAreFoundByNameInAnyCase) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELECT ID, Name FROM T WHERE ID = 5"));
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("five"));
    // The field reports the column's own spelling, not the one it was asked for.
    EXPECT_EQ(query.FieldByName(QStringLiteral("name")).FieldName(), QStringLiteral("Name"));
    // Size is a column of T but not of this result, and the lookup covers the result alone.
    // FindField answers nullptr where FieldByName throws.
    EXPECT_EQ(query.FindField(QStringLiteral("Size")), nullptr);
    try {
        query.FieldByName(QStringLiteral("Size"));
        FAIL() << "a missing field was found";
    } catch (const ESQLiteError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'Size' not found")));
        EXPECT_EQ(e.SQL(), query.SQL());
    }
}

TEST_F(SQLiteDataSet, FieldsTellTheirValuesTypeAndConvertWithoutFailing) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELECT Name, Size, Ratio, Data, NULL AS Missing, '12' AS Digits, 2 AS Two "
                                "FROM T WHERE ID = :ID"));
    struct TCase {
        int Id;
        const char* Field;
        TFieldType Type;
        qint64 Integer;
        bool Boolean;
    };
    // Fractions are cut towards zero: 2.75 gives 2 and -1.5 gives -1. The 1e300 is held at the
    // largest qint64 instead of overflowing. Text converts only if it reads as a number, so 'five'
    // gives 0 and false but '12' gives 12 and true.
    const TCase cases[] = {
        {5, "Name", TFieldType::Text, 0, false},
        {5, "Size", TFieldType::Integer, 5, true},
        {5, "Ratio", TFieldType::Float, 2, true},
        {2, "Ratio", TFieldType::Float, -1, true},
        {9, "Ratio", TFieldType::Float, std::numeric_limits<qint64>::max(), true},
        {5, "Data", TFieldType::Blob, 0, false},
        {2, "Data", TFieldType::Null, 0, false},
        {9, "Data", TFieldType::Blob, 0, false}, // an empty BLOB stays a BLOB
        {5, "Missing", TFieldType::Null, 0, false},
        {5, "Digits", TFieldType::Text, 12, true},
        {5, "Two", TFieldType::Integer, 2, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " of " + std::to_string(c.Id));
        // Opening the already open query again runs it with the new value. The field is looked up
        // anew after each Open.
        query.SetParam(0, c.Id);
        query.Open();
        const TField& field = query.FieldByName(QString::fromLatin1(c.Field));
        EXPECT_EQ(field.DataType(), c.Type);
        EXPECT_EQ(field.AsInt64(), c.Integer);
        EXPECT_EQ(field.AsBoolean(), c.Boolean);
    }
    query.SetParam(0, 5);
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("Data")).AsBytes(), QByteArray("\x01\x02"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("Size")).AsString(), QStringLiteral("5"));
}

// Every kind of dataset, every kind of value: the bytes without a copy are the bytes AsBytes copies.
TEST_F(SQLiteDataSet, RawBytesAreTheBytesAsTheyRead) {
    // A fourth row adds an empty text and a BLOB that begins with a zero byte, which would look
    // empty if it were read as a C string.
    FConnection->ExecuteSQL(QStringLiteral("INSERT INTO T (ID, Name, Size, Ratio, Data) VALUES "
                                           "(12, '', NULL, 0.5, x'00FF')"));
    TSQLiteQuery buffered(*FConnection);
    buffered.SetSQL(QStringLiteral("SELECT *, NULL AS Missing FROM T ORDER BY ID"));
    TSQLiteQuery forwardOnly(*FConnection);
    forwardOnly.SetSQL(buffered.SQL());
    forwardOnly.SetForwardOnly(true);
    TSQLiteTable table(*FConnection, QStringLiteral("T"));
    const std::pair<const char*, TDataSet*> dataSets[] = {
        {"buffered", &buffered}, {"forward-only", &forwardOnly}, {"table", &table}};
    for (const auto& [name, dataSet] : dataSets) {
        SCOPED_TRACE(name);
        dataSet->Open();
        int rows = 0;
        for (; !dataSet->Eof(); dataSet->Next(), ++rows) {
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                const TField& field = dataSet->Fields(i);
                const QByteArray raw = field.AsRawBytes();
                const QByteArray copied = field.AsBytes();
                EXPECT_EQ(raw, copied) << field.FieldName().toStdString() << " of row " << rows;
                // Compared on its own because QByteArray's equality treats a null array and an
                // empty one as the same, so the check above cannot tell NULL from an empty value.
                EXPECT_EQ(raw.isNull(), copied.isNull())
                    << field.FieldName().toStdString() << " of row " << rows;
            }
        }
        // Three rows from SetUp and the one added here. Without this count a dataset that opened
        // empty would pass the loop unchecked.
        EXPECT_EQ(rows, 4);
    }
}

TEST_F(SQLiteDataSet, ParametersAreNamedAndBoundByValue) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELECT :b, :A, :b IS NULL, typeof(:Blob), length(:Blob)"));
    // Numbers follow first appearance: b is 0, A is 1, Blob is 2.
    EXPECT_EQ(query.ParamCount(), 3) << "a name that comes twice is one parameter";
    EXPECT_EQ(query.ParamName(0), QStringLiteral("b"));
    EXPECT_EQ(query.FindParam(QStringLiteral("a")), 1);
    EXPECT_EQ(query.FindParam(QStringLiteral("c")), -1);
    // An unknown name is answered with false, while a number outside 0 to 2 throws.
    EXPECT_FALSE(query.SetParamByName(QStringLiteral("c"), 1));
    EXPECT_TRUE(query.SetParamByName(QStringLiteral("A"), QStringLiteral("x'); DROP TABLE T; --")));
    // A default QByteArray is null to Qt, yet it is bound as a BLOB of length 0, as typeof and
    // length confirm below.
    EXPECT_TRUE(query.SetParamByName(QStringLiteral("Blob"), QByteArray()));
    EXPECT_THROW(query.SetParam(3, 1), ESQLiteError);
    query.Open();
    EXPECT_EQ(query.Fields(1).AsString(), QStringLiteral("x'); DROP TABLE T; --"));
    EXPECT_TRUE(query.Fields(2).AsBoolean()) << "an unset parameter is NULL";
    EXPECT_EQ(query.Fields(3).AsString(), QStringLiteral("blob")) << "an empty byte array is no NULL";
    EXPECT_EQ(query.Fields(4).AsInt64(), 0);

    // Setting the value is accepted; it is Open, which binds it, that throws.
    query.SetParam(0, QVariant::fromValue(QPoint(1, 2)));
    EXPECT_THROW(query.Open(), ESQLiteError) << "a value SQLite cannot hold";
}

TEST_F(SQLiteDataSet, APrepareFailureWaitsForTheNextRun) {
    TSQLiteQuery query(*FConnection);
    query.SetSQL(QStringLiteral("SELEC Name FROM T"));
    // SetSQL itself does not throw. The failure is kept here and raised by each attempt to run,
    // through Open as well as ExecSQL.
    ASSERT_TRUE(query.PrepareError().has_value());
    try {
        query.Open();
        FAIL() << "a broken statement ran";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_ERROR);
        EXPECT_EQ(e.SQL(), QStringLiteral("SELEC Name FROM T"));
    }
    EXPECT_THROW(query.ExecSQL(), ESQLiteError);
}

TEST_F(SQLiteDataSet, AReadOnlyQueryRefusesWrites) {
    TSQLiteQuery query(*FConnection);
    query.SetReadOnly(true);
    query.SetSQL(QStringLiteral("DELETE FROM T"));
    try {
        query.ExecSQL();
        FAIL() << "a read-only query wrote";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_READONLY);
    }
    // Reading still works in read-only mode, and the count of 3 shows that the refused DELETE
    // removed nothing.
    query.SetSQL(QStringLiteral("SELECT count(*) FROM T"));
    query.Open();
    EXPECT_EQ(query.Fields(0).AsInteger(), 3);
    query.SetReadOnly(false);
    query.SetSQL(QStringLiteral("DELETE FROM T WHERE ID = 2"));
    // ExecSQL returns the number of rows changed.
    EXPECT_EQ(query.ExecSQL(), 1);
}

TEST_F(SQLiteDataSet, ATableReadsInRowidOrder) {
    TSQLiteTable table(*FConnection, QStringLiteral("T"));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(Names(table), QStringList({"two", "five", "nine"}));
    EXPECT_THROW(table.FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("x")), ESQLiteError)
        << "no change outside Edit and Append";

    // Naming a table that does not exist goes unnoticed until Open.
    TSQLiteTable missing(*FConnection, QStringLiteral("NoSuchTable"));
    EXPECT_THROW(missing.Open(), ESQLiteError);
}

TEST_F(SQLiteDataSet, PostWritesOnlyTheChangedColumns) {
    TSQLiteTable table(*FConnection, QStringLiteral("T"));
    table.Open();
    table.Next(); // row 5
    table.Edit();
    table.FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("FIVE"));
    // Meanwhile another statement changes another column of the row: the post leaves it alone.
    FConnection->ExecuteSQL(QStringLiteral("UPDATE T SET Size = 55 WHERE ID = 5"));
    // Post reads the row back after writing it, so the 55 set by the other statement becomes
    // visible. Had it written every column, Size would have returned to the 5 read at Open.
    table.Post();
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("FIVE"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Size")).AsInteger(), 55);
}

TEST_F(SQLiteDataSet, AppendInsertsTheSetColumnsAndReadsTheRowBack) {
    TSQLiteTable table(*FConnection, QStringLiteral("T"));
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("new"));
    table.FieldByName(QStringLiteral("Size")).SetValue(true);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Size")).AsInteger(), 1)
        << "set values read back before the post";
    table.Post();
    EXPECT_EQ(table.RecordCount(), 4);
    // SQLite gives a new row the largest rowid plus one: 9 + 1.
    EXPECT_EQ(table.RowId(), 10);
    EXPECT_EQ(table.FieldByName(QStringLiteral("ID")).AsInteger(), 10);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Flag")).AsInteger(), 7) << "the default is filled in";

    // A row that breaks a constraint raises and stays appended until cancelled.
    table.Append();
    // Name stays unset, so its NOT NULL makes the post fail.
    table.FieldByName(QStringLiteral("Size")).SetValue(1);
    EXPECT_THROW(table.Post(), ESQLiteError);
    EXPECT_EQ(table.State(), TDataSetState::Insert);
    table.Cancel();
    EXPECT_EQ(table.State(), TDataSetState::Browse);
    EXPECT_EQ(table.RecordCount(), 4);
    // Cancel drops the unposted row and returns to the row that was current before Append.
    EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("new"));
}

} // namespace
