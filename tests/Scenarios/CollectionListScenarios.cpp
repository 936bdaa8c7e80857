// The collection's entry edited in the list of collections and in the window its panel's title opens,
// its preview options, and what the explorer lists once another collection is chosen.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"
#include "ExplorerSearchSupport.h"

#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uFormDBPreviewSize.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <algorithm>

using namespace Scenario;

namespace {

// Answer is given this text to reply to the message, and the message's whole content is compared
// with it at the end, so it has to be the full wording and not a fragment.
const QString EmptyNameText = QStringLiteral("Enter collection name!");

// The name the tests expect for the collection in the documents folder before any rename. It is
// built from LoginName(), so a login of "tester" gives "Photos - tester" and the rows are found
// under whatever account runs the tests.
QString FirstTitle() {
    return QStringLiteral("Photos - %1").arg(LoginName());
}

// The way the user applies the edit of the collection's entry.
enum class TApplyWay { ApplyLink, EnterInTheName, SaveTheList, SaveTheCollectionWindow };

// Name becomes the last part of the test's name, so it must be unique among the values and made of
// letters, digits or underscores.
struct TApply {
    const char* Name;
    TApplyWay Way;
};

// GoogleTest finds this overload through the namespace of TApply, so the two must stay in the same
// one. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const TApply& apply, std::ostream* out) {
    *out << apply.Name;
}

class EmptyCollectionName : public TScenario, public testing::WithParamInterface<TApply> {};

// A name of blanks is refused with a message; the entry stays open with all that was typed, and the
// name typed then is stored with the description typed before.
TEST_P(EmptyCollectionName, IsRefusedAndWhatWasTypedStays) {
    const TApply& apply = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(EmptyNameText, ID_OK);
    // These three are filled in while the window is open and checked after the program has ended,
    // when its widgets can no longer be asked. Starting from false and empty texts, they fail the
    // checks if the edit is not reached.
    bool stillOpen = false;
    QString nameLeft;
    QString descriptionLeft;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // One edit serves both windows, since each is searched for fields and buttons of the same
        // names. A failed ASSERT in here leaves just this lambda, not the test.
        const auto edit = [&](QWidget* window) {
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("EdTitle"));
            auto* description = window->findChild<QLineEdit*>(QStringLiteral("EdDescription"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(description, nullptr);
            // The description is changed before the refused attempt, so that there is unsaved
            // typing which the refusal could lose.
            Retype(description, QStringLiteral("Family pictures"));
            Retype(name, QStringLiteral("   "));
            switch (apply.Way) {
            case TApplyWay::ApplyLink:
                Click(Child(window, TFormLinkItemSelector::ApplyName));
                break;
            case TApplyWay::EnterInTheName:
                Key(name, Qt::Key_Return);
                break;
            // Both windows have a save button of the same name, so the two cases share a click.
            // Which window is meant was settled by the branch on apply.Way below, which opens it.
            case TApplyWay::SaveTheList:
            case TApplyWay::SaveTheCollectionWindow:
                Click(Child(window, TFormLinkItemSelector::SaveName));
                break;
            }
            const bool told = WaitFor([&] { return !Asked().empty(); }, 10000);
            EXPECT_TRUE(told) << "the empty name was taken";
            // An entry that closes shortly after the message would still be visible at once, so it
            // gets some time before its state is read.
            Pause(300);
            stillOpen = window->isVisible() && name->isVisible();
            nameLeft = name->text();
            descriptionLeft = description->text();
            // Without the message, or with the entry gone, there is nothing sensible to type the
            // second name into. A window still open is closed, so that the program is not left
            // waiting in it.
            if (!told || !stillOpen) {
                if (window->isVisible())
                    Click(Child(window, TFormLinkItemSelector::CloseName));
                return;
            }
            // Just the name is typed again. The description stored later is therefore the one
            // typed before the refusal, which shows that it survived.
            Retype(name, QStringLiteral("My Photos"));
            Click(Child(window, TFormLinkItemSelector::SaveName));
        };
        if (apply.Way == TApplyWay::SaveTheCollectionWindow) {
            // The edit is registered before the click, because the window it waits for comes up as
            // a result of that click. The flag behind opened is polled afterwards.
            const auto opened = WhenWindowOpens(QStringLiteral("Edit collection"), edit);
            Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::TitleName));
            ASSERT_TRUE(WaitFor([&] { return *opened; }, 20000)) << "the collection's window did not open";
            return;
        }
        // Here the entry is a row inside the dialog. It has to be opened first, as edit then looks
        // for the name and description fields among the dialog's children.
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            ASSERT_NE(OpenTheRow(dialog, FirstTitle(), TLinkListEditorDatabases::CompactLinkName), nullptr);
            edit(dialog);
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    // Exactly one message also means that "My Photos" was taken without another. The ASSERT stops
    // the test before Asked()[0] is read from an empty list.
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Request.Content, EmptyNameText);
    EXPECT_TRUE(stillOpen) << "the entry closed";
    EXPECT_EQ(nameLeft, QStringLiteral("   "));
    EXPECT_EQ(descriptionLeft, QStringLiteral("Family pictures"));
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    QStringList titles;
    for (const auto& info : list) {
        titles << info->Title;
        // The entry is recognised by its file, in absolute form, because its title is the very
        // thing that was changed.
        if (QFileInfo(info->Path).absoluteFilePath() == DocumentsCollection()) {
            EXPECT_EQ(info->Title, QStringLiteral("My Photos"));
            EXPECT_EQ(info->Description, QStringLiteral("Family pictures"));
        }
    }
    // A refused name could have slipped into the list trimmed to nothing or as the three blanks
    // typed, so both forms are looked for.
    EXPECT_FALSE(titles.contains(QString())) << titles.join(u',').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("   "))) << titles.join(u',').toStdString();
}

