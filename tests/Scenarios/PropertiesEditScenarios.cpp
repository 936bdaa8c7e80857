// A picture's collection information edited from the file list's menu, the properties window and the
// groups place, and read back where the user sees it.
#include "ExplorerWindowSupport.h"
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "UnitEditLinkForm.h"
#include "Zarvik.Controls.WebLink.h"
#include "uGroupFormLayout.h"

using namespace Scenario;

namespace {

// Drives the whole program through its windows, as a user would, and checks each edit in the
// places it has to reach: the collection's tables, the photo file, the file list and the folder
// tree. A scenario makes its photos and registers the answers to expected message boxes first,
// then passes its steps to RunProgram and checks the exit code. Most effects are polled with
// WaitFor, as they may arrive after the click. A failed ASSERT leaves just the lambda it stands
// in, so the checks after RunProgram still run.
QWidget* OpenTripProperties(TExplorer& explorer);

class PropertiesEditScenario : public TScenario {
protected:
    // The program on one photo with its properties window open; closed after the steps.
    int RunWithTripProperties(const std::function<void(QWidget* window)>& steps) {
        // The photo is made before the program starts, so it is there when the collection first
        // looks at the folder.
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            QWidget* window = OpenTripProperties(explorer);
            ASSERT_NE(window, nullptr) << "no properties window opened";
            // A failed ASSERT inside steps returns only from steps, so the window is still closed
            // by the click below.
            steps(window);
            Click(Child(window, QStringLiteral("BtDone")));
        });
    }

    // The program on one photo, at its Groups place, with the rename's question answered once.
    int RunAtTheGroupsPlace(const std::function<void(TExplorer&)>& steps) {
        MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
        // Only one question is provided for, so steps that rename more than one group have to
        // register further answers themselves.
        Answer(QStringLiteral("change name of this group"), ID_OK);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(QStringLiteral("Groups"));
            steps(explorer);
        });
    }
};

TEST_F(PropertiesEditScenario, CollectionItemMenuOfTheListRatesThePicture) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);

        // The slashes walk through the submenus: Collection Item, then Rating, then the entry 3.
        const auto choice = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                    QStringLiteral("Collection Item/Rating/3"));
        // Opened and Enabled are checked apart, so a failure tells a menu that never came up from
        // an entry that was not offered.
        ASSERT_TRUE(choice->Opened) << "no item menu opened";
        ASSERT_TRUE(choice->Enabled) << "not offered; the menu showed: "
                                     << choice->Captions.join(u',').toStdString();
        // The record is polled rather than read once, so the rating may be written after the menu
        // choice returns.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?"), {photo})
                       .toInt() == 3;
        })) << "the collection does not hold the rating";
    });
    EXPECT_EQ(code, 0);
}

// The group places the Groups list shows, by group name.
QStringList ListedGroups(const TExplorer& explorer) {
    QStringList names;
    // Names of group places look like "Groups\Family". The prefix is 7 characters long, so mid(7)
    // leaves "Family"; entries without the prefix are skipped.
    for (const QString& name : explorer.Names())
        if (name.startsWith(QStringLiteral("Groups\\")))
            names << name.mid(7);
    // Sorted like StoredGroups, so the two lists can be compared whatever order the view uses.
    names.sort();
    return names;
}

// The group names straight from the table, sorted because the query asks for no order. Comparing
// them with ListedGroups shows whether the view and the collection agree.
QStringList StoredGroups() {
    QStringList names;
    for (const auto& row : CurrentCollection().Rows(QStringLiteral("SELECT GroupName FROM Groups")))
        names << row.front().toString();
    names.sort();
    return names;
}

// F2 on the group, the new name typed into the list's editor and Enter; the rename asks once.
void RenameGroupInList(TExplorer& explorer, const QString& from, const QString& to) {
    // The item is found by its full place name, while the editor takes the bare group name:
    // "Groups\Family" is looked up and "Relatives" is typed.
    RenameInList(explorer, QStringLiteral("Groups\\") + from, to);
}

