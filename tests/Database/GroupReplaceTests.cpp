// The group rules of adding files, on a real collection and with questions answered by a fake.
#include "RepositoryTestSupport.h"
#include "uGroupReplace.h"
#include "uGroupsRepository.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Sets the code and name only; a group gets its ID when the repository adds it, which a later test
// checks.
std::unique_ptr<TGroup> MakeGroup(const QString& code, const QString& name) {
    auto group = std::make_unique<TGroup>();
    group->GroupCode = code;
    group->GroupName = name;
    return group;
}

TGroups MakeGroups(std::initializer_list<std::pair<QString, QString>> groups) {
    TGroups list;
    for (const auto& [code, name] : groups)
        list.Add(MakeGroup(code, name));
    return list;
}

// Keeps the list order, so comparing the result also checks where a replaced group ended up.
QStringList Codes(const TGroups& groups) {
    QStringList codes;
    for (int i = 0; i < groups.Count(); ++i)
        codes.append(groups.Items(i).GroupCode);
    return codes;
}

// Answers from a queue: the action and, for 1 and 2, the name of the collection group to use.
class TFakeQuestions : public IGroupReplaceQuestions {
public:
    // One question as it was put. Code and Name are those of the group shown, which can be a group
    // of the collection and not the one from the file.
    struct TAsked {
        QString Code;
        QString Name;
        bool WithPicture;
    };
    struct TAnswer {
        qint32 Action;
        QString InGroupName;
    };

    // Both question methods end in Answer and differ only in the picture flag they record;
    // allowAdd has no effect on the fake's answer.
    void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                          TGroupAction& action) override {
        Answer(context, group, false, action);
    }
    void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                     bool allowAdd, TGroupAction& action) override {
        Answer(context, group, true, action);
    }
    // Collects the message instead of opening a dialog, with the text first and the caption second
    // in each pair.
    void ShowError(const QString& text, const QString& caption) override { Errors.append({text, caption}); }

    // Consumed from the front, one for each question, so a test lists its answers in the order in
    // which it expects to be asked.
    std::deque<TAnswer> Answers;
    std::vector<TAsked> Asked;
    QList<QPair<QString, QString>> Errors;

private:
    void Answer(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool withPicture,
                TGroupAction& action) {
        // Recorded before the queue is looked at, so a question without an answer still counts in
        // Asked.
        Asked.push_back({group.GroupCode, group.GroupName, withPicture});
        // Clears whatever the caller passed in. With no answer queued the action stays blank, and
        // the filter then keeps the group and remembers nothing.
        action = TGroupAction();
        if (Answers.empty())
            return;
        // Copied, not referenced, because pop_front destroys the element that front refers to.
        const TAnswer answer = Answers.front();
        Answers.pop_front();
        action = GroupActionForAnswer(context, group, answer.Action, answer.InGroupName);
    }
};

// Puts the fake in place of the installed questions for one test. FAdded and FActions live as long
// as the fixture, so several Filter calls in a test behave like several files of one import
// sharing their decisions.
class GroupReplaceTest : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        // The setter hands back the previous questions, which must be kept so that TearDown can
        // reinstall them.
        FSaved = SetGroupReplaceQuestions(FQuestions);
    }
    void TearDown() override {
        // Also covers the test that installs nullptr, since the saved object is put back whatever
        // is installed by then.
        SetGroupReplaceQuestions(FSaved);
        TRepositoryTest::TearDown();
    }

    void AddToCollection(const QString& code, const QString& name) {
        ASSERT_TRUE(FContext->GroupsRepository()->Add(*MakeGroup(code, name)));
    }
    // One file's groups through the filter, as the adding of a file runs it.
    void Filter(TGroups& groups) {
        // Read anew on each call, so a group that an earlier file added to the collection is known
        // when the next file is filtered.
        const TGroups collection = FContext->GroupsRepository()->GetAll(false, false, false);
        FilterGroups(FContext, groups, collection, FAdded, FActions);
    }

    std::shared_ptr<TFakeQuestions> FQuestions = std::make_shared<TFakeQuestions>();
    std::shared_ptr<IGroupReplaceQuestions> FSaved;
    // Stays empty until a group is really added. After that it holds the collection's groups
    // together with the new one, as the test of an added group shows.
    TGroups FAdded;
    TGroupsActionsW FActions;
};

