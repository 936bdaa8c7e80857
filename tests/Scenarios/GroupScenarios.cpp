// The group dialogs and the persons as the user meets them from the explorer.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"
#include "InfoEditSupport.h"
#include "PersonScenarioSupport.h"
#include "PropertiesScenarioSupport.h"

#include "ExplorerSearchSupport.h"
#include "ExplorerUnit.h"
#include "UnitEditGroupsForm.h"
#include "UnitQuickGroupInfo.h"
#include "uFormGroupReplace.h"
#include "uGroupFormLayout.h"
#include "uImageEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>

#include <exiv2/exiv2.hpp>

using namespace Scenario;

namespace {

// Fixture without members of its own. It gives the plain group and person tests their suite name
// and is the base that GroupTreeScenario builds its two-window helpers on.
class GroupScenario : public TScenario {};

// The number a "SELECT COUNT(*)" query of the collection gives.
int Counted(const QString& sql, const QVariantList& params = {}) {
    // QVariant::toInt gives 0 for a value that is no number, so a wait for 1 needs a real count
    // from the database, and a count of 2 fails such a wait as well. That is why the tests compare
    // with == 1: a group stored twice is as wrong as one that is missing.
    return CurrentCollection().Value(sql, params).toInt();
}

// The image editor opened on a file for a dialog: once the picture is in, "Save" hands it back.
void TakeThePictureInTheEditor(QWidget* editor) {
    // Runs as the handler of the "Image editor" window, so a failed ASSERT leaves this function
    // and not the test that armed it. The test learns of the trouble through its own later waits,
    // for instance when the picture in the dialog does not change.
    QWidget* save = Child(editor, EditorNames::Save);
    ASSERT_NE(save, nullptr);
    // A click on a disabled or hidden button does nothing in Qt, so the click has to wait until
    // Save can take it.
    ASSERT_TRUE(WaitFor([&] { return save->isEnabled() && save->isVisible(); }))
        << "the editor never offered Save";
    Click(save);
}

// The test arms its handlers from the outside in: the one for the creation dialog before the click
// on "New group", and inside it the ones for the editor and the picture's menu before the right
// click. Each must be waiting before the action that brings up its window. The result is checked
// twice, as the label shows it in the dialog and as the database holds it after the run.
TEST_F(GroupScenario, UseCurrentImageMakesThePictureTheViewerShowsTheNewGroupsImage) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString name = QStringLiteral("Seaside");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        // A QPointer turns null by itself when the window is deleted, so it cannot be left
        // pointing at a viewer that is gone.
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_NE(viewer, nullptr) << "the viewer did not open";
        // The explorer, on the groups, names no picture of its own: the viewer's is the current one.
        explorer.Form().activateWindow();
        explorer.Open(QStringLiteral("Groups"));
        // A click on a group and one beside it: the bottom bar follows the place.
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Family")); }))
            << explorer.Names().join(u',').toStdString();
        explorer.Select(QStringLiteral("Groups\\Family"));
        explorer.SelectNothing();

        // Both values are set in the dialog's handler and read after it by the test body. The flag
        // turns true once the wait for the editor has succeeded, so a handler that stopped at an
        // earlier ASSERT leaves it false and the EXPECT below reports it.
        auto editorCame = std::make_shared<bool>(false);
        auto menu = std::make_shared<std::shared_ptr<TMenuChoice>>();
        const auto dialogCame = WhenWindowOpens(QStringLiteral("Create new group"), [&](QWidget* dialog) {
            *editorCame = false;
            // Armed before the menu entry is chosen, because choosing "Use current image" is what
            // opens the editor.
            const auto editor = WhenWindowOpens(QStringLiteral("Image editor"), TakeThePictureInTheEditor);
            *menu = ChooseFromNextMenu(QStringLiteral("Use current image"));
            QWidget* picture = Child(dialog, GroupFormNames::ImGroup);
            ASSERT_NE(picture, nullptr);
            Click(picture, QPoint(-1, -1), Qt::RightButton);
            // The outer pointer was filled just above, so it can be followed here. Opened belongs
            // to the menu that the right click brings up; waiting for it first tells a missing
            // menu apart from an editor that did not come.
            ASSERT_TRUE(WaitFor([&] { return (*menu)->Opened; }, 5000)) << "the picture has no menu";
            ASSERT_TRUE(WaitFor([&] { return *editor; })) << "no image editor opened";
            *editorCame = true;
            auto* label = qobject_cast<QLabel*>(picture);
            // The size shows that the photo has replaced the picture the dialog started with.
            // Sides of 4 to 3 fitted into 48 x 48 keep their ratio: 48 wide gives 48 * 3 / 4 = 36
            // high. The name is typed and Ok pressed after this wait, so that the group is stored
            // with the new picture.
            ASSERT_TRUE(WaitFor([&] { return label && label->pixmap().size() == QSize(48, 36); }))
                << "the picture is " << label->pixmap().width() << " x " << label->pixmap().height();
            auto* edit = qobject_cast<QLineEdit*>(Child(dialog, GroupFormNames::EdName));
            ASSERT_NE(edit, nullptr);
            Click(edit);
            Type(edit, name);
            Click(Child(dialog, GroupFormNames::BtnOk));
        });
        QWidget* create = explorer.Button(QStringLiteral("TbbCreateObject"));
        ASSERT_NE(create, nullptr);
        ASSERT_TRUE(WaitFor([&] { return create->isVisible() && create->isEnabled(); }))
            << "the groups offer no new group";
        Click(create);
        ASSERT_TRUE(WaitFor([&] { return *dialogCame; })) << "the creation dialog did not open";
        // This has to come after the wait for the dialog, since its handler is what fills the
        // pointer. The pointer is tested first because a handler that failed early would leave it
        // null; Found and Enabled then say whether the entry was there and could be chosen.
        ASSERT_TRUE(*menu && (*menu)->Found && (*menu)->Enabled)
            << (*menu ? (*menu)->Captions.join(u',').toStdString() : std::string("no menu"));
        EXPECT_TRUE(*editorCame);
        // The click on Ok does not prove that the row is written, so the test waits for the
        // database itself before it lets the program end.
        ASSERT_TRUE(WaitFor([&] {
            return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"), {name}) == 1;
        })) << "the group was not created";
    });
    // An ASSERT inside the lambda leaves the lambda alone. The test goes on here whatever happened
    // in the run, so the checks below must cope with a group that was not created.
    EXPECT_EQ(code, 0);

    // The group's picture is the photo fitted into 48 x 48, not the default picture.
    const QByteArray stored =
        CurrentCollection()
            .Value(QStringLiteral("SELECT GroupImage FROM Groups WHERE GroupName = ?"), {name})
            .toByteArray();
    const QImage picture = QImage::fromData(stored, "JPEG");
    // No bytes, or bytes that are no picture, give a null image. Stopping here names the cause,
    // where the size check alone would just report a wrong size.
    ASSERT_FALSE(picture.isNull()) << "the group has no picture";
    EXPECT_EQ(picture.size(), QSize(48, 36));
}

