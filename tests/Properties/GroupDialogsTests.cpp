// The group creation and change dialogs on the test's collection, their events recorded, and the
// "Replace group" window's new-group path through the registered dialog.
#include "GroupsTestSupport.h"
#include "UnitFormChangeGroup.h"
#include "UnitNewGroupForm.h"
#include "UnitQuickGroupInfo.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uFormGroupReplace.h"
#include "uPropertiesFormRegistration.h"

#include <QCheckBox>
#include <QPushButton>

namespace F = GroupFormNames;

namespace {

// The group events raised while it lives, with what they carried.
class TGroupEvents : public QObject {
public:
    // A copy of what one event carried. DataName and DataCode stay empty when the event had no
    // group data, so an empty value there may mean either no data or an empty field.
    struct TEvent {
        TChangedFields Fields;
        QString FileName, NewName, DataName, DataCode;
    };
    // Handler() builds a new handler on each call from the same object and method, so the one
    // given to Unsubscribe matches the one subscribed. Only events raised between construction and
    // destruction are recorded; a test that wants to leave out its own preparations makes the
    // recorder after them.
    TGroupEvents() { CollectionEvents().Subscribe(this, Handler()); }
    ~TGroupEvents() override { CollectionEvents().Unsubscribe(this, Handler()); }
    // The strings are copied out here because Data is a pointer that is read only during the call.
    // The sender and the number are not recorded.
    void Changed(QObject*, int, const TChangedFields& fields, const TEventValues& values) {
        Events.push_back({fields, values.FileName, values.NewName,
                          values.Data ? values.Data->GroupName : QString(),
                          values.Data ? values.Data->GroupCode : QString()});
    }
    std::vector<TEvent> Events;

private:
    TDBEventHandler Handler() { return TDBEventHandler(this, &TGroupEvents::Changed); }
};

// Finds a control by its object name and type. ASSERT_NE can't stand here, since it returns
// without a value and this function must return one; the expectation logs the missing name before
// the caller uses the pointer.
template <class T> T* Child(QWidget& form, const QString& name) {
    T* child = form.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

class GroupDialogs : public TGroupsTest {
protected:
    // The base fixture is set up first, then the dialogs are registered, so that GroupCreateForm()
    // and FormInterfaces() have the creation dialog to hand out in each test of this fixture.
    void SetUp() override {
        TGroupsTest::SetUp();
        RegisterPropertiesFormInterfaces();
    }
    // Reads the group from the repository anew on each call and gives null when no group has the
    // name. The tests use it both to see whether a group exists and to compare what was really
    // saved, not what a dialog still holds.
    std::unique_ptr<TGroup> Stored(const QString& name) {
        return FContext->GroupsRepository()->GetByName(name, true);
    }

    // Runs the change dialog on the group; the step plays inside and must close it.
    void RunChange(const QString& name, std::function<void(TFormChangeGroup&)> step) {
        // The group is loaded before the step is queued, and the step is queued before EditGroup,
        // because EditGroup runs the dialog and the check after it already relies on the step
        // having played.
        const std::unique_ptr<TGroup> group = Stored(name);
        ASSERT_NE(group, nullptr);
        // Without this flag a dialog that never opened would let the test pass, since none of the
        // expectations in the step would have run.
        bool ran = false;
        Inside([&] {
            TFormChangeGroup* shown = ShownWindow<TFormChangeGroup>();
            // An ASSERT inside the lambda leaves only the lambda. The flag is still false at that
            // point, so the expectation after EditGroup fails as well.
            ASSERT_NE(shown, nullptr);
            ran = true;
            step(*shown);
            // After a refused OK the dialog is still open. It is cancelled here so that EditGroup
            // can return; a step that has already closed it is left alone.
            if (shown->isVisible())
                shown->BtnCancelClick();
        });
        EditGroup(*group);
        EXPECT_TRUE(ran);
    }
    // Runs one request of the registered creation dialog.
    void RunCreate(std::function<void(IGroupCreateForm&)> request, std::function<void(TNewGroupForm&)> step) {
        // The interface is held until the end of the function, so the request and the step both
        // work on a living dialog. The step is queued with Inside before the request for the same
        // reason as in RunChange: the request itself runs the dialog.
        const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm();
        ASSERT_NE(form, nullptr);
        bool ran = false;
        Inside([&] {
            TNewGroupForm* shown = ShownWindow<TNewGroupForm>();
            ASSERT_NE(shown, nullptr);
            ran = true;
            step(*shown);
            if (shown->isVisible())
                shown->BtnCancelClick();
        });
        request(*form);
        EXPECT_TRUE(ran);
        // Lets pending events run before the next request or check, so that what one dialog left
        // in the queue does not reach into the following one.
        Flush();
    }
};

// Lists the inputs that are disabled or missing, so an empty list proves that all nine exist and
// can be used. A renamed control is reported instead of being skipped. Qt also reports a child as
// disabled when its parent is, so disabling the whole form would be noticed too.
QStringList InputsDisabled(QWidget& form) {
    QStringList names;
    for (const QString& name : {F::EdName, F::MemComments, F::MemKeywords, F::CbAddkeywords, F::WllGroups,
                                F::CbInclude, F::CbPrivateGroup, F::BtnOk, F::BtnCancel})
        if (QWidget* child = form.findChild<QWidget*>(name); !child || !child->isEnabled())
            names << name;
    return names;
}

} // namespace

TEST_F(GroupDialogs, ACommentOnlyChangeAsksNothingAndRaisesOnlyTheGroupChange) {
    MakeGroup(QStringLiteral("Sea"), QStringLiteral("water"));
    const qint32 id = AddRecord(Entry(QStringLiteral("Sea")));
    TGroupEvents events;
    RunChange(QStringLiteral("Sea"), [](TFormChangeGroup& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit group"));
        EXPECT_EQ(Child<Zarvik::TWatermarkedMemo>(form, F::MemKeywords)->toPlainText(),
                  QStringLiteral("water"));
        // Only the comment is changed; the name field keeps Sea, which is what spares the user the
        // rename question.
        Child<Zarvik::TWatermarkedMemo>(form, F::MemComments)->setPlainText(QStringLiteral("salty"));
        SaveScreenshot(form, QStringLiteral("group-change"));
        form.BtnOkClick();
    });
    EXPECT_TRUE(FBoxes->Texts().isEmpty());
    // FileName carries the old name and NewName the new one, so they are equal when the name was
    // not touched. cfReload must be absent here, whereas the rename test below expects it.
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfGroupList));
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfGroupChanged));
    EXPECT_FALSE(events.Events[0].Fields.Contains(cfReload));
    EXPECT_EQ(events.Events[0].FileName, QStringLiteral("Sea"));
    EXPECT_EQ(events.Events[0].NewName, QStringLiteral("Sea"));
    EXPECT_EQ(Stored(QStringLiteral("Sea"))->GroupComment, QStringLiteral("salty"));
    EXPECT_EQ(GroupsOf(id), Entry(QStringLiteral("Sea")));
}