TEST_F(GroupReplaceTest, TheDialogsValuesComeFromTheCollection) {
    // Added in the reverse of the expected order, so the names must come back sorted rather than
    // in order of insertion.
    AddToCollection(QStringLiteral("FAM"), QStringLiteral("Family"));
    AddToCollection(QStringLiteral("ART"), QStringLiteral("Art"));
    EXPECT_EQ(GroupNamesToReplaceWith(FContext),
              (QStringList{QStringLiteral("Art"), QStringLiteral("Family")}));

    const auto group = MakeGroup(QStringLiteral("X1"), QStringLiteral("Trip"));
    struct TCase {
        const char* Name;
        // The action comes back as given even when no collection group matches the name; only
        // InGroup is then left empty. The name is matched without regard to case, so "art" finds
        // the group named Art.
        qint32 Action;
        QString InGroupName;
        QString ExpectInGroupCode; // empty: none
    } const cases[] = {
        {"merged into a group of the collection", TGroupAction::ImportIntoExisting, QStringLiteral("art"),
         QStringLiteral("ART")},
        {"a name the collection lacks", TGroupAction::UseNewGroup, QStringLiteral("Gone"), {}},
        {"no name", TGroupAction::SkipGroup, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGroupAction action = GroupActionForAnswer(FContext, *group, c.Action, c.InGroupName);
        EXPECT_EQ(action.Action, c.Action);
        ASSERT_NE(action.OutGroup, nullptr);
        EXPECT_EQ(action.OutGroup->GroupCode, QStringLiteral("X1"));
        // A missing InGroup is read as an empty code, which lets one comparison serve both the
        // matched and the unmatched cases.
        EXPECT_EQ(action.InGroup ? action.InGroup->GroupCode : QString(), c.ExpectInGroupCode);
    }
}

TEST_F(GroupReplaceTest, TwoFilesWithTheSameGroupAreAskedAboutOnce) {
    AddToCollection(QStringLiteral("FAM"), QStringLiteral("Family"));
    // Only one answer is queued. If the second file led to a question it would get a blank action
    // and keep X1, so FAM in both lists shows that the first decision was reused.
    FQuestions->Answers.push_back({TGroupAction::ImportIntoExisting, QStringLiteral("Family")});
    TGroups first = MakeGroups({{QStringLiteral("X1"), QStringLiteral("Trip")}});
    TGroups second = MakeGroups({{QStringLiteral("X1"), QStringLiteral("Trip")}});
    Filter(first);
    Filter(second);
    ASSERT_EQ(FQuestions->Asked.size(), 1u);
    EXPECT_FALSE(FQuestions->Asked[0].WithPicture);
    EXPECT_EQ(Codes(first), QStringList{QStringLiteral("FAM")});
    EXPECT_EQ(Codes(second), QStringList{QStringLiteral("FAM")});
    ASSERT_EQ(FActions.Actions.size(), 1u);
    EXPECT_EQ(FActions.Actions[0].OutGroup->GroupCode, QStringLiteral("X1"));
}

TEST_F(GroupReplaceTest, ASkipExaminesTheSameIndexAgain) {
    AddToCollection(QStringLiteral("FAM"), QStringLiteral("Family"));
    // The list runs [A, B, C], then [B, C] once A is skipped, then [C, FAM] as B is taken out and
    // its replacement goes to the end, then [FAM]. Each removal moves the next group into the
    // current index, so advancing after it would pass over B and C.
    FQuestions->Answers = {{TGroupAction::SkipGroup, {}},
                           {TGroupAction::ImportIntoExisting, QStringLiteral("Family")},
                           {TGroupAction::SkipGroup, {}}};
    TGroups groups = MakeGroups({{QStringLiteral("A"), QStringLiteral("First")},
                                 {QStringLiteral("B"), QStringLiteral("Second")},
                                 {QStringLiteral("C"), QStringLiteral("Third")}});
    Filter(groups);
    ASSERT_EQ(FQuestions->Asked.size(), 3u);
    EXPECT_EQ(FQuestions->Asked[0].Code, QStringLiteral("A"));
    EXPECT_EQ(FQuestions->Asked[1].Code, QStringLiteral("B"));
    EXPECT_EQ(FQuestions->Asked[2].Code, QStringLiteral("C"));
    // The group put in for B is not asked about itself.
    EXPECT_EQ(Codes(groups), QStringList{QStringLiteral("FAM")});
}

TEST_F(GroupReplaceTest, RememberedDecisionsApplyWithoutAsking) {
    AddToCollection(QStringLiteral("FAM"), QStringLiteral("Family"));
    FQuestions->Answers = {{TGroupAction::SkipGroup, {}},
                           {TGroupAction::ImportIntoExisting, QStringLiteral("Family")}};
    TGroups first = MakeGroups(
        {{QStringLiteral("A"), QStringLiteral("First")}, {QStringLiteral("B"), QStringLiteral("Second")}});
    Filter(first);
    // A is dropped and B is replaced from memory, with FAM appended after K, which gives [K, FAM].
    // The count of three questions is two from the first file plus one for K.
    TGroups second = MakeGroups({{QStringLiteral("A"), QStringLiteral("First")},
                                 {QStringLiteral("B"), QStringLiteral("Second")},
                                 {QStringLiteral("K"), QStringLiteral("Kept")}});
    Filter(second);
    // K finds no answer (the fake gives none): it stays, and nothing is remembered for it.
    EXPECT_EQ(FQuestions->Asked.size(), 3u);
    EXPECT_EQ(Codes(second), (QStringList{QStringLiteral("K"), QStringLiteral("FAM")}));
    EXPECT_EQ(FActions.Actions.size(), 2u);
}

TEST_F(GroupReplaceTest, AGroupWhoseCodeTheCollectionHoldsIsShownWithThePictureOfTheSameName) {
    // The file's group X1 "Trip" meets two different groups here: X1 shares its code and Y2 shares
    // its name apart from case. The question shows Y2, the match by name.
    AddToCollection(QStringLiteral("X1"), QStringLiteral("Holiday"));
    AddToCollection(QStringLiteral("Y2"), QStringLiteral("trip"));
    FQuestions->Answers.push_back({TGroupAction::SkipGroup, {}});
    TGroups groups = MakeGroups({{QStringLiteral("X1"), QStringLiteral("Trip")}});
    Filter(groups);
    ASSERT_EQ(FQuestions->Asked.size(), 1u);
    EXPECT_TRUE(FQuestions->Asked[0].WithPicture);
    EXPECT_EQ(FQuestions->Asked[0].Code, QStringLiteral("Y2"));
    // The decision is still keyed by the file's group.
    TGroupAction remembered;
    // The lookup passes an empty name, which is enough because remembered actions are found by
    // code alone.
    GetGroupAction(FActions.Actions, *MakeGroup(QStringLiteral("X1"), QString()), remembered);
    EXPECT_EQ(remembered.Action, TGroupAction::SkipGroup);
    EXPECT_EQ(groups.Count(), 0);
}

TEST_F(GroupReplaceTest, AddingACodeTheCollectionHoldsUnderAnotherNameShowsTheErrorAndKeepsTheGroup) {
    AddToCollection(QStringLiteral("X1"), QStringLiteral("Holiday"));
    // The answer asks for an add that must fail, because X1 is already taken in the collection. A
    // failed add leaves no trace beyond the error: the file keeps its group, and with nothing
    // remembered the next file would be asked about it again.
    FQuestions->Answers.push_back({TGroupAction::AddToCollection, {}});
    TGroups groups = MakeGroups({{QStringLiteral("X1"), QStringLiteral("Trip")}});
    Filter(groups);
    ASSERT_EQ(FQuestions->Errors.size(), 1);
    EXPECT_EQ(FQuestions->Errors[0].first, QStringLiteral("An error occurred while adding a group"));
    EXPECT_EQ(FQuestions->Errors[0].second, QStringLiteral("Error"));
    EXPECT_EQ(Codes(groups), QStringList{QStringLiteral("X1")});
    EXPECT_TRUE(FActions.Actions.empty());
    EXPECT_EQ(FAdded.Count(), 0);
}

TEST_F(GroupReplaceTest, AnAddedGroupIsRememberedAsAnImport) {
    AddToCollection(QStringLiteral("FAM"), QStringLiteral("Family"));
    FQuestions->Answers.push_back({TGroupAction::AddToCollection, {}});
    TGroups first = MakeGroups({{QStringLiteral("N1"), QStringLiteral("New")}});
    Filter(first);
    EXPECT_TRUE(FContext->GroupsRepository()->HasGroupWithCode(QStringLiteral("N1")));
    EXPECT_EQ(Codes(first), QStringList{QStringLiteral("N1")});
    // The list of added groups is the collection's full list after the add, so FAM is in it
    // although it was there before.
    EXPECT_EQ(Codes(FAdded), (QStringList{QStringLiteral("FAM"), QStringLiteral("N1")}));
    ASSERT_EQ(FActions.Actions.size(), 1u);
    // Remembering the add itself would try to insert N1 again for the next file and fail on the
    // taken code. As an import into the stored group, the decision can be repeated.
    EXPECT_EQ(FActions.Actions[0].Action, TGroupAction::ImportIntoExisting);
    ASSERT_NE(FActions.Actions[0].InGroup, nullptr);
    // A positive ID shows that InGroup is the stored group and not the unsaved one that came with
    // the file.
    EXPECT_GT(FActions.Actions[0].InGroup->ID, 0);
    TGroups second = MakeGroups({{QStringLiteral("N1"), QStringLiteral("New")}});
    Filter(second);
    EXPECT_EQ(FQuestions->Asked.size(), 1u);
    EXPECT_EQ(Codes(second), QStringList{QStringLiteral("N1")});
}

TEST_F(GroupReplaceTest, WithoutQuestionsTheGroupsStay) {
    // TearDown reinstalls the saved questions, so the missing ones do not carry over into other
    // tests.
    SetGroupReplaceQuestions(nullptr);
    TGroups groups = MakeGroups({{QStringLiteral("A"), QStringLiteral("First")}});
    Filter(groups);
    EXPECT_EQ(Codes(groups), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(FActions.Actions.empty());
}

TEST(GroupActionsTest, LookupsAreKeyedByTheExactCode) {
    TGroupsActions actions;
    TGroupAction action;
    action.Action = TGroupAction::SkipGroup;
    action.OutGroup = MakeGroup(QStringLiteral("abc"), QStringLiteral("One"));
    AddGroupAction(actions, action);
    action.Action = TGroupAction::AddToCollection;
    // The first decision for a code wins: this second one for "abc" is ignored, as the later
    // lookup still gives SkipGroup. The blank action after it has no OutGroup, so there is no code
    // to file it under and it is ignored too.
    AddGroupAction(actions, action);
    AddGroupAction(actions, TGroupAction());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(HasGroupAction(actions, *MakeGroup(QStringLiteral("abc"), QStringLiteral("Other"))));
    EXPECT_FALSE(HasGroupAction(actions, *MakeGroup(QStringLiteral("ABC"), QStringLiteral("One"))));
    TGroupAction found;
    GetGroupAction(actions, *MakeGroup(QStringLiteral("abc"), QString()), found);
    EXPECT_EQ(found.Action, TGroupAction::SkipGroup);
    // The variable still holds the skip from the lookup before, so this also checks that a miss
    // resets the action instead of leaving an old decision in it.
    GetGroupAction(actions, *MakeGroup(QStringLiteral("ABC"), QString()), found);
    EXPECT_EQ(found.Action, 0);
    EXPECT_EQ(found.OutGroup, nullptr);
}

TEST(GroupActionsTest, ReplaceGroupInList) {
    struct TCase {
        const char* Name;
        QString InCode; // empty: no group to put in
        // The new group goes to the end, not into the old position: [A, B] with N for A gives [B,
        // N]. If its code is already listed, A is only removed and no duplicate appears. With no
        // group to put in, the list stays as it was, A included.
        QStringList Expected;
    } const cases[] = {
        {"replaced", QStringLiteral("N"), {QStringLiteral("B"), QStringLiteral("N")}},
        {"already present", QStringLiteral("B"), {QStringLiteral("B")}},
        {"nothing to put in", QString(), {QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const TCase& c : cases) {
        TGroups groups = MakeGroups(
            {{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")}});
        const auto in = MakeGroup(c.InCode, QStringLiteral("in"));
        ReplaceGroupInList(*MakeGroup(QStringLiteral("A"), QString()),
                           c.InCode.isEmpty() ? nullptr : in.get(), groups);
        EXPECT_EQ(Codes(groups), c.Expected) << c.Name;
    }
}

TEST(GroupActionsTest, ClearGroupsActionsEmptiesTheRememberedList) {
    TGroupAction action;
    action.Action = TGroupAction::SkipGroup;
    action.OutGroup = MakeGroup(QStringLiteral("A"), QStringLiteral("a"));
    AddGroupAction(GroupsActions().Actions, action);
    // This list is shared by the whole process, so the count of one holds only if nothing was left
    // in it earlier. Clearing it below also keeps the entry away from later tests.
    ASSERT_EQ(GroupsActions().Actions.size(), 1u);
    ClearGroupsActions();
    EXPECT_TRUE(GroupsActions().Actions.empty());
}

} // namespace