// The persons the folder tree shows under its node of all persons.
QStringList PersonsInTree(TExplorer& explorer) {
    // Sorted, so that a comparison with an expected list does not depend on the order in the tree.
    // The list is empty when no person is there and also when the tree has no node for the
    // persons, as TreeChildren returns nothing in both cases.
    QStringList names = TreeChildren(explorer, QStringLiteral("Persons"));
    names.sort();
    return names;
}

// One person goes through creation, rename and delete in a single run, and after each step the
// test looks at the folder tree without reopening the place. The list is checked before the tree,
// so a failure tells whether the action itself or just the tree's update went wrong.
TEST_F(GroupScenario, APersonRenamedAndDeletedInThePersonsPlaceLeavesTheFolderTreeToo) {
    const QString photo = CopyFacePhoto(HomePath(QStringLiteral("Pictures/Family")));
    // Prepared before the program runs, so that the answer is there when the Delete key brings up
    // the question.
    Answer(QStringLiteral("Do you really want to delete person"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        MakePersonFromTheFace(explorer, photo, QStringLiteral("Eileen Collins"));
        explorer.Open(QStringLiteral("Persons"));
        // The tree must show the person before the rename; otherwise the later checks could not
        // tell a renamed node from one that was listed late.
        ASSERT_TRUE(WaitFor([&] {
            return PersonsInTree(explorer).contains(QStringLiteral("Eileen Collins"));
        })) << "the tree shows "
            << PersonsInTree(explorer).join(u',').toStdString();

        // The item is named as the list knows it, with the place in front, while the new text is
        // the bare name that is typed into the edit box.
        RenameInList(explorer, QStringLiteral("Persons\\Eileen Collins"),
                     QStringLiteral("Eileen M. Collins"));
        ASSERT_TRUE(
            WaitFor([&] { return explorer.Shows(QStringLiteral("Persons\\Eileen M. Collins")); }, 10000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        // Compared with the whole list and not with contains: an old node left beside the new one,
        // or the new name listed twice, has to fail.
        EXPECT_TRUE(WaitFor(
            [&] { return PersonsInTree(explorer) == QStringList{QStringLiteral("Eileen M. Collins")}; },
            5000))
            << "after the rename the tree shows " << PersonsInTree(explorer).join(u',').toStdString();

        explorer.Select(QStringLiteral("Persons\\Eileen M. Collins"));
        explorer.Key(Qt::Key_Delete);
        // The count covers the whole run, so it also holds the rename to having asked nothing: a
        // question there would make it two, and the wait for exactly one would run out.
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "the delete asked nothing";
        EXPECT_TRUE(
            WaitFor([&] { return !explorer.Shows(QStringLiteral("Persons\\Eileen M. Collins")); }, 5000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return PersonsInTree(explorer).isEmpty(); }, 5000))
            << "after the delete the tree shows " << PersonsInTree(explorer).join(u',').toStdString();
        // The rows are checked as well as the views. Both tables must be empty, as this person was
        // the one the test made: no person left, and no face mapped to a person that no longer
        // exists.
        EXPECT_EQ(CurrentCollection().Count(QStringLiteral("SELECT ObjectID FROM Objects")), 0)
            << "a person is left";
        EXPECT_EQ(CurrentCollection().Count(QStringLiteral("SELECT ObjectMappingID FROM ObjectMapping")), 0)
            << "a face still names the person";
    });
    EXPECT_EQ(code, 0);
}

// The creation dialog, once it opens, gets the name and Ok.
std::shared_ptr<bool> NameTheNextNewGroup(const QString& name) {
    // The name is captured by value because the handler runs after this function has returned,
    // when the caller's string may be gone. Call this before the click that opens the dialog, then
    // wait on the returned flag; it is shared, so the watcher and the caller both keep it alive.
    return WhenWindowOpens(QStringLiteral("Create new group"), [name](QWidget* dialog) {
        auto* edit = qobject_cast<QLineEdit*>(Child(dialog, GroupFormNames::EdName));
        ASSERT_NE(edit, nullptr);
        Click(edit);
        Type(edit, name);
        Click(Child(dialog, GroupFormNames::BtnOk));
    });
}

// Two windows whose trees have listed the groups: the first shows the groups, the second the folder.
class GroupTreeScenario : public GroupScenario {
protected:
    QString Folder() const { return HomePath(QStringLiteral("Pictures/Trip")); }

    // Sets the starting point of the two-window tests. The second window comes back through the
    // reference and is null when none opened. A failed ASSERT in here returns to the caller
    // without stopping it, so each caller checks the pointer before using it.
    void OpenTwoWindows(TExplorer& first, TExplorerForm*& second) {
        ASSERT_TRUE(WaitForCollectionToSettle());
        first.Open(HomePath(QStringLiteral("Pictures")));
        // The second window is opened from the item menu of "Trip", so the first window's list
        // must show that folder before the menu can be asked for on it.
        ASSERT_TRUE(WaitFor([&] { return first.Shows(QStringLiteral("Trip")); }))
            << first.Names().join(u',').toStdString();
        OpenSecondWindow(first, QStringLiteral("Trip"), second);
        // A failed ASSERT in OpenSecondWindow ends just that function. Without this check a null
        // form would be wrapped and used below.
        if (!second)
            return;
        TExplorer other(second);
        // Each window visits the groups once, so that its tree has a listed "Groups" node which
        // later changes must reach. "Family" serves as the sign that the listing is done; the
        // tests do not create it, so it has to come with the collection.
        for (TExplorer* window : {&first, &other}) {
            window->Open(QStringLiteral("Groups"));
            ASSERT_TRUE(WaitFor([&] {
                return TreeChildren(*window, QStringLiteral("Groups")).contains(QStringLiteral("Family"));
            })) << "the tree lists "
                << TreeChildren(*window, QStringLiteral("Groups")).join(u',').toStdString();
        }
        // The second window moves away from the groups while the first stays on them. A later
        // change in the second tree therefore cannot come from that window listing its current
        // place again.
        other.Open(Folder());
    }

    // The photo of IMG_0001.jpg in the explorer's folder joins "Friends" through its properties window.
    static void JoinFriendsThroughProperties(TExplorer& explorer, const QString& photo) {
        // The explorer must already show the folder that holds IMG_0001.jpg, and `photo` must be
        // the full path of that same file, because the wait below looks the row up by it.
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, QStringLiteral("Friends"));
        Click(Child(window, QStringLiteral("BtSave")));
        // The window is closed after the row carries the group, so the caller can rely on the
        // membership being stored when this returns without a failure.
        ASSERT_TRUE(WaitFor([&] {
            return Counted(InGroup(), {photo, QStringLiteral("[#Friends#]")}) == 1;
        })) << "the photo did not join the group";
        Click(Child(window, QStringLiteral("BtDone")));
    }

    // Delete on "Friends" in the Groups view, until both questions were asked.
    void DeleteFriendsInGroups(TExplorer& explorer) {
        // The caller has to prepare the answers to both questions beforehand. The count covers the
        // run so far, so nothing else may have asked a question before this: with one earlier
        // question the total would reach 3 and the wait for exactly 2 could miss it.
        explorer.Open(QStringLiteral("Groups"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Friends")); }));
        explorer.Select(QStringLiteral("Groups\\Friends"));
        explorer.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 10000))
            << "the delete asked " << Asked().size();
    }

    static QString InGroup() {
        // Takes the photo's full path and then the group's marker, and gives 1 for a photo in the
        // group, 0 otherwise. The brackets belong to the marker: "[#Friends#]" is not found in
        // "[#Best Friends#]", whereas the bare name would be.
        return QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ? AND instr(Groups, ?) > 0");
    }
};

