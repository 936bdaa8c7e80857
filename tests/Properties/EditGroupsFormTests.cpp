// The groups dialog on the test's collection: choosing, keyword bookkeeping, Cancel and OK, the chosen
// list's menu.
#include "GroupsTestSupport.h"
#include "SelectGroupForm.h"
#include "UnitEditGroupsForm.h"
#include "uGroupDialogRules.h"
#include "UnitNewGroupForm.h"
#include "Zarvik.Controls.ComboBoxExDB.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uPropertiesFormRegistration.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace E = EditGroupsNames;

namespace {

// The texts come back in row order, so comparing them with a QStringList checks the sorting of a
// list as well as its content.
QStringList Rows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

QStringList Names(const TGroups& groups) {
    QStringList names;
    for (int i = 0; i < groups.Count(); ++i)
        names << groups.Items(i).GroupName;
    return names;
}

// Selects by text and drops the earlier selection first. A name that has no row is passed over
// without a failure, so a wrong name shows up only in the checks that follow.
void Select(QListWidget* list, const QStringList& rows) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(rows.contains(list->item(i)->text()));
}

// Drives the real dialog from inside: Run queues a step, opens the dialog through its registered
// interface and checks that the step was reached. The two list getters look the widgets up by
// object name, since the tests compare their rows.
class EditGroupsDialog : public TGroupsTest {
protected:
    void SetUp() override {
        TGroupsTest::SetUp();
        RegisterPropertiesFormInterfaces();
    }
    // Runs the registered dialog on the group string; the step plays inside and closes it.
    void Run(QString& groups, QString& keyWords, bool canNew, std::function<void(TEditGroupsForm&)> step) {
        // The ASSERTs in Run leave only Run, and the one in the queued lambda leaves only that
        // lambda. The test body goes on after either.
        const std::shared_ptr<IGroupsSelectForm> dialog = GroupsSelectForm();
        ASSERT_NE(dialog, nullptr);
        bool ran = false;
        // Queued before Execute, because the step needs the window that Execute shows. The
        // captures by reference hold since Run is still waiting in Execute when the step plays.
        Inside([&] {
            TEditGroupsForm* shown = ShownWindow<TEditGroupsForm>();
            ASSERT_NE(shown, nullptr);
            ran = true;
            step(*shown);
            // A step that ended with OK or Cancel has hidden the form already. For one that did
            // not, Cancel closes it, so that Execute can return.
            if (shown->isVisible())
                shown->BtnCancelClick();
        });
        // Both strings go in and come out: OK puts the new choice and keywords into them, while
        // Cancel leaves them as they were.
        dialog->Execute(groups, keyWords, canNew);
        // Without this check a dialog that never appeared would skip every expectation of the step
        // and still pass.
        EXPECT_TRUE(ran);
        Flush();
    }
    static QListWidget* Available(TEditGroupsForm& form) {
        return form.findChild<QListWidget*>(E::LstAvaliableGroups);
    }
    static QListWidget* Chosen(TEditGroupsForm& form) {
        return form.findChild<QListWidget*>(E::LstSelectedGroups);
    }
};

} // namespace