// The last argument names each test after its value, as in "TheApplyLink"; without it GoogleTest
// would number them and a failure would not tell the way of applying.
INSTANTIATE_TEST_SUITE_P(
    CollectionList, EmptyCollectionName,
    testing::Values(TApply{"TheApplyLink", TApplyWay::ApplyLink},
                    TApply{"EnterInTheName", TApplyWay::EnterInTheName},
                    TApply{"SaveOfTheList", TApplyWay::SaveTheList},
                    TApply{"SaveOfTheCollectionWindow", TApplyWay::SaveTheCollectionWindow}),
    [](const testing::TestParamInfo<TApply>& info) { return std::string(info.param.Name); });

class CollectionListScenario : public TScenario {};

// The two number boxes of the preview options take digits only, as the program's other number boxes
// do, and show the value they store once the user leaves them.
TEST_F(CollectionListScenario, ThePreviewOptionsNumberBoxesTakeDigitsOnly) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Box is "size" or "quality"; the loop below takes whatever is not "size" for the quality box.
    struct TStep {
        const char* Box;
        QString Typed;
        QString Shown; // once the box is left; empty: as it was before the typing
    };
    // The steps run in this order on the same two boxes, each starting from what the one before
    // left. "abc" has no digit and changes nothing, 1000 comes down to 500, 7 goes up to 50, and
    // "3x0" loses its x and gives 300. Quality 0 becomes 1 and "9-5" becomes 95. The last step of
    // each box decides the stored values checked at the end, so a step added after them changes
    // those too.
    const TStep steps[] = {
        {"size", QStringLiteral("abc"), QString()},
        {"size", QStringLiteral("1000"), QStringLiteral("500")},
        {"size", QStringLiteral("7"), QStringLiteral("50")},
        {"size", QStringLiteral("3x0"), QStringLiteral("300")},
        {"quality", QStringLiteral("0"), QStringLiteral("1")},
        {"quality", QStringLiteral("9-5"), QStringLiteral("95")},
    };
    // One line for each step goes into both lists, with the box and the typed text in it, so
    // comparing the lists as a whole still shows which step went wrong.
    QStringList shown;
    QStringList expected;
    // Set after the OK click, so it stays false if the preview window did not open or an ASSERT in
    // its handler ended it early. The collection file is then not read.
    bool stored = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            Zarvik::TWebLink* preview =
                OpenTheRow(dialog, FirstTitle(), TLinkListEditorDatabases::PreviewLinkName);
            ASSERT_NE(preview, nullptr);
            const auto options = WhenWindowOpens(QStringLiteral("Preview settings"), [&](QWidget* window) {
                auto* size = window->findChild<QComboBox*>(PreviewSizeControls::CbDBImageSize);
                auto* quality = window->findChild<QComboBox*>(PreviewSizeControls::CbDBJpegquality);
                // lineEdit() is null for a combo box that cannot be typed into, so this also makes
                // sure that both boxes are editable before the loop uses them.
                ASSERT_TRUE(size && quality && size->lineEdit() && quality->lineEdit());
                for (const TStep& step : steps) {
                    QComboBox* box = QString::fromLatin1(step.Box) == u"size" ? size : quality;
                    // Read before the typing, as it is the expected text of a step whose Shown is
                    // empty.
                    const QString before = box->currentText();
                    Retype(box->lineEdit(), step.Typed);
                    // Tab moves the focus off the box, which is when its value is put in range.
                    // Read earlier, the box could still show the 7 as typed instead of 50.
                    Key(box->lineEdit(), Qt::Key_Tab);
                    Pause(100);
                    shown << QStringLiteral("%1 %2: %3")
                                 .arg(QString::fromLatin1(step.Box), step.Typed, box->currentText());
                    expected << QStringLiteral("%1 %2: %3")
                                    .arg(QString::fromLatin1(step.Box), step.Typed,
                                         step.Shown.isEmpty() ? before : step.Shown);
                }
                Click(Child(window, PreviewSizeControls::BtnOk));
                stored = true;
            });
            Click(preview);
            EXPECT_TRUE(WaitFor([&] { return *options; }, 20000)) << "the preview options did not open";
            // The list is left with Close and not Save, so the values found in DBSettings later
            // must have been stored by OK in the preview window.
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, expected);
    ASSERT_TRUE(stored);
    // Read from the collection file after the program has ended, so the values are those really
    // written, not those a box displays: 300 from "3x0" and 95 from "9-5".
    const TCollectionFile collection(DocumentsCollection());
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT ThImageSize FROM DBSettings")).toInt(), 300);
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT DBJpegCompressionQuality FROM DBSettings")).toInt(),
              95);
}