TEST_F(PropertiesEditScenario, ThreeGroupsRenamedInARowWithF2InTheGroupsList) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Three confirmations for the three good renames, then one message each for the name already
    // taken and the blank name. Asked() therefore stands at 3 after the loop, and the counts 4 and
    // 5 below rely on that.
    Answer(QStringLiteral("change name of this group"), ID_OK);
    Answer(QStringLiteral("change name of this group"), ID_OK);
    Answer(QStringLiteral("change name of this group"), ID_OK);
    Answer(QStringLiteral("already exists"), ID_OK);
    Answer(QStringLiteral("Enter group name"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Groups"));
        const QStringList before = StoredGroups();
        // The renames start from these two groups, so the collection must already have them when
        // the program opens.
        ASSERT_TRUE(before.contains(QStringLiteral("Family")) && before.contains(QStringLiteral("Friends")))
            << before.join(u',').toStdString();

        // The third rename starts from the result of the second, so it works only if the list
        // already carries the new name under which the item is looked up.
        const QStringList renames[] = {{QStringLiteral("Family"), QStringLiteral("Family & Relatives")},
                                       {QStringLiteral("Friends"), QStringLiteral("Old friends")},
                                       {QStringLiteral("Old friends"), QStringLiteral("Friends 2019")}};
        for (const QStringList& rename : renames) {
            RenameGroupInList(explorer, rename[0], rename[1]);
            // The table is checked before the list, so a failure shows whether the rename was not
            // stored or only not displayed.
            ASSERT_TRUE(WaitFor([&] { return StoredGroups().contains(rename[1]); }, 10000))
                << "not stored: " << rename[1].toStdString() << "; stored "
                << StoredGroups().join(u',').toStdString();
            // The next round must not begin until the list has dropped the old name and shows the
            // new one, because RenameGroupInList finds its item by the listed name.
            ASSERT_TRUE(WaitFor(
                [&] {
                    return ListedGroups(explorer).contains(rename[1]) &&
                           !ListedGroups(explorer).contains(rename[0]);
                },
                5000))
                << "the list shows " << ListedGroups(explorer).join(u',').toStdString();
        }
        // A name another group has is refused with a message, and nothing changes.
        RenameGroupInList(explorer, QStringLiteral("Friends 2019"), QStringLiteral("Family & Relatives"));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 4; }, 5000)) << "no message about the clash";
        // So is a blank name.
        RenameGroupInList(explorer, QStringLiteral("Friends 2019"), QStringLiteral("  "));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 5; }, 5000)) << "no message about the blank name";
        // Something that must not happen cannot be waited for, so this gives a wrongly accepted
        // name half a second to show up before the lists are read.
        Pause(500);
        EXPECT_TRUE(StoredGroups().contains(QStringLiteral("Friends 2019")));
        EXPECT_TRUE(ListedGroups(explorer).contains(QStringLiteral("Friends 2019")))
            << ListedGroups(explorer).join(u',').toStdString();
        // Built from the groups found at the start, so other groups have to survive too. "Old
        // friends" is not in it: a leftover of the middle name would fail the comparison, as would
        // a duplicate.
        QStringList expected = before;
        expected.removeAll(QStringLiteral("Family"));
        expected.removeAll(QStringLiteral("Friends"));
        expected << QStringLiteral("Family & Relatives") << QStringLiteral("Friends 2019");
        expected.sort();
        EXPECT_EQ(StoredGroups(), expected);
        EXPECT_EQ(ListedGroups(explorer), expected);
    });
    EXPECT_EQ(code, 0);
}

// The names the folder tree shows under its node of all groups.
QStringList GroupsInTree(TExplorer& explorer) {
    // Sorted so that the text in failure messages does not depend on the tree's order.
    QStringList names = TreeChildren(explorer, QStringLiteral("Groups"));
    names.sort();
    return names;
}

