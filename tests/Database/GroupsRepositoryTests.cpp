/*
 * Checks the group repository against a real Groups table: the rules for duplicate names and
 * codes, lookups, deletes, pictures and the quick list. Each test starts from a repository built
 * on the context that the base fixture sets up, adds groups through it, and then looks at the
 * outcome in two ways. One is the repository's own getters; the other is plain SQL on the database
 * file, which shows what was stored without relying on the code under test.
 */
#include "RepositoryTestSupport.h"
#include "uGroupsRepository.h"

namespace {

class GroupsRepository : public TRepositoryTest {
protected:
    // The base SetUp has to run first, because the repository is built from the FContext it
    // prepares.
    void SetUp() override {
        TRepositoryTest::SetUp();
        FGroups = std::make_shared<TGroupsRepository>(FContext);
    }

    // A group added through the repository; the test fails when it is refused.
    void AddGroup(const QString& code, const QString& name, bool quickList = true) {
        TGroup group;
        group.GroupCode = code;
        group.GroupName = name;
        group.IncludeInQuickList = quickList;
        // ASSERT_TRUE leaves only this helper, so a test goes on after a refused group with the
        // failure recorded.
        ASSERT_TRUE(FGroups->Add(group)) << name.toStdString();
    }

    // Gives one string per row with the column values joined by "|", as in "axb|axb". The column
    // list is pasted into the SQL as it stands, so expressions such as typeof(GroupImage) work
    // too. Ordering by ID lists the groups as they were added.
    QStringList Rows(const QString& columns = QStringLiteral("GroupCode, GroupName")) const {
        return ReadRows(FFile, QStringLiteral("SELECT %1 FROM Groups ORDER BY ID").arg(columns));
    }

    std::shared_ptr<IGroupsRepository> FGroups;
};

TEST_F(GroupsRepository, RefusesANameThatDiffersOnlyInCaseForEveryLetter) {
    struct TCase {
        const char* Stored;
        const char* Added;
    };
    // The second pair is Cyrillic because SQLite's built-in case folding covers only ASCII
    // letters; a plain NOCASE comparison would pass the first pair and miss the second.
    const TCase cases[] = {{"Holiday", "HOLIDAY"}, {"Ёлка", "ёлка"}};
    int code = 0;
    for (const TCase& c : cases) {
        const QString stored = QString::fromUtf8(c.Stored);
        const QString added = QString::fromUtf8(c.Added);
        AddGroup(QStringLiteral("code-%1").arg(++code), stored);
        TGroup group;
        // Each attempt gets a fresh code (code-1 and code-2 for the first pair, code-3 and code-4
        // for the second), so a refusal can come only from the name.
        group.GroupCode = QStringLiteral("code-%1").arg(++code);
        group.GroupName = added;
        EXPECT_FALSE(FGroups->Add(group)) << c.Added;
        EXPECT_TRUE(FGroups->HasGroupWithName(added)) << c.Added;
        const std::unique_ptr<TGroup> found = FGroups->GetByName(added, false);
        ASSERT_NE(found, nullptr) << c.Added;
        EXPECT_EQ(found->GroupName, stored);
        QString foundCode;
        FGroups->GetCodeByName(added, foundCode);
        EXPECT_EQ(foundCode, found->GroupCode);
    }
    // Four groups were offered and two refused, so a refused Add must leave no row behind.
    EXPECT_EQ(Rows().size(), 2);

    TGroup sameCode;
    sameCode.GroupCode = QStringLiteral("code-1");
    sameCode.GroupName = QStringLiteral("Another name");
    EXPECT_FALSE(FGroups->Add(sameCode)) << "codes are unique too";
    EXPECT_FALSE(FGroups->HasGroupWithCode(QStringLiteral("CODE-1"))) << "codes compare exactly";
}

TEST_F(GroupsRepository, WildcardCharactersMatchOnlyThemselves) {
    // If values were matched with LIKE, "%" would match all three groups and "a_b" would match
    // "axb" as well, so the lookups and deletes below would hit rows that are not theirs.
    AddGroup(QStringLiteral("%"), QStringLiteral("100%"));
    AddGroup(QStringLiteral("a_b"), QStringLiteral("a_b"));
    AddGroup(QStringLiteral("axb"), QStringLiteral("axb"));

    EXPECT_FALSE(FGroups->HasGroupWithName(QStringLiteral("%")));
    EXPECT_EQ(FGroups->GetByName(QStringLiteral("1%"), false), nullptr);
    EXPECT_FALSE(FGroups->HasGroupWithCode(QStringLiteral("a%")));
    const std::unique_ptr<TGroup> byCode = FGroups->GetByCode(QStringLiteral("a_b"), false);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->GroupName, QStringLiteral("a_b"));
    QString name;
    FGroups->GetNameByCode(QStringLiteral("%"), name);
    EXPECT_EQ(name, QStringLiteral("100%"));

