/*
 * Checks how image rows pass between typed getters and setters and the columns of a collection's
 * image table. A row is appended to the table, filled through an adapter and posted; a separate
 * query then reads it back through a second adapter, so the values have really been through the
 * database. The tests cover trimming, dates, hashes stored as bytes, histograms and flags. The
 * last ones leave the adapter's setters aside and use SQL commands and bound parameters, to show
 * that both routes agree on how values are stored.
 */
#include "DatabaseTestSupport.h"
#include "uDBDataSets.h"
#include "uDBQueryParams.h"
#include "uImageTableAdapter.h"
#include "uSQLiteError.h"
#include "uSqlCommands.h"

#include <array>

namespace {

// 5,368,709,120 bytes, beyond the 4,294,967,296 values of 32 bits, so a size cut to 32 bits
// anywhere on the way shows up. The LL suffix makes the shift happen in 64 bits.
constexpr qint64 FiveGiB = 5LL << 30;
// 0xD800 is the first half of a surrogate pair, here without its second half. Such a string is not
// valid UTF-16 and does not survive a conversion to UTF-8, so it comes back intact only if the
// hash is stored as raw bytes.
const QString LoneSurrogateHash = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd");

// One image row written through the adapter on the image table, then read back through a select.
class ImageTableAdapter : public TCollectionTest {
protected:
    // Every column a valid value, then the case's own changes.
    void WriteRow(const std::function<void(TImageTableAdapter&)>& change = {}) {
        // The adapter writes into the row that Append has begun, so the table must be open and in
        // that state before the first setter, and nothing reaches the database until PostDataSet.
        auto table = CreateCollectionTable(FFile, tkImageTable);
        OpenDataSet(*table);
        table->Append();
        TImageTableAdapter adapter(*table);
        // The blanks around the name are there on purpose: the getter is expected to give it back
        // without them.
        adapter.SetName(QStringLiteral(" IMG_0001.JPG "));
        adapter.SetFileName(QStringLiteral("/home/ann/Photos/IMG_0001.JPG"));
        adapter.SetComment(QStringLiteral("At the lake"));
        adapter.SetKeyWords(QStringLiteral("lake sun"));
        adapter.SetGroups(QStringLiteral("${1}[#Family#]"));
        adapter.SetLinks(QStringLiteral("link"));
        adapter.SetImageHash(QStringLiteral("hash"));
        adapter.SetColors(QStringLiteral("red"));
        adapter.SetFileSize(123456);
        adapter.SetRating(4);
        adapter.SetRotation(1);
        adapter.SetAccess(0);
        adapter.SetAttr(2);
        adapter.SetWidth(640);
        adapter.SetHeight(480);
        adapter.SetViewCount(9);
        adapter.SetDate(41710.0);
        adapter.SetTime(0.75);
        adapter.SetDateUpdated(41711.25);
        adapter.SetInclude(true);
        adapter.SetIsDate(true);
        adapter.SetIsTime(false);
        adapter.GetThumbField().SetValue(QByteArray("\xFF\xD8\xFF", 3));
        // These two columns are set by name on the table itself. The folder checksum is taken from
        // the file name set above, so a change that sets another file name would have to set the
        // checksum again.
        table->FieldByName(QStringLiteral("StrThCrc")).SetValue(0);
        table->FieldByName(QStringLiteral("FolderCRC")).SetValue(FolderPathCRC(adapter.GetFileName(), true));
        // An empty std::function tests as false, which lets WriteRow() write the plain row. The
        // change runs after the defaults and before the post, so its values win.
        if (change)
            change(adapter);
        PostDataSet(*table);
    }
    // Returns the query already open on its first row. Sorting by ID gives the rows in the order
    // they were written. The caller has to keep the query for as long as it uses an adapter made
    // on it.
    TCollectionQuery ReadRows() {
        auto query = CreateCollectionQuery(FFile, false, cmRead);
        SetSQL(*query, QStringLiteral("SELECT * FROM $DB$ ORDER BY ID"));
        OpenDataSet(*query);
        return query;
    }
};

// The dates and times used here (41710.0, 0.75 and 41711.25) are exact in binary, so they can be
// compared without a tolerance.
TEST_F(ImageTableAdapter, RoundTripsEveryColumn) {
    WriteRow();
    auto query = ReadRows();
    ASSERT_EQ(query->RecordCount(), 1);
    const TImageTableAdapter adapter(*query);
    EXPECT_EQ(adapter.GetID(), 1);
    EXPECT_EQ(adapter.GetName(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(adapter.GetFileName(), QStringLiteral("/home/ann/Photos/IMG_0001.JPG"));
    EXPECT_EQ(adapter.GetComment(), QStringLiteral("At the lake"));
    EXPECT_EQ(adapter.GetKeyWords(), QStringLiteral("lake sun"));
    EXPECT_EQ(adapter.GetGroups(), QStringLiteral("${1}[#Family#]"));
    EXPECT_EQ(adapter.GetLinks(), QStringLiteral("link"));
    EXPECT_EQ(adapter.GetImageHash(), QStringLiteral("hash"));
    EXPECT_EQ(adapter.GetColors(), QStringLiteral("red"));
    EXPECT_EQ(adapter.GetFileSize(), 123456);
    EXPECT_EQ(adapter.GetRating(), 4);
    EXPECT_EQ(adapter.GetRotation(), 1);
    EXPECT_EQ(adapter.GetAccess(), 0);
    EXPECT_EQ(adapter.GetAttr(), 2);
    EXPECT_EQ(adapter.GetWidth(), 640);
    EXPECT_EQ(adapter.GetHeight(), 480);
    EXPECT_EQ(adapter.GetViewCount(), 9);
    EXPECT_EQ(adapter.GetDate(), 41710.0);
    EXPECT_EQ(adapter.GetTime(), 0.75);
    EXPECT_EQ(adapter.GetDateUpdated(), 41711.25);
    EXPECT_TRUE(adapter.GetInclude());
    EXPECT_TRUE(adapter.GetIsDate());
    EXPECT_FALSE(adapter.GetIsTime());
    EXPECT_EQ(adapter.GetThumbField().AsBytes(), QByteArray("\xFF\xD8\xFF", 3));
    EXPECT_EQ(query->FieldByName(QStringLiteral("PreviewSize")).AsInteger(), 0) << "a default filled in";
}

// Write is applied over the valid row by WriteRow. Check gets both the adapter and the raw row,
// because some cases need to see what is stored as well as what the getter makes of it.
TEST_F(ImageTableAdapter, EdgeValues) {
    struct TCase {
        const char* Name;
        std::function<void(TImageTableAdapter&)> Write;
        std::function<void(const TImageTableAdapter&, TDataSet&)> Check;
    };
    const TCase cases[] = {
        {"an empty comment is one blank and reads empty",
         [](TImageTableAdapter& a) {
             a.SetComment(QString());
             a.SetKeyWords(QString());
             a.SetGroups(QString());
             a.SetLinks(QString());
         },
         [](const TImageTableAdapter& a, TDataSet& row) {
             // The raw column must hold a single blank, while the getters below trim it back to an
             // empty text. SQL that looks for rows without a comment therefore has to expect " "
             // and not only an empty value.
             for (const char* column : {"Comment", "KeyWords", "Groups", "Links"})
                 EXPECT_EQ(row.FieldByName(QString::fromLatin1(column)).AsString(), QStringLiteral(" "))
                     << column;
             EXPECT_EQ(a.GetComment(), QString());
             EXPECT_EQ(a.GetKeyWords(), QString());
             EXPECT_EQ(a.GetGroups(), QString());
             EXPECT_EQ(a.GetLinks(), QString());
         }},
        {"a hash keeps its first 100 units",
         [](TImageTableAdapter& a) { a.SetImageHash(QString(150, u'h') + u'x'); },
         [](const TImageTableAdapter& a, TDataSet& row) {
             // The value written has 151 characters, 150 times "h" and then "x"; what is past the
             // first 100 is dropped without an error.
             EXPECT_EQ(a.GetImageHash(), QString(100, u'h'));
             EXPECT_EQ(row.FieldByName(QStringLiteral("StrTh")).DataType(), TFieldType::Blob);
         }},
        {"a hash holding 0xD800", [](TImageTableAdapter& a) { a.SetImageHash(LoneSurrogateHash); },
         [](const TImageTableAdapter& a, TDataSet&) { EXPECT_EQ(a.GetImageHash(), LoneSurrogateHash); }},
        {"date and time split",
         [](TImageTableAdapter& a) {
             a.SetDate(41710.0 + 18.5 / 24.0); // 12 March 2014 18:30
             a.SetTime(41710.0 + 18.5 / 24.0);
         },
         [](const TImageTableAdapter& a, TDataSet& row) {
             EXPECT_EQ(row.FieldByName(QStringLiteral("DateToAdd")).AsFloat(), 41710.0)
                 << "stored as whole days";
             EXPECT_EQ(a.GetDate(), 41710.0);
             // Adding 41710 to the fraction and taking it off again costs some of the last binary
             // digits, so the time is compared with a tolerance, which is less than a tenth of a
             // millisecond.
             EXPECT_NEAR(a.GetTime(), 18.5 / 24.0, 1e-9)
                 << "a time that carries a date reads as its time only";
         }},
        {"files of 5 GiB", [](TImageTableAdapter& a) { a.SetFileSize(FiveGiB); },
         [](const TImageTableAdapter& a, TDataSet&) { EXPECT_EQ(a.GetFileSize(), FiveGiB); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with an empty table, otherwise the record count would grow and the
        // query's first row would belong to an earlier case.
        Execute(FFile, {QStringLiteral("DELETE FROM ImageTable")});
        WriteRow(c.Write);
        auto query = ReadRows();
        ASSERT_EQ(query->RecordCount(), 1);
        c.Check(TImageTableAdapter(*query), *query);
    }
}

TEST_F(ImageTableAdapter, HistogramFillsOnlyWhatTheBlobHolds) {
    WriteRow();
    struct TCase {
        const char* Name;
        QByteArray Blob;
        qsizetype Copied;
    };
    const QByteArray full(HistogramBlockSize + 10, '\x02');
    // The short blob fills 10 bytes, the long one stops at HistogramBlockSize although it has 10
    // bytes more, and NULL fills none. The return value is the number of bytes copied.
    for (const TCase& c :
         {TCase{"short", QByteArray(10, '\x01'), 10},
          TCase{"longer than the block", full, HistogramBlockSize}, TCase{"NULL", QByteArray(), 0}}) {
        SCOPED_TRACE(c.Name);
        auto update = CreateCollectionQuery(FFile, false, cmShareDenyNone);
        SetSQL(*update, QStringLiteral("UPDATE ImageTable SET Histogram = :H"));
        // A null QByteArray stands for SQL NULL here and is turned into an empty QVariant, so that
        // NULL is bound instead of an empty blob.
        update->SetParam(0, c.Blob.isNull() ? QVariant() : QVariant(c.Blob));
        ExecuteInTransaction(*update);
        auto query = ReadRows();
        std::array<quint8, HistogramBlockSize> buffer;
        // 0xEE occurs in none of the blobs, so a byte that still holds it was not written.
        // ReadHistogram must leave the rest of the buffer alone, and a caller who wants zeros
        // there has to clear the buffer first.
        buffer.fill(0xEE);
        EXPECT_EQ(TImageTableAdapter(*query).ReadHistogram(buffer), c.Copied);
        for (qsizetype i = 0; i < HistogramBlockSize; ++i) {
            if (buffer[i] != (i < c.Copied ? static_cast<quint8>(c.Blob[i]) : 0xEE)) {
                ADD_FAILURE() << "byte " << i;
                // Stops at the first wrong byte, so that one fault does not report a failure for
                // each byte of the block.
                break;
            }
        }
    }
}

TEST_F(ImageTableAdapter, AnyNonZeroIsTrueAndAMissingColumnRaises) {
    WriteRow();
    // 0.5 is the telling value: read as an integer first it would become 0 and so false. Neither 2
    // nor -1 equals 1, which rules out a comparison with 1.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Include = 2, IsDate = 0.5, IsTime = -1")});
    auto query = ReadRows();
    const TImageTableAdapter adapter(*query);
    EXPECT_TRUE(adapter.GetInclude());
    EXPECT_TRUE(adapter.GetIsDate());
    EXPECT_TRUE(adapter.GetIsTime());

    // The same query object is opened again with only the ID column. Making an adapter on it must
    // still work, and so must reading ID; the error comes only when a getter asks for a column
    // that the result lacks.
    SetSQL(*query, QStringLiteral("SELECT ID FROM ImageTable"));
    OpenDataSet(*query);
    const TImageTableAdapter reopened(*query);
    EXPECT_EQ(reopened.GetID(), 1);
    EXPECT_THROW(reopened.GetName(), ESQLiteError);
}

// One adapter kept over the rows of a query reads each row's own values; stored blanks read empty
// (not null) in the trimmed memos and stay a blank in the colours.
TEST_F(ImageTableAdapter, OneAdapterReadsEveryRowOfItsQuery) {
    // The first row keeps the defaults and the second differs in the columns checked below, so a
    // value held over from the first row would be noticed.
    WriteRow();
    WriteRow([](TImageTableAdapter& a) {
        a.SetName(QStringLiteral("second.jpg"));
        a.SetComment(QString());
        a.SetKeyWords(QStringLiteral("  padded  "));
        a.SetGroups(QString());
        a.SetLinks(QString());
        a.SetColors(QStringLiteral(" "));
        a.SetImageHash(QString());
        a.SetRating(1);
        a.SetInclude(false);
    });
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    SetSQL(*query, QStringLiteral("SELECT * FROM $DB$ ORDER BY ID"));
    // A forward-only query cannot go back, so everything about the first row has to be checked
    // before Next.
    SetForwardOnly(*query);
    OpenDataSet(*query);
    const TImageTableAdapter adapter(*query);
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(adapter.GetName(), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(adapter.GetComment(), QStringLiteral("At the lake"));
    EXPECT_EQ(adapter.GetColors(), QStringLiteral("red"));
    EXPECT_EQ(adapter.GetImageHash(), QStringLiteral("hash"));
    EXPECT_EQ(adapter.GetRating(), 4);
    EXPECT_TRUE(adapter.GetInclude());
    // The adapter is not made again after this step; its getters must follow the query to the new
    // current row.
    query->Next();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(adapter.GetID(), 2);
    EXPECT_EQ(adapter.GetName(), QStringLiteral("second.jpg"));
    EXPECT_EQ(adapter.GetKeyWords(), QStringLiteral("padded"));
    for (const QString& memo : {adapter.GetComment(), adapter.GetGroups(), adapter.GetLinks()}) {
        EXPECT_TRUE(memo.isEmpty());
        EXPECT_FALSE(memo.isNull()) << "a blank trims to an empty text, as it always did";
    }
    EXPECT_EQ(adapter.GetColors(), QStringLiteral(" "));
    EXPECT_EQ(adapter.GetImageHash(), QString());
    EXPECT_EQ(adapter.GetRating(), 1);
    EXPECT_FALSE(adapter.GetInclude());
    query->Next();
    EXPECT_TRUE(query->Eof());
}

// The hash is compared as the bytes it is stored as; as text it would never match.
TEST_F(ImageTableAdapter, HashesAreComparedAsTheirStoredBytes) {
    WriteRow([](TImageTableAdapter& a) { a.SetImageHash(LoneSurrogateHash); });
    struct TCase {
        const char* Name;
        // Owned by the case until it is moved into the command, which is why the array is not
        // const and the loop takes each case by plain reference. After the move the case holds no
        // parameter.
        std::unique_ptr<TParameter> Parameter;
        int Rows;
    };
    TCase cases[] = {
        {"bound as stored", std::make_unique<TImageHashParameter>(QStringLiteral("StrTh"), LoneSurrogateHash),
         1},
        {"bound as text", std::make_unique<TStringParameter>(QStringLiteral("StrTh"), LoneSurrogateHash), 0},
    };
    for (TCase& c : cases) {
        TSelectCommand select(QStringLiteral("ImageTable"), FFile, false, cmRead);
        // Asks for all columns. For a select, Execute gives the number of rows found.
        select.AddValue(std::make_unique<TAllParameter>());
        select.AddCondition(std::move(c.Parameter));
        EXPECT_EQ(select.Execute(), c.Rows) << c.Name;
    }
    auto query = CreateCollectionQuery(FFile, false, cmRead);
    // The same comparison in hand-written SQL, with the hash bound by the helper function instead
    // of a parameter object; both ways must produce the stored form.
    SetSQL(*query, QStringLiteral("SELECT count(*) FROM $DB$ WHERE StrTh = :Hash"));
    SetQueryParamImageHash(*query, 0, LoneSurrogateHash);
    OpenDataSet(*query);
    EXPECT_EQ(query->Fields(0).AsInteger(), 1);
}

// What later code writes through commands: the folder checksum and a size beyond 32 bits.
TEST_F(ImageTableAdapter, CommandsWriteSignedChecksumsAndWideSizes) {
    WriteRow();
    QString folder;
    // Tries /f0, /f1 and so on until a path has a negative checksum, and leaves that path in
    // folder. The assignment happens inside the condition, so the body has nothing to do. A
    // negative value is wanted because it would no longer match if it were stored or compared as
    // unsigned.
    for (int i = 0; FolderPathCRC(folder = QStringLiteral("/f%1").arg(i), false) >= 0; ++i) {
    }
    TUpdateCommand update(QStringLiteral("ImageTable"), FFile, cmShareDenyNone);
    update.AddValue(
        std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false)));
    update.AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("FileSize"), FiveGiB));
    // Limits the update to the row written above, the first one in a new table.
    update.AddCondition(std::make_unique<TIntegerParameter>(QStringLiteral("ID"), 1));
    update.Execute();

    TSelectCommand select(QStringLiteral("ImageTable"), FFile, false, cmRead);
    select.AddValue(std::make_unique<TAllParameter>());
    // Finding the row by the negative checksum proves that the update stored it and the condition
    // compares it with the same sign.
    select.AddCondition(
        std::make_unique<TIntegerParameter>(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false)));
    ASSERT_EQ(select.Execute(), 1);
    // The adapter works on a command's result set just as it does on a query.
    EXPECT_EQ(TImageTableAdapter(select.DataSet()).GetFileSize(), FiveGiB);
}

} // namespace
