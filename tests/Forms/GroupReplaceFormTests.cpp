// The "Replace group" dialog: its rules by table, the window on plain values with boxes answered by
// the recording service, and the new-group window reached through a registry.
#include "FormsTestSupport.h"
#include "uFormGroupReplace.h"
#include "uJPEGImage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace Names = GroupReplaceControls;
using TChoice = TGroupReplaceChoice;

// The default list puts Art at index 0 and Family at index 1, and the list indexes and the count
// of 2 expected below rest on that order. Pass an empty list for a collection without groups.
TGroupReplaceFacts Facts(const QString& groupName, bool allowAdd, bool registered,
                         QStringList names = {QStringLiteral("Art"), QStringLiteral("Family")}) {
    TGroupReplaceFacts facts;
    facts.GroupName = groupName;
    facts.GroupNames = std::move(names);
    facts.AllowAdd = allowAdd;
    facts.GroupCreateRegistered = registered;
    return facts;
}

// Checks the rule on plain values, with no window built. A name match comes first: "family" meets
// Family at index 1, so MergeWith is chosen and adding is off although AllowAdd is true. Without a
// match AllowAdd decides between AddGroup and SkipGroup, and the index is -1. An empty list turns
// merging off, a missing new-group window only the other name.
TEST(GroupReplaceRules, TheDialogOpensAsTheFactsSay) {
    struct TCase {
        const char* Name;
        TGroupReplaceFacts Facts;
        // The rows fill this by position, and its three flags in a row would compile in any order,
        // so a change to the order of the fields must be carried into each row.
        TGroupReplaceLayout Expect; // choice, add, merge, another name, list index
    } const cases[] = {
        {"a new group that may be added",
         Facts(QStringLiteral("Trip"), true, true),
         {TChoice::AddGroup, true, true, true, -1}},
        {"a name the collection has, letter case aside",
         Facts(QStringLiteral("family"), true, true),
         {TChoice::MergeWith, false, true, true, 1}},
        {"a collection without groups",
         Facts(QStringLiteral("Trip"), true, true, {}),
         {TChoice::AddGroup, true, false, true, -1}},
        {"adding not allowed",
         Facts(QStringLiteral("Trip"), false, true),
         {TChoice::SkipGroup, false, true, true, -1}},
        {"adding not allowed, a known name",
         Facts(QStringLiteral("Art"), false, true),
         {TChoice::MergeWith, false, true, true, 0}},
        {"no new-group window",
         Facts(QStringLiteral("Trip"), true, false),
         {TChoice::AddGroup, true, true, false, -1}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GroupReplaceLayout(c.Facts), c.Expect) << c.Name;
}

// The list is of use only to MergeWith. Once it is enabled something should be selected: index -1
// with 2 entries becomes 0 and index 1 stays, while with 0 entries there is nothing to select and
// -1 remains.
TEST(GroupReplaceRules, TheListFollowsMergeWith) {
    for (const TChoice choice : {TChoice::AddGroup, TChoice::AnotherName, TChoice::SkipGroup})
        EXPECT_FALSE(GroupsListEnabled(choice));
    EXPECT_TRUE(GroupsListEnabled(TChoice::MergeWith));

    struct TCase {
        const char* Name;
        int Current, Count, Expect;
    } const cases[] = {{"none shown: the first", -1, 2, 0},
                       {"one shown stays", 1, 2, 1},
                       {"an empty list shows none", -1, 0, -1}};
    for (const TCase& c : cases)
        EXPECT_EQ(MergeListIndex(c.Current, c.Count), c.Expect) << c.Name;
}

// Both names are passed in for each choice, so the rows also show which one is taken: the list's
// name for MergeWith, the new name for AnotherName, and an empty one for the other two.
TEST(GroupReplaceRules, TheFourChoicesGiveTheirActions) {
    struct TCase {
        TChoice Choice;
        TGroupReplaceAnswer Expect;
    } const cases[] = {
        {TChoice::MergeWith, {TGroupAction::ImportIntoExisting, QStringLiteral("Art")}},
        {TChoice::AnotherName, {TGroupAction::UseNewGroup, QStringLiteral("New name")}},
        {TChoice::SkipGroup, {TGroupAction::SkipGroup, {}}},
        {TChoice::AddGroup, {TGroupAction::AddToCollection, {}}},
    };
    // The rows carry no name, so a failure is marked with the number of its choice.
    for (const TCase& c : cases)
        EXPECT_EQ(GroupReplaceAnswer(c.Choice, QStringLiteral("Art"), QStringLiteral("New name")), c.Expect)
            << static_cast<int>(c.Choice);
}

// What the new-group window was asked and what it answers.
struct TGroupCreateScript {
    // False stands for a new-group window that ends without a group: the fake form then reports an
    // empty name and the fixture's callback an empty optional.
    bool Create = true;
    QString Name = QStringLiteral("New name");
    // One entry for each call, so its size also tells how often the window was asked for.
    QStringList CodesAsked;
    // Counts calls that came with a picture that is not null. Only the fake form raises it, as the
    // fixture's callback is given no picture.
    int PicturesGiven = 0;
};

// Answers at once from the script instead of showing a window, and notes the code and picture it
// was given. Since Q_OBJECT stands in a .cpp file, the file has to end by including its own .moc.
class TFakeGroupCreateForm : public TDBForm, public IGroupCreateForm {
    Q_OBJECT
public:
    // Only a reference is kept, so the script must outlive the form. The fixture's script does,
    // because TearDown delivers pending deletions before the fixture's members go.
    explicit TFakeGroupCreateForm(TGroupCreateScript& script) : FScript(script) {}
    QString GetFormID() const override { return QStringLiteral("FakeGroupCreate"); }
    // Both results leave through the reference parameters. The name is cleared when nothing is
    // created, so the caller never keeps an older value.
    void CreateGroupFromImage(const QString& groupCode, const TJPEGImage* picture, QString& newGroupName,
                              bool& created) override {
        FScript.CodesAsked.append(groupCode);
        FScript.PicturesGiven += picture ? 1 : 0;
        created = FScript.Create;
        newGroupName = created ? FScript.Name : QString();
    }
    // Only posts the deletion: the form lives on until the DeferredDelete event is delivered, by
    // TearDown at the latest.
    void InterfaceDestroyed() override { deleteLater(); }

private:
    TGroupCreateScript& FScript;
};

// The tests run the dialog as a temporary and hold no pointer to it, so a step inside the modal
// run finds it here among the visible top-level widgets. Gives null when none is open, which the
// steps check before going on.
TFormGroupReplace* OpenDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormGroupReplace*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Matches by object name and by type, and gives null unless one child has both. The tests use the
// result unchecked, so the name has to belong to a control of type T.
template <class T> T* Control(QWidget* form, const QString& name) {
    return form->findChild<T*>(name);
}

class GroupReplaceFormTest : public testing::Test {
protected:
    // No event loop runs once a test body is over, so deletions posted with deleteLater are
    // delivered here, for all objects, while FScript still exists.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The dialog for "Trip" over the groups Art and Family; its new-group window answers from the script.
    TFormPtr<TFormGroupReplace> Dialog(TGroupReplaceFacts facts, bool showPanel = false) {
        TGroupReplaceRequest request;
        request.Facts = std::move(facts);
        request.ShowGroupPanel = showPanel;
        // The callback takes the place of the new-group window: a name means a group was made, an
        // empty optional that none was. It captures the fixture, so the dialog must not outlive
        // the test.
        return MakeForm<TFormGroupReplace>(std::move(request), [this]() -> std::optional<QString> {
            FScript.CodesAsked.append(QStringLiteral("X1"));
            return FScript.Create ? std::optional(FScript.Name) : std::nullopt;
        });
    }
    // Trip matches neither Art nor Family, so the opening state follows from the two flags alone.
    TFormPtr<TFormGroupReplace> Dialog(bool allowAdd = true, bool registered = true) {
        return Dialog(Facts(QStringLiteral("Trip"), allowAdd, registered));
    }
    // Runs the step inside the modal run that is about to start.
    static void Inside(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

    TGroupCreateScript FScript;
};

// Trip is not in the list and adding is allowed, so the dialog opens on AddGroup. The list already
// holds both names but stays disabled until MergeWith is chosen.
TEST_F(GroupReplaceFormTest, AddGroupIsPreselectedWhenAllowed) {
    const auto form = Dialog();
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::AddGroup)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::AddGroup)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::MergeWith)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(form.get(), Names::GroupsList)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::AnotherName)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), Names::GroupsList)->count(), 2);
    EXPECT_EQ(Control<QComboBox>(form.get(), Names::GroupsList)->itemText(0), QStringLiteral("Art"));
    EXPECT_EQ(
        Control<QLabel>(form.get(), Names::Question)->text(),
        QStringLiteral("A group \"Trip\" was found in collection. What to do with this group when you import "
                       "an existing collection?"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Replace group"));
}

// The facts say "family" and the list shows "Family": the match ignores letter case, and the
// spelling shown is the collection's own.
TEST_F(GroupReplaceFormTest, AnExistingNamePreselectsMergeWithAndDisablesAddGroup) {
    const auto form = Dialog(Facts(QStringLiteral("family"), true, true));
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::MergeWith)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(form.get(), Names::AddGroup)->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(form.get(), Names::GroupsList)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), Names::GroupsList)->currentText(), QStringLiteral("Family"));
}