TEST_F(GroupDialogs, RenamingToAnotherGroupsNameWarnsAndKeepsEveryInputEnabled) {
    MakeGroup(QStringLiteral("Sea"), QString());
    MakeGroup(QStringLiteral("Lake"), QString());
    TGroupEvents events;
    RunChange(QStringLiteral("Sea"), [this](TFormChangeGroup& form) {
        Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Lake"));
        form.BtnOkClick();
        // These checks have to run inside the step: once it returns, RunChange cancels a dialog
        // that is still open, and neither its visibility nor its inputs would say anything about
        // the refused OK.
        EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Group with this name already exists!")});
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.Saving());
        EXPECT_EQ(InputsDisabled(form), QStringList());
    });
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(GroupDialogs, ARenameAnsweredCancelChangesNothingAndOkRewritesTheRecords) {
    MakeGroup(QStringLiteral("Sea"), QStringLiteral("water"));
    const qint32 id = AddRecord(Entry(QStringLiteral("Sea")));
    TGroupEvents events;
    // One answer is queued, for the first run. The second run queues none and still expects the
    // rename to go through, so the order of the two runs matters.
    FBoxes->Answers = {ID_CANCEL};
    RunChange(QStringLiteral("Sea"), [this](TFormChangeGroup& form) {
        Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Ocean"));
        form.BtnOkClick();
        EXPECT_EQ(FBoxes->Texts(),
                  QStringList{QStringLiteral("Do you really want to change name of this group?")});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(InputsDisabled(form), QStringList());
    });
    // After the refused question neither the group nor the record may have changed, and the second
    // run starts from this untouched state.
    EXPECT_TRUE(events.Events.empty());
    EXPECT_NE(Stored(QStringLiteral("Sea")), nullptr);
    EXPECT_EQ(GroupsOf(id), Entry(QStringLiteral("Sea")));

    RunChange(QStringLiteral("Sea"), [](TFormChangeGroup& form) {
        Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Ocean"));
        form.BtnOkClick();
    });
    EXPECT_EQ(Stored(QStringLiteral("Sea")), nullptr);
    const std::unique_ptr<TGroup> ocean = Stored(QStringLiteral("Ocean"));
    ASSERT_NE(ocean, nullptr);
    // The code and the keywords survive the rename: the group is changed in place, not deleted and
    // created again under the new name.
    EXPECT_EQ(ocean->GroupCode, QStringLiteral("code-Sea"));
    EXPECT_EQ(ocean->GroupKW, QStringLiteral("water"));
    // Looks only for the name part of the record's group entry; the whole text is streamed out
    // when it is not there.
    EXPECT_TRUE(GroupsOf(id).contains(QStringLiteral("[#Ocean#]"))) << GroupsOf(id).toStdString();
    // The rewritten record is told first, so that its photo's own groups follow.
    ASSERT_EQ(events.Events.size(), 3u);
    // The rename tells three things in a fixed order: the record's new groups, then the refresh
    // with cfRepaint, cfReload and cfGroupsView, and last the group change, with Sea as the old
    // name and Ocean as the new one and in its data.
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfGroups));
    EXPECT_TRUE(events.Events[1].Fields.Contains(cfRepaint));
    EXPECT_TRUE(events.Events[1].Fields.Contains(cfReload));
    EXPECT_TRUE(events.Events[1].Fields.Contains(cfGroupsView));
    EXPECT_TRUE(events.Events[2].Fields.Contains(cfGroupChanged));
    EXPECT_EQ(events.Events[2].FileName, QStringLiteral("Sea"));
    EXPECT_EQ(events.Events[2].NewName, QStringLiteral("Ocean"));
    EXPECT_EQ(events.Events[2].DataName, QStringLiteral("Ocean"));
}

