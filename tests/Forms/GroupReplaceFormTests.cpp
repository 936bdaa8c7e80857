// The "Replace group" dialog on a collection kept in memory, with a fake new-group window and boxes
// answered by the recording service.
#include "FormsTestSupport.h"
#include "uFormGroupReplace.h"
#include "uGroupsRepository.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::unique_ptr<TGroup> MakeGroup(const QString& code, const QString& name) {
    auto group = std::make_unique<TGroup>();
    group->GroupCode = code;
    group->GroupName = name;
    return group;
}

// The groups of a collection in memory; only the repository is reachable.
class TFakeContext : public IDBContext {
public:
    bool VersionOk() const override { return true; }
    QString FileName() const override { return {}; }
    TCollectionQuery NewQuery(TDBMode) override { throw Exception(QStringLiteral("no file")); }
    std::unique_ptr<TSelectCommand> NewSelectCommand(const QString&) override {
        throw Exception(QStringLiteral("no file"));
    }
    std::unique_ptr<TUpdateCommand> NewUpdateCommand(const QString&, bool) override {
        throw Exception(QStringLiteral("no file"));
    }
    std::unique_ptr<TInsertCommand> NewInsertCommand(const QString&) override {
        throw Exception(QStringLiteral("no file"));
    }
    std::unique_ptr<TDeleteCommand> NewDeleteCommand(const QString&) override {
        throw Exception(QStringLiteral("no file"));
    }
    std::shared_ptr<ISettingsRepository> SettingsRepository() override { return nullptr; }
    std::shared_ptr<IGroupsRepository> GroupsRepository() override;
    std::shared_ptr<IPeopleRepository> PeopleRepository() override { return nullptr; }
    std::shared_ptr<IMediaRepository> MediaRepository() override { return nullptr; }

    TGroups Groups;
};

class TFakeGroupsRepository : public IGroupsRepository {
public:
    explicit TFakeGroupsRepository(TFakeContext& context) : FContext(context) {}

    TGroups GetAll(bool, bool sortByName, bool) override {
        std::vector<const TGroup*> found;
        for (int i = 0; i < FContext.Groups.Count(); ++i)
            found.push_back(&FContext.Groups.Items(i));
        if (sortByName)
            std::sort(found.begin(), found.end(),
                      [](const TGroup* a, const TGroup* b) { return a->GroupName < b->GroupName; });
        TGroups all;
        for (const TGroup* group : found)
            all.Add(group->Clone());
        return all;
    }
    bool Add(const TGroup& group) override {
        if (HasGroupWithName(group.GroupName) || HasGroupWithCode(group.GroupCode))
            return false;
        auto added = group.Clone();
        added->ID = FContext.Groups.Count() + 1;
        FContext.Groups.Add(std::move(added));
        return true;
    }
    bool Update(const TGroup&) override { return false; }
    bool Delete(const TGroup&) override { return true; }
    std::unique_ptr<TGroup> GetByCode(const QString& code, bool) override {
        const TGroup* group = Find([&](const TGroup& g) { return g.GroupCode == code; });
        return group ? group->Clone() : nullptr;
    }
    std::unique_ptr<TGroup> GetByName(const QString& name, bool) override {
        const TGroup* group = FindByName(name);
        return group ? group->Clone() : nullptr;
    }
    void GetCodeByName(const QString& name, QString& code) override {
        const TGroup* group = FindByName(name);
        code = group ? group->GroupCode : QString();
    }
    void GetNameByCode(const QString& code, QString& name) override {
        const auto group = GetByCode(code, false);
        name = group ? group->GroupName : QString();
    }
    bool HasGroupWithCode(const QString& code) override { return GetByCode(code, false) != nullptr; }
    bool HasGroupWithName(const QString& name) override { return FindByName(name) != nullptr; }

private:
    template <class P> const TGroup* Find(P predicate) const {
        for (int i = 0; i < FContext.Groups.Count(); ++i)
            if (predicate(FContext.Groups.Items(i)))
                return &FContext.Groups.Items(i);
        return nullptr;
    }
    const TGroup* FindByName(const QString& name) const {
        return Find([&](const TGroup& g) { return g.GroupName.compare(name, Qt::CaseInsensitive) == 0; });
    }

    TFakeContext& FContext;
};

std::shared_ptr<IGroupsRepository> TFakeContext::GroupsRepository() {
    return std::make_shared<TFakeGroupsRepository>(*this);
}

// What the fake new-group windows were asked and what they answer.
struct TGroupCreateScript {
    bool Create = true;
    QString Name = QStringLiteral("New name");
    QStringList CodesAsked;
    int PicturesGiven = 0;
};