TEST_F(GroupReplaceFormTest, NoGroupsDisablesMergeWith) {
    const auto form = Dialog(Facts(QStringLiteral("Trip"), true, true, {}));
    EXPECT_FALSE(Control<QRadioButton>(form.get(), Names::MergeWith)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::AddGroup)->isChecked());
}

TEST_F(GroupReplaceFormTest, WithoutAddingSkipIsPreselected) {
    const auto form = Dialog(false);
    EXPECT_FALSE(Control<QRadioButton>(form.get(), Names::AddGroup)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::SkipGroup)->isChecked());
}

// The callback is handed over here as well, so it is the GroupCreateRegistered fact that disables
// the choice, not a missing callback.
TEST_F(GroupReplaceFormTest, WithoutANewGroupWindowAnotherNameIsDisabled) {
    const auto form = Dialog(true, false);
    EXPECT_FALSE(Control<QRadioButton>(form.get(), Names::AnotherName)->isEnabled());
}

TEST_F(GroupReplaceFormTest, TheGroupPanelShowsOnlyWithThePicture) {
    for (const bool withPicture : {false, true}) {
        const auto form = Dialog(Facts(QStringLiteral("Trip"), true, true), withPicture);
        // The form is never shown, so isVisible would be false in both passes. isVisibleTo tells
        // whether the panel would appear if the form did.
        EXPECT_EQ(Control<QWidget>(form.get(), Names::GroupPanel)->isVisibleTo(form.get()), withPicture);
        EXPECT_EQ(Control<QLineEdit>(form.get(), Names::GroupName)->text(), QStringLiteral("Trip"));
    }
}