TEST_F(EditGroupsDialog, AddingAGroupWhoseRelatedGroupIsChosenAddsOnlyTheGroupAndOkReturnsTheChoice) {
    // The returned string serves twice: as Trip's related groups and as the choice the dialog
    // opens with.
    const QString sea = MakeGroup(QStringLiteral("Sea"), QStringLiteral("water"));
    MakeGroup(QStringLiteral("Trip"), QStringLiteral("travel"), sea);
    // The last argument keeps the group out of the quick list, so it is listed only after the
    // show-all box is clicked.
    MakeGroup(QStringLiteral("Hidden"), QStringLiteral("secret"), QString(), false);
    QString groups = sea;
    QString keyWords = QStringLiteral("own");
    Run(groups, keyWords, true, [](TEditGroupsForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit groups"));
        EXPECT_EQ(Rows(Available(form)), (QStringList{"Sea", "Trip"})) << "the quick list only";
        form.findChild<QCheckBox*>(E::CbShowAllGroups)->click();
        EXPECT_EQ(Rows(Available(form)), (QStringList{"Hidden", "Sea", "Trip"}));
        // "trav" occurs in no group name, only in Trip's keyword "travel", so the single row
        // proves that keywords are searched too.
        form.findChild<Zarvik::TWatermarkedEdit*>(E::WedGroupsFilter)->setText(QStringLiteral("trav"));
        form.FilterGroups();
        EXPECT_EQ(Rows(Available(form)), QStringList{"Trip"});
        Select(Available(form), {"Trip"});
        // Trip is related to Sea, but Sea is chosen already, so its "water" is not brought in:
        // "own" becomes "own travel" and not "own travel water".
        form.BtnAddGroupClick();
        EXPECT_EQ(Rows(Chosen(form)), (QStringList{"Sea", "Trip"}));
        EXPECT_EQ(form.WorkingKeyWords(), QStringLiteral("own travel")) << "Sea was chosen already";
        SaveScreenshot(form, QStringLiteral("edit-groups"));
        form.BtnOkClick();
    });
    const TGroups result = TGroups::CreateFromString(groups);
    EXPECT_EQ(Names(result), (QStringList{"Sea", "Trip"}));
    EXPECT_EQ(keyWords, QStringLiteral("own travel"));
    // The box state outlives the dialog through the settings. The default passed here is false, so
    // a value that was never written fails the check.
    EXPECT_TRUE(AppSettings().ReadBool(QStringLiteral("Propetry"), QStringLiteral("ShowAllGroups"), false));
}

TEST_F(EditGroupsDialog, RemovingKeepsAKeywordAnotherGroupBringsAndCancelReturnsTheInput) {
    const QString a = MakeGroup(QStringLiteral("A"), QStringLiteral("shared onlya"));
    const QString b = MakeGroup(QStringLiteral("B"), QStringLiteral("shared onlyb"));
    // Entries are simply joined to form the string of several groups.
    const QString input = a + b;
    QString groups = input;
    QString keyWords = QStringLiteral("shared onlya onlyb");
    Run(groups, keyWords, true, [](TEditGroupsForm& form) {
        EXPECT_TRUE(form.findChild<QCheckBox*>(E::CbRemoveKeywords)->isChecked()) << "the default";
        Select(Chosen(form), {"A"});
        // A brings "shared" and "onlya". B still brings "shared", so only "onlya" goes and "shared
        // onlya onlyb" becomes "shared onlyb".
        form.BtnRemoveGroupClick();
        EXPECT_EQ(Rows(Chosen(form)), QStringList{"B"});
        EXPECT_EQ(form.WorkingKeyWords(), QStringLiteral("shared onlyb"));
        EXPECT_EQ(Names(form.SelectedGroups()), QStringList{"B"});
        form.BtnCancelClick();
    });
    // The step has seen the working copies change, so equal strings here mean that the dialog
    // edits copies and Cancel drops them.
    EXPECT_EQ(groups, input);
    EXPECT_EQ(keyWords, QStringLiteral("shared onlya onlyb"));
}

TEST_F(EditGroupsDialog, OkDropsAGroupTheCollectionLacksAndMergesTheAutoAddKeywords) {
    TGroup autoAdd;
    autoAdd.GroupName = QStringLiteral("Auto");
    autoAdd.GroupCode = QStringLiteral("code-Auto");
    autoAdd.GroupKW = QStringLiteral("given");
    // With this flag the group's keywords are merged on OK even though nobody added the group in
    // the dialog, which is how "x" becomes "x given".
    autoAdd.GroupAddKW = true;
    ASSERT_TRUE(FContext->GroupsRepository()->Add(autoAdd));
    // Lacking exists only as an entry in the string and is never added to the repository, so OK
    // has to drop it. Auto is held there and stays.
    TGroups groups = TGroups::CreateFromString(Entry(QStringLiteral("Lacking")) + autoAdd.ToString());
    QString keyWords = QStringLiteral("x");
    const std::shared_ptr<IGroupsSelectForm> dialog = GroupsSelectForm();
    // Queued directly and not through Run, because this test passes a TGroups to Execute where Run
    // takes a string.
    Inside([] { ShownWindow<TEditGroupsForm>()->BtnOkClick(); });
    dialog->Execute(groups, keyWords, true);
    EXPECT_EQ(Names(groups), QStringList{"Auto"});
    EXPECT_EQ(keyWords, QStringLiteral("x given"));
}