TEST_F(PropertiesEditScenario, AGroupRenamedWithF2InTheGroupsListIsRenamedInTheFolderTree) {
    const int code = RunAtTheGroupsPlace([&](TExplorer& explorer) {
        // Family has to be in the tree before the rename. Otherwise its absence afterwards could
        // just mean that the tree had not been filled yet.
        ASSERT_TRUE(WaitFor([&] { return GroupsInTree(explorer).contains(QStringLiteral("Family")); }))
            << "the tree shows " << GroupsInTree(explorer).join(u',').toStdString();
        RenameGroupInList(explorer, QStringLiteral("Family"), QStringLiteral("Relatives"));
        ASSERT_TRUE(WaitFor([&] { return StoredGroups().contains(QStringLiteral("Relatives")); }, 10000));
        EXPECT_TRUE(WaitFor(
            [&] {
                // Read once per attempt, so both conditions are judged on the same state of the
                // tree.
                const QStringList shown = GroupsInTree(explorer);
                return shown.contains(QStringLiteral("Relatives")) &&
                       !shown.contains(QStringLiteral("Family"));
            },
            5000))
            << "the tree shows " << GroupsInTree(explorer).join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, AGroupRenamedWithF2KeepsTheCellsOfTheGroupsList) {
    const int code = RunAtTheGroupsPlace([&](TExplorer& explorer) {
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Friends")); }));
        // Lets the layout come to rest, so the sizes taken next are not those of a list still
        // being arranged.
        Pause(500);
        // Friends is measured although Family is renamed: its own caption stays the same, so a
        // different cell size can only come from the list's layout.
        const QSize cell = explorer.ItemRect(QStringLiteral("Groups\\Friends")).size();
        const QSize icon = explorer.List().iconSize();
        RenameGroupInList(explorer, QStringLiteral("Family"), QStringLiteral("Relatives"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Relatives")); }, 10000))
            << explorer.Names().join(u',').toStdString();
        // The new name may appear before the list has finished arranging itself; measuring at once
        // could miss a late change of the cells.
        Pause(500);
        EXPECT_EQ(explorer.ItemRect(QStringLiteral("Groups\\Friends")).size(), cell);
        EXPECT_EQ(explorer.List().iconSize(), icon);
    });
    EXPECT_EQ(code, 0);
}

// The photo's date in the collection, as whole days.
int StoredDay(const QString& photo) {
    // The column is a day count with the time as its fraction, and the conversion to int cuts the
    // time off: 44562.75 becomes 44562. Two times on the same day therefore compare equal.
    return int(CurrentCollection()
                   .Value(QStringLiteral("SELECT DateToAdd FROM ImageTable WHERE FFileName = ?"), {photo})
                   .toDouble());
}

TEST_F(PropertiesEditScenario, ADateSavedInPropertiesReachesTheFileAndRefreshInfoKeepsIt) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const QString taken = RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal");
    // The steps below count on 2021 as the starting year, since one press of Up must give 2022.
    ASSERT_TRUE(taken.startsWith(QStringLiteral("2021:"))) << taken.toStdString();
    int savedDay = 0;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);
        // Taken before the window opens; the wait after Save recognises the stored change by its
        // difference from this value.
        const int loadedDay = StoredDay(photo);

        const auto choice =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Properties"));
        ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        QWidget* window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* date = qobject_cast<QDateEdit*>(Child(window, QStringLiteral("DateEdit")));
        ASSERT_TRUE(save && date);
        // Being enabled is not enough: the year must also be the photo's own, so the key press
        // does not step a date shown before the picture's data arrived.
        ASSERT_TRUE(WaitFor([&] { return date->isEnabled() && date->date().year() == 2021; }))
            << "the date reads " << date->date().toString(Qt::ISODate).toStdString();
        // The year, one up, as the user steps it with the arrow key.
        date->setFocus(Qt::TabFocusReason);
        // Up changes whichever section is current, so without this the day or the month could be
        // stepped instead of the year.
        date->setCurrentSection(QDateTimeEdit::YearSection);
        Key(date, Qt::Key_Up);
        ASSERT_EQ(date->date().year(), 2022);
        ASSERT_TRUE(save->isEnabled()) << "a new date does not offer Save";
        Click(save);
        ASSERT_TRUE(WaitFor([&] { return StoredDay(photo) != loadedDay; })) << "the collection kept the date";
        savedDay = StoredDay(photo);
        // A year up is 365 days, or 366 when a 29 February lies between. None does between a day
        // in 2021 and the same day in 2022, so the lower bound is met exactly.
        EXPECT_GE(savedDay - loadedDay, 365);
        // The collection and the file are separate targets of the save, so the record being right
        // says nothing about the tag; the file gets its own wait.
        EXPECT_TRUE(WaitFor([&] {
            return RealPhoto::ReadBack(photo)
                .Tag("Exif.Photo.DateTimeOriginal")
                .startsWith(QStringLiteral("2022:"));
        })) << "the file says "
            << RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").toStdString();
        Click(Child(window, QStringLiteral("BtDone")));

        // Re-reading the file's information gives the saved date back, not the old one.
        const auto refresh =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled) << refresh->Captions.join(u',').toStdString();
        // A refresh that keeps the date leaves nothing in the record to wait for. The fixed pause
        // gives it time to start, and the wait for the collection then covers the rest of its
        // work.
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(StoredDay(photo), savedDay);
    });
    EXPECT_EQ(code, 0);
    // Skipping 4 characters drops the year: "2022:06:05 10:20:30" leaves ":06:05 10:20:30", so
    // month, day and time must be as they were.
    EXPECT_EQ(RealPhoto::ReadBack(photo).Tag("Exif.Photo.DateTimeOriginal").mid(4), taken.mid(4))
        << "only the year was changed";
}