class TFakeGroupCreateForm : public TDBForm, public IGroupCreateForm {
    Q_OBJECT
public:
    TFakeGroupCreateForm(TFakeContext& context, TGroupCreateScript& script)
        : FContext(context), FScript(script) {}
    QString GetFormID() const override { return QStringLiteral("FakeGroupCreate"); }
    void CreateGroupFromImage(const QString& groupCode, const TJPEGImage* picture, QString& newGroupName,
                              bool& created) override {
        FScript.CodesAsked.append(groupCode);
        FScript.PicturesGiven += picture ? 1 : 0;
        created = FScript.Create &&
                  FContext.GroupsRepository()->Add(*MakeGroup(QStringLiteral("NEW"), FScript.Name));
        newGroupName = created ? FScript.Name : QString();
    }
    void InterfaceDestroyed() override { deleteLater(); }

private:
    TFakeContext& FContext;
    TGroupCreateScript& FScript;
};

TFormGroupReplace* OpenDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormGroupReplace*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

template <class T> T* Control(QWidget* form, const char* name) {
    return form->findChild<T*>(QString::fromLatin1(name));
}

class GroupReplaceFormTest : public testing::Test {
protected:
    void SetUp() override {
        FContext->Groups.Add(MakeGroup(QStringLiteral("FAM"), QStringLiteral("Family")));
        FContext->Groups.Add(MakeGroup(QStringLiteral("ART"), QStringLiteral("Art")));
        FGroup->GroupImage = std::make_unique<TJPEGImage>();
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void RegisterGroupCreate() {
        FRegistry.RegisterFormInterface(IGroupCreateForm::IID, [this] {
            auto* form = CreateForm<TFakeGroupCreateForm>(*FContext, FScript);
            return TFormInstance{form, std::any(static_cast<IGroupCreateForm*>(form))};
        });
    }
    TFormPtr<TFormGroupReplace> Prepared(bool allowAdd, bool withPicture = false) {
        auto form = MakeForm<TFormGroupReplace>(FRegistry);
        form->Prepare(FContext, *FGroup, allowAdd, withPicture);
        return form;
    }
    // Runs the step inside the modal run that is about to start.
    static void Inside(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

    std::shared_ptr<TFakeContext> FContext = std::make_shared<TFakeContext>();
    std::unique_ptr<TGroup> FGroup = MakeGroup(QStringLiteral("X1"), QStringLiteral("Trip"));
    TFormInterfaces FRegistry;
    TGroupCreateScript FScript;
};

TEST_F(GroupReplaceFormTest, AddGroupIsPreselectedWhenAllowed) {
    RegisterGroupCreate();
    const auto form = Prepared(true);
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "AddGroup")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "AddGroup")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "MergeWith")->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(form.get(), "GroupsList")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "AddWithAnotherName")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), "GroupsList")->count(), 2);
    EXPECT_EQ(Control<QComboBox>(form.get(), "GroupsList")->itemText(0), QStringLiteral("Art"));
    EXPECT_EQ(
        Control<QLabel>(form.get(), "Question")->text(),
        QStringLiteral("A group \"Trip\" was found in collection. What to do with this group when you import "
                       "an existing collection?"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Replace group"));
}

TEST_F(GroupReplaceFormTest, AnExistingNamePreselectsMergeWithAndDisablesAddGroup) {
    FGroup->GroupName = QStringLiteral("family");
    const auto form = Prepared(true);
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "MergeWith")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(form.get(), "AddGroup")->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(form.get(), "GroupsList")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), "GroupsList")->currentText(), QStringLiteral("Family"));
}

TEST_F(GroupReplaceFormTest, NoGroupsDisablesMergeWith) {
    FContext->Groups = TGroups();
    const auto form = Prepared(true);
    EXPECT_FALSE(Control<QRadioButton>(form.get(), "MergeWith")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "AddGroup")->isChecked());
}

TEST_F(GroupReplaceFormTest, WithoutAddingSkipIsPreselected) {
    const auto form = Prepared(false);
    EXPECT_FALSE(Control<QRadioButton>(form.get(), "AddGroup")->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(form.get(), "SkipGroup")->isChecked());
}

TEST_F(GroupReplaceFormTest, WithoutANewGroupWindowAnotherNameIsDisabled) {
    const auto form = Prepared(true);
    EXPECT_FALSE(Control<QRadioButton>(form.get(), "AddWithAnotherName")->isEnabled());
}