    // Only the code is filled in, so the delete has to find its row by GroupCode alone.
    TGroup wildcard;
    wildcard.GroupCode = QStringLiteral("%");
    EXPECT_TRUE(FGroups->Delete(wildcard));
    wildcard.GroupCode = QStringLiteral("a_b");
    EXPECT_TRUE(FGroups->Delete(wildcard));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("axb|axb")}) << "each delete took only its own group";
}

TEST_F(GroupsRepository, AddLeavesAnEmptyPictureOutAndUpdateWritesEveryPictureObject) {
    TGroup group;
    group.GroupCode = QStringLiteral("abcd-efgh-ijkl");
    group.GroupName = QStringLiteral("Holiday");
    group.GroupKW = QStringLiteral("sea sun");
    group.GroupImage = std::make_unique<TJPEGImage>();
    // Taken before Add, so the date filled in by the repository cannot be earlier than this.
    const TDateTime before = Now();
    ASSERT_TRUE(FGroups->Add(group));
    // The picture object exists but holds no bytes, and Add is expected to store NULL for it. The
    // value is checked with typeof because NULL and an empty blob would look alike when read as
    // text.
    EXPECT_EQ(Rows(QStringLiteral("GroupName, GroupKW, typeof(GroupImage), IncludeInQuickList")),
              QStringList{QStringLiteral("Holiday|sea sun|null|1")});
    const double stored = ReadValue(FFile, QStringLiteral("SELECT GroupDate FROM Groups")).toDouble();
    EXPECT_GE(stored, before) << "a date of 0 is stored as now";

    group.GroupName = QStringLiteral("Beach");
    // Half a day is exact in binary, so the date can be compared with EXPECT_EQ after its trip
    // through the database.
    group.GroupDate = 41000.5;
    group.GroupImage = std::make_unique<TJPEGImage>(TinyJpegBytes());
    EXPECT_TRUE(FGroups->Update(group));
    const std::unique_ptr<TGroup> reread = FGroups->GetByCode(group.GroupCode, true);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GroupName, QStringLiteral("Beach"));
    EXPECT_EQ(reread->GroupDate, 41000.5);
    ASSERT_NE(reread->GroupImage, nullptr);
    EXPECT_EQ(reread->GroupImage->Bytes(), TinyJpegBytes());
    EXPECT_EQ(FGroups->GetByCode(group.GroupCode, false)->GroupImage, nullptr) << "no picture unless asked";

    // The same empty picture object that Add left out is written by Update as a blob of length 0,
    // which replaces the earlier picture. Code that tells "no picture" from NULL alone would miss
    // this state.
    group.GroupImage = std::make_unique<TJPEGImage>();
    EXPECT_TRUE(FGroups->Update(group));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT typeof(GroupImage) FROM Groups")).toString(),
              QStringLiteral("blob"));
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT length(GroupImage) FROM Groups")).toInt(), 0);
}

TEST_F(GroupsRepository, UpdateOfAnUnknownCodeGivesFalseAndWritesNothing) {
    AddGroup(QStringLiteral("known"), QStringLiteral("Known"));
    const QStringList before = Rows(QStringLiteral("*"));
    TGroup group;
    group.GroupCode = QStringLiteral("unknown");
    // The name belongs to the stored group while the code does not, so an update that matched by
    // name would change that row and show up in the comparison of all columns.
    group.GroupName = QStringLiteral("Known");
    EXPECT_FALSE(FGroups->Update(group));
    EXPECT_EQ(Rows(QStringLiteral("*")), before);
    EXPECT_EQ(FGroups->GetByCode(QStringLiteral("unknown"), true), nullptr);
    // Starts with old text to prove that a failed lookup clears the output argument instead of
    // leaving it alone.
    QString name = QStringLiteral("stale");
    FGroups->GetNameByCode(QStringLiteral("unknown"), name);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(GroupsRepository, GetAllListsSortsAndFiltersTheQuickList) {
    EXPECT_EQ(FGroups->GetAll(true, true, false).Count(), 0) << "an empty list, never none";

    AddGroup(QStringLiteral("c1"), QStringLiteral("beta"));
    AddGroup(QStringLiteral("c2"), QStringLiteral("Alpha"), false);
    AddGroup(QStringLiteral("c3"), QStringLiteral("gamma"));
    const auto names = [](const TGroups& groups) {
        QStringList list;
        for (int i = 0; i < groups.Count(); ++i)
            list.append(groups.Items(i).GroupName);
        return list;
    };
    // The second flag sorts by name and the third keeps only the quick-list groups. With both off
    // the order is that of adding, so Alpha stays between beta and gamma; with both on Alpha drops
    // out, since it was added with quickList false.
    EXPECT_EQ(names(FGroups->GetAll(false, false, false)),
              (QStringList{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma")}));
    EXPECT_EQ(names(FGroups->GetAll(false, true, false)),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(names(FGroups->GetAll(false, true, true)),
              (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));
}

} // namespace