// Each way of making a group is an entry in a table, run one after another in the same two
// windows, so the groups add up. After each one the same check follows: stored once, and shown
// with its picture in both trees. The second window stays on its folder until the loop is over, so
// its tree has to learn of the groups without being asked.
TEST_F(GroupTreeScenario, ANewGroupShowsUnderGroupsWithItsPictureInTheTreeOfEveryWindow) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        TExplorerForm* secondForm = nullptr;
        OpenTwoWindows(first, secondForm);
        ASSERT_NE(secondForm, nullptr);
        TExplorer second(secondForm);

        // Every place a group is made from; the first window stays where each leaves it.
        const struct {
            // Where names the entry in a failure message, Name is the group to make, and Create
            // carries out the steps. An ASSERT in Create leaves just that function; the wait for
            // the stored group after it then fails and ends the run.
            const char* Where;
            QString Name;
            std::function<void(const QString& name)> Create;
        } creations[] = {
            {"the bottom bar's New group", QStringLiteral("Harbour"),
             [&](const QString& name) {
                 first.Open(QStringLiteral("Groups"));
                 QWidget* create = first.Button(QStringLiteral("TbbCreateObject"));
                 ASSERT_NE(create, nullptr);
                 ASSERT_TRUE(WaitFor([&] { return create->isVisible() && create->isEnabled(); }))
                     << "the groups offer no new group";
                 // Armed before the click, because the dialog it waits for is opened by that
                 // click.
                 const auto named = NameTheNextNewGroup(name);
                 Click(create);
                 ASSERT_TRUE(WaitFor([&] { return *named; })) << "no creation dialog opened";
             }},
            {"the properties window's Groups page", QStringLiteral("Lighthouse"),
             [&](const QString& name) {
                 // The creation before this one left the window on the groups, so the folder with
                 // the photo has to be opened again.
                 first.Open(Folder());
                 QWidget* window = OpenProperties(first, QStringLiteral("IMG_0001.jpg"));
                 ASSERT_NE(window, nullptr) << "no properties window opened";
                 OpenPropertiesPage(window, QStringLiteral("Groups"));
                 QWidget* create = Child(window, QStringLiteral("BtnNewGroup"));
                 ASSERT_TRUE(WaitFor([&] { return create->isEnabled(); }));
                 const auto named = NameTheNextNewGroup(name);
                 Click(create);
                 ASSERT_TRUE(WaitFor([&] { return *named; })) << "no creation dialog opened";
                 // The window is closed without pressing BtSave. The group has to exist through
                 // its own dialog alone, whether or not the photo's properties are saved.
                 Click(Child(window, QStringLiteral("BtDone")));
             }},
            {"the item menu's Edit groups", QStringLiteral("Pier"),
             [&](const QString& name) {
                 first.Open(Folder());
                 // A pointer to a pointer, because the inner watcher is made when the groups
                 // dialog opens, while its flag is read out here afterwards. The outer one exists
                 // from the start and stays empty until the handler has run.
                 auto named = std::make_shared<std::shared_ptr<bool>>();
                 const auto edited = WhenWindowOpens(QStringLiteral("EditGroupsList"), [&](QWidget* dialog) {
                     *named = NameTheNextNewGroup(name);
                     Click(Child(dialog, EditGroupsNames::BtnCreateGroup));
                     // The groups dialog stays open until the creation dialog has been dealt with,
                     // as that one was opened from it. Cancel then closes it, and the group must
                     // stay all the same: the check after Create expects it to be stored.
                     WaitFor([&] { return **named; }, 10000);
                     Click(Child(dialog, EditGroupsNames::BtnCancel));
                 });
                 const auto menu =
                     ChooseForPictureThrough(first, QStringLiteral("IMG_0001.jpg"),
                                             QStringLiteral("Collection Item/Groups/Edit groups"));
                 ASSERT_TRUE(menu->Enabled) << menu->Captions.join(u',').toStdString();
                 ASSERT_TRUE(WaitFor([&] { return *edited; })) << "the groups dialog did not open";
                 // The outer pointer is tested first, since it is still empty if the groups
                 // dialog's handler did not get as far as arming the inner watcher.
                 ASSERT_TRUE(*named && **named) << "no creation dialog opened";
             }},
        };
        for (const auto& creation : creations) {
            // Adds the entry's description to each failure in this round; the checks in the loop
            // are shared by the three ways and would not tell which one failed.
            SCOPED_TRACE(creation.Where);
            creation.Create(creation.Name);
            ASSERT_TRUE(WaitFor([&] {
                return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"),
                               {creation.Name}) == 1;
            })) << "the group was not created";
            const QString node = QStringLiteral("Groups\\") + creation.Name;
            for (TExplorer* window : {&first, &second}) {
                EXPECT_TRUE(WaitFor(
                    [&] {
                        // Name and picture are waited for together, so a node that is listed first
                        // and gets its picture a moment later still passes.
                        return TreeChildren(*window, QStringLiteral("Groups")).contains(creation.Name) &&
                               TreeShowsPicture(*window, node);
                    },
                    5000))
                    << (window == &first ? "the first" : "the second") << " window's tree lists "
                    << TreeChildren(*window, QStringLiteral("Groups")).join(u',').toStdString();
            }
        }

        // Opened from the list, the group stays where it is in the tree, once.
        second.Open(QStringLiteral("Groups"));
        ASSERT_TRUE(WaitFor([&] { return second.Shows(QStringLiteral("Groups\\Pier")); }))
            << second.Names().join(u',').toStdString();
        second.DoubleClickItem(QStringLiteral("Groups\\Pier"));
        ASSERT_TRUE(WaitFor([&] { return second.CurrentPath() == QStringLiteral("Groups\\Pier"); }))
            << second.CurrentPath().toStdString();
        // The count is already 1 at this point, so a wait for it would end at once. The pause
        // gives a second node, added late by opening the group, time to appear before the count is
        // taken.
        Pause(500);
        EXPECT_EQ(TreeChildren(second, QStringLiteral("Groups")).count(QStringLiteral("Pier")), 1)
            << TreeChildren(second, QStringLiteral("Groups")).join(u',').toStdString();
        // The other place a stray node could turn up: opening a path must find the existing node
        // under "Groups" and not add one at the top of the tree.
        EXPECT_FALSE(TreeTopLevel(second).contains(QStringLiteral("Pier")))
            << TreeTopLevel(second).join(u',').toStdString();
        EXPECT_TRUE(TreeShowsPicture(second, QStringLiteral("Groups\\Pier")));
    });
    EXPECT_EQ(code, 0);
}

