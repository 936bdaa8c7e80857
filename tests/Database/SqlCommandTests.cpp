/*
 * Checks the SQL commands and query helpers twice over: by the text they render and by what they
 * do to a collection file. The rendering tests build commands from values, conditions and order
 * entries and compare GetCommandText without executing anything. The running tests write
 * DBSettings or Child rows to FFile, through commands or plain statements, and read the outcome
 * back with queries of their own. Steps inside a running test depend on the rows left by the steps
 * before, so their order matters.
 */
#include "DatabaseTestSupport.h"
#include "uDBQueryParams.h"
#include "uSQLiteError.h"
#include "uSqlCommands.h"

#include <QBuffer>

#include <sqlite3.h>

namespace {

using SqlCommands = TCollectionTest;

// The operator shows up in the text just where the parameter is a condition; inserted and updated
// values leave it at the default.
std::unique_ptr<TParameter> Int(const char* name, qint64 value, quint8 op = sqlEqual) {
    return std::make_unique<TIntegerParameter>(QString::fromLatin1(name), value, op);
}

TEST_F(SqlCommands, RenderInSQLiteForm) {
    struct TCase {
        const char* Name;
        // A factory, since the command needs the fixture's file, and the base pointer lets one
        // table hold selects, updates, inserts and deletes.
        std::function<std::unique_ptr<TSqlCommand>(const QString& file)> Make;
        const char* Expected;
    };
    const TCase cases[] = {
        {"select without limit",
         [](const QString& file) {
             auto select =
                 std::make_unique<TSelectCommand>(QStringLiteral("ImageTable"), file, false, cmRead);
             select->AddValue(std::make_unique<TAllParameter>());
             // Zero means no LIMIT clause, not a limit of no rows.
             select->TopRecords = 0;
             return select;
         },
         "SELECT  *  FROM [ImageTable] "},
        {"select of the top 50",
         [](const QString& file) {
             auto select =
                 std::make_unique<TSelectCommand>(QStringLiteral("ImageTable"), file, false, cmRead);
             select->AddValue(std::make_unique<TAllParameter>());
             select->TopRecords = 50;
             return select;
         },
         "SELECT  *  FROM [ImageTable]  LIMIT 50"},
        {"a table text with a blank goes in as it is",
         [](const QString& file) {
             // A plain table name gets square brackets. A text with a blank is left bare, because
             // brackets around "ImageTable AS IM" would make SQLite look for one table of that
             // whole name.
             auto select =
                 std::make_unique<TSelectCommand>(QStringLiteral("ImageTable AS IM"), file, false, cmRead);
             select->AddValue(std::make_unique<TCustomFieldParameter>(QStringLiteral("IM.ID")));
             return select;
         },
         "SELECT  IM.ID  FROM ImageTable AS IM"},
        {"raw and typed conditions",
         [](const QString& file) {
             auto select =
                 std::make_unique<TSelectCommand>(QStringLiteral("ImageTable"), file, false, cmRead);
             // In a select the parameter supplies just the column name, so its null value plays no
             // part.
             select->AddValue(std::make_unique<TStringParameter>(QStringLiteral("Name"), QString()));
             // This text goes in unchanged and binds nothing, while the typed condition after it
             // becomes a column, an operator and a placeholder. The two are joined by "and" in the
             // order they were added.
             select->AddCondition(std::make_unique<TCustomConditionParameter>(QStringLiteral("1 = 1")));
             select->AddCondition(Int("ID", 3));
             return select;
         },
         "SELECT  [Name]  FROM [ImageTable]  WHERE  1 = 1 and [ID] = :ID "},
        {"two order entries, the second descending",
         [](const QString& file) {
             auto select = std::make_unique<TSelectCommand>(QStringLiteral("T"), file, false, cmRead);
             select->AddValue(std::make_unique<TAllParameter>());
             // Order entries keep the order of the calls and get no brackets. DESC belongs to B
             // alone; A stays ascending.
             select->OrderBy(QStringLiteral("A"));
             select->OrderByDesc(QStringLiteral("B"));
             select->TopRecords = 5;
             return select;
         },
         "SELECT  *  FROM [T] ORDER BY A, B DESC LIMIT 5"},
        {"an update with a custom SET",
         [](const QString& file) {
             auto update =
                 std::make_unique<TUpdateCommand>(QStringLiteral("ImageTable"), file, cmShareDenyNone);
             // The custom text replaces the usual name and placeholder pair, which lets the new
             // value be computed from the old one inside SQLite.
             update->AddValue(
                 std::make_unique<TCustomFieldParameter>(QStringLiteral("[ViewCount] = [ViewCount] + 1")));
             update->AddCondition(Int("ID", 1));
             return update;
         },
         "UPDATE [ImageTable] SET  [ViewCount] = [ViewCount] + 1  WHERE  [ID] = :ID "},
        {"an insert of two values",
         [](const QString& file) {
             auto insert = std::make_unique<TInsertCommand>(QStringLiteral("T"), file, cmShareDenyNone);
             // The column list and the placeholder list both follow the order of the AddValue
             // calls, so A pairs with :A and B with :B.
             insert->AddValue(Int("A", 1));
             insert->AddValue(Int("B", 2));
             return insert;
         },
         "INSERT INTO [T] ( [A], [B] ) values ( :A, :B )"},
        {"a delete",
         [](const QString& file) {
             auto remove = std::make_unique<TDeleteCommand>(QStringLiteral("T"), file, cmShareDenyNone);
             remove->AddCondition(Int("Rating", 3, sqlGreaterOrEqual));
             // The percent sign stays in the bound value; the statement itself shows just LIKE
             // :Name.
             remove->AddCondition(
                 std::make_unique<TStringParameter>(QStringLiteral("Name"), QStringLiteral("a%"), sqlLike));
             return remove;
         },
         "DELETE FROM [T] WHERE ( [Rating] >= :Rating and [Name] LIKE :Name )"},
    };
    // The comparison is exact, so doubled and trailing blanks in the expected texts count.
    for (const TCase& c : cases)
        EXPECT_EQ(c.Make(FFile)->GetCommandText(), QString::fromLatin1(c.Expected)) << c.Name;
}

TEST(SqlOperators, RenderTheirTexts) {
    // The position in this table is the operator's number: 2 renders as >=, 7 as LIKE, and both 0
    // and 8 as an empty text.
    const char* texts[] = {"", ">", ">=", "<", "<=", "=", "<>", "LIKE", ""};
    for (quint8 op = 0; op <= 8; ++op)
        EXPECT_EQ(SqlOperatorText(op), QString::fromLatin1(texts[op])) << int(op);
}

// A settings row written, changed, read, counted and deleted through commands.
TEST_F(SqlCommands, RunOnTheCollection) {
    // Both rows start with Version 3 and differ in quality. The blocks below rely on that: the
    // update picks out 90, the select finds it by its raised version, and the delete takes the row
    // that still has 3.
    for (int quality : {75, 90}) {
        TInsertCommand insert(QStringLiteral("DBSettings"), FFile, cmShareDenyNone);
        insert.AddValue(Int("Version", 3));
        insert.AddValue(Int("DBJpegCompressionQuality", quality));
        // A quote inside a bound value cannot end a literal, so this text must come back unchanged
        // from the select below.
        insert.AddValue(std::make_unique<TStringParameter>(QStringLiteral("DBName"),
                                                           QStringLiteral("x'); DROP TABLE T; --")));
        EXPECT_EQ(insert.Execute(), quality == 75 ? 1 : 2) << "the new row's rowid";
    }
    {
        TUpdateCommand update(QStringLiteral("DBSettings"), FFile, cmShareDenyNone);
        update.AddValue(std::make_unique<TCustomFieldParameter>(QStringLiteral("[Version] = [Version] + 1")));
        // Of 75 and 90 just 90 is above 80, so that row goes from Version 3 to 4.
        update.AddCondition(Int("DBJpegCompressionQuality", 80, sqlGreater));
        // An update answers -1 on success here, not the number of changed rows; an insert answers
        // the rowid.
        EXPECT_EQ(update.Execute(), -1);
    }
    {
        TSelectCommand select(QStringLiteral("DBSettings"), FFile, false, cmRead);
        select.AddValue(std::make_unique<TAllParameter>());
        select.AddCondition(std::make_unique<TCustomConditionParameter>(QStringLiteral("1 = 1")));
        select.OrderByDesc(QStringLiteral("Version"));
        select.TopRecords = 1;
        EXPECT_EQ(select.Execute(), 1);
        // The column is declared as Version; the lower-case name shows that fields are found
        // regardless of case.
        EXPECT_EQ(select.DataSet().FieldByName(QStringLiteral("version")).AsInteger(), 4);
        EXPECT_EQ(select.DataSet().FieldByName(QStringLiteral("DBName")).AsString(),
                  QStringLiteral("x'); DROP TABLE T; --"));
    }
    {
        TSelectCommand custom(QStringLiteral("DBSettings"), FFile, false, cmRead);
        // A binding gives :Min its value without adding a condition, as the custom SQL brings its
        // own WHERE.
        custom.AddBinding(Int("Min", 80));
        // $db$ stands for the command's table. The union gives two rows, the count of both
        // settings rows and then the count above 80, yet the result is 1: for a forward-only query
        // it tells that there is a row, not how many.
        EXPECT_EQ(custom.OpenCustomSQL(
                      QStringLiteral("SELECT count(*) AS N FROM $db$ WHERE ID > 0 UNION ALL "
                                     "SELECT count(*) FROM DBSettings WHERE DBJpegCompressionQuality > :Min"),
                      true),
                  1);
        EXPECT_EQ(custom.GetRecordCount(), -1) << "forward-only";
        // Steps from the first count, 2, to the second, which is 1 for quality 90.
        custom.DataSet().Next();
        EXPECT_EQ(custom.DataSet().Fields(0).AsInteger(), 1);
        EXPECT_EQ(custom.OpenCustomSQL(QStringLiteral("SELECT 1 FROM DBSettings WHERE 0"), false), 0);
    }
    {
        TDeleteCommand remove(QStringLiteral("DBSettings"), FFile, cmShareDenyNone);
        // The row with quality 90 has Version 4 by now, so this removes 75 alone.
        remove.AddCondition(Int("Version", 3));
        remove.Execute();
    }
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT group_concat(DBJpegCompressionQuality) FROM DBSettings")),
        QStringLiteral("90"));
}