TEST_F(EditGroupsDialog, WithoutCanNewOnlyTheButtonIsDisabledAndTheMenuCreatesALackingGroup) {
    MakeGroup(QStringLiteral("Held"), QString());
    QString groups = Entry(QStringLiteral("Lacking")) + Entry(QStringLiteral("Held"));
    QString keyWords;
    Run(groups, keyWords, false, [this](TEditGroupsForm& form) {
        EXPECT_FALSE(form.findChild<QPushButton*>(E::BtnCreateGroup)->isEnabled());
        // Row 1 is Held, which the collection has, so it can be changed but neither created nor
        // moved. Row 0 below is Lacking, and the three answers are reversed.
        form.PrepareGroupMenu(1);
        EXPECT_FALSE(form.CreateGroupAction()->isVisible());
        EXPECT_FALSE(form.MoveToGroupAction()->isVisible());
        EXPECT_TRUE(form.ChangeGroupAction()->isVisible());
        form.PrepareGroupMenu(0);
        // Visible although the dialog was opened with canNew false: that argument turns off the
        // button and not the menu action.
        EXPECT_TRUE(form.CreateGroupAction()->isVisible());
        EXPECT_TRUE(form.MoveToGroupAction()->isVisible());
        EXPECT_FALSE(form.ChangeGroupAction()->isVisible());
        // Creating opens a second window on top of the dialog, so its OK has to be queued before
        // CreateGroup1Click is called.
        Inside([] {
            TNewGroupForm* create = ShownWindow<TNewGroupForm>();
            ASSERT_NE(create, nullptr);
            create->BtnOkClick();
        });
        form.CreateGroup1Click();
        Flush();
        const std::unique_ptr<TGroup> created =
            FContext->GroupsRepository()->GetByName(QStringLiteral("Lacking"), false);
        ASSERT_NE(created, nullptr);
        // The new group takes over the code of the entry, so the entry in the chosen list now
        // matches a group of the collection.
        EXPECT_EQ(created->GroupCode, QStringLiteral("code-Lacking"));
        EXPECT_NE(FindGroupByCode(form.AllGroups(), QStringLiteral("code-Lacking")), nullptr)
            << "the group event rebuilt the lists";
        form.BtnOkClick();
    });
    // Lacking survives OK here because it was created meanwhile; an entry the collection still
    // lacked would be dropped.
    EXPECT_EQ(Names(TGroups::CreateFromString(groups)), (QStringList{"Lacking", "Held"}));
}

TEST_F(EditGroupsDialog, MovingALackingGroupRewritesTheRecordsAndRaisesTheReload) {
    MakeGroup(QStringLiteral("Target"), QString());
    const qint32 id = AddRecord(Entry(QStringLiteral("Old")));
    QString groups = Entry(QStringLiteral("Old"));
    QString keyWords;
    // Created before the dialog runs, so that it is listening when the move raises its event.
    TEventRecorder events;
    Run(groups, keyWords, true, [](TEditGroupsForm& form) {
        form.PrepareGroupMenu(0);
        // Target is the only group in the collection, so OK without a selection step moves the
        // records there.
        Inside([] { ShownWindow<TFormSelectGroup>()->BtOkClick(); });
        form.MoveToGroup1Click();
        EXPECT_EQ(Rows(Chosen(form)), QStringList{"Old"}) << "the list stays";
        form.BtnCancelClick();
    });
    // The record was rewritten at the moment of the move, so the Cancel that followed does not
    // bring Old back.
    EXPECT_TRUE(GroupsOf(id).contains(QStringLiteral("[#Target#]"))) << GroupsOf(id).toStdString();
    bool raised = false;
    // All four fields must come in the same event; four events with one field each would not
    // count.
    for (const auto& event : events.Events)
        raised = raised || (event.Fields.Contains(cfRepaint) && event.Fields.Contains(cfReload) &&
                            event.Fields.Contains(cfGroupList) && event.Fields.Contains(cfGroupsView));
    EXPECT_TRUE(raised);
}