TEST_F(GroupDialogs, AGroupDeletedWhileItsDialogIsOpenIsNotFoundAndAnnouncesNothing) {
    MakeGroup(QStringLiteral("Sea"), QString());
    TGroupEvents events;
    RunChange(QStringLiteral("Sea"), [this](TFormChangeGroup& form) {
        // Only the code is filled in, which is enough for Delete to find the group. It runs while
        // the dialog is up, so the dialog holds a group that has vanished by the time OK is
        // pressed.
        TGroup gone;
        gone.GroupCode = QStringLiteral("code-Sea");
        FContext->GroupsRepository()->Delete(gone);
        form.BtnOkClick();
        // Unlike a refused name, a vanished group closes the dialog, so RunChange has nothing left
        // to cancel.
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Group not found!")});
    EXPECT_TRUE(events.Events.empty());

    // A group that is not there does not open at all.
    TGroup missing;
    // No step is queued for this call because no dialog is expected. The message count going from
    // 1 to 2 shows that it was answered with a box of its own.
    missing.GroupCode = QStringLiteral("nothing");
    EditGroup(missing);
    EXPECT_EQ(FBoxes->Texts().size(), 2);
}

TEST_F(GroupDialogs, CreatingRefusesADuplicateNameAndAnnouncesTheNewGroup) {
    MakeGroup(QStringLiteral("Sea"), QString());
    TGroupEvents events;
    RunCreate(
        [](IGroupCreateForm& form) { form.CreateGroup(); },
        [this](TNewGroupForm& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Create new group"));
            EXPECT_TRUE(Child<QCheckBox>(form, F::CbInclude)->isChecked());
            EXPECT_TRUE(Child<QCheckBox>(form, F::CbPrivateGroup)->isChecked());
            // With no picture chosen the dialog already shows one of 50 x 49, and a pixel near its
            // middle differs from white, so it is a drawn picture and not an empty image.
            EXPECT_EQ(form.Picture().size(), QSize(50, 49));
            EXPECT_NE(form.Picture().pixel(25, 16), qRgb(255, 255, 255)) << "the default picture";
            Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Sea"));
            // The first OK is refused and the same dialog is then used again with another name,
            // which shows that a refusal leaves it fit for a second try.
            form.BtnOkClick();
            EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Group with this name already exists!")});
            EXPECT_TRUE(form.isVisible());
            Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Lake"));
            Child<Zarvik::TWatermarkedMemo>(form, F::MemKeywords)->setPlainText(QStringLiteral("fresh"));
            SaveScreenshot(form, QStringLiteral("group-create"));
            form.BtnOkClick();
            EXPECT_FALSE(form.isVisible());
        });
    const std::unique_ptr<TGroup> lake = Stored(QStringLiteral("Lake"));
    ASSERT_NE(lake, nullptr);
    EXPECT_EQ(lake->GroupKW, QStringLiteral("fresh"));
    // The two boxes were left ticked as the dialog opened, and they come back from the store as
    // access 1 and a place in the quick list.
    EXPECT_EQ(lake->GroupAccess, 1);
    EXPECT_TRUE(lake->IncludeInQuickList);
    // CreateGroup was given no code, so the new group must have got one on the way to the store.
    EXPECT_FALSE(lake->GroupCode.isEmpty());
    ASSERT_TRUE(lake->GroupImage && !lake->GroupImage->Empty());
    EXPECT_EQ(lake->GroupImage->Width(), 50);
    // Two OK presses but one event: the refused duplicate announces nothing. The event's data
    // carries the same code as the stored group.
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfGroupList));
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfGroupAdded));
    EXPECT_EQ(events.Events[0].DataName, QStringLiteral("Lake"));
    EXPECT_EQ(events.Events[0].DataCode, lake->GroupCode);
}

