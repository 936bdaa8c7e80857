/*
 * Checks how groups, settings, persons and face areas are parsed from text, loaded from SQLite
 * rows, copied and held in their collections. The text tests work in memory, while the row tests
 * insert known values through a short-lived connection and read them back through a collection
 * query, so an expected value can be traced to a literal in the SQL. Spaces around many inserted
 * texts show which columns are trimmed on loading. Leaving columns out of the SELECT separates the
 * optional ones from the required ones. The preview tests replace a preview maker shared by the
 * whole process and have to put the old one back.
 */
#include "DatabaseTestSupport.h"
#include "uDBDataSets.h"
#include "uDBEntities.h"
#include "uExceptions.h"
#include "uGroups.h"
#include "uFaceDetection.h"
#include "uPersons.h"
#include "uSQLiteError.h"
#include "uSQLiteFunctions.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace {

// The headers of a grey JPEG up to its scan: enough for TJPEGImage to take it and know its size.
QByteArray JpegBytes(int width, int height) {
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // The segment length 0x000B is 11: two bytes for itself, one for the precision, four for the
    // size, one for the component count and three for the single component.
    QByteArray bytes("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
    // JPEG stores the height before the width, high byte first. A 64 x 48 picture gives 00 30 00
    // 40, followed by one component with its id, sampling and table number.
    for (const int value : {height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01, 0x01, 0x11, 0x00})
        bytes.append(static_cast<char>(value));
    return bytes + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
}

// Runs one statement with bound values on a connection of its own.
void ExecuteWith(const QString& fileName, const QString& sql, const QVariantMap& values) {
    // The connection lives only for this call, so the row is written and the connection closed
    // before a test opens its reading query on the same file.
    TSQLiteConnection connection(fileName);
    TSQLiteQuery query(connection);
    query.SetSQL(sql);
    // The map's keys are parameter names without the colon: "Code" fills :Code. A failed ASSERT
    // leaves only this helper, so the statement is then not run but the calling test goes on.
    for (auto it = values.begin(); it != values.end(); ++it)
        ASSERT_TRUE(query.SetParamByName(it.key(), it.value())) << it.key().toStdString();
    query.ExecSQL();
}

// The collection's rows as the repositories read them.
class EntityRows : public TCollectionTest {
protected:
    // Returns the query already opened and standing on its first row, so a test can pass it
    // straight to LoadFromDataSet. The caller owns it and has to keep it alive while reading.
    TCollectionQuery Select(const QString& sql) {
        auto query = CreateCollectionQuery(FFile, false, cmRead);
        SetSQL(*query, sql);
        OpenDataSet(*query);
        return query;
    }
};

using TCodeName = std::pair<QString, QString>;

// Flattens the list to pairs, which compare with == and keep order and duplicates. A mismatch in
// either the code or the name therefore fails the test.
std::vector<TCodeName> CodesAndNames(const TGroups& groups) {
    std::vector<TCodeName> result;
    for (int i = 0; i < groups.Count(); ++i)
        result.emplace_back(groups.Items(i).GroupCode, groups.Items(i).GroupName);
    return result;
}

// Builds the list without the parser, so it can hold what the tests need directly, such as two
// groups with the same code. Add takes ownership of each group and does not look for duplicates,
// unlike AddGroups.
TGroups MakeGroups(std::initializer_list<TCodeName> entries) {
    TGroups groups;
    for (const auto& [code, name] : entries) {
        auto group = std::make_unique<TGroup>();
        group->GroupCode = code;
        group->GroupName = name;
        groups.Add(std::move(group));
    }
    return groups;
}

// The stored form of one group is "${code}[#name#]", and a list is such entries put one after
// another with no separator. The tests join these constants with + to make lists.
const QString Holiday = QStringLiteral("${abcd-efgh-ijkl}[#Holiday#]");
const QString Family = QStringLiteral("${mnop-qrst-uvwx}[#Family#]");
const QString Friends = QStringLiteral("${1111-2222-3333}[#Friends#]");

// --- group strings ---

TEST(GroupString, ParsesTheWellFormedEntries) {
    // One input text with the codes and names it should give, in order. An empty Expected means
    // that nothing in the text counts as an entry.
    struct TCase {
        const char* Name;
        QString Text;
        std::vector<TCodeName> Expected;
    };
    // An entry needs a closed "${...}" directly followed by a closed "[...]" with a name in it,
    // and broken entries are passed over without an error. "${a}" before Family does not borrow
    // Family's name. In "entry inside a name" the outer name runs to the first "]", giving
    // "x${b}[#B", and the inner entry is still found on its own, so one text yields two groups.
    const TCase cases[] = {
        {"two entries", Holiday + Family, {{"abcd-efgh-ijkl", "Holiday"}, {"mnop-qrst-uvwx", "Family"}}},
        {"empty text", QString(), {}},
        {"shorter than five characters", QStringLiteral("${}["), {}},
        {"empty name skipped", QStringLiteral("${a}[##]") + Family, {{"mnop-qrst-uvwx", "Family"}}},
        {"one character between the brackets",
         QStringLiteral("${a}[#]") + Family,
         {{"mnop-qrst-uvwx", "Family"}}},
        {"no bracketed name", QStringLiteral("${a}") + Family, {{"mnop-qrst-uvwx", "Family"}}},
        {"code entry ends the text", Family + QStringLiteral("${abcd}"), {{"mnop-qrst-uvwx", "Family"}}},
        {"no closing brace", QStringLiteral("${abcd[#Name#]"), {}},
        {"no closing bracket", QStringLiteral("${abcd}[#Name#"), {}},
        // The name ends at the first "]"; its last character is dropped as if it were the "#".
        {"closing bracket in a name", QStringLiteral("${a}[#Rock]Roll#]"), {{"a", "Roc"}}},
        {"empty code", QStringLiteral("${}[#Nameless code#]"), {{"", "Nameless code"}}},
        {"text between entries skipped",
         QStringLiteral("x") + Holiday + QStringLiteral("yy") + Family + QStringLiteral("z"),
         {{"abcd-efgh-ijkl", "Holiday"}, {"mnop-qrst-uvwx", "Family"}}},
        {"entry inside a name", QStringLiteral("${a}[#x${b}[#B#]#]"), {{"a", "x${b}[#B"}, {"b", "B"}}},
        {"names not trimmed", QStringLiteral("${c}[# Sea #]"), {{"c", " Sea "}}},
        {"Cyrillic code and name",
         QStringLiteral("${ЁЙЦУ-ёйцу-0123}[#Семья#]"),
         {{"ЁЙЦУ-ёйцу-0123", "Семья"}}},
    };
    for (const TCase& c : cases) {
        // Adds the case name to a failure message, since all cases fail at the same source
        // position.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CodesAndNames(TGroups::CreateFromString(c.Text)), c.Expected);
    }
}

TEST(GroupString, PrintsWhatItParsed) {
    // Parsing and printing are inverse for well-formed text, which matters because the class
    // operations on strings parse, change the list and print it again.
    EXPECT_EQ(TGroups::CreateFromString(Holiday + Family).ToString(), Holiday + Family);
    EXPECT_EQ(TGroups().ToString(), QString());
    TGroup group;
    group.GroupCode = QStringLiteral("abcd-efgh-ijkl");
    group.GroupName = QStringLiteral("Holiday");
    EXPECT_EQ(group.ToString(), Holiday);
}

TEST(GroupString, NameSearchPatternFindsTheNamedEntryOnly) {
    const QString pattern = TGroup::NameSearchPattern(QStringLiteral("Holiday"));
    // The hash signs belong to the pattern and mark both ends of the name. "#Holidays#" does not
    // contain "#Holiday#", so a longer name with the same beginning is not matched.
    EXPECT_EQ(pattern, QStringLiteral("%#Holiday#%"));
    EXPECT_TRUE(UnicodeLike(pattern, Family + Holiday, 0));
    EXPECT_FALSE(UnicodeLike(pattern, QStringLiteral("${a}[#Holidays#]"), 0));
}

TEST(GroupString, ListOperationsKeepOrderAndGoByCode) {
    TGroups target = TGroups::CreateFromString(Family + Holiday);
    // Groups are matched by code only. The second entry has Holiday's code, so it is not added,
    // and the existing group keeps both its place and its old name; Friends is new and goes to the
    // end.
    target.AddGroups(TGroups::CreateFromString(Friends + QStringLiteral("${abcd-efgh-ijkl}[#Renamed#]")));
    EXPECT_EQ(target.ToString(), Family + Holiday + Friends);

    // Adding a list to itself changes nothing.
    target.AddGroups(target);
    EXPECT_EQ(target.Count(), 3);

    const QString before = target.ToString();
    // The code is unknown while the name exists in the list, so a removal that looked at names
    // would wrongly drop Holiday here.
    target.RemoveGroups(TGroups::CreateFromString(QStringLiteral("${zzzz-zzzz-zzzz}[#Holiday#]")));
    EXPECT_EQ(target.ToString(), before);
    // A null group is accepted and removes nothing.
    target.RemoveGroup(nullptr);
    EXPECT_EQ(target.ToString(), before);

    // The last group with the code goes; the name plays no part.
    TGroups twice = MakeGroups({{"a", "First"}, {"b", "B"}, {"a", "Second"}});
    TGroups remove = MakeGroups({{"a", "Other"}});
    // The group to remove comes from another list and is named "Other", so neither its address nor
    // its name can be what finds the match. With code "a" at positions 0 and 2, the one at 2 goes.
    twice.RemoveGroup(&remove.Items(0));
    EXPECT_EQ(CodesAndNames(twice), (std::vector<TCodeName>{{"a", "First"}, {"b", "B"}}));
    // The list is both the source and the target here, so it shrinks while its own groups are
    // being removed. It must still end up empty.
    twice.RemoveGroups(twice);
    EXPECT_EQ(twice.Count(), 0);

    // The code differs from Holiday's only in letter case, and HasGroup does not take the two as
    // equal.
    TGroups lower = MakeGroups({{"ABCD-EFGH-IJKL", "Holiday"}});
    EXPECT_FALSE(target.HasGroup(lower.Items(0)));
    EXPECT_TRUE(target.HasGroup(target.Items(1)));
}

// Two texts are the same when their parsed lists hold the same codes. Names, order and unreadable
// text between entries do not count.
TEST(GroupString, EqualityIgnoresOrderAndNames) {
    EXPECT_TRUE(TGroups::SameGroupStrings(Holiday + Family, Family + Holiday));
    EXPECT_TRUE(TGroups::SameGroupStrings(Holiday, QStringLiteral("${abcd-efgh-ijkl}[#Renamed#]")));
    // The second text contains no complete entry, so both sides parse to an empty list and are
    // equal.
    EXPECT_TRUE(TGroups::SameGroupStrings(QString(), QStringLiteral("broken ${a}")));
    EXPECT_FALSE(TGroups::SameGroupStrings(Holiday + Family, Holiday));
    // Both lists have two groups and share one of them, so comparing the counts alone would not be
    // enough.
    EXPECT_FALSE(TGroups::SameGroupStrings(Holiday + Family, Holiday + Friends));
}

TEST(GroupString, ClassOperationsRewriteTheText) {
    QString target = Family + QStringLiteral(" junk ") + Holiday;
    // The text is parsed, merged and printed again, so " junk " disappears. Holiday is already
    // present and only Friends is appended.
    TGroups::MergeGroupStrings(target, Friends + Holiday);
    EXPECT_EQ(target, Family + Holiday + Friends);

    // The first list is taken out, then the second is added. Without Holiday the text is Family
    // and Friends; Family is already there and keeps its place, so only the new group is appended.
    TGroups::SwapGroupsInString(Holiday, QStringLiteral("${new}[#New#]") + Family, target);
    EXPECT_EQ(target, Family + Friends + QStringLiteral("${new}[#New#]"));

    EXPECT_TRUE(TGroups::CodeInGroupString(QStringLiteral("1111-2222-3333"), target));
    // The code has to match as a whole: "1111-2222" is the beginning of Friends' code but not a
    // code in the list. The next check shows that letter case counts too.
    EXPECT_FALSE(TGroups::CodeInGroupString(QStringLiteral("1111-2222"), target));
    EXPECT_FALSE(TGroups::CodeInGroupString(QStringLiteral("NEW"), target));
}

TEST(GroupString, CloneAndDeleteOwnTheirGroups) {
    TGroups groups = TGroups::CreateFromString(Holiday + Family);
    // The copy is taken before the changes, so a clone that shared its groups with the original
    // would show the new name or lose Family.
    TGroups copy = groups.Clone();
    groups.Items(0).GroupName = QStringLiteral("Changed");
    groups.Delete(1);
    EXPECT_EQ(copy.ToString(), Holiday + Family);
    EXPECT_EQ(groups.Count(), 1);
    // After the first Delete only index 0 is left. An index past the end or below zero raises an
    // Exception instead of being ignored.
    EXPECT_THROW(groups.Delete(1), Exception);
    EXPECT_THROW(groups.Items(-1), Exception);
}

TEST(GroupCode, ThousandCodesAllDifferAndHaveTheForm) {
    const QString alphabet =
        QStringLiteral("ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮёйцукенгшщзхъфывапролджэячсмитьбю"
                       "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789");
    // 33 Cyrillic letters and 26 Latin ones, each in two cases, and ten digits: 66 + 52 + 10 =
    // 128. The checks below rest on this number.
    ASSERT_EQ(alphabet.size(), 128);
    // Four characters from the alphabet make one run, and a code is three runs joined by hyphens,
    // which gives 12 + 2 = 14 characters.
    const QString run = QStringLiteral("[") + QRegularExpression::escape(alphabet) + QStringLiteral("]{4}");
    const QRegularExpression form(QStringLiteral("^") + run + QStringLiteral("-") + run +
                                  QStringLiteral("-") + run + QStringLiteral("$"));
    QSet<QString> codes;
    QSet<QChar> used;
    for (int i = 0; i < 1000; ++i) {
        const QString code = GenerateGroupCode();
        ASSERT_EQ(code.size(), 14);
        ASSERT_TRUE(form.match(code).hasMatch()) << code.toStdString();
        codes.insert(code);
        for (QChar c : code)
            used.insert(c);
    }
    // A set drops duplicates, so a size of 1000 means that no code came twice. Twelve draws from
    // 128 characters allow 2^84 codes, which makes a chance repeat practically impossible if the
    // draws are even.
    EXPECT_EQ(codes.size(), 1000);
    // 12,000 draws leave no character of the alphabet out (each is missed with odds of about e^-94).
    EXPECT_EQ(used.size(), 129);
}

// --- groups and settings from rows ---

TEST_F(EntityRows, GroupLoadsEveryColumnAndCopiesItsPicture) {
    // The code and the name are trimmed on loading while the comment keeps its spaces. The date
    // 41710.5 has an exact binary form, so it can be compared with EXPECT_EQ. The 5 in GroupAddKW
    // shows that a number other than 1 also loads as true.
    ExecuteWith(
        FFile,
        QStringLiteral("INSERT INTO Groups (GroupCode, GroupName, GroupComment, GroupDate, GroupFaces, "
                       "GroupAccess, GroupImage, GroupKW, RelatedGroups, IncludeInQuickList, GroupAddKW) "
                       "VALUES (:Code, :Name, :Comment, :Date, :Faces, :Access, :Image, :KW, :Related, "
                       ":Quick, :AddKW)"),
        {{"Code", " abcd-efgh-ijkl "},
         {"Name", " Holiday "},
         {"Comment", " at sea "},
         {"Date", 41710.5},
         {"Faces", "faces"},
         {"Access", 1},
         {"Image", JpegBytes(64, 48)},
         {"KW", "sea sun"},
         {"Related", Family},
         {"Quick", 0},
         {"AddKW", 5}});
    ExecuteWith(
        FFile,
        QStringLiteral("INSERT INTO Groups (GroupCode, GroupName, GroupImage) VALUES ('c', 'C', :Image)"),
        {{"Image", QByteArray("")}});

    // The order by ID makes the full row the first one and the row with the empty picture the
    // second.
    auto rows = Select(QStringLiteral("SELECT * FROM Groups ORDER BY ID"));
    TGroup group;
    group.LoadFromDataSet(*rows);
    EXPECT_EQ(group.ID, 1);
    EXPECT_EQ(group.GroupCode, QStringLiteral("abcd-efgh-ijkl"));
    EXPECT_EQ(group.GroupName, QStringLiteral("Holiday"));
    EXPECT_EQ(group.GroupComment, QStringLiteral(" at sea "));
    EXPECT_EQ(group.GroupDate, 41710.5);
    EXPECT_EQ(group.GroupFaces, QStringLiteral("faces"));
    EXPECT_EQ(group.GroupAccess, 1);
    EXPECT_EQ(group.GroupKW, QStringLiteral("sea sun"));
    EXPECT_EQ(group.RelatedGroups, Family);
    EXPECT_FALSE(group.IncludeInQuickList);
    EXPECT_TRUE(group.GroupAddKW);
    ASSERT_TRUE(group.GroupImage);
    EXPECT_EQ(group.GroupImage->Width(), 64);

    std::unique_ptr<TGroup> copy = group.Clone();
    ASSERT_TRUE(copy->GroupImage);
    // A different address with the same bytes means that the clone has a picture of its own, so
    // either group can be destroyed or changed without the other.
    EXPECT_NE(copy->GroupImage.get(), group.GroupImage.get());
    EXPECT_EQ(copy->GroupImage->Bytes(), JpegBytes(64, 48));
    EXPECT_EQ(copy->ToString(), Holiday);
    EXPECT_EQ(copy->RelatedGroups, Family);
    EXPECT_FALSE(copy->IncludeInQuickList);

    // An empty blob still gives a picture, an empty one.
    rows->Next();
    // The same object is loaded a second time. It still holds the 64 x 48 picture from the first
    // row, which has to give way to the empty one.
    group.LoadFromDataSet(*rows);
    ASSERT_TRUE(group.GroupImage);
    EXPECT_TRUE(group.GroupImage->Empty());
    // The copy still holds the first row's values, so Assign is tested on an object that has
    // something to overwrite.
    copy->Assign(group);
    EXPECT_EQ(copy->GroupCode, QStringLiteral("c"));
    EXPECT_TRUE(copy->IncludeInQuickList == group.IncludeInQuickList);

    // Without the picture column the picture is not touched; a missing text column raises.
    auto noImage =
        Select(QStringLiteral("SELECT ID, GroupCode, GroupName, GroupComment, GroupDate, GroupFaces, "
                              "GroupAccess, GroupKW, RelatedGroups, IncludeInQuickList, GroupAddKW "
                              "FROM Groups"));
    TGroup plain;
    plain.LoadFromDataSet(*noImage);
    EXPECT_FALSE(plain.GroupImage);
    // GroupName and the text columns after it are absent here. Only the picture column may be left
    // out.
    auto missing = Select(QStringLiteral("SELECT ID, GroupCode FROM Groups"));
    EXPECT_THROW(plain.LoadFromDataSet(*missing), ESQLiteError);
}

TEST_F(EntityRows, SettingsKeepTheLowByteOfTheQuality) {
    // A new object already has usable values, so code that runs before the settings are loaded
    // sees quality 75 and thumbnail size 200.
    const TSettings defaults;
    EXPECT_EQ(defaults.Version, 0);
    EXPECT_EQ(defaults.JpegCompressionQuality, 75);
    EXPECT_EQ(defaults.ThumbnailSize, 200);

    // The statement lists no columns, so its values follow the table's own column order. The four
    // sizes all differ, which makes a mix-up of columns visible.
    Execute(FFile,
            {QStringLiteral(
                "INSERT INTO DBSettings VALUES (3, ' Home ', ' Family photos ', 300, 100, 250, 400)")});
    auto rows = Select(QStringLiteral("SELECT * FROM DBSettings"));
    TSettings settings;
    settings.LoadFromDataSet(*rows);
    EXPECT_EQ(settings.Version, 3);
    EXPECT_EQ(settings.Name, QStringLiteral("Home"));
    EXPECT_EQ(settings.Description, QStringLiteral("Family photos"));
    // The stored 300 does not fit into a byte: 300 - 256 = 44. The thumbnail size of 250 is loaded
    // unchanged.
    EXPECT_EQ(settings.JpegCompressionQuality, 44);
    EXPECT_EQ(settings.ThumbnailSize, 250);

    auto missing = Select(QStringLiteral("SELECT Version, DBName FROM DBSettings"));
    EXPECT_THROW(settings.LoadFromDataSet(*missing), ESQLiteError);
}

// --- persons ---

const QString InsertPerson = QStringLiteral(
    "INSERT INTO Objects (ObjectType, ObjectUniqID, ObjectName, RelatedGroups, BirthDate, Phone, "
    "Address, Company, JobTitle, IMNumber, Email, Sex, ObjectComment, CreateDate, Image) VALUES (0, "
    ":Uniq, :Name, :Related, 30000, ' 555 ', ' Main St ', ' Acme ', ' Cook ', ' im ', ' a@b.c ', "
    "2, ' likes tea ', 41000.25, :Image)");
// Gives the ObjectMapping rows, which name image 1, an image to point at. Tests run it once on a
// new collection, so that the image gets this number.
const QString InsertImage = QStringLiteral(
    "INSERT INTO ImageTable (Name, FFileName, Comment, IsDate, DateToAdd, Rating, Thum, FileSize, KeyWords, "
    "Groups, StrTh, StrThCrc, Attr, Access, Width, Height, Include, Links, aTime, IsTime, FolderCRC, "
    "Rotated, "
    "Colors, DateUpdated) VALUES ('a.jpg', '/a.jpg', ' ', 0, 0, 0, x'', 0, ' ', ' ', x'', 0, 0, 0, 640, 480, "
    "1, "
    "' ', 0, 0, 0, 0, '', 0)");

TEST_F(EntityRows, PersonsLoadFromRowsWithOptionalColumns) {
    // The texts written into InsertPerson have spaces around them as well. On loading they are
    // trimmed, apart from the comment.
    ExecuteWith(FFile, InsertPerson,
                {{"Uniq", " u-1 "}, {"Name", " Ann "}, {"Related", Holiday}, {"Image", JpegBytes(32, 40)}});
    ExecuteWith(FFile, InsertPerson,
                {{"Uniq", "u-2"}, {"Name", "Bob"}, {"Related", ""}, {"Image", QVariant()}});
    // Person 1 gets two mapping rows and person 2 none, so the counting subquery gives 2 and 0.
    Execute(FFile,
            {InsertImage,
             QStringLiteral("INSERT INTO ObjectMapping (ObjectID, \"Left\", \"Right\", \"Top\", \"Bottom\", "
                            "ImageWidth, ImageHeight, PageNumber, ImageID) VALUES (1, 1, 2, 3, 4, 640, 480, "
                            "0, 1), (1, 1, 2, 3, 4, 640, 480, 0, 1)")});

    TPersonCollection persons;
    // The person is a temporary that dies at the end of this statement. That is fine because a
    // collection created by default stores a copy.
    persons.Add(*std::make_unique<TPerson>()); // cleared by the load
    auto counted =
        Select(QStringLiteral("SELECT o.*, (SELECT COUNT(*) FROM ObjectMapping m WHERE m.ObjectID = "
                              "o.ObjectID) AS ObjectsCount FROM Objects o ORDER BY o.ObjectID"));
    counted->Next(); // the load starts from the first record
    persons.LoadFromDataSet(*counted);
    ASSERT_EQ(persons.Count(), 2);
    // Refers to the person inside the collection, so it is valid only while the collection keeps
    // its items. It is used again below as the source of a picture.
    const TPerson& ann = persons.Items(0);
    // A loaded person exists in the database, so loading clears the flag that a newly made person
    // starts with.
    EXPECT_FALSE(ann.IsNew);
    EXPECT_EQ(ann.ID, 1);
    EXPECT_EQ(ann.Name, QStringLiteral("Ann"));
    EXPECT_EQ(ann.UniqID, QStringLiteral("u-1"));
    EXPECT_EQ(ann.RelatedGroups, Holiday);
    EXPECT_EQ(ann.BirthDate, 30000.0);
    EXPECT_EQ(ann.CreateDate, 41000.25);
    EXPECT_EQ(ann.Comment, QStringLiteral(" likes tea "));
    EXPECT_EQ(ann.Phone, QStringLiteral("555"));
    EXPECT_EQ(ann.Address, QStringLiteral("Main St"));
    EXPECT_EQ(ann.Company, QStringLiteral("Acme"));
    EXPECT_EQ(ann.JobTitle, QStringLiteral("Cook"));
    EXPECT_EQ(ann.IMNumber, QStringLiteral("im"));
    EXPECT_EQ(ann.Email, QStringLiteral("a@b.c"));
    EXPECT_EQ(ann.Sex, 2);
    EXPECT_EQ(ann.Count, 2);
    ASSERT_TRUE(ann.Image);
    EXPECT_EQ(ann.Image->Height(), 40);
    // A NULL picture column leaves the person without a picture object.
    EXPECT_FALSE(persons.Items(1).Image);
    EXPECT_EQ(persons.Items(1).Count, 0);

    // Without the optional columns the picture and the count stay as they were.
    auto plain =
        Select(QStringLiteral("SELECT ObjectID, ObjectType, ObjectUniqID, ObjectName, RelatedGroups, "
                              "BirthDate, Phone, Address, Company, JobTitle, IMNumber, Email, Sex, "
                              "ObjectComment, CreateDate FROM Objects ORDER BY ObjectID"));
    TPerson person;
    // Seven is a value that the rows could not produce, so finding it after the load shows that
    // the count was left alone.
    person.Count = 7;
    person.SetImage(ann.Image.get());
    // Reads only the current row, which is Ann's; walking through all rows is the collection's
    // work.
    person.LoadFromDataSet(*plain);
    EXPECT_EQ(person.Count, 7);
    ASSERT_TRUE(person.Image);
    EXPECT_EQ(person.Image->Width(), 32);

    auto missing = Select(QStringLiteral("SELECT ObjectID, ObjectName FROM Objects"));
    EXPECT_THROW(person.LoadFromDataSet(*missing), ESQLiteError);
}

TEST(PersonEntity, CopiesAndIdentity) {
    TPerson person;
    EXPECT_TRUE(person.IsNew);
    person.Name = QStringLiteral("Ann");
    person.UniqID = QStringLiteral("u-1");
    person.Count = 3;
    person.Email = QStringLiteral("a@b.c");
    const TJPEGImage picture(JpegBytes(10, 20));
    person.SetImage(&picture);

    std::unique_ptr<TPerson> copy = person.Clone();
    // Clone copies the flag together with the data, so a copy of an unsaved person is unsaved too.
    EXPECT_TRUE(copy->IsNew);
    EXPECT_EQ(copy->Name, QStringLiteral("Ann"));
    EXPECT_EQ(copy->Email, QStringLiteral("a@b.c"));
    EXPECT_EQ(copy->UniqID, QStringLiteral("u-1"));
    EXPECT_EQ(copy->Count, 3);
    ASSERT_TRUE(copy->Image);
    EXPECT_NE(copy->Image.get(), person.Image.get());
    EXPECT_EQ(copy->Image->Bytes(), picture.Bytes());

    // Setting the ID through SetID also clears IsNew. Assign then carries the cleared flag back to
    // the original.
    copy->SetID(12);
    EXPECT_EQ(copy->ID, 12);
    EXPECT_FALSE(copy->IsNew);
    person.Assign(*copy);
    EXPECT_FALSE(person.IsNew);
    // A null picture removes the one that is held. The original keeps its picture because Assign
    // gave it a copy of its own.
    copy->SetImage(nullptr);
    EXPECT_FALSE(copy->Image);
    EXPECT_TRUE(person.Image);
}

TEST(PersonCollection, OwningCopiesBorrowingKeeps) {
    TPerson ann;
    ann.Name = QStringLiteral("Ann");
    ann.ID = 1;
    TPerson bob;
    bob.Name = QStringLiteral("Bob");
    bob.ID = 2;

    // By default the collection owns its items and stores copies, so later changes to ann or bob
    // do not reach it.
    TPersonCollection owning;
    owning.Add(ann);
    owning.Add(bob);
    EXPECT_TRUE(owning.OwnsItems);
    EXPECT_NE(&owning.Items(0), &ann);
    // IndexOf compares addresses. The stored person is a copy, so the original is not found even
    // though its fields are equal.
    EXPECT_EQ(owning.IndexOf(&ann), -1);
    EXPECT_EQ(owning.GetPersonByName(QStringLiteral("Bob"))->ID, 2);
    // The search by name is exact in letter case, and a search that finds no one returns null
    // instead of raising.
    EXPECT_EQ(owning.GetPersonByName(QStringLiteral("bob")), nullptr);
    EXPECT_EQ(owning.GetPersonByID(1)->Name, QStringLiteral("Ann"));
    EXPECT_EQ(owning.GetPersonByID(3), nullptr);
    owning.RemoveByID(1);
    // Removing an ID that is not in the list does nothing, whereas a bad index below raises an
    // Exception.
    owning.RemoveByID(3);
    ASSERT_EQ(owning.Count(), 1);
    EXPECT_EQ(owning.Items(0).Name, QStringLiteral("Bob"));
    EXPECT_THROW(owning.DeleteAt(1), Exception);
    EXPECT_THROW(owning.GetPersonByIndex(-1), Exception);

    // Letting go of borrowed persons leaves them to their owner (the sanitizer sees any double free).
    TPersonCollection borrowing(false);
    borrowing.Add(ann);
    borrowing.Add(bob);
    // A borrowing collection keeps the caller's own object, so the addresses match. The persons
    // must outlive the collection's use of them.
    EXPECT_EQ(&borrowing.Items(1), &bob);
    EXPECT_EQ(borrowing.IndexOf(&bob), 1);
    borrowing.DeleteAt(0);
    borrowing.FreeItems();
    EXPECT_EQ(borrowing.Count(), 0);
    borrowing.Add(bob);
    borrowing.Clear();
    EXPECT_EQ(bob.Name, QStringLiteral("Bob"));
}

// Counts the previews it makes and remembers the size it was asked for.
class TCountingPreviewMaker : public IPersonPreviewMaker {
public:
    QImage MakePreview(const TJPEGImage& image, int size) override {
        // The call is recorded before the branch that throws, so failed attempts are counted too.
        ++Calls;
        LastSize = size;
        // Only facts about the picture are kept, not a reference to it, because the picture
        // belongs to the person and may be replaced after the call.
        LastWasEmpty = image.Empty();
        if (Fail)
            throw Exception(QStringLiteral("cannot draw"));
        QImage preview(size, size, QImage::Format_ARGB32);
        preview.fill(Qt::transparent);
        return preview;
    }
    int Calls = 0;
    int LastSize = 0;
    bool LastWasEmpty = false;
    // Set by a test to make the following calls throw, as when a picture cannot be drawn.
    bool Fail = false;
};

// Puts the counting maker in place for one test. The maker is global, so without TearDown the
// tests that run later would go on using this one.
class PersonPreview : public testing::Test {
protected:
    void SetUp() override {
        // The old maker has to be read before it is replaced, or TearDown would have nothing to
        // restore.
        FSaved = PersonPreviewMaker();
        SetPersonPreviewMaker(FMaker);
    }
    void TearDown() override { SetPersonPreviewMaker(FSaved); }

    // The fixture holds its own share, so the counters stay readable after a test has set the
    // global maker to null. Each test gets a new fixture, so the counts start at zero.
    std::shared_ptr<TCountingPreviewMaker> FMaker = std::make_shared<TCountingPreviewMaker>();
    std::shared_ptr<IPersonPreviewMaker> FSaved;
};

TEST_F(PersonPreview, MadeOncePerSize) {
    TPerson person;
    const TJPEGImage picture(JpegBytes(10, 20));
    person.SetImage(&picture);

    // The cache key of a QImage stays the same as long as the image data is the same, so equal
    // keys show that the stored preview was returned and not an equal new one.
    const qint64 first = person.GetPreview(16, 16).cacheKey();
    EXPECT_EQ(person.GetPreview(16, 16).cacheKey(), first);
    EXPECT_EQ(FMaker->Calls, 1);
    EXPECT_EQ(person.Preview.size(), QSize(16, 16));
    EXPECT_FALSE(FMaker->LastWasEmpty);

    EXPECT_EQ(person.GetPreview(24, 24).size(), QSize(24, 24));
    EXPECT_EQ(FMaker->Calls, 2);
    // The height is part of the key; the square's side is the width.
    EXPECT_EQ(person.GetPreview(24, 30).size(), QSize(24, 24));
    EXPECT_EQ(FMaker->Calls, 3);
    EXPECT_EQ(person.PreviewHeight, 30);

    // A new picture makes a new preview.
    person.SetImage(nullptr);
    // The size is the one asked for last, so only the changed picture can cause the fourth call. A
    // person without a picture still gets a preview: the maker is handed an empty image.
    person.GetPreview(24, 30);
    EXPECT_EQ(FMaker->Calls, 4);
    EXPECT_TRUE(FMaker->LastWasEmpty);
}

TEST_F(PersonPreview, FailureOrNoMakerLeavesNoPreview) {
    TPerson person;
    // Makes a first preview, so the failure that follows has something to discard. Afterwards the
    // person must not be left with the 16 x 16 image for a request of 32 x 32.
    person.GetPreview(16, 16);
    FMaker->Fail = true;
    EXPECT_THROW(person.GetPreview(32, 32), Exception);
    EXPECT_TRUE(person.Preview.isNull());

    SetPersonPreviewMaker(nullptr);
    // Without a maker the result is a null image and no exception. The size is the one that worked
    // at the start of the test, so this also shows that the first preview is gone.
    EXPECT_TRUE(person.GetPreview(16, 16).isNull());
}

// --- face areas ---

TEST(PersonArea, RotationsTurnTheRectangleWithThePicture) {
    TFaceDetectionResultItem face;
    face.X = 10;
    face.Y = 20;
    face.Width = 100;
    face.Height = 80;
    face.ImageWidth = 640;
    face.ImageHeight = 480;
    face.Page = 2;
    const std::unique_ptr<TPersonArea> area = TPersonArea::CreateFromFace(5, &face, 9);
    EXPECT_EQ(area->ID, 0);
    EXPECT_EQ(area->ImageID, 5);
    EXPECT_EQ(area->PersonID, 9);
    EXPECT_EQ(area->Page, 2);

    struct TCase {
        const char* Name;
        // A pointer to the rotating method lets one loop body run both directions.
        void (TPersonArea::*Rotate)();
        int X, Y;
    };
    // A left turn makes the old Y the new X, and the new Y is 640 - 10 - 100 = 530. A right turn
    // makes the old X the new Y, and the new X is 480 - 20 - 80 = 380.
    const TCase cases[] = {{"left", &TPersonArea::RotateLeft, 20, 530},
                           {"right", &TPersonArea::RotateRight, 380, 10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh clone for each case keeps the turns from adding up. Clone returns the base type,
        // and the cast by reference throws if the clone is of another class.
        std::unique_ptr<TClonableObject> clone = area->Clone();
        auto& turned = dynamic_cast<TPersonArea&>(*clone);
        (turned.*c.Rotate)();
        EXPECT_EQ(
            std::tuple(turned.X, turned.Y, turned.Width, turned.Height, turned.FullWidth, turned.FullHeight),
            std::tuple(c.X, c.Y, 80, 100, 480, 640));
        EXPECT_EQ(std::tuple(turned.ImageID, turned.PersonID, turned.Page), std::tuple(5, 9, 2));
    }

    // Without a face the rectangle and the picture size are zero, but the image and the person are
    // still recorded.
    const std::unique_ptr<TPersonArea> none = TPersonArea::CreateFromFace(5, nullptr, 9);
    EXPECT_EQ(std::tuple(none->X, none->Width, none->FullWidth, none->ImageID, none->PersonID),
              std::tuple(0, 0, 0, 5, 9));
}

TEST_F(EntityRows, AreasLoadFromRowsAndTurnTogether) {
    ExecuteWith(FFile, InsertPerson,
                {{"Uniq", "u"}, {"Name", "Ann"}, {"Related", ""}, {"Image", QVariant()}});
    // The table stores edges while the area keeps a position and a size: 110 - 10 = 100 wide and
    // 100 - 20 = 80 high. The second row holds the two ends of the 32-bit range.
    Execute(FFile,
            {InsertImage,
             QStringLiteral("INSERT INTO ObjectMapping (ObjectID, \"Left\", \"Right\", \"Top\", \"Bottom\", "
                            "ImageWidth, ImageHeight, PageNumber, ImageID) VALUES (1, 10, 110, 20, 100, "
                            "640, 480, 3, 1), (1, -2147483648, 2147483647, 0, 0, 0, 0, 0, 1)")});
    auto rows = Select(QStringLiteral("SELECT * FROM ObjectMapping ORDER BY ObjectMappingID"));
    TPersonAreaCollection areas;
    areas.Add(std::make_unique<TPersonArea>()); // cleared by the load
    areas.LoadFromDataSet(*rows);
    ASSERT_EQ(areas.Count(), 2);
    const TPersonArea& area = areas.Items(0);
    EXPECT_EQ(std::tuple(area.ID, area.X, area.Y, area.Width, area.Height, area.FullWidth, area.FullHeight),
              std::tuple(1, 10, 20, 100, 80, 640, 480));
    EXPECT_EQ(std::tuple(area.ImageID, area.PersonID, area.Page), std::tuple(1, 1, 3));
    // Damaged extents wrap instead of overflowing.
    EXPECT_EQ(areas.Items(1).Width, -1);

    areas.RotateLeft();
    EXPECT_EQ(std::tuple(area.X, area.Y), std::tuple(20, 530));
    // Undoes the left turn: the new X is 640 - 530 - 100 = 10 and the new Y is the old X, 20. The
    // reference taken before the turns sees the result because the areas are changed in place.
    areas.RotateRight();
    EXPECT_EQ(std::tuple(area.X, area.Y, area.Width, area.FullWidth), std::tuple(10, 20, 100, 640));

    // Extract hands the area over to the caller and closes the gap, so index 1 no longer exists in
    // the list.
    std::unique_ptr<TPersonArea> taken = areas.Extract(0);
    EXPECT_EQ(taken->ID, 1);
    EXPECT_EQ(areas.Count(), 1);
    EXPECT_THROW(areas.Extract(1), Exception);
    areas.Clear();
    EXPECT_EQ(areas.Count(), 0);
}

} // namespace