// The place the explorer shows when the user chooses another collection.
struct TShownPlace {
    const char* Name;
    bool Search;   // a search in the collection for the pictures' names; else the calendar
    bool Selected; // all its items selected (Ctrl+A)
};

void PrintTo(const TShownPlace& place, std::ostream* out) {
    *out << place.Name;
}

class PlaceShownAtASwitch : public TScenario, public testing::WithParamInterface<TShownPlace> {};

// The place is listed again from the chosen collection, which holds none of the pictures.
TEST_P(PlaceShownAtASwitch, IsListedFromTheChosenCollection) {
    const TShownPlace& place = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        // A fatal failure inside a helper ends the helper alone, so the result is asked for here
        // before going on with an explorer that may not be set up.
        if (HasFailure())
            return;
        if (place.Search) {
            // The mode is chosen before the search is started, so that the search runs in the
            // collection. "IMG" is how the names of the generated pictures begin.
            ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
            SearchFor(explorer, QStringLiteral("IMG"));
        } else {
            explorer.Open(QStringLiteral("Date"));
        }
        // The list must hold something before the switch; otherwise finding it empty afterwards
        // would prove nothing.
        ASSERT_TRUE(
            WaitFor([&] { return explorer.WaitUntilListed() && explorer.Names().size() >= 1; }, 20000))
            << explorer.Names().join(u',').toStdString();
        // Remembered to be compared after the switch: a list that is empty because the explorer
        // went to another place must not pass.
        const QString shown = explorer.CurrentPath();
        if (place.Selected) {
            explorer.Select(explorer.Names().front());
            explorer.Key(Qt::Key_A, Qt::ControlModifier);
            // Waits until as many rows are selected as there are names, so that the switch really
            // meets a full selection.
            ASSERT_TRUE(WaitFor(
                [&] { return explorer.Form().ItemList().SelectedRows().size() == explorer.Names().size(); },
                5000));
        }
        SwitchToCollection(explorer, TripsTitle);
        // The switch itself is confirmed first and the emptied list after it, so a failure tells
        // which of the two did not happen.
        ASSERT_TRUE(WaitFor([&] { return IsCurrent(TripsCollection()); }, 10000)) << "no switch";
        EXPECT_TRUE(WaitFor([&] { return explorer.WaitUntilListed() && explorer.Names().isEmpty(); }, 20000))
            << "the list still shows " << explorer.Names().join(u',').toStdString();
        EXPECT_EQ(explorer.CurrentPath(), shown);
    });
    EXPECT_EQ(code, 0);
}