TEST_F(SqlCommands, AFailedWriteRollsBackAndRaises) {
    // A deferred foreign key fails only at the commit, after the statement itself worked.
    Execute(FFile, {QStringLiteral("CREATE TABLE Child (ParentID INTEGER REFERENCES Groups (ID) "
                                   "DEFERRABLE INITIALLY DEFERRED)")});
    TInsertCommand insert(QStringLiteral("Child"), FFile, cmShareDenyNone);
    // No group has the ID 42, so the reference dangles and the commit has to fail.
    insert.AddValue(Int("ParentID", 42));
    // Must exist before the command runs, or the lines it logs would be missed.
    TLogCapture log;
    try {
        insert.Execute();
        FAIL() << "the dangling row was committed";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_CONSTRAINT);
    }
    // SQLite keeps a transaction open when its COMMIT fails on a deferred key. Without an explicit
    // rollback the connection would still be inside it and the row still pending.
    EXPECT_FALSE(insert.DataSet().Connection().InTransaction());
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT count(*) FROM Child")), qint64(0));
    // The choke point names the statement and the routine that ran it.
    ASSERT_EQ(log.Count(QStringLiteral(":ExecuteInTransaction()")), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("INSERT INTO [Child]")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("AFailedWriteRollsBackAndRaises")), 1) << "the command's caller";
}