// The first picture's properties window, from the trip folder once the collection settled.
QWidget* OpenTripProperties(TExplorer& explorer) {
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded with
    // ADD_FAILURE and a null window is returned. Callers have to check for null before they use
    // the window.
    if (!WaitForCollectionToSettle()) {
        ADD_FAILURE() << "the collection never settled";
        return nullptr;
    }
    explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
    return OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
}

// The links as the record keeps them, in one text and in their shown order. A link named Alpha
// with the value 1 is stored as "[0]{Alpha}1;", so comparing the whole text checks names, values
// and order at once.
QString StoredLinks(const QString& photo) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT Links FROM ImageTable WHERE FFileName = ?"), {photo})
        .toString();
}

TEST_F(PropertiesEditScenario, ALinkMovedUpCanBeSavedAndANamelessOneIsRefused) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    // Meant for the nameless link alone; the two named links and the reordering are expected to
    // ask nothing.
    Answer(QStringLiteral("Enter link name"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* window = OpenTripProperties(explorer);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        ASSERT_NE(save, nullptr);
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        // The page can be open before its controls are ready, and a click on a disabled link would
        // do nothing.
        ASSERT_TRUE(WaitFor([&] { return Child(window, QStringLiteral("WlAddLink"))->isEnabled(); }));

        AddLink(window, QString(), QStringLiteral("1"), true);
        // Checked without a wait, so the message must have been answered by the time AddLink
        // returns.
        EXPECT_EQ(Asked().size(), 1u) << "no message about the nameless link";
        EXPECT_TRUE(ShownLinks(window).isEmpty());
        AddLink(window, QStringLiteral("Alpha"), QStringLiteral("1"));
        AddLink(window, QStringLiteral("Beta"), QStringLiteral("2"));
        ASSERT_EQ(ShownLinks(window).size(), 2);
        ASSERT_TRUE(save->isEnabled());
        Click(save);
        ASSERT_TRUE(WaitFor([&] { return StoredLinks(photo) == QStringLiteral("[0]{Alpha}1;[0]{Beta}2;"); }))
            << StoredLinks(photo).toStdString();
        // Save has to go grey first. Only then does its being enabled further down prove that the
        // new order alone counts as a change.
        ASSERT_TRUE(WaitFor([&] { return !save->isEnabled() && ShownLinks(window).size() == 2; }));

        // Set up before the right click, because the choice has to be waiting when the menu opens.
        const auto moved = ChooseFromNextMenu(QStringLiteral("Move up"));
        // Index 1 is Beta, the second link; moving it up has to put it before Alpha.
        Click(ShownLinks(window).at(1), QPoint(8, 8), Qt::RightButton);
        ASSERT_TRUE(WaitFor([&] { return moved->Opened; }, 5000)) << "the link has no menu";
        ASSERT_TRUE(moved->Enabled) << moved->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor(
            [&] {
                // The size is tested first, so indexing is skipped while the links are being
                // rebuilt and the list may be empty.
                return ShownLinks(window).size() == 2 &&
                       ShownLinks(window)[0]->Text() == QStringLiteral("Beta");
            },
            5000));
        ASSERT_TRUE(save->isEnabled()) << "a new order does not offer Save";
        Click(save);
        // Each value must travel with its name: Beta keeps 2 and Alpha keeps 1, only their order
        // is swapped.
        EXPECT_TRUE(WaitFor([&] { return StoredLinks(photo) == QStringLiteral("[0]{Beta}2;[0]{Alpha}1;"); }))
            << StoredLinks(photo).toStdString();
        Click(Child(window, QStringLiteral("BtDone")));
    });
    EXPECT_EQ(code, 0);
}

// The scenario below takes 1 for private and 0 for public. An empty column also converts to 0, so
// it reads as public.
int StoredAccess(const QString& photo) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT Access FROM ImageTable WHERE FFileName = ?"), {photo})
        .toInt();
}