// What cannot be a group is refused at OK with a message, and the dialog stays open with nothing stored.
TEST_F(GroupDialogs, ABlankNameOrARelationToItselfIsRefusedAtTheDialog) {
    TGroupEvents events;
    // An empty name, one made of spaces and one with a backslash, each tried in a dialog of its
    // own that RunCreate cancels afterwards.
    for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral("Sea\\2019")})
        RunCreate([](IGroupCreateForm& form) { form.CreateGroup(); },
                  [&](TNewGroupForm& form) {
                      // Messages pile up over the loop, so the list is emptied first; the count of
                      // 1 below then belongs to this name alone.
                      FBoxes->Requests.clear();
                      Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(name);
                      form.BtnOkClick();
                      EXPECT_EQ(FBoxes->Requests.size(), 1) << name.toStdString();
                      EXPECT_TRUE(form.isVisible());
                  });
    EXPECT_EQ(Stored(QString()), nullptr);
    EXPECT_EQ(Stored(QStringLiteral("  ")), nullptr);

    // The third argument is the related groups, so Loop is stored with an entry that names itself.
    // The relation comes from the store, not from anything done in the dialog.
    MakeGroup(QStringLiteral("Loop"), QString(), Entry(QStringLiteral("Loop")));
    RunChange(QStringLiteral("Loop"), [this](TFormChangeGroup& form) {
        FBoxes->Requests.clear();
        // The keywords are changed so that a save would leave a trace: the stored group must still
        // have empty keywords at the end of the test.
        Child<Zarvik::TWatermarkedMemo>(form, F::MemKeywords)->setPlainText(QStringLiteral("round"));
        form.BtnOkClick();
        EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("A group can not be related to itself!")});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(InputsDisabled(form), QStringList());
    });
    EXPECT_EQ(Stored(QStringLiteral("Loop"))->GroupKW, QString());
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(GroupDialogs, AFixedGroupKeepsItsCodeAndAGroupFromAPictureNeverDoes) {
    // A fixed group comes with its name and code from the caller. The name field is read-only, and
    // the code X-1 is stored as given.
    RunCreate(
        [](IGroupCreateForm& form) { form.CreateFixedGroup(QStringLiteral("Trip"), QStringLiteral("X-1")); },
        [](TNewGroupForm& form) {
            EXPECT_TRUE(Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->isReadOnly());
            EXPECT_EQ(Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->text(), QStringLiteral("Trip"));
            form.BtnOkClick();
        });
    ASSERT_NE(Stored(QStringLiteral("Trip")), nullptr);
    EXPECT_EQ(Stored(QStringLiteral("Trip"))->GroupCode, QStringLiteral("X-1"));

    TJPEGImage picture(PictureBytes(30, 20));
    // Starts with a text of its own, so the later comparison with Other proves that the call wrote
    // the typed name back.
    QString name = QStringLiteral("before");
    bool created = false;
    RunCreate(
        [&](IGroupCreateForm& form) {
            form.CreateGroupFromImage(QStringLiteral("Y-2"), &picture, name, created);
        },
        [](TNewGroupForm& form) {
            EXPECT_FALSE(Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->isReadOnly());
            // The caller's 30 x 20 picture replaces the default one and keeps its size.
            EXPECT_EQ(form.Picture().size(), QSize(30, 20));
            Child<Zarvik::TWatermarkedEdit>(form, F::EdName)->setText(QStringLiteral("Other"));
            form.BtnOkClick();
        });
    EXPECT_TRUE(created);
    EXPECT_EQ(name, QStringLiteral("Other"));
    ASSERT_NE(Stored(QStringLiteral("Other")), nullptr);
    // The code passed with a picture is not kept, in contrast to CreateFixedGroup; the group gets
    // another one.
    EXPECT_NE(Stored(QStringLiteral("Other"))->GroupCode, QStringLiteral("Y-2"));

    // Cancelled: nothing is created, and the name comes back empty.
    RunCreate(
        [&](IGroupCreateForm& form) {
            // The name still holds Other and the flag is still true from the run above, so the
            // checks below prove that a cancelled call resets both. The step does nothing and
            // leaves the closing to RunCreate.
            form.CreateGroupFromImage(QStringLiteral("Y-2"), nullptr, name, created);
        },
        [](TNewGroupForm&) {});
    EXPECT_FALSE(created);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(GroupDialogs, AWindowMadeOnlyToAskIsFreedWithItsInterface) {
    // A QPointer turns null by itself when the window is destroyed, so it can be asked after the
    // interface has gone.
    QPointer<TNewGroupForm> window;
    {
        const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm();
        window = dynamic_cast<TNewGroupForm*>(form.get());
        // Proves that there was a window behind the interface; without this check a null pointer
        // at the end would mean nothing.
        ASSERT_FALSE(window.isNull());
    }
    // A deletion left to the event loop is carried out here, before the pointer is looked at.
    Flush();
    EXPECT_TRUE(window.isNull());
}

TEST_F(GroupDialogs, GalleryPicturesAreFittedAndRelatedGroupsKeepTheirLinks) {
    const QString sea = MakeGroup(QStringLiteral("Sea"), QString(), QString(), true, PictureBytes(40, 40));
    // Coast is related to Sea, which exists and has a picture, and to Gone, for which no group is
    // made.
    MakeGroup(QStringLiteral("Coast"), QString(), sea + Entry(QStringLiteral("Gone")));
    RunChange(QStringLiteral("Coast"), [](TFormChangeGroup& form) {
        form.GalleryImageSelected(QImage(40, 30, QImage::Format_RGB32));
        EXPECT_EQ(form.Picture().size(), QSize(40, 30));
        // A picture of 96 x 64 comes back at half its size, 48 x 32, with its proportions kept,
        // while the 40 x 30 one above passes unchanged.
        form.GalleryImageSelected(QImage(96, 64, QImage::Format_RGB32));
        EXPECT_EQ(form.Picture().size(), QSize(48, 32));

        // Only the links are collected, in the order of the list. The edit command stands first,
        // and the missing group keeps its link and name.
        QStringList texts;
        for (QWidget* element : form.RelatedGroupsList()->Elements())
            if (auto* link = qobject_cast<Zarvik::TWebLink*>(element))
                texts << link->Text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Edit related groups"), QStringLiteral("Sea"),
                                      QStringLiteral("Gone")}));
        // Three images for three links: image 1 is Sea's and image 2 belongs to Gone, in the order
        // of the texts above. The assertion guards the indexes used next.
        ASSERT_EQ(form.GroupsImageList().Count(), 3);
        EXPECT_NE(form.GroupsImageList().Image(1).pixel(8, 8), form.GroupsImageList().Image(2).pixel(8, 8))
            << "Sea's picture, a blank square for the group that is gone";
    });
}

