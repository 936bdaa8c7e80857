// The pure rules of the group dialogs: filter, bold rows, keyword bookkeeping, the result of OK and the
// mini-gallery picture size.
#include "uGroupDialogRules.h"
#include "uPropertiesGroupsPage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The code is made from the name, so two objects built with the same name are the same group to a
// lookup by code. The defaults give a group of the quick list without keywords.
std::unique_ptr<TGroup> Group(const QString& name, const QString& keyWords = QString(),
                              const QString& related = QString(), bool quick = true, bool addKW = false,
                              const QString& comment = QString()) {
    auto group = std::make_unique<TGroup>();
    group->GroupName = name;
    group->GroupCode = QStringLiteral("code-") + name;
    group->GroupKW = keyWords;
    group->RelatedGroups = related;
    group->IncludeInQuickList = quick;
    group->GroupAddKW = addKW;
    group->GroupComment = comment;
    return group;
}

// The entry is made from a group without keywords, so any keywords a rule finds for it must come
// from the collection.
QString Entry(const QString& name) {
    return Group(name)->ToString();
}

// Keeps the order of the groups, so the comparisons check the order as well.
QStringList Names(const TGroups& groups) {
    QStringList names;
    for (int i = 0; i < groups.Count(); ++i)
        names << groups.Items(i).GroupName;
    return names;
}

// A collection of groups, read by code or by name.
struct TCollection {
    TGroups Groups;
    // Answers false for an unknown code and then leaves the string alone. The returned function
    // points to this object and must not outlive it.
    TGroupKeyWordsLookup ByCode() const {
        return [this](const QString& code, QString& keyWords) {
            const TGroup* group = FindGroupByCode(Groups, code);
            if (group)
                keyWords = group->GroupKW;
            return group != nullptr;
        };
    }
    // Hands out a clone because the caller becomes the owner of the result; the collection keeps
    // its own group. An unknown name gives null.
    TGroupByNameLookup ByName() const {
        return [this](const QString& name) -> std::unique_ptr<TGroup> {
            const TGroup* group = FindGroupByName(Groups, name);
            return group ? group->Clone() : nullptr;
        };
    }
};

} // namespace