// The state is recorded while the second question is being asked. That question's callback waits
// for the group to leave the list and both trees and copies what they show into the variables
// below; the run then checks the copies. Looking after the delete has finished would not show
// whether the views were updated before the question or after it.
TEST_F(GroupTreeScenario, ADeletedGroupLeavesEveryListAndTreeBeforeItsPhotosAreAskedAbout) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    // Shared between the callback, which is set up now, and the run, which fills them in later.
    // While either is null there are no windows to look at and the callback returns.
    TExplorer* firstWindow = nullptr;
    TExplorerForm* secondForm = nullptr;
    QStringList listedMeanwhile, firstTreeMeanwhile, secondTreeMeanwhile;
    Answer(QStringLiteral("Do you really want to delete group"), ID_OK);
    Answer(QStringLiteral("Scan collection and remove all pointers to group"), ID_OK, [&] {
        if (!firstWindow || !secondForm)
            return;
        TExplorer second(secondForm);
        // Until the group left each of them, the other groups still there.
        const auto without = [](const QStringList& names, const QString& gone, const QString& kept) {
            return !names.contains(gone) && names.contains(kept);
        };
        // The outcome is not checked here, because the copies taken next are checked in the test
        // body, where a failure can print the names. When the group stays, the wait runs out after
        // five seconds and the copies still hold it.
        WaitFor(
            [&] {
                return without(firstWindow->Names(), QStringLiteral("Groups\\Friends"),
                               QStringLiteral("Groups\\Family")) &&
                       without(TreeChildren(*firstWindow, QStringLiteral("Groups")),
                               QStringLiteral("Friends"), QStringLiteral("Family")) &&
                       without(TreeChildren(second, QStringLiteral("Groups")), QStringLiteral("Friends"),
                               QStringLiteral("Family"));
            },
            5000);
        // Taken inside the question's callback, so that they hold what was shown at that moment
        // and not what the views show once the delete is complete.
        listedMeanwhile = firstWindow->Names();
        firstTreeMeanwhile = TreeChildren(*firstWindow, QStringLiteral("Groups"));
        secondTreeMeanwhile = TreeChildren(second, QStringLiteral("Groups"));
    });
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        // Points at an object that lives as long as this lambda; it is cleared again at the end of
        // the run for that reason.
        firstWindow = &first;
        OpenTwoWindows(first, secondForm);
        ASSERT_NE(secondForm, nullptr);
        // The photo belongs to the group, so that the scan has something to clean.
        first.Open(Folder());
        JoinFriendsThroughProperties(first, photo);
        // A failed ASSERT in a helper leaves the helper and not this lambda. HasFatalFailure
        // passes the stop on, so the delete is not tried on a group the photo did not join.
        if (HasFatalFailure())
            return;
        const QString inGroup = InGroup();
        DeleteFriendsInGroups(first);
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(listedMeanwhile.contains(QStringLiteral("Groups\\Friends")))
            << listedMeanwhile.join(u',').toStdString();
        // Guards the check above it: an empty list would also be without "Friends". The group that
        // stays shows that the list was really filled when it was copied.
        EXPECT_TRUE(listedMeanwhile.contains(QStringLiteral("Groups\\Family")))
            << listedMeanwhile.join(u',').toStdString();
        EXPECT_FALSE(firstTreeMeanwhile.contains(QStringLiteral("Friends")))
            << firstTreeMeanwhile.join(u',').toStdString();
        EXPECT_FALSE(secondTreeMeanwhile.contains(QStringLiteral("Friends")))
            << secondTreeMeanwhile.join(u',').toStdString();
        EXPECT_TRUE(secondTreeMeanwhile.contains(QStringLiteral("Family")))
            << secondTreeMeanwhile.join(u',').toStdString();
        // Answering Ok starts the clean-up of the photos, and this waits for its result in the
        // photo's row. The group's own row is checked after it, so both ends of the link have to
        // be gone.
        ASSERT_TRUE(WaitFor([&] {
            return Counted(inGroup, {photo, QStringLiteral("[#Friends#]")}) == 0;
        })) << "the photo still names the group: "
            << CurrentCollection()
                   .Value(QStringLiteral("SELECT Groups FROM ImageTable WHERE FFileName = ?"), {photo})
                   .toString()
                   .toStdString();
        EXPECT_EQ(Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"),
                          {QStringLiteral("Friends")}),
                  0);
        // The object it points to ends with this lambda, so a callback coming later has to find
        // null and return.
        firstWindow = nullptr;
    });
    EXPECT_EQ(code, 0);
}