TEST_F(SqlCommands, ATransactionsCommandsLandTogetherOrNotAtAll) {
    const QString count = QStringLiteral("SELECT count(*) FROM DBSettings");
    const QString updated = QStringLiteral("SELECT count(*) FROM DBSettings WHERE Version = 7");
    // The dropped round comes first and must leave nothing behind, so the committed round starts
    // from an empty table as well.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        {
            // The inner block ends the transaction's life before the final counts are read.
            // Leaving it without Commit discards the work.
            TSqlTransaction transaction(FFile);
            for (int quality : {75, 90}) {
                const auto insert = transaction.NewInsertCommand(QStringLiteral("DBSettings"));
                insert->AddValue(Int("DBJpegCompressionQuality", quality));
                EXPECT_GT(insert->Execute(), 0);
            }
            const auto remove = transaction.NewDeleteCommand(QStringLiteral("DBSettings"));
            // The delete finds a row that is not committed yet, which works because the
            // transaction's commands share one connection.
            remove->AddCondition(Int("DBJpegCompressionQuality", 75));
            remove->Execute();
            const auto update = transaction.NewUpdateCommand(QStringLiteral("DBSettings"));
            update->AddValue(Int("Version", 7));
            update->AddCondition(Int("DBJpegCompressionQuality", 90));
            update->Execute();
            // ReadValue looks from outside the transaction, where the pending row must not show.
            EXPECT_EQ(ReadValue(FFile, count), qint64(0)) << "seen before the commit";
            if (commit)
                transaction.Commit();
        }
        // Two inserted less one deleted leaves one row, and the update gave it Version 7; when
        // dropped, both counts are 0.
        EXPECT_EQ(ReadValue(FFile, count), qint64(commit ? 1 : 0));
        EXPECT_EQ(ReadValue(FFile, updated), qint64(commit ? 1 : 0));
    }
}