// The two flags are Search and Selected, in that order; the four values cover both places, each
// with and without a selection.
INSTANTIATE_TEST_SUITE_P(CollectionList, PlaceShownAtASwitch,
                         testing::Values(TShownPlace{"ASearchResult", true, false},
                                         TShownPlace{"ASearchResultAllSelected", true, true},
                                         TShownPlace{"TheCalendar", false, false},
                                         TShownPlace{"TheCalendarAllSelected", false, true}),
                         [](const testing::TestParamInfo<TShownPlace>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace

namespace {

class CollectionTitleScenario : public TScenario {};

// findChildren goes through the whole widget tree and returns hidden links too, so a row counts
// here for as long as its link exists. Its order is what the comparison of rowsAdded relies on.
QStringList RowTitles(QWidget* dialog) {
    QStringList titles;
    for (auto* link : dialog->findChildren<Zarvik::TWebLink*>(QStringLiteral("RowLink")))
        titles << link->Text();
    return titles;
}

// Two copies of the user's collection (each carries its name) are added with "Open existing": each
// gets a name of its own and the user is told; a rename to a name in the list is refused. After Save
// every collection is in the list, and the collection arrow's menu shows them all and its "Edit".
TEST_F(CollectionTitleScenario, CollectionsOfOneNameAllStayInTheList) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString first = HomePath(QStringLiteral("Documents/Copy one.lumoria"));
    const QString second = HomePath(QStringLiteral("Documents/Other/Copy two.lumoria"));
    // The original keeps the plain name, the first copy gets " (2)" and the second " (3)", so this
    // is the row of the copy in Documents/Other.
    const QString second2 = FirstTitle() + QStringLiteral(" (3)");
    // One answer for each copy added and a third for the refused rename, in the order in which the
    // messages are expected.
    Answer(QStringLiteral("is added as"), ID_OK);
    Answer(QStringLiteral("is added as"), ID_OK);
    Answer(QStringLiteral("already holds a collection named"), ID_OK);
    QStringList rowsAdded;
    std::shared_ptr<TMenuChoice> menu;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Comes before the copying, because QFile::copy takes this one file alone and the copies
        // can hold no more than what is in it by then.
        ASSERT_TRUE(CheckpointOutside(DocumentsCollection()));
        // QFile::copy does not create folders, so the one for the second copy has to exist first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(second).absolutePath()));
        ASSERT_TRUE(QFile::copy(DocumentsCollection(), first));
        ASSERT_TRUE(QFile::copy(DocumentsCollection(), second));
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            for (const QString& file : {first, second}) {
                // Counted before the click, so that the wait below is for one more message and is
                // not met by the one for the file before.
                const size_t asked = Asked().size();
                const auto picked = WhenFileDialogOpens(file);
                Click(Child(dialog, QStringLiteral("ActionOpen")));
                EXPECT_TRUE(WaitFor([&] { return *picked && Asked().size() == asked + 1; }, 20000))
                    << "the user was not told of the name " << file.toStdString() << " is added under";
                Pause(300);
            }
            rowsAdded = RowTitles(dialog);
            // If adding failed, the row with " (3)" may not exist. The dialog is closed without
            // saving, which lets the program come to its end.
            if (HasFailure()) {
                Click(Child(dialog, TFormLinkItemSelector::CloseName));
                return;
            }
            ASSERT_NE(OpenTheRow(dialog, second2, QStringLiteral("WlIcon")), nullptr);
            auto* title = qobject_cast<QLineEdit*>(Child(dialog, QStringLiteral("EdTitle")));
            ASSERT_NE(title, nullptr);
            // Types the name the first row already holds, which Apply must refuse with the third
            // message: two were for the added copies.
            Retype(title, FirstTitle());
            Click(Child(dialog, TFormLinkItemSelector::ApplyName));
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 3; }, 10000)) << "the taken name was accepted";
            // The same field is used again after the refusal, so the row has to have stayed open
            // with it.
            Retype(title, QStringLiteral("Second copy"));
            Click(Child(dialog, TFormLinkItemSelector::ApplyName));
            Pause(300);
            Click(Child(dialog, TFormLinkItemSelector::SaveName));
        });
        OpenTheListOfCollections(explorer, listed);
        if (HasFailure())
            return;
        Pause(500);
        // Asked for before the click that opens the menu. The result is held by a pointer outside
        // the lambda, so its captions can still be read after the program has ended.
        menu = LookAtNextMenu();
        Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::ArrowName));
        EXPECT_TRUE(WaitFor([&] { return menu->Opened; }, 10000)) << "the collection menu did not open";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rowsAdded, (QStringList{FirstTitle(), FirstTitle() + QStringLiteral(" (2)"), second2}));
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    QStringList stored;
    for (const auto& info : list)
        stored << info->Title + QStringLiteral(" = ") + QFileInfo(info->Path).absoluteFilePath();
    // Title and file are compared together and in order, so names swapped between two collections
    // would show as well as a missing one.
    EXPECT_EQ(stored, (QStringList{FirstTitle() + QStringLiteral(" = ") + DocumentsCollection(),
                                   FirstTitle() + QStringLiteral(" (2) = ") + first,
                                   QStringLiteral("Second copy = ") + second}));
    // menu is still null if the lambda returned early, and the loop below reads through it.
    ASSERT_TRUE(menu);
    for (const QString& caption : {FirstTitle(), FirstTitle() + QStringLiteral(" (2)"),
                                   QStringLiteral("Second copy"), QStringLiteral("Edit")})
        EXPECT_TRUE(menu->Captions.contains(caption))
            << caption.toStdString() << " not in " << menu->Captions.join(u',').toStdString();
}