// Refusing the scan of the photos keeps the group whole: it is listed again, with its code, and its
// photos still belong to it.
TEST_F(GroupTreeScenario, ARefusedScanOfTheDeletedGroupsPhotosKeepsTheGroup) {
    // The same steps as the accepted delete, up to the second question, which gets Cancel here.
    // What is compared afterwards is the list, the tree, the group's code, the photo's row and the
    // photo's file: the places a half-done delete would leave different from each other.
    const QString photo = MakePhotos(Folder(), 1).front();
    Answer(QStringLiteral("Do you really want to delete group"), ID_OK);
    Answer(QStringLiteral("Scan collection and remove all pointers to group"), ID_CANCEL);
    const QString codeOf = QStringLiteral("SELECT GroupCode FROM Groups WHERE GroupName = 'Friends'");
    const QString inGroup = InGroup();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Read before the delete, to be compared after it. The name alone would not tell the old
        // group from a new one made under the same name with another code. It must not be empty,
        // or the comparison could pass for a group that is gone.
        const QString groupCode = CurrentCollection().Value(codeOf).toString();
        ASSERT_FALSE(groupCode.isEmpty());
        explorer.Open(Folder());
        JoinFriendsThroughProperties(explorer, photo);
        if (HasFatalFailure())
            return;
        DeleteFriendsInGroups(explorer);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Friends")); }, 10000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor(
            [&] {
                return TreeChildren(explorer, QStringLiteral("Groups")).contains(QStringLiteral("Friends"));
            },
            10000))
            << TreeChildren(explorer, QStringLiteral("Groups")).join(u',').toStdString();
        EXPECT_EQ(CurrentCollection().Value(codeOf).toString(), groupCode) << "the group is gone";
        EXPECT_EQ(Counted(inGroup, {photo, QStringLiteral("[#Friends#]")}), 1);
        // The group string inside the photo's file is separate from the database row checked
        // above, so it has to be looked at on its own.
        EXPECT_TRUE(GroupsInFile(photo).contains(QStringLiteral("[#Friends#]")))
            << GroupsInFile(photo).toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The group card's "Edit group", with a new text typed into one box (the name by default) and Ok; the
// card is closed afterwards.
void RenameInTheGroupsDialog(TExplorer& explorer, const QString& from, const QString& to,
                             const QString& box = GroupFormNames::EdName) {
    // Filled when the card opens, as the change dialog's watcher is armed from the card's handler.
    // The windows come in the order item menu, card, change dialog, and are closed in the reverse
    // order.
    auto edit = std::make_shared<std::shared_ptr<bool>>();
    const auto card = WhenWindowOpens(QStringLiteral("GroupInfo"), [&](QWidget* info) {
        *edit = WhenWindowOpens(QStringLiteral("ChangeGroup"), [&](QWidget* change) {
            QWidget* name = Child(change, box);
            ASSERT_NE(name, nullptr);
            Click(name);
            // Selecting the whole text first makes the typed text replace it. `to` must not be
            // empty: nothing would be typed then, and the old text would stay in the box.
            Key(name, Qt::Key_A, Qt::ControlModifier);
            Type(name, to);
            Click(Child(change, GroupFormNames::BtnOk));
        });
        Click(Child(info, QuickGroupInfoNames::BtnEdit));
        // The card's handler must not close the card while the change dialog opened from it is
        // still being filled in.
        WaitFor([&] { return **edit; }, 10000);
        // The card may already be gone after the change, so it is closed only if it is still on
        // the screen.
        if (info->isVisible())
            Click(Child(info, QuickGroupInfoNames::BtnOk));
    });
    const auto menu =
        explorer.ChooseFromItemMenu(QStringLiteral("Groups\\") + from, QStringLiteral("Properties"));
    ASSERT_TRUE(menu->Enabled) << menu->Captions.join(u',').toStdString();
    ASSERT_TRUE(WaitFor([&] { return *card; })) << "no group card opened";
    ASSERT_TRUE(*edit && **edit) << "the card's Edit group opened no dialog";
}

// The rename is done in the first window, and the second, which shows a folder, has to follow in
// its tree without losing its place. The test therefore looks at the names in both trees first and
// at the second tree's selection last, when the update that could have disturbed it is done.
TEST_F(GroupTreeScenario, AGroupRenamedInItsDialogIsRenamedInEveryListAndTreeThatStayAsTheyWere) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("change name of this group"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        TExplorerForm* secondForm = nullptr;
        OpenTwoWindows(first, secondForm);
        ASSERT_NE(secondForm, nullptr);
        TExplorer second(secondForm);
        ASSERT_TRUE(WaitFor([&] { return first.Shows(QStringLiteral("Groups\\Friends")); }));
        RenameInTheGroupsDialog(first, QStringLiteral("Friends"), QStringLiteral("Old friends"));
        ASSERT_TRUE(WaitFor([&] {
            return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"),
                           {QStringLiteral("Old friends")}) == 1;
        })) << "the group was not renamed";
        EXPECT_TRUE(WaitFor(
            [&] {
                // Both halves are needed: the new name must come and the old one must go, as a
                // list that adds an item without removing the old one would pass the first half.
                return first.Shows(QStringLiteral("Groups\\Old friends")) &&
                       !first.Shows(QStringLiteral("Groups\\Friends"));
            },
            5000))
            << "the list shows " << first.Names().join(u',').toStdString();
        for (TExplorer* window : {&first, &second}) {
            EXPECT_TRUE(WaitFor(
                [&] {
                    // One copy of the names for the three checks, so that they speak of the same
                    // moment. "Family" shows that the other groups are still listed and the tree
                    // was not just emptied.
                    const QStringList shown = TreeChildren(*window, QStringLiteral("Groups"));
                    return shown.contains(QStringLiteral("Old friends")) &&
                           !shown.contains(QStringLiteral("Friends")) &&
                           shown.contains(QStringLiteral("Family"));
                },
                5000))
                << (window == &first ? "the first" : "the second") << " window's tree lists "
                << TreeChildren(*window, QStringLiteral("Groups")).join(u',').toStdString();
        }
        // The second window's tree still shows its folder, selected.
        const TPathProvideTreeView* tree = second.Form().FolderTree();
        // The selection is compared by path. Either side may end in a slash or not, so both go
        // through WithoutSlash: "/a/Trip/" and "/a/Trip" count as the same folder.
        const Zarvik::TPathItem* selected = tree ? tree->SelectedItem() : nullptr;
        EXPECT_TRUE(selected && WithoutSlash(selected->GetPath()) == WithoutSlash(Folder()))
            << "the second tree selects "
            << (selected ? selected->GetPath().toStdString() : std::string("nothing"));
    });
    EXPECT_EQ(code, 0);
}

// A group renamed in the list with F2 or in its dialog: the keyword that was its name is renamed too, in
// the group, in the photos in it and in their files, so the next photo put in it gets the new keyword.
struct TRenamedGroupKeyWord {
    // Also becomes the last part of the test's name, so it must be unique among the values and
    // made of letters, digits and underscores, as GoogleTest demands.
    const char* Name;
    bool InDialog;
};

// GoogleTest finds this by its name and parameter type and uses it to print the value; without it
// a failure would show the bytes of the struct.
void PrintTo(const TRenamedGroupKeyWord& rename, std::ostream* out) {
    *out << rename.Name;
}