TEST(GroupDialogRules, TheFilterListsMatchesOfTheQuickListOrOfAllGroups) {
    TGroups all;
    all.Add(Group(QStringLiteral("Holiday"), QStringLiteral("beach sun")));
    // "SEA" stands only in the comment and in capitals, so finding it with "sea" covers both the
    // searched field and the ignored case.
    all.Add(Group(QStringLiteral("Family"), QString(), QString(), true, false, QStringLiteral("At the SEA")));
    // The only group outside the quick list. "sea" matches its name as well, so it tells the two
    // settings of show all apart.
    all.Add(Group(QStringLiteral("Seals"), QString(), QString(), false));
    all.Add(Group(QStringLiteral("Work"), QStringLiteral("office")));
    struct TCase {
        const char* Name;
        QString Filter;
        bool ShowAll;
        QStringList Expected;
    };
    // A filter without a star may match anywhere in a text, while "w*" has to match from its
    // start. The results keep the order of the collection and are not sorted by the quality of the
    // match.
    const TCase cases[] = {
        {"empty lists the quick list", QString(), false, {"Holiday", "Family", "Work"}},
        {"empty with show all lists every group", QString(), true, {"Holiday", "Family", "Seals", "Work"}},
        {"contains, in the comment and ignoring case", QStringLiteral("sea"), false, {"Family"}},
        {"outside the quick list only with show all", QStringLiteral("sea"), true, {"Family", "Seals"}},
        {"in the keywords", QStringLiteral("SUN"), false, {"Holiday"}},
        {"a star anchors the mask", QStringLiteral("w*"), false, {"Work"}},
        {"no match", QStringLiteral("zebra"), true, {}},
        {"the dot option gives every text a final dot",
         QStringLiteral("*."),
         true,
         {"Holiday", "Family", "Seals", "Work"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Names(FilterGroups(all, c.Filter, c.ShowAll)), c.Expected) << c.Name;
}

TEST(GroupDialogRules, BoldRowsAreTheAddedOnesOnTheRightAndTheRemovedOnesOnTheLeft) {
    // All sorted; the dialog opened with A and Z, Z was removed and B added.
    TGroups all;
    // Added in sorted order, so rows 0, 1 and 2 on the left are A, B and Z.
    for (const char* name : {"A", "B", "Z"})
        all.Add(Group(QString::fromLatin1(name)));
    TGroups initial;
    initial.Add(Group(QStringLiteral("A")));
    initial.Add(Group(QStringLiteral("Z")));
    TGroups selected;
    selected.Add(Group(QStringLiteral("A")));
    selected.Add(Group(QStringLiteral("B")));
    selected.Add(Group(QStringLiteral("Lacking")));
    // Bold on the left means chosen at the start and not now, which is true for Z alone. B is
    // chosen now but was not at the start, so it is bold only on the right.
    const QList<bool> left{AvailableLineStyle(all, all, 0, selected, initial).Bold,
                           AvailableLineStyle(all, all, 1, selected, initial).Bold,
                           AvailableLineStyle(all, all, 2, selected, initial).Bold};
    EXPECT_EQ(left, (QList<bool>{false, false, true})) << "the last of the sorted list too";
    const QList<bool> right{CurrentLineStyle(all, selected, 0, initial).Bold,
                            CurrentLineStyle(all, selected, 1, initial).Bold};
    EXPECT_EQ(right, (QList<bool>{false, true}));
    // Lacking is among the chosen groups but not in the collection, which is what marks the row as
    // missing.
    const TGroupLineStyle lacking = CurrentLineStyle(all, selected, 2, initial);
    EXPECT_TRUE(lacking.Missing);
    EXPECT_EQ(lacking.ImageIndex, 0);
    // A is chosen at the moment, so its row in the left list is dimmed.
    EXPECT_TRUE(AvailableLineStyle(all, all, 0, selected, initial).Dimmed);
}

TEST(GroupDialogRules, AddingAGroupBringsItsRelatedGroupsAndTheKeywordsOfTheNewOnesOnly) {
    TCollection collection;
    collection.Groups.Add(
        Group(QStringLiteral("Trip"), QStringLiteral("travel"), Entry(QStringLiteral("Sea"))));
    collection.Groups.Add(Group(QStringLiteral("Sea"), QStringLiteral("water blue")));
    collection.Groups.Add(Group(QStringLiteral("Hike"), QStringLiteral("walk"),
                                Entry(QStringLiteral("Gone")) + Entry(QStringLiteral("Trip"))));

    // The related group is chosen already: only the group is added, with its keywords.
    TGroups selected;
    selected.Add(Group(QStringLiteral("Sea")));
    // Choice and keywords are both changed by the call. The returned list names only what this
    // call added.
    QString keyWords = QStringLiteral("mine");
    TGroups added =
        AddGroupWithRelated(*collection.Groups.Items(0).Clone(), selected, keyWords, collection.ByCode());
    EXPECT_EQ(Names(added), QStringList{"Trip"});
    EXPECT_EQ(Names(selected), (QStringList{"Sea", "Trip"}));
    EXPECT_EQ(keyWords, QStringLiteral("mine travel"));

    // Newly added related groups bring theirs; one the collection lacks brings none. The auto-add flag
    // plays no part.
    TGroups empty;
    keyWords.clear();
    // Hike comes first and then its related groups in their order. Hike brings "walk", Gone is
    // unknown and brings nothing, Trip brings "travel". Related groups are followed one level
    // deep: Trip is related to Sea, yet Sea is not added.
    added = AddGroupWithRelated(collection.Groups.Items(2), empty, keyWords, collection.ByCode());
    EXPECT_EQ(Names(added), (QStringList{"Hike", "Gone", "Trip"}));
    EXPECT_EQ(keyWords, QStringLiteral("walk travel"));

    // A group chosen already adds nothing.
    added = AddGroupWithRelated(collection.Groups.Items(2), empty, keyWords, collection.ByCode());
    EXPECT_EQ(added.Count(), 0);
    EXPECT_EQ(keyWords, QStringLiteral("walk travel"));
}

TEST(GroupDialogRules, RemovingAGroupKeepsTheKeywordsAnotherChosenGroupBrings) {
    TGroups all;
    all.Add(Group(QStringLiteral("A"), QStringLiteral("shared onlya")));
    all.Add(Group(QStringLiteral("B"), QStringLiteral("shared onlyb")));
    TGroups chosen;
    // The chosen groups carry no keywords themselves; the rule has to read them from the full
    // list.
    chosen.Add(Group(QStringLiteral("A")));
    chosen.Add(Group(QStringLiteral("B")));
    chosen.Add(Group(QStringLiteral("Missing")));
    struct TCase {
        const char* Name;
        int Row;
        QString Expected;
    };
    // For row 0 the words of A are "shared" and "onlya". B still brings "shared", so only "onlya"
    // is taken away. "own" belongs to no group and stays in every case.
    const TCase cases[] = {
        {"the first group", 0, QStringLiteral("shared onlyb own")},
        {"the second group", 1, QStringLiteral("shared onlya own")},
        {"a group the collection lacks takes nothing", 2, QStringLiteral("shared onlya onlyb own")},
        {"a row out of range takes nothing", 5, QStringLiteral("shared onlya onlyb own")},
    };
    for (const TCase& c : cases) {
        // Set anew for each case, since the call changes the string in place.
        QString keyWords = QStringLiteral("shared onlya onlyb own");
        RemoveKeyWordsForGroup(chosen, c.Row, all, keyWords);
        EXPECT_EQ(keyWords, c.Expected) << c.Name;
    }
}

TEST(GroupDialogRules, OkKeepsTheGroupsTheCollectionHoldsAndMergesTheAutoAddKeywords) {
    TCollection collection;
    collection.Groups.Add(
        Group(QStringLiteral("Auto"), QStringLiteral("auto1 auto2"), QString(), true, true));
    collection.Groups.Add(Group(QStringLiteral("Plain"), QStringLiteral("plain")));
    TGroups chosen;
    chosen.Add(Group(QStringLiteral("Plain")));
    chosen.Add(Group(QStringLiteral("Lacking")));
    chosen.Add(Group(QStringLiteral("Auto")));
    QString keyWords = QStringLiteral("auto2 x");
    // Lacking is dropped because the lookup by name returns null for it, and the rest keep the
    // order of the choice. Of "auto1 auto2" the second is present already, so only "auto1" is
    // appended.
    const TGroups result = GroupsDialogResult(chosen, keyWords, collection.ByName());
    EXPECT_EQ(Names(result), (QStringList{"Plain", "Auto"}));
    EXPECT_EQ(keyWords, QStringLiteral("auto2 x auto1"));
}

TEST(GroupDialogRules, GalleryPictureSize) {
    struct TCase {
        const char* Name;
        QSize In, Out;
    };
    // The longer side is brought down to 48 and the other scaled with it: 96x64 is halved to
    // 48x32, and 30x120 times 0.4 gives 12x48. Pictures with both sides up to 48 keep their size
    // and are not enlarged.
    const TCase cases[] = {
        {"small stays", {40, 30}, {40, 30}},     {"wide is fitted", {96, 64}, {48, 32}},
        {"tall is fitted", {30, 120}, {12, 48}}, {"exactly 48 stays", {48, 20}, {48, 20}},
        {"47 stays", {47, 47}, {47, 47}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GalleryPictureSize(c.In.width(), c.In.height()), c.Out) << c.Name;
}