// The list opens with nothing selected, as Trip has no match. Clicking MergeWith moves it from -1
// to 0, which is Art.
TEST_F(GroupReplaceFormTest, ChoosingMergeWithShowsTheFirstNameAndSkipDisablesTheList) {
    const auto form = Dialog();
    Control<QRadioButton>(form.get(), Names::MergeWith)->click();
    EXPECT_TRUE(Control<QComboBox>(form.get(), Names::GroupsList)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), Names::GroupsList)->currentText(), QStringLiteral("Art"));
    Control<QRadioButton>(form.get(), Names::SkipGroup)->click();
    EXPECT_FALSE(Control<QComboBox>(form.get(), Names::GroupsList)->isEnabled());
}

// The two ways to end up without a new group. Cancelling the warning means the window is not asked
// for at all, while accepting it asks once and gets nothing. Both land on SkipGroup, not on the
// AddGroup choice that was set before the click.
TEST_F(GroupReplaceFormTest, AnotherNameRefusedOrNotCreatedFallsBackToSkip) {
    struct TCase {
        const char* Name;
        int Answer;
        bool Create;
        int WindowsAsked;
    } const cases[] = {{"warning cancelled", ID_CANCEL, true, 0}, {"nothing created", ID_OK, false, 1}};
    for (const TCase& c : cases) {
        const auto boxes = std::make_shared<TRecordingMessageBoxService>(c.Answer);
        TMessageBoxServiceScope scope(boxes);
        // CodesAsked grows with each call, so without a fresh script the second case would inherit
        // what the first one counted.
        FScript = TGroupCreateScript();
        FScript.Create = c.Create;
        const auto form = Dialog();
        Control<QRadioButton>(form.get(), Names::AnotherName)->click();
        EXPECT_TRUE(Control<QRadioButton>(form.get(), Names::SkipGroup)->isChecked()) << c.Name;
        EXPECT_EQ(FScript.CodesAsked.size(), c.WindowsAsked) << c.Name;
        ASSERT_EQ(boxes->Requests().size(), 1u) << c.Name;
        EXPECT_EQ(boxes->Requests()[0].Content,
                  QStringLiteral("Do you really want to create a new group and use it to import?"));
        EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("Warning"));
        EXPECT_EQ(boxes->Requests()[0].Icon, TD_ICON_WARNING);
        EXPECT_EQ(boxes->Requests()[0].Buttons, TD_BUTTON_OK | TD_BUTTON_CANCEL);
    }
}