TEST_F(SqlCommands, ValuesAreBoundAndOnlyConstantsQuoted) {
    struct TCase {
        const char* Text;
        const char* Quoted;
    };
    // A single quote is doubled, double quotes stay as they are, and an empty text still gives a
    // pair of quotes, so the result is a complete literal.
    for (const TCase& c : {TCase{"abc", "'abc'"}, TCase{"O'Brien", "'O''Brien'"}, TCase{"", "''"},
                           TCase{"say \"hi\"", "'say \"hi\"'"}})
        EXPECT_EQ(QuoteSqlString(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Quoted)) << c.Text;

    // The description holds the name of another column on purpose; the last query of this test
    // needs that clash.
    Execute(FFile,
            {QStringLiteral("INSERT INTO DBSettings (DBName, DBDescription) VALUES ('O''Brien', 'DBName')")});
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM DBSettings WHERE DBName = ") +
                       QuoteSqlString(QStringLiteral("O'Brien")));
    OpenDataSet(*query);
    EXPECT_EQ(query->Fields(0).AsInteger(), 1);
    // A value in double quotes is a column name to SQLite: the old way of quoting fails.
    TLogCapture log;
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM DBSettings WHERE DBName = \"O'Brien\""));
    // SetSQL does not throw on the bad statement. It logs the failure, and the error is raised on
    // opening, without a second log entry from SetSQL.
    EXPECT_THROW(OpenDataSet(*query), ESQLiteError);
    EXPECT_EQ(log.Count(QStringLiteral(":SetSQL()")), 1) << "logged once when prepared";
    // The row's DBDescription is the text DBName, but its DBName column holds O'Brien. Compared as
    // columns they differ, giving 0, where a quoted constant would have given 1.
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM DBSettings WHERE DBDescription = \"DBName\""));
    OpenDataSet(*query);
    EXPECT_EQ(query->Fields(0).AsInteger(), 0) << "\"DBName\" is compared as the column, not as the value";
}