TEST_F(PropertiesEditScenario, APrivatePictureIsMadePublicAgainWhereItIsListed) {
    // Two photos, so the folder still has one to list when the first is hidden.
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        const auto hide = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                  QStringLiteral("Collection Item/Private"));
        ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u',').toStdString();
        // The folder is opened again only after the record is private; a listing made earlier
        // could still rightly contain the picture.
        ASSERT_TRUE(WaitFor([&] { return StoredAccess(photos[0]) == 1; }))
            << "the picture did not become private";
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        EXPECT_FALSE(explorer.Shows(QStringLiteral("IMG_0001.jpg"))) << "a private picture is listed";

        // The list's "Show private photos" brings it back, where it can be made public.
        const auto show =
            explorer.ChooseFromItemMenu(QString(), QStringLiteral("View settings/Show private photos"));
        ASSERT_TRUE(show->Enabled) << show->Captions.join(u',').toStdString();
        // The setting makes the list load again, so each attempt first waits for the listing to be
        // complete and then looks for the picture.
        ASSERT_TRUE(WaitFor([&] {
            return explorer.WaitUntilListed() && explorer.Shows(QStringLiteral("IMG_0001.jpg"));
        })) << explorer.Names().join(u',').toStdString();
        const auto reveal = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                    QStringLiteral("Collection Item/Public"));
        ASSERT_TRUE(reveal->Enabled) << reveal->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return StoredAccess(photos[0]) == 0; })) << "the picture stayed private";
    });
    EXPECT_EQ(code, 0);
}

// The photo's own groups, as another program reads them.
QString GroupsInFile(const QString& photo) {
    // The key is matched by its ending, whatever prefix stands before it. The first match is
    // returned, and a photo without such a key gives an empty string, so callers can use
    // contains() without a check.
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
    for (auto it = file.Xmp.cbegin(); it != file.Xmp.cend(); ++it)
        if (it.key().endsWith(QStringLiteral("lumoria_groups")))
            return it.value();
    return {};
}

TEST_F(PropertiesEditScenario, AGroupRenamedInTheGroupsListIsRenamedInThePhotosToo) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    Answer(QStringLiteral("change name of this group"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* window = OpenTripProperties(explorer);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, QStringLiteral("Family"));
        Click(Child(window, QStringLiteral("BtSave")));
        Click(Child(window, QStringLiteral("BtDone")));
        // The file must hold the group before it is renamed, or there would be nothing to update.
        // The closing "#]" matters: "[#Family#]" does not match "[#Family & Relatives#]", so the
        // old and new names cannot be confused.
        ASSERT_TRUE(WaitFor([&] { return GroupsInFile(photo).contains(QStringLiteral("[#Family#]")); }))
            << "the photo holds the groups " << GroupsInFile(photo).toStdString();

        explorer.Open(QStringLiteral("Groups"));
        RenameGroupInList(explorer, QStringLiteral("Family"), QStringLiteral("Family & Relatives"));
        // The record is checked before the photo, so a failure tells which of the two kept the old
        // name.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                .Value(QStringLiteral("SELECT Groups FROM ImageTable WHERE FFileName = ?"), {photo})
                .toString()
                .contains(QStringLiteral("[#Family & Relatives#]"));
        })) << "the record keeps the old name";
        EXPECT_TRUE(WaitFor([&] {
            return GroupsInFile(photo).contains(QStringLiteral("[#Family & Relatives#]"));
        })) << "the photo holds the groups "
            << GroupsInFile(photo).toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, AGroupWithoutANameIsRefusedWhereItIsCreated) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("Enter group name"), ID_OK);
    // A count is never negative, so if the run stops before the groups are counted, the comparison
    // at the end fails instead of passing by chance.
    int groupsBefore = -1;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        groupsBefore = CurrentCollection().Value(QStringLiteral("SELECT COUNT(*) FROM Groups")).toInt();
        QWidget* window = OpenProperties(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        OpenPropertiesPage(window, QStringLiteral("Groups"));
        // Shared with the callback by value, so the flag still exists if the dialog opens after
        // these steps have been left early.
        auto stayed = std::make_shared<bool>(false);
        // Registered before the button is clicked, since a modal dialog may keep that click from
        // returning until it is closed. The callback presses OK on the empty name, notes whether
        // the dialog is still there, and then cancels so that the steps can go on.
        const auto dialog = WhenWindowOpens(QStringLiteral("Create new group"), [stayed](QWidget* form) {
            Click(Child(form, GroupFormNames::BtnOk));
            *stayed = form->isVisible();
            Click(Child(form, GroupFormNames::BtnCancel));
        });
        QWidget* create = Child(window, QStringLiteral("BtnNewGroup"));
        ASSERT_TRUE(WaitFor([&] { return create->isEnabled(); }));
        Click(create);
        // The flag turns true through the callback, so stayed is read only after the dialog has
        // been dealt with.
        ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no creation dialog opened";
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "no message about the empty name";
        EXPECT_TRUE(*stayed) << "the dialog closed on an empty name";
        Click(Child(window, QStringLiteral("BtDone")));
    });
    EXPECT_EQ(code, 0);
    // Counted again after the program has ended, so a group stored as late as its closing would be
    // noticed as well.
    EXPECT_EQ(CurrentCollection().Value(QStringLiteral("SELECT COUNT(*) FROM Groups")).toInt(), groupsBefore);
    for (const QString& name : StoredGroups())
        EXPECT_FALSE(name.trimmed().isEmpty()) << "a group without a name was stored";
}