class RenamedGroupKeyWordScenario : public TScenario,
                                    public testing::WithParamInterface<TRenamedGroupKeyWord> {};

// The first photo joins before the rename and shows that the old keyword is replaced; the second
// joins after it and shows what the group hands out from then on. Each result is looked for in the
// group's row, the photo's row and the photo's file, since these are separate copies of the same
// word.
TEST_P(RenamedGroupKeyWordScenario, TheGroupsKeywordFollowsItsNameEverywhere) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    Answer(QStringLiteral("change name of this group"), ID_OK);
    const QString inGroup =
        QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ? AND instr(Groups, ?) > 0");
    // Empty parts are skipped, so an empty field gives an empty list and not one empty word, and a
    // spare space does no harm: "Friends " gives just "Friends".
    const auto words = [](const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); };
    const auto keyWordsOf = [&](const QString& photo) {
        return words(Stored(photo, QStringLiteral("KeyWords")).toString());
    };
    // Opens the folder itself, as the second call comes when the explorer is showing the groups.
    // The marker is built from the name: "Pals" becomes "[#Pals#]". It returns once the row has
    // the group; the keywords are waited for by the callers.
    const auto putInGroup = [&](TExplorer& explorer, const QString& photo, const QString& group) {
        explorer.Open(folder);
        QWidget* window = OpenProperties(explorer, QFileInfo(photo).fileName());
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, group);
        Click(Child(window, QStringLiteral("BtSave")));
        ASSERT_TRUE(WaitFor([&] {
            return Counted(inGroup, {photo, QStringLiteral("[#%1#]").arg(group)}) == 1;
        })) << "the photo did not join "
            << group.toStdString();
        Click(Child(window, QStringLiteral("BtDone")));
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        putInGroup(explorer, photos[0], QStringLiteral("Friends"));
        // The old keyword must be in the row and then in the file before the rename starts.
        // Otherwise "Pals" found later would not prove that an existing keyword was replaced.
        ASSERT_TRUE(WaitFor([&] { return keyWordsOf(photos[0]).contains(QStringLiteral("Friends")); }))
            << "the group gave the photo no keyword";
        ASSERT_TRUE(WaitFor([&] {
            return WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords") == u"Friends";
        })) << "the keyword did not reach the file";

        explorer.Open(QStringLiteral("Groups"));
        if (GetParam().InDialog)
            RenameInTheGroupsDialog(explorer, QStringLiteral("Friends"), QStringLiteral("Pals"));
        else
            RenameInList(explorer, QStringLiteral("Groups\\Friends"), QStringLiteral("Pals"));
        ASSERT_TRUE(WaitFor(
            [&] {
                return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = 'Pals'")) == 1;
            },
            10000))
            << "the group was not renamed";
        EXPECT_EQ(CurrentCollection()
                      .Value(QStringLiteral("SELECT GroupKW FROM Groups WHERE GroupName = 'Pals'"))
                      .toString(),
                  QStringLiteral("Pals"));
        // The whole list is compared, so "Friends" left beside "Pals" fails, as does "Pals" given
        // twice.
        EXPECT_TRUE(
            WaitFor([&] { return keyWordsOf(photos[0]) == QStringList{QStringLiteral("Pals")}; }, 10000))
            << "the photo's keywords: " << keyWordsOf(photos[0]).join(u' ').toStdString();
        EXPECT_TRUE(WaitFor(
            [&] { return WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords") == u"Pals"; },
            10000))
            << "the file's keywords: "
            << WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords").toStdString();
        EXPECT_TRUE(
            WaitFor([&] { return GroupsInFile(photos[0]).contains(QStringLiteral("[#Pals#]")); }, 10000))
            << GroupsInFile(photos[0]).toStdString();

        // This photo did not belong to the group when it was renamed, so its keyword can come only
        // from what the group now stores.
        putInGroup(explorer, photos[1], QStringLiteral("Pals"));
        EXPECT_TRUE(WaitFor([&] { return keyWordsOf(photos[1]) == QStringList{QStringLiteral("Pals")}; }))
            << "the next photo's keywords: " << keyWordsOf(photos[1]).join(u' ').toStdString();
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, RenamedGroupKeyWordScenario,
                         testing::Values(TRenamedGroupKeyWord{"F2InTheList", false},
                                         TRenamedGroupKeyWord{"GroupDialog", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// New keywords typed for a group in its dialog replace the ones it gave its photos, in the collection
// and in the files, as a rename does.
TEST_F(GroupTreeScenario, KeywordsChangedInTheGroupsDialogReachItsPhotos) {
    // The first photo joins the group and the second stays outside. It is there to show that the
    // change is limited to the group's own photos.
    const QStringList photos = MakePhotos(Folder(), 2);
    const auto keyWordsOf = [&](const QString& photo) {
        return Stored(photo, QStringLiteral("KeyWords")).toString().split(u' ', Qt::SkipEmptyParts);
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(Folder());
        JoinFriendsThroughProperties(explorer, photos[0]);
        if (HasFatalFailure())
            return;
        // The old keyword has to reach the file first, so that finding the new one there later
        // proves a replacement.
        ASSERT_TRUE(WaitFor([&] {
            return WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords") == u"Friends";
        })) << "the group's keyword did not reach the file";

        explorer.Open(QStringLiteral("Groups"));
        // The helper for renaming is used with another box: "Friends" still picks the group, and
        // "buddies" goes into the keywords. The name does not change, which is why the query below
        // can go on looking for "Friends".
        RenameInTheGroupsDialog(explorer, QStringLiteral("Friends"), QStringLiteral("buddies"),
                                GroupFormNames::MemKeywords);
        ASSERT_TRUE(WaitFor(
            [&] {
                return CurrentCollection()
                           .Value(QStringLiteral("SELECT GroupKW FROM Groups WHERE GroupName = 'Friends'"))
                           .toString() == QStringLiteral("buddies");
            },
            10000))
            << "the group's keywords were not stored";
        EXPECT_TRUE(
            WaitFor([&] { return keyWordsOf(photos[0]) == QStringList{QStringLiteral("buddies")}; }, 10000))
            << "the photo's keywords: " << keyWordsOf(photos[0]).join(u' ').toStdString();
        EXPECT_TRUE(WaitFor(
            [&] {
                return WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords") == u"buddies";
            },
            10000))
            << "the file's keywords: "
            << WindowsText(RealPhoto::ReadBack(photos[0]), "Exif.Image.XPKeywords").toStdString();
        // Looked at once, without a wait, because a wait for an empty list would succeed before
        // any change had a chance to arrive. By now the first photo's row and file have been
        // waited for.
        EXPECT_TRUE(keyWordsOf(photos[1]).isEmpty()) << "a photo outside the group changed";
    });
    EXPECT_EQ(code, 0);
}

// The photo carries the group string in its XMP, as the program writes it.
void GiveGroupsInFile(const QString& photo, const QString& groups) {
    // The metadata is read before it is changed because Exiv2 writes back what the image object
    // holds: without the read, the entries already in the file would be lost. A file that cannot
    // be opened or written makes Exiv2 throw.
    auto image = Exiv2::ImageFactory::open(photo.toStdString());
    image->readMetadata();
    image->xmpData()["Xmp.xmp.lumoria_groups"] = groups.toStdString();
    image->writeMetadata();
}

// Here the group comes from a photo's file and not from a dialog about groups. The test copies the
// photo in, answers the question about its group, and then expects the new group in the first
// window's list and in both trees, with neither window opened anew.
TEST_F(GroupTreeScenario, AGroupAPhotoBringsIntoTheCollectionShowsInTheTree) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Made in a folder of its own, so that the group is already in the file when the copy brings
    // it into "Trip". Writing the group into a photo already lying there could let the program
    // read the file without it.
    const QString photo = MakePhotos(HomePath(QStringLiteral("Incoming")), 1, 7).front();
    // The part between "[#" and "#]" is the group's name, the same form the membership query looks
    // for; "Boats" is what the database, list and trees are searched for below.
    GiveGroupsInFile(photo, QStringLiteral("${BOATS0000000001}[#Boats#]"));
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        TExplorerForm* secondForm = nullptr;
        OpenTwoWindows(first, secondForm);
        ASSERT_NE(secondForm, nullptr);
        TExplorer second(secondForm);
        // The photo comes into a watched folder; asked about its group, the user adds it.
        const auto asked = WhenWindowOpens(QStringLiteral("Replace group"), [](QWidget* dialog) {
            auto* add = qobject_cast<QRadioButton*>(Child(dialog, GroupReplaceControls::AddGroup));
            ASSERT_NE(add, nullptr);
            Click(add);
            Click(Child(dialog, GroupReplaceControls::OkButton));
        });
        // This is what sets things going, so the question's handler is armed before it.
        // QFile::copy does not overwrite and returns false when the target exists, which the
        // ASSERT would report.
        ASSERT_TRUE(QFile::copy(photo, Folder() + QStringLiteral("/Boat.jpg")));
        ASSERT_TRUE(WaitFor([&] { return *asked; })) << "the photo's group was never asked about";
        ASSERT_TRUE(WaitFor([&] {
            return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = ?"),
                           {QStringLiteral("Boats")}) == 1;
        })) << "the group was not added";
        EXPECT_TRUE(WaitFor([&] { return first.Shows(QStringLiteral("Groups\\Boats")); }, 5000))
            << "the list shows " << first.Names().join(u',').toStdString();
        for (TExplorer* window : {&first, &second})
            EXPECT_TRUE(WaitFor(
                [&] {
                    return TreeChildren(*window, QStringLiteral("Groups")).contains(QStringLiteral("Boats"));
                },
                5000))
                << (window == &first ? "the first" : "the second") << " window's tree lists "
                << TreeChildren(*window, QStringLiteral("Groups")).join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The groups dialog as the change dialog's "Edit related groups" opens it: the names it offers and
// whether it shows the keyword box.
TEST_F(GroupScenario, EditRelatedGroupsOffersEveryGroupButTheGroupItselfAndNoKeywordBox) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Both start with the value that fails the checks at the end: an empty list lacks "Friends",
    // and the box counts as shown. If the innermost dialog does not open, the test cannot pass by
    // default.
    QStringList offered;
    bool keywordBoxShown = true;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Groups"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Family")); }));
        // One holder for each watcher that is armed inside another window's handler. They are
        // filled as the windows open, card first and then change dialog, and are read at the end
        // to tell which step was not reached.
        auto edit = std::make_shared<std::shared_ptr<bool>>();
        auto related = std::make_shared<std::shared_ptr<bool>>();
        const auto card = WhenWindowOpens(QStringLiteral("GroupInfo"), [&](QWidget* info) {
            *edit = WhenWindowOpens(QStringLiteral("ChangeGroup"), [&](QWidget* change) {
                *related = WhenWindowOpens(QStringLiteral("EditGroupsList"), [&](QWidget* dialog) {
                    auto* available =
                        qobject_cast<QListWidget*>(Child(dialog, EditGroupsNames::LstAvaliableGroups));
                    ASSERT_NE(available, nullptr);
                    // The names are copied out while the dialog is open, because its widgets
                    // cannot be relied on once it is cancelled; the checks come after the run.
                    for (int row = 0; row < available->count(); ++row)
                        offered << available->item(row)->text();
                    keywordBoxShown = Child(dialog, EditGroupsNames::CbRemoveKeywords)->isVisible();
                    Click(Child(dialog, EditGroupsNames::BtnCancel));
                });
                // The links have no name of their own to look for here, so the one wanted is found
                // by its text among the links in the box of related groups.
                Zarvik::TWebLink* link = nullptr;
                for (auto* candidate :
                     Child(change, GroupFormNames::WllGroups)->findChildren<Zarvik::TWebLink*>())
                    if (candidate->Text() == QStringLiteral("Edit related groups"))
                        link = candidate;
                ASSERT_NE(link, nullptr) << "no link to edit the related groups";
                Click(link);
                // Each handler waits for the window it opened before closing its own, so the three
                // close from the inside out. The two Cancel buttons leave the group as it was.
                WaitFor([&] { return **related; }, 10000);
                Click(Child(change, GroupFormNames::BtnCancel));
            });
            Click(Child(info, QuickGroupInfoNames::BtnEdit));
            WaitFor([&] { return **edit; }, 10000);
            if (info->isVisible())
                Click(Child(info, QuickGroupInfoNames::BtnOk));
        });
        const auto menu =
            explorer.ChooseFromItemMenu(QStringLiteral("Groups\\Family"), QStringLiteral("Properties"));
        ASSERT_TRUE(menu->Enabled) << menu->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *card; })) << "no group card opened";
        ASSERT_TRUE(*edit && **edit) << "the card's Edit group opened no dialog";
        ASSERT_TRUE(*related && **related) << "Edit related groups opened no dialog";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(offered.contains(QStringLiteral("Friends"))) << offered.join(u',').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("Family"))) << "the group is offered as related to itself";
    EXPECT_FALSE(keywordBoxShown) << "the related groups offer to remove keywords";
}