TEST_F(GroupDialogs, ReplaceGroupsAnotherNameCreatesTheGroupTypedInTheNewGroupWindow) {
    TGroup lacking;
    lacking.GroupCode = QStringLiteral("Z-9");
    lacking.GroupName = QStringLiteral("Imported");
    EXPECT_TRUE(FormInterfaces().IsRegistered<IGroupCreateForm>()) << "\"Add with another name\" enables";
    // This only builds the creator. The window opens when create() is called further down, so the
    // step has to be queued in between.
    const TCreateGroup create = NewGroupWindowCreator(FormInterfaces(), lacking);
    Inside([] {
        TNewGroupForm* shown = ShownWindow<TNewGroupForm>();
        ASSERT_NE(shown, nullptr);
        Child<Zarvik::TWatermarkedEdit>(*shown, F::EdName)->setText(QStringLiteral("Renamed import"));
        shown->BtnOkClick();
    });
    // The creator returns the name typed in the window, not Imported, the name of the group it was
    // given.
    EXPECT_EQ(create(), std::optional(QStringLiteral("Renamed import")));
    Flush();
    ASSERT_NE(Stored(QStringLiteral("Renamed import")), nullptr);
    // The new group does not take over the code of the lacking one, as with a group made from a
    // picture.
    EXPECT_NE(Stored(QStringLiteral("Renamed import"))->GroupCode, QStringLiteral("Z-9"));
}