TEST_F(PropertiesEditScenario, ARatingForAnUnreadablePictureIsNotDroppedSilently) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString corrupt = HomePath(QStringLiteral("Pictures/Trip/corrupt.jpg"));
    {
        // The block closes the file and so writes it out before the program starts to read the
        // folder.
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first bytes are those of a JPEG, but plain text follows, so the file looks like a
        // picture and cannot be decoded. The space after \xE0 also ends the hex escape.
        file.write(QByteArray("\xFF\xD8\xFF\xE0 not a picture at all ") + QByteArray(4000, 'x'));
    }
    Answer(QStringLiteral("can not be read"), ID_OK);
    // The refused edit is still there when the window closes: the user lets it go.
    Answer(QStringLiteral("save the changes"), ID_NO);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("corrupt.jpg")); }))
            << explorer.Names().join(u',').toStdString();
        QWidget* window = OpenProperties(explorer, QStringLiteral("corrupt.jpg"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        QWidget* rating = Child(window, QStringLiteral("RatingEdit"));
        ASSERT_TRUE(save && rating);
        ASSERT_TRUE(WaitFor([&] { return rating->isEnabled() && rating->isVisible(); }));
        Pause(1500); // the picture's loading gives up
        // With steps 16 pixels wide, x = 3 * 16 + 8 = 56 is the middle of the fourth one, which
        // covers 48 to 63.
        Click(rating, QPoint(3 * 16 + 8, 8));
        ASSERT_TRUE(save->isEnabled()) << "a rating does not offer Save";
        Click(save);
        // Exactly one message at this point: the question about saving the changes belongs to the
        // closing of the window and must not have come yet.
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "Save said nothing";
        EXPECT_TRUE(save->isEnabled()) << "the edit was dropped";
        Click(Child(window, QStringLiteral("BtDone")));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, TheGroupsCannotBeChangedWhileSeveralPicturesAreSaved) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QWidget* window = OpenPropertiesOfTheFirstTwo(explorer);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        auto* keywords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("KeyWordsMemo")));
        ASSERT_TRUE(save && keywords);
        ASSERT_TRUE(WaitFor([&] { return keywords->isEnabled(); }));
        OpenPropertiesPage(window, QStringLiteral("Groups"));
        const QStringList groupControls = {QStringLiteral("LstAvaliableGroups"),
                                           QStringLiteral("lstCurrentGroups"), QStringLiteral("BtnAddGroup"),
                                           QStringLiteral("BtnRemoveGroup")};
        // Enabled before the save, so finding them disabled during it can only be the save's
        // doing, and the last loop can check that they come back.
        for (const QString& name : groupControls)
            ASSERT_TRUE(Child(window, name)->isEnabled()) << name.toStdString();
        OpenPropertiesPage(window, QStringLiteral("General"));
        Click(keywords);
        Type(keywords, QStringLiteral(" harbour"));
        ASSERT_TRUE(save->isEnabled()) << "new keywords do not offer Save";

        // What the user could reach while the save runs, the other fields locked, and lets the window's
        // events through.
        bool saving = true;
        bool sawTheSave = false;
        QStringList reachable;
        QTimer look;
        // A timer with interval 0 fires on every pass of the event loop, so it looks each time the
        // save lets events through.
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            // Save and the keywords both being locked marks the middle of a save. Looks taken
            // before or after it are ignored, because the group controls may rightly be enabled
            // then.
            if (!saving || save->isEnabled() || keywords->isEnabled())
                return;
            sawTheSave = true;
            for (const QString& name : groupControls)
                if (Child(window, name)->isEnabled() && !reachable.contains(name))
                    reachable << name;
        });
        look.start();
        // The save runs inside this click, so the timer's looks happen before it returns. Clearing
        // saving and stopping the timer afterwards ends the observation.
        Click(save);
        saving = false;
        look.stop();
        // Without a single look during the save, reachable would be empty for the wrong reason and
        // the next check would pass without proving anything.
        ASSERT_TRUE(sawTheSave) << "the save let no event through";
        EXPECT_TRUE(reachable.isEmpty()) << "enabled while saving: " << reachable.join(u',').toStdString();
        // The second picture is read, so a save that stopped after the first one would fail here.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                .Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE FFileName = ?"), {photos[1]})
                .toString()
                .contains(QStringLiteral("harbour"));
        })) << "the keywords were not saved";
        for (const QString& name : groupControls)
            EXPECT_TRUE(Child(window, name)->isEnabled()) << "not enabled again: " << name.toStdString();
        Click(Child(window, QStringLiteral("BtDone")));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, ThePropertiesWindowOpensInTheMiddleOfTheScreenTheFirstTime) {
    const int code = RunWithTripProperties([](QWidget* window) {
        ASSERT_NE(window->screen(), nullptr);
        // The available geometry leaves out taskbars, and the frame geometry includes the title
        // bar, so the comparison covers what the user sees.
        const QRect screen = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        // Centred as it was made; its pages' contents may make it taller once shown.
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 4)
            << "the window is at " << frame.x() << "," << frame.y() << " on a screen " << screen.width()
            << " wide";
        EXPECT_TRUE(screen.contains(frame)) << "the window is at " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << "x" << frame.height();
        // A window centred exactly has half the free height above it; a quarter is enough here,
        // since it may have grown after it was placed. On a screen 1040 high with a frame of 640,
        // 400 is free, so the top gap must be at least 100.
        EXPECT_GE(frame.top() - screen.top(), (screen.height() - frame.height()) / 4)
            << "the window is at the top, " << frame.y();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, TheAddLinkWindowOpensInTheMiddleOfTheScreen) {
    const int code = RunWithTripProperties([](QWidget* window) {
        OpenPropertiesPage(window, QStringLiteral("Additional"));
        ASSERT_TRUE(WaitFor([&] { return Child(window, QStringLiteral("WlAddLink"))->isEnabled(); }));
        Click(Child(window, QStringLiteral("WlAddLink")));
        QWidget* editor = WaitForWindow(QStringLiteral("TFormEditLink"), 5000);
        ASSERT_NE(editor, nullptr) << "Add link opened no editor";
        ASSERT_NE(editor->screen(), nullptr);
        const QRect screen = editor->screen()->availableGeometry();
        const QRect frame = editor->frameGeometry();
        // A few pixels are allowed, since the centre of a rectangle is rounded to whole pixels.
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 4)
            << "the editor is at " << frame.x() << "," << frame.y() << " on a screen " << screen.width()
            << " wide";
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 4)
            << "the editor is at " << frame.x() << "," << frame.y() << " on a screen " << screen.height()
            << " high";
        Click(Child(editor, EditLinkFormNames::BtnCancel));
        // A timeout of 0 makes each call a single look, so null means that the editor is gone; the
        // outer wait repeats it for up to 5 seconds.
        EXPECT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("TFormEditLink"), 0); }, 5000));
    });
    EXPECT_EQ(code, 0);
}