// The search's group picker takes no keywords either; the item menu's Edit groups does, and keeps its box.
TEST_F(GroupScenario, TheKeywordBoxOfTheGroupsDialogShowsOnlyWhereTheGroupsBringKeywords) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Each starts as the opposite of what is expected at the end, so a dialog that does not open
    // cannot make its check pass.
    bool searchShowsBox = true, itemMenuShowsBox = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // Arms a watcher that notes whether the box is visible and cancels the dialog. `shown`
        // refers to the caller's variable, which outlives this function's call, so the handler can
        // still write to it later. It serves one dialog, so it is called again for the second.
        const auto lookAt = [](bool& shown) {
            return WhenWindowOpens(QStringLiteral("EditGroupsList"), [&shown](QWidget* dialog) {
                shown = Child(dialog, EditGroupsNames::CbRemoveKeywords)->isVisible();
                Click(Child(dialog, EditGroupsNames::BtnCancel));
            });
        };
        const auto fromMenu = lookAt(itemMenuShowsBox);
        const auto menu = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                  QStringLiteral("Collection Item/Groups/Edit groups"));
        ASSERT_TRUE(menu->Enabled) << menu->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *fromMenu; })) << "the item menu opened no groups dialog";

        // The search comes after the item menu's dialog has been handled. Both dialogs have the
        // same window name, so two watchers waiting at once could each take the wrong one.
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_NE(page, nullptr);
        QWidget* groups = Child(page, QStringLiteral("WlExtendedSearchGroupsHeader"));
        ASSERT_NE(groups, nullptr);
        ASSERT_TRUE(WaitFor([&] { return groups->isVisible() && groups->isEnabled(); }, 5000));
        const auto fromSearch = lookAt(searchShowsBox);
        Click(groups);
        ASSERT_TRUE(WaitFor([&] { return *fromSearch; })) << "the search opened no groups dialog";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(itemMenuShowsBox) << "the photos' groups lost the keyword box";
    EXPECT_FALSE(searchShowsBox) << "the search's groups offer to remove keywords";
}