TEST_F(GroupReplaceFormTest, TheGroupPanelShowsOnlyWithThePicture) {
    for (const bool withPicture : {false, true}) {
        const auto form = Prepared(true, withPicture);
        EXPECT_EQ(Control<QWidget>(form.get(), "GroupPanel")->isVisibleTo(form.get()), withPicture);
        EXPECT_EQ(Control<QLineEdit>(form.get(), "GroupName")->text(), QStringLiteral("Trip"));
    }
}

TEST_F(GroupReplaceFormTest, ChoosingMergeWithShowsTheFirstNameAndSkipDisablesTheList) {
    const auto form = Prepared(true);
    Control<QRadioButton>(form.get(), "MergeWith")->click();
    EXPECT_TRUE(Control<QComboBox>(form.get(), "GroupsList")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(form.get(), "GroupsList")->currentText(), QStringLiteral("Art"));
    Control<QRadioButton>(form.get(), "SkipGroup")->click();
    EXPECT_FALSE(Control<QComboBox>(form.get(), "GroupsList")->isEnabled());
}

TEST_F(GroupReplaceFormTest, AnotherNameRefusedOrNotCreatedFallsBackToSkip) {
    struct TCase {
        const char* Name;
        int Answer;
        bool Create;
        int WindowsAsked;
    } const cases[] = {{"warning cancelled", ID_CANCEL, true, 0}, {"nothing created", ID_OK, false, 1}};
    RegisterGroupCreate();
    for (const TCase& c : cases) {
        const auto boxes = std::make_shared<TRecordingMessageBoxService>(c.Answer);
        TMessageBoxServiceScope scope(boxes);
        FScript = TGroupCreateScript();
        FScript.Create = c.Create;
        const auto form = Prepared(true);
        Control<QRadioButton>(form.get(), "AddWithAnotherName")->click();
        EXPECT_TRUE(Control<QRadioButton>(form.get(), "SkipGroup")->isChecked()) << c.Name;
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
    Inside([&] {
        TFormGroupReplace* form = OpenDialog();
        seen.Found = form != nullptr;
        if (!form)
            return;
        form->close();
        seen.AfterClose = form->isVisible();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &escape);
        seen.AfterEscape = form->isVisible();
        Control<QPushButton>(form, "OkButton")->click();
    });
    TGroupAction action;
    ShowGroupReplace(FContext, *FGroup, true, action, FRegistry);
    EXPECT_TRUE(seen.Found);
    EXPECT_TRUE(seen.AfterClose);
    EXPECT_TRUE(seen.AfterEscape);
    EXPECT_EQ(action.Action, TGroupAction::AddToCollection);
}

TEST_F(GroupReplaceFormTest, TheFourChoicesGiveTheirActions) {
    struct TCase {
        const char* Choice;
        qint32 Action;
        QString InGroupName; // empty: none
    } const cases[] = {
        {"MergeWith", TGroupAction::ImportIntoExisting, QStringLiteral("Art")},
        {"AddWithAnotherName", TGroupAction::UseNewGroup, QStringLiteral("New name")},
        {"SkipGroup", TGroupAction::SkipGroup, {}},
        {"AddGroup", TGroupAction::AddToCollection, {}},
    };
    RegisterGroupCreate();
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
                Control<QPushButton>(form, "OkButton")->click();
        });
        TGroupAction action;
        ShowGroupReplaceWithPicture(FContext, *FGroup, true, action, FRegistry);
        EXPECT_EQ(action.Action, c.Action) << c.Choice;
        ASSERT_NE(action.OutGroup, nullptr) << c.Choice;
        EXPECT_EQ(action.OutGroup->GroupCode, QStringLiteral("X1")) << c.Choice;
        EXPECT_EQ(action.InGroup ? action.InGroup->GroupName : QString(), c.InGroupName) << c.Choice;
    }
    EXPECT_EQ(FContext->Groups.Count(), 3);
}

TEST_F(GroupReplaceFormTest, TheNewGroupWindowGetsTheGroupsCodeAndPicture) {
    RegisterGroupCreate();
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    Inside([&] {
        if (TFormGroupReplace* form = OpenDialog())
            Control<QRadioButton>(form, "AddWithAnotherName")->click();
    });
    TGroupAction action;
    ShowGroupReplace(FContext, *FGroup, true, action, FRegistry);
    EXPECT_EQ(FScript.CodesAsked, QStringList{QStringLiteral("X1")});
    EXPECT_EQ(FScript.PicturesGiven, 1);
    EXPECT_EQ(action.Action, TGroupAction::UseNewGroup);
}

TEST_F(GroupReplaceFormTest, TheInstalledQuestionsShowErrorsInTheMessageBox) {
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_OK);
    TMessageBoxServiceScope scope(boxes);
    InstallGroupReplaceQuestions(FRegistry);
    const auto questions = GroupReplaceQuestions();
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