TEST_F(GroupReplaceFormTest, TheDialogClosesOnlyThroughOk) {
    struct {
        bool Found = false, AfterClose = false, AfterEscape = false;
    } seen;
    // Queued before Execute, the step runs from the dialog's own event loop while Execute is still
    // waiting. It notes what it saw in a local struct, which is checked after the run.
    Inside([&] {
        TFormGroupReplace* form = OpenDialog();
        seen.Found = form != nullptr;
        if (!form)
            return;
        form->close();
        seen.AfterClose = form->isVisible();
        // sendEvent delivers the key at once, so the visibility read next is the state after
        // Escape was handled.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &escape);
        seen.AfterEscape = form->isVisible();
        // Ends the modal run. Neither close nor Escape does, so Execute returns through this
        // click.
        Control<QPushButton>(form, Names::OkButton)->click();
    });
    // The temporary dialog lives until the end of this statement, which covers the whole modal
    // run. AddGroup is preselected, hence the AddToCollection answer expected below.
    const std::optional<TGroupReplaceAnswer> answer = Dialog()->Execute();
    EXPECT_TRUE(seen.Found);
    EXPECT_TRUE(seen.AfterClose);
    EXPECT_TRUE(seen.AfterEscape);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Action, TGroupAction::AddToCollection);
}

// The same pairs as in the rules test, now through real clicks. "Art" comes from the list
// selecting its first name when MergeWith is clicked.
TEST_F(GroupReplaceFormTest, TheFourChoicesGiveTheirActions) {
    struct TCase {
        QString Choice;
        qint32 Action;
        QString InGroupName; // empty: none
    } const cases[] = {
        {Names::MergeWith, TGroupAction::ImportIntoExisting, QStringLiteral("Art")},
        {Names::AnotherName, TGroupAction::UseNewGroup, QStringLiteral("New name")},
        {Names::SkipGroup, TGroupAction::SkipGroup, {}},
        {Names::AddGroup, TGroupAction::AddToCollection, {}},
    };
    // OK accepts the warning raised by the AnotherName click. With Cancel that case would fall
    // back to SkipGroup.
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    for (const TCase& c : cases) {
        FScript = TGroupCreateScript();
        Inside([&] {
            TFormGroupReplace* form = OpenDialog();
            if (!form)
                return;
            Control<QRadioButton>(form, c.Choice)->click();
            // "Add with another name" ends the dialog itself once the group is made.
            if (form->ModalResult() == TDBForm::mrNone)
                Control<QPushButton>(form, Names::OkButton)->click();
        });
        const std::optional<TGroupReplaceAnswer> answer = Dialog()->Execute();
        ASSERT_TRUE(answer) << c.Choice.toStdString();
        EXPECT_EQ(answer->Action, c.Action) << c.Choice.toStdString();
        EXPECT_EQ(answer->InGroupName, c.InGroupName) << c.Choice.toStdString();
    }
}

TEST_F(GroupReplaceFormTest, TheNewGroupWindowGetsTheGroupsCodeAndPicture) {
    TGroup group;
    group.GroupCode = QStringLiteral("X1");
    group.GroupName = QStringLiteral("Trip");
    group.GroupImage = std::make_unique<TJPEGImage>();
    TFormInterfaces registry;
    // A creator can be made from an empty registry too. The missing window shows only when it is
    // called, as an empty optional.
    const TCreateGroup unregistered = NewGroupWindowCreator(registry, group);
    EXPECT_FALSE(unregistered()) << "nothing to open";

    registry.RegisterFormInterface(IGroupCreateForm::IID, [this] {
        auto* form = CreateForm<TFakeGroupCreateForm>(FScript);
        // The form is given twice, as a form and as its interface. std::any gives a value back
        // only under the exact type stored, so the cast to IGroupCreateForm* is needed.
        return TFormInstance{form, std::any(static_cast<IGroupCreateForm*>(form))};
    });
    const TCreateGroup createGroup = NewGroupWindowCreator(registry, group);
    EXPECT_EQ(createGroup(), std::optional(QStringLiteral("New name")));
    // A single code, since the call on the empty registry never reached a window.
    EXPECT_EQ(FScript.CodesAsked, QStringList{QStringLiteral("X1")});
    EXPECT_EQ(FScript.PicturesGiven, 1);
    // The fake form reads the script at each call, so the creator made above sees the change.
    FScript.Create = false;
    EXPECT_FALSE(createGroup());
}

TEST_F(GroupReplaceFormTest, TheInstalledQuestionsShowErrorsInTheMessageBox) {
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    TFormInterfaces registry;
    InstallGroupReplaceQuestions(registry);
    const auto questions = GroupReplaceQuestions();
    // The installed questions are shared by the whole process. They are cleared before the first
    // ASSERT, so a failure there cannot leave them to later tests.
    SetGroupReplaceQuestions(nullptr);
    ASSERT_NE(questions, nullptr);
    questions->ShowError(QStringLiteral("text"), QStringLiteral("caption"));
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Icon, TD_ICON_ERROR);
    EXPECT_EQ(boxes->Requests()[0].Buttons, TD_BUTTON_OK);
    EXPECT_EQ(boxes->Requests()[0].Title, QStringLiteral("caption"));
}

} // namespace

#include "GroupReplaceFormTests.moc"