TEST_F(SqlCommands, LikePatternsFromDataMatchOnlyThemselves) {
    struct TCase {
        const char* Text;
        const char* Escaped;
    };
    // The backslash is the escape character, so it has to be doubled itself, or it would swallow
    // the character after it.
    for (const TCase& c :
         {TCase{"50%", "50\\%"}, TCase{"a_b", "a\\_b"}, TCase{"C:\\x", "C:\\\\x"}, TCase{"plain", "plain"}})
        EXPECT_EQ(EscapeLikePattern(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Escaped)) << c.Text;
    EXPECT_EQ(EscapeLikeBrackets(QStringLiteral("[a]\\b")), QStringLiteral("_a__b"));

    Execute(FFile,
            {QStringLiteral("INSERT INTO DBSettings (DBName) VALUES ('Sale 50% off'), ('Sale 50x off')")});
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    // SQLite's LIKE has no escape character by default, so without this clause the backslash would
    // be matched literally.
    SetSQL(*query,
           QStringLiteral("SELECT DBName FROM DBSettings WHERE DBName LIKE :Pattern") + LikeEscapeClause);
    // The outer percent signs are added after escaping and stay wildcards. The pattern becomes
    // %50\%%, which finds "Sale 50% off" but not "Sale 50x off"; unescaped it would find both.
    SetQueryParamString(*query, 0, u'%' + EscapeLikePattern(QStringLiteral("50%")) + u'%');
    OpenDataSet(*query);
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->Fields(0).AsString(), QStringLiteral("Sale 50% off"));
}

TEST_F(SqlCommands, QueryParameterSetters) {
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    // :J appears twice but is one parameter. The setters therefore count S 0, I 1, B 2, D 3, J 4,
    // H 5, M 6, while the result has eight fields, with H at 6 and M at 7.
    SetSQL(*query, QStringLiteral("SELECT :S, :I, :B, :D, typeof(:J), length(:J), :H, :M"));
    SetQueryParamString(*query, 0, QStringLiteral("text"));
    // 5 shifted by 30 is 5368709120, too large for 32 bits, so a narrowing on the way in or out
    // would show.
    SetQueryParamInteger(*query, 1, 5LL << 30);
    SetQueryParamBoolean(*query, 2, true);
    // Set by name, and the lower-case d finds :D. The half checks that the time of day survives.
    SetQueryParamDate(*query, QStringLiteral("d"), 41710.5);
    SetQueryParamDate(*query, QStringLiteral("NoSuchName"), 1.0); // changes nothing
    const TJPEGImage jpeg(QByteArray("\xFF\xD8\xFF\xD9", 4));
    SetQueryParamImage(*query, 4, &jpeg);
    SetQueryParamImageHash(*query, 5, QStringLiteral("ab"));
    QByteArray memo("memo text");
    // The buffer works on memo itself, so memo has to outlive it.
    QBuffer stream(&memo);
    stream.open(QIODevice::ReadOnly);
    stream.seek(4); // rewound before reading
    LoadQueryParamFromStream(*query, 6, stream, TFieldType::Text);
    OpenDataSet(*query);
    EXPECT_EQ(query->Fields(0).AsString(), QStringLiteral("text"));
    EXPECT_EQ(query->Fields(1).AsInt64(), 5LL << 30);
    EXPECT_EQ(query->Fields(2).AsInteger(), 1);
    EXPECT_EQ(query->Fields(3).AsFloat(), 41710.5);
    EXPECT_EQ(query->Fields(4).AsString(), QStringLiteral("blob"));
    EXPECT_EQ(query->Fields(5).AsInteger(), 4);
    // The hash text is stored with two bytes for each character, low byte first. The length 4 is
    // given because the zero bytes would otherwise cut the expected value short.
    EXPECT_EQ(query->Fields(6).AsBytes(), QByteArray("a\0b\0", 4));
    EXPECT_EQ(query->Fields(7).AsString(), QStringLiteral("memo text"));
}

} // namespace