TEST_F(GroupDialogs, TheGroupCardsEditCommandOpensTheChangeDialogAndClosesTheCard) {
    MakeGroup(QStringLiteral("Sea"), QStringLiteral("water"));
    const std::unique_ptr<TGroup> sea = Stored(QStringLiteral("Sea"));
    bool edited = false;
    Inside([&] {
        TFormQuickGroupInfo* card = ShownWindow<TFormQuickGroupInfo>();
        ASSERT_NE(card, nullptr);
        // The card lets events through before the dialog opens: the step waits for the dialog.
        std::function<void()> answer = [&] {
            TFormChangeGroup* change = ShownWindow<TFormChangeGroup>();
            if (!change) {
                // Queues itself again until the dialog is up. The lambda refers to itself by
                // reference, which works because it lives in the outer step, and that step does
                // not end before EditGroupClick has returned.
                Inside(answer);
                return;
            }
            edited = Child<Zarvik::TWatermarkedEdit>(*change, F::EdName)->text() == QStringLiteral("Sea");
            change->BtnCancelClick();
        };
        // Queued before the click, because EditGroupClick runs the change dialog and returns only
        // after this step has cancelled it.
        Inside(answer);
        card->EditGroupClick();
        // The card has closed itself by now, even though the change was cancelled, so the step
        // presses no button on it and Execute can return.
        EXPECT_FALSE(card->isVisible());
    });
    GroupInfoForm()->Execute(nullptr, *sea, false);
    EXPECT_TRUE(edited);
}