// The bottom bar's "New group" comes with the groups and goes with them, without a click in the list.
TEST_F(GroupScenario, TheBottomBarOffersNewGroupExactlyWhileTheGroupsAreShown) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Looked up once and kept for all the places: what changes from place to place is whether
        // this button is visible.
        QWidget* create = explorer.Button(QStringLiteral("TbbCreateObject"));
        ASSERT_NE(create, nullptr);
        // The order matters, as each entry starts from the place before it. "Groups" comes twice,
        // so the button has to come back after it was hidden, and it is left once for a folder and
        // once for the persons.
        const struct {
            QString Place;
            bool Offered;
        } places[] = {
            {QStringLiteral("Groups"), true},
            {HomePath(QStringLiteral("Pictures/Trip")), false},
            {QStringLiteral("Groups"), true},
            {QStringLiteral("Persons"), false},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(place.Place.toStdString());
            explorer.Open(place.Place);
            // An EXPECT, so that a wrong place is reported and the ones after it are still tried.
            EXPECT_TRUE(WaitFor([&] { return create->isVisible() == place.Offered; }, 5000))
                << "New group " << (place.Offered ? "missing" : "still offered");
        }
    });
    EXPECT_EQ(code, 0);
}

// Right after a rename with F2 the keyboard is still in the list: Delete, pressed without a click,
// deletes the renamed item, for a group (whose rename asks first) as for a file.
struct TRenameThenDelete {
    // Name ends up in the test's name and must suit GoogleTest there. Group picks the kind of
    // item, and with it the place, the names and the questions to answer.
    const char* Name;
    bool Group;
};

class RenameThenDeleteScenario : public TScenario, public testing::WithParamInterface<TRenameThenDelete> {};

// The same steps run for a group and for a file: rename in the list, wait until the new name is
// listed and stored, then press Delete where the keyboard is. No click and no selection comes
// between the two, since either would put the keyboard in the list and hide what is being tested.
TEST_P(RenameThenDeleteScenario, DeleteRightAfterTheRenameDeletesTheRenamedItem) {
    const bool group = GetParam().Group;
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 2);
    // A group brings up three questions, one for the rename and two for the delete, while the file
    // has one, for the move to the trash.
    if (group) {
        Answer(QStringLiteral("Do you really want to change name of this group"), ID_OK);
        Answer(QStringLiteral("Do you really want to delete group"), ID_OK);
        Answer(QStringLiteral("Scan collection and remove all pointers to group"), ID_OK);
    } else {
        Answer(QStringLiteral("Move 1 item(s) to the trash?"), ID_YES);
    }
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // A group is listed with its place in front, "Groups\Friends", and a file by its bare
        // name. The edit box takes the bare name in both cases, so the text typed below differs
        // from `renamed` for the group.
        const QString item = group ? QStringLiteral("Groups\\Friends") : QStringLiteral("IMG_0001.jpg");
        const QString renamed = group ? QStringLiteral("Groups\\Pals") : QStringLiteral("renamed.jpg");
        explorer.Open(group ? QStringLiteral("Groups") : folder);
        RenameInList(explorer, item, group ? QStringLiteral("Pals") : QStringLiteral("renamed.jpg"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(renamed); }, 10000))
            << "the list shows " << explorer.Names().join(u',').toStdString();
        // The list showing the new name is not enough: the rename must also be in the database or
        // on the disk, or the later check that the renamed item is gone would pass for one that
        // never existed.
        if (group)
            ASSERT_EQ(Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = 'Pals'")), 1);
        else
            ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/renamed.jpg")));

        // The user's next key goes where the keyboard is once the window manager gave the window back
        // its activation after the question.
        explorer.WaitUntilListed();
        EXPECT_TRUE(explorer.KeyboardInList());
        // The key goes to whichever widget has the focus and not to the list by name. Sent
        // straight to the list, it would delete the item even if the rename had left the keyboard
        // elsewhere.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        Key(focused, Qt::Key_Delete);
        if (group)
            EXPECT_TRUE(WaitFor(
                [&] {
                    return Counted(QStringLiteral("SELECT COUNT(*) FROM Groups WHERE GroupName = 'Pals'")) ==
                           0;
                },
                10000))
                << "Delete did not delete the renamed group";
        else
            EXPECT_TRUE(
                WaitFor([&] { return !QFile::exists(folder + QStringLiteral("/renamed.jpg")); }, 10000))
                << "Delete did not delete the renamed file";
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, RenameThenDeleteScenario,
                         testing::Values(TRenameThenDelete{"Group", true}, TRenameThenDelete{"File", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