// "Create new" asks for the file where the collections are made, the documents folder.
TEST_F(CollectionTitleScenario, CreateNewAsksInTheDocumentsFolder) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    QString shown;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            const auto asked = WhenWindowOpens(QStringLiteral("QFileDialog"), [&](QWidget* window) {
                auto* files = qobject_cast<QFileDialog*>(window);
                ASSERT_NE(files, nullptr);
                // The folder is noted before the dialog is rejected, while it can still be asked.
                shown = files->directory().absolutePath();
                auto* buttons = qobject_cast<QDialogButtonBox*>(Child(window, QStringLiteral("buttonBox")));
                ASSERT_NE(buttons, nullptr);
                // The button that cancels is found by its role, so neither its caption nor the
                // language of the dialog matters.
                for (QAbstractButton* button : buttons->buttons())
                    if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole)
                        Click(button);
            });
            Click(Child(dialog, QStringLiteral("ActionCreate")));
            EXPECT_TRUE(WaitFor([&] { return *asked; }, 20000)) << "no file was asked for";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(
        shown,
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
}

// Remove on a collection's row asks first: No keeps the row, Yes takes it off the list; saving
// then offers to delete its file, and No keeps the file.
TEST_F(CollectionTitleScenario, RemoveAsksBeforeTakingACollectionOffTheList) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    QStringList afterNo;
    QStringList afterYes;
    // The first two answers match the same question, so their order counts: No, then Yes, as in
    // the loop over false and true below. The third is for the question about files that comes
    // after Save.
    Answer(QStringLiteral("remove the collection \"") + TripsTitle, ID_NO);
    Answer(QStringLiteral("remove the collection \"") + TripsTitle, ID_YES);
    Answer(QStringLiteral("delete files below"), ID_NO);
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            for (const bool yes : {false, true}) {
                const size_t asked = Asked().size();
                // The row is opened and its link fetched anew in each pass. If it is not found the
                // loop ends, yet Save is still clicked, so the dialog does not stay open.
                Zarvik::TWebLink* remove = OpenTheRow(dialog, TripsTitle, TFormLinkItemSelector::RemoveName);
                if (!remove)
                    break;
                Click(remove);
                EXPECT_TRUE(WaitFor([&] { return Asked().size() == asked + 1; }, 10000))
                    << "Remove asked nothing";
                // A row taken off goes once its animation has ended.
                if (yes)
                    WaitFor([&] { return !RowTitles(dialog).contains(TripsTitle); }, 10000);
                else
                    Pause(500);
                (yes ? afterYes : afterNo) = RowTitles(dialog);
            }
            Click(Child(dialog, TFormLinkItemSelector::SaveName));
        });
        OpenTheListOfCollections(explorer, listed);
        // The question about the file follows the saving, so it is waited for here while the
        // program still runs. It is the third, after the two from Remove.
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 3; }, 10000))
            << "saving did not offer to delete the file";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(afterNo.contains(TripsTitle)) << "No took the collection off the list";
    EXPECT_FALSE(afterYes.contains(TripsTitle)) << "Yes kept the collection in the list";
    EXPECT_TRUE(QFileInfo::exists(TripsCollection())) << "the file went although the user kept it";
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    // Checks the list as stored, since a row gone from the dialog does not yet mean that the
    // removal was saved.
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& info) {
        return info->Title == TripsTitle;
    })) << "the saved list still holds the collection";
}

} // namespace