// Group info hides itself before it opens Edit group, so no window is active then.
TEST_F(PropertiesEditScenario, TheEditGroupWindowOpensInTheMiddleOfTheScreen) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Groups"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Groups\\Family")); }))
            << explorer.Names().join(u',').toStdString();
        // Filled in while the editor is open and judged after it has closed, so the checks below
        // must follow the wait for edited.
        QRect frame;
        QRect screen;
        // Both callbacks are registered before the menu choice, as the windows open one from the
        // other: the card's Edit button brings up the editor, which has to be measured and
        // cancelled without further steps from here.
        auto edited = WhenWindowOpens(QStringLiteral("Edit group"), [&](QWidget* editor) {
            ASSERT_NE(editor->screen(), nullptr);
            screen = editor->screen()->availableGeometry();
            frame = editor->frameGeometry();
            Click(Child(editor, QStringLiteral("BtnCancel")));
        });
        auto card = WhenWindowOpens(QStringLiteral("Group info"),
                                    [](QWidget* info) { Click(Child(info, QStringLiteral("BtnEdit"))); });
        const auto choice =
            explorer.ChooseFromItemMenu(QStringLiteral("Groups\\Family"), QStringLiteral("Properties"));
        ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        // Waited for in the order the windows open, so a failure names the first one that is
        // missing.
        ASSERT_TRUE(WaitFor([&] { return *card; }, 5000)) << "no group card opened";
        ASSERT_TRUE(WaitFor([&] { return *edited; }, 5000)) << "Edit group opened no window";
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 4)
            << "Edit group is at " << frame.x() << "," << frame.y() << " on a screen " << screen.width()
            << " wide";
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 4)
            << "Edit group is at " << frame.x() << "," << frame.y() << " on a screen " << screen.height()
            << " high";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, EveryPageCaptionShowsWholeAtTheSmallestWidth) {
    const int code = RunWithTripProperties([](QWidget* window) {
        // The narrowest width the window allows is the hardest case for the captions; the height
        // is left alone.
        window->resize(window->minimumWidth(), window->height());
        auto* pages = qobject_cast<QTabWidget*>(Child(window, QStringLiteral("PcMain")));
        ASSERT_NE(pages, nullptr);
        QTabBar* bar = pages->tabBar();
        // The resize may take effect later, and the tabs must be measured at the final width.
        ASSERT_TRUE(WaitFor([&] { return window->width() == window->minimumWidth(); }, 5000));
        Pause(300);
        ASSERT_EQ(bar->count(), 5);
        for (int i = 0; i < bar->count(); ++i) {
            // A tab that reaches past the bar's own rectangle is cut off, even if its caption
            // would fit its width.
            const QRect tab = bar->tabRect(i);
            EXPECT_TRUE(bar->rect().contains(tab)) << "the page " << bar->tabText(i).toStdString()
                                                   << " is cut off at a width of " << window->width();
            // The ampersand marks the shortcut letter and is not drawn, so "&General" is measured
            // as "General". A tab narrower than its text would have to shorten it. tabText returns
            // a copy, so removing the character leaves the tab unchanged.
            EXPECT_GE(tab.width(), QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i).remove(u'&')))
                << "the caption " << bar->tabText(i).toStdString() << " is shortened";
        }
        // QTabBar has its scroll arrows as tool button children even when they are not needed, so
        // their visibility is tested and not their existence.
        for (const QWidget* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << "the pages need scroll arrows";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(PropertiesEditScenario, AHigherPropertiesWindowGivesTheHeightToItsPages) {
    const int code = RunWithTripProperties([](QWidget* window) {
        QWidget* picture = Child(window, QStringLiteral("ImMain"));
        QWidget* comment = Child(window, QStringLiteral("CommentMemo"));
        QWidget* pages = Child(window, QStringLiteral("PcMain"));
        // Gives a widget's lower edge in the window's coordinates, so widgets with different
        // parents can be compared.
        const auto bottom = [window](QWidget* widget) {
            return widget->mapTo(window, QPoint(0, widget->height())).y();
        };
        EXPECT_LE(bottom(comment), bottom(picture) + 2) << "the comment reaches below the picture";
        const int commentHeight = comment->height();
        const int pagesHeight = pages->height();
        window->resize(window->width(), window->height() + 150);
        // Either height may change first. Waiting for both possibilities lets the wrong one fail
        // in the checks below with its numbers, not as a timeout.
        ASSERT_TRUE(WaitFor(
            [&] { return pages->height() != pagesHeight || comment->height() != commentHeight; }, 5000));
        EXPECT_EQ(comment->height(), commentHeight);
        // Of the 150 pixels added, at least 140 must go to the pages; the remaining 10 leave room
        // for the layout's rounding and spacing.
        EXPECT_GE(pages->height(), pagesHeight + 140);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
