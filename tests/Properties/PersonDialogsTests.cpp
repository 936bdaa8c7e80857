// The person picker, the person dialog with its name check and suggestions, on the test's collection.
#include "PropertiesTestSupport.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uExplorerPersonsProvider.h"
#include "uFaceDetection.h"
#include "uFormCreatePerson.h"
#include "uFormInterfaces.h"
#include "uFormPersonSuggest.h"
#include "uFormSelectPerson.h"
#include "uImageEditorManager.h"
#include "uJpegUtils.h"
#include "uPeopleRepository.h"
#include "uPersonEditor.h"
#include "uPropertiesFormRegistration.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace Zarvik;

namespace {

// Stands for the window that adds a picture to the collection: gives the item the next ID, or none.
class TFakeAddItemForm : public TDBForm, public ICollectionAddItemForm {
public:
    QString GetFormID() const override { return QStringLiteral("FakeAddItem"); }
    // An ID of 0 plays a user who cancelled the add; any other value plays a picture that was
    // stored.
    void Execute(TMediaItem& item) override {
        ++Calls;
        item.ID = NextID;
    }
    // Ties the widget's life to its interface; deleteLater puts the deletion off until control is
    // back in an event loop.
    void InterfaceDestroyed() override { deleteLater(); }
    // Static because the form is created through the form registry, out of the test's reach. The
    // values outlive each form, so a test sets them before it relies on them.
    static inline int Calls = 0;
    static inline qint32 NextID = 0;
};

// Keeps the order of the collection, so comparing the result checks the sorting as well as the
// matches. The items have to be TPersonItem objects.
QStringList Names(const TPathItemCollection& persons) {
    QStringList names;
    for (int i = 0; i < persons.Count(); ++i)
        names.append(dynamic_cast<TPersonItem*>(persons[i])->PersonName());
    return names;
}

// Call it before a blocking Execute: the timer then fires from the event loop which that call
// runs.
void Inside(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

} // namespace

// --- pure rules ---

TEST(PersonPickerRules, TheFilterIsAWildcardMaskOverNameAndComment) {
    struct TCase {
        const char* Name;
        const char* Filter;
        const char* Person;
        const char* Comment;
        bool Matches;
    };
    // The cases turn on whether the filter has a wildcard of its own. "nn" has none and is
    // searched for anywhere, while "a*" is taken as the whole mask and so must match from the
    // first letter, which leaves Hanna out.
    const TCase cases[] = {
        {"a plain filter matches anywhere", "nn", "Anna", "", true},
        {"in the comment too", "sister", "Anna", "My Sister", true},
        {"letter case ignored", "ANN", "anna", "", true},
        {"a star makes the whole mask", "a*", "Anna", "", true},
        {"a star anchors the start", "a*", "Hanna", "", false},
        {"a question mark is one letter", "?anna*", "Hanna", "", true},
        {"the dot rule lets *.* take a name without a dot", "*.*", "Anna", "", true},
        {"an empty filter takes all", "", "Bob", "", true},
        {"no match", "zed", "Anna", "friend", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PersonMatchesFilter(QString::fromUtf8(c.Person), QString::fromUtf8(c.Comment),
                                      QString::fromUtf8(c.Filter)),
                  c.Matches);
    }
    // The mask is lower-cased in both cases, but stars are put around the text just when it has no
    // wildcard: "Ab" gives *ab*, "A*" stays a*.
    EXPECT_EQ(PersonFilterMask(QStringLiteral("Ab")), QStringLiteral("*ab*"));
    EXPECT_EQ(PersonFilterMask(QStringLiteral("A*")), QStringLiteral("a*"));
    // A comment of blanks alone adds no line, so the row has two lines instead of three.
    EXPECT_EQ(PersonRowText(QStringLiteral("Anna"), QStringLiteral("  "), QStringLiteral("Photos: 2")),
              QStringLiteral("Anna\nPhotos: 2"));
    EXPECT_EQ(PersonRowText(QStringLiteral("Anna"), QStringLiteral("Sister"), QStringLiteral("Photos: 2")),
              QStringLiteral("Anna\nSister\nPhotos: 2"));
}

TEST(PersonNameRules, TheStatusOfACheck) {
    struct TCase {
        const char* Name;
        const char* Typed;
        QStringList Found;
        TNameStatusIcon Icon;
        const char* Text;
        bool Ok;
    };
    const QStringList both{QStringLiteral("Anna"), QStringLiteral("Hanna")};
    // An equal name turns the icon to Invalid whatever its letter case, but OK is refused just for
    // an exact match: "anna" may be saved next to "Anna". The text keeps its {0} placeholder here,
    // because the count is returned in a field of its own.
    const TCase cases[] = {
        {"nobody", "Zed", {}, TNameStatusIcon::Ok, "Person name is unique!", true},
        {"similar names", "ann", both, TNameStatusIcon::Warning, "{0} person(s) are found with similar name!",
         true},
        {"the same name in other letters", "anna", both, TNameStatusIcon::Invalid,
         "Person name already in use!", true},
        {"the same name", "Anna", both, TNameStatusIcon::Invalid, "Person name already in use!", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TNameCheckStatus status = NameCheckStatus(QString::fromUtf8(c.Typed), c.Found);
        EXPECT_EQ(status.Icon, c.Icon);
        EXPECT_EQ(status.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(status.Count, c.Found.size());
        EXPECT_EQ(status.OkEnabled, c.Ok);
    }
}

TEST(PersonNameRules, ThePopUpStacksItsLinks) {
    // With two links and a line height of 18, the first line is left free, so the links start at
    // 18 and 36, each 16 high and 224 wide. They end at 54, the separator follows at 55 and the
    // closing link at 57, within a height of 75.
    const TSuggestLayout layout = SuggestLayout(2, 226, 18);
    EXPECT_EQ(layout.Height, 18 * 2 + 18 + 21);
    ASSERT_EQ(layout.PersonLinks.size(), 2u);
    EXPECT_EQ(layout.PersonLinks[0], QRect(2, 18, 224, 16));
    EXPECT_EQ(layout.PersonLinks[1], QRect(2, 36, 224, 16));
    EXPECT_EQ(layout.CloseLink, QRect(2, 57, 224, 16));
    EXPECT_EQ(layout.SeparatorTop, 55);
    // The face spans 50 to 150 both ways. The first rectangle ends at 10 and is passed over; the
    // second spans 40 to 240 and holds it.
    EXPECT_EQ(HeadAndShouldersRect({QRect(0, 0, 10, 10), QRect(40, 40, 200, 200)}, QRect(50, 50, 100, 100)),
              QRect(40, 40, 200, 200));
    // This rectangle overlaps the face but ends at 60, so it does not hold it, and a null
    // rectangle is the answer.
    EXPECT_TRUE(HeadAndShouldersRect({QRect(0, 0, 60, 60)}, QRect(50, 50, 100, 100)).isNull());
}

// --- on a collection ---

class PersonDialogs : public TPropertiesTest {
protected:
    void SetUp() override {
        TPropertiesTest::SetUp();
        // The tests get their pickers from the form registry, so the forms have to be registered
        // before a test body runs.
        RegisterPropertiesFormInterfaces();
        FPeople = FContext->PeopleRepository();
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT can leave its dialog open. Such dialogs are
        // closed while the base fixture still stands.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TFormCreatePerson*>(widget) || qobject_cast<TFormFindPerson*>(widget))
                widget->close();
        Flush();
        TPropertiesTest::TearDown();
    }

    qint32 NewPerson(const QString& name, const QString& comment = QString(), bool withPicture = false) {
        TPerson person;
        person.Name = name;
        person.Comment = comment;
        if (withPicture) {
            TJPEGImage jpeg(Jpeg(Noise(60, 80, 3)));
            person.SetImage(&jpeg);
        }
        const qint32 id = FPeople->CreatePerson(person);
        EXPECT_GT(id, 0);
        return id;
    }
    // In edit mode, current is the name the edited person already has, which is left out of the
    // result.
    QStringList Similar(const QString& name, bool editMode = false, const QString& current = QString()) {
        TPathItemCollection persons;
        FindSimilarPersons(*FContext, name, editMode, current, persons);
        return Names(persons);
    }
    // The picker lists persons named on a photo.
    void NameOnPhoto(qint32 personId, int x = 10) {
        // The photo is made on first use and shared by later calls in the same test, so all
        // persons named this way are on one picture.
        if (FPhoto == 0)
            FPhoto = AddPicture(WritePicture(QStringLiteral("named.jpg"), 320, 240));
        // The area is given in pixels of the full picture, so FullWidth and FullHeight must agree
        // with the 320 x 240 file.
        TPersonArea area;
        area.X = x;
        area.Width = 20;
        area.Height = 20;
        area.FullWidth = 320;
        area.FullHeight = 240;
        area.ImageID = FPhoto;
        area.PersonID = personId;
        ASSERT_TRUE(FPeople->AddPersonToPhoto(nullptr, area));
    }
    // Counts the rows by SQL in the collection file instead of asking the repository, so a person
    // created by mistake shows up as an extra row.
    int PersonRows() { return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(); }

    // Shows the dialog and waits until its name box has the focus: entering the box disables OK and
    // restarts the check, so a focus that arrived after a check's answer would take OK back.
    static void ShowForTyping(TFormCreatePerson& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.WedName()->hasFocus(); }))
            << "the name box never got the focus";
    }

    // Types the name and waits for the check's answer.
    static void CheckTyped(TFormCreatePerson& dialog, const QString& name) {
        // setText does not emit textEdited, the signal of a user's typing, so the check is started
        // by a direct call and the test need not wait for the typing delay.
        dialog.WedName()->setText(name);
        dialog.CheckName();
        // The answer arrives later through the event loop. One more pass after it delivers what is
        // still queued, so callers see the settled state of the button, the status and the pop-up.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.IsChecking(); }));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<IPeopleRepository> FPeople;
    // 0 until NameOnPhoto has made the picture.
    qint32 FPhoto = 0;
};

TEST_F(PersonDialogs, SimilarNamesComeExactFirstAtMostFive) {
    for (const char* name : {"Anna", "Hanna", "Joanna", "Annabel", "Marianne", "anna maria", "Bob"})
        NewPerson(QString::fromUtf8(name));
    // Six of the seven names contain "ann". Sorted without regard to letter case, Marianne comes
    // sixth and falls to the limit of five.
    EXPECT_EQ(Similar(QStringLiteral("ann")),
              (QStringList{"Anna", "anna maria", "Annabel", "Hanna", "Joanna"}));
    EXPECT_EQ(Similar(QStringLiteral("ANNA")).first(), QStringLiteral("Anna"));
    // The edited person's own name is left out. Marianne has "anne" but not "anna", so four names
    // remain.
    EXPECT_EQ(Similar(QStringLiteral("anna"), true, QStringLiteral("Anna")),
              (QStringList{"anna maria", "Annabel", "Hanna", "Joanna"}));
}

TEST_F(PersonDialogs, SpecialCharactersMatchThemselves) {
    // The names come with decoys: read as a wildcard, the percent sign in "0%" would also find
    // "1005 Bob", and the underscore in "a_" would also find "axb".
    for (const char* name : {"Say \"hi\"", "100% Bob", "a_b", "[x]", "axb", "Bob", "1005 Bob"})
        NewPerson(QString::fromUtf8(name));
    struct TCase {
        const char* Name;
        const char* Typed;
        QStringList Found;
    };
    const TCase cases[] = {
        {"a quote", "\"hi", {"Say \"hi\""}}, {"a percent sign", "0%", {"100% Bob"}},
        {"an underscore", "a_", {"a_b"}},    {"brackets", "[x", {"[x]"}},
        {"a backslash", "\\", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Similar(QString::fromUtf8(c.Typed)), c.Found);
    }
}

TEST_F(PersonDialogs, TheNameCheckShowsItsStatusAndSuggestions) {
    NewPerson(QStringLiteral("Anna"));
    NewPerson(QStringLiteral("Hanna"));
    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    // There is no media item and no face here, just a picture, so the test is about the name check
    // alone.
    dialog->ExecuteCreate(nullptr, nullptr, nullptr, Noise(200, 240, 5));
    ShowForTyping(*dialog);
    EXPECT_FALSE(dialog->BtnOk()->isEnabled());
    EXPECT_FALSE(dialog->WlPersonNameStatus()->isVisible());

    struct TCase {
        const char* Name;
        const char* Typed;
        TNameStatusIcon Icon;
        const char* Text;
        bool Ok;
        int Suggested;
    };
    // The cases run in this order on one dialog, so each starts from the state the last one left.
    // "Zed" therefore also proves that the pop-up opened for "Anna" goes away again. Hanna
    // contains "anna", which is why the taken name still suggests two persons.
    const TCase cases[] = {
        {"similar", "ann", TNameStatusIcon::Warning, "2 person(s) are found with similar name!", true, 2},
        {"other letter case", "anna", TNameStatusIcon::Invalid, "Person name already in use!", true, 2},
        {"taken", "Anna", TNameStatusIcon::Invalid, "Person name already in use!", false, 2},
        {"unique", "Zed", TNameStatusIcon::Ok, "Person name is unique!", true, 0},
        {"empty", "  ", TNameStatusIcon::Warning, "Person name is required!", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CheckTyped(*dialog, QString::fromUtf8(c.Typed));
        EXPECT_EQ(dialog->StatusIcon(), c.Icon);
        EXPECT_EQ(dialog->WlPersonNameStatus()->Text(), QString::fromUtf8(c.Text));
        EXPECT_TRUE(dialog->WlPersonNameStatus()->isVisible());
        EXPECT_EQ(dialog->BtnOk()->isEnabled(), c.Ok);
        // The pop-up may not exist yet, so the pointer is tested before its visibility.
        const bool shown = dialog->Suggestions() && dialog->Suggestions()->isVisible();
        EXPECT_EQ(shown, c.Suggested > 0);
        if (shown) {
            EXPECT_EQ(static_cast<int>(dialog->Suggestions()->Links().size()), c.Suggested);
        }
        if (std::string(c.Name) == "similar") {
            SaveScreenshot(*dialog, QStringLiteral("PersonDialogNameCheck"));
            SaveScreenshot(*dialog->Suggestions(), QStringLiteral("PersonSuggestions"));
        }
    }
    dialog->close();
}

TEST_F(PersonDialogs, ASuggestedPersonIsMappedWithoutANewRow) {
    const qint32 anna = NewPerson(QStringLiteral("Anna"));
    const QString path = WritePicture(QStringLiteral("face.jpg"), 320, 240);
    const qint32 imageId = AddPicture(path);
    auto item = std::make_unique<TMediaItem>();
    item->FileName = path;
    // The picture already has a record, so the person can be mapped to it at once, without waiting
    // for an add.
    item->ID = imageId;
    TFaceDetectionResultItem face;
    // The four numbers are left, top, right and bottom, so the face is 100 pixels wide and high.
    // Its left edge, 40, is what the stored area must show as X below.
    face.SetRect({40, 30, 140, 130});
    face.ImageWidth = 320;
    face.ImageHeight = 240;
    // Counted after Anna was created, so any difference later comes from the dialog.
    const int rows = PersonRows();

    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    dialog->ExecuteCreate(item.get(), &face, &face, Noise(320, 240, 5));
    ShowForTyping(*dialog);
    CheckTyped(*dialog, QStringLiteral("ann"));
    ASSERT_TRUE(dialog->Suggestions() && dialog->Suggestions()->isVisible());
    ASSERT_EQ(dialog->Suggestions()->Links().size(), 1u);
    // Emitting the link's signal stands for the user's click on the suggestion.
    emit dialog->Suggestions()->Links()[0]->OnClick(nullptr);
    QCoreApplication::processEvents();

    EXPECT_EQ(PersonRows(), rows);
    ASSERT_TRUE(face.Data);
    EXPECT_EQ(face.Data->PersonID, anna);
    // Read back from the repository, to show that the mapping was stored and not just noted in
    // face.Data.
    const std::unique_ptr<TPersonAreaCollection> areas = FPeople->GetAreasOnImage(imageId);
    ASSERT_EQ(areas->Count(), 1);
    EXPECT_EQ(areas->Items(0).PersonID, anna);
    EXPECT_EQ(areas->Items(0).X, 40);
    std::unique_ptr<TPerson> person = dialog->TakePerson();
    ASSERT_TRUE(person);
    EXPECT_EQ(person->ID, anna);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PersonDialogs, APictureOutsideTheCollectionIsMappedOnceItIsAdded) {
    const QString path = WritePicture(QStringLiteral("new.jpg"), 320, 240);
    auto item = std::make_unique<TMediaItem>();
    // The item gets a file name but no ID, which marks it as not yet in the collection. OK then
    // has to add the picture before the person can be mapped to it.
    item->FileName = path;
    TFaceDetectionResultItem face;
    face.SetRect({40, 30, 140, 130});
    face.ImageWidth = 320;
    face.ImageHeight = 240;

    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    dialog->ExecuteCreate(item.get(), &face, &face, Noise(320, 240, 5));
    ShowForTyping(*dialog);
    CheckTyped(*dialog, QStringLiteral("Zed"));
    ASSERT_TRUE(dialog->BtnOk()->isEnabled());
    dialog->BtnOk()->click();
    // Checked straight after the click, before events run again: Cancel stays disabled while the
    // dialog waits for the add.
    EXPECT_FALSE(dialog->BtnCancel()->isEnabled());
    // face.Data is filled once the picture has its record and the person is mapped, so it serves
    // as the end of the wait. The updater's state is printed if that does not happen in time.
    ASSERT_TRUE(ProcessEventsUntil([&] { return face.Data != nullptr; }))
        << "updater: " << GetUpdaterStorage().GetCurrentState().toStdString();
    const qint32 imageId = face.Data->ImageID;
    EXPECT_GT(imageId, 0);
    const std::unique_ptr<TPersonAreaCollection> areas = FPeople->GetAreasOnImage(imageId);
    ASSERT_EQ(areas->Count(), 1);
    std::unique_ptr<TPerson> person = dialog->TakePerson();
    ASSERT_TRUE(person);
    EXPECT_EQ(person->Name, QStringLiteral("Zed"));
    EXPECT_EQ(areas->Items(0).PersonID, person->ID);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PersonDialogs, EditingKeepsItsOwnNameOutOfTheCheckAndSaves) {
    const qint32 anna = NewPerson(QStringLiteral("Anna"), QStringLiteral("Sister"), true);
    NewPerson(QStringLiteral("Annabel"));
    // No person has this ID, so the call must return false without entering a modal run; the next
    // line checks that no modal window is left.
    EXPECT_FALSE(TFormCreatePerson::EditPerson(anna + 100, nullptr));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    // PrepareEdit fills the dialog without running it modally, so the test can show it and work it
    // step by step.
    ASSERT_TRUE(dialog->PrepareEdit(anna, nullptr));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit person: Anna"));
    EXPECT_TRUE(dialog->BtnOk()->isEnabled());
    EXPECT_FALSE(dialog->Picture().isNull());
    // Typing the unchanged name runs no check.
    emit dialog->WedName()->textEdited(QStringLiteral("Anna"));
    // The timer starts the delayed check, so an idle timer means that none is coming. OK has to
    // stay enabled, as there would be no answer to enable it again.
    EXPECT_FALSE(dialog->TmrCkeckName()->isActive());
    EXPECT_TRUE(dialog->BtnOk()->isEnabled());
    SaveScreenshot(*dialog, QStringLiteral("PersonDialogEdit"));

    // Anna herself is not counted, so Annabel is the one similar person. A dialog for a new person
    // would report the name as taken.
    CheckTyped(*dialog, QStringLiteral("Anna"));
    EXPECT_EQ(dialog->WlPersonNameStatus()->Text(),
              QStringLiteral("1 person(s) are found with similar name!"));
    // The record is read back under the same ID, so this is a rename of Anna; the comment, which
    // was not touched, has to survive it.
    CheckTyped(*dialog, QStringLiteral("Anne"));
    dialog->BtnOk()->click();
    EXPECT_FALSE(dialog->isVisible());
    const std::unique_ptr<TPerson> saved = FPeople->GetPersonByID(anna, false);
    EXPECT_EQ(saved->Name, QStringLiteral("Anne"));
    EXPECT_EQ(saved->Comment, QStringLiteral("Sister"));
}

// An unknown birthday shows blank and stays unknown through an edit; a known one shows ticked and can
// be cleared.
TEST_F(PersonDialogs, EditingKeepsAnUnknownBirthdayUnknown) {
    const qint32 anna = NewPerson(QStringLiteral("Anna"));
    TPerson born;
    born.Name = QStringLiteral("Boris");
    // Birthdays are stored as days since 30 December 1899, so this one is 31120. The value 0
    // stands for an unknown birthday.
    born.BirthDate = QDate(1899, 12, 30).daysTo(QDate(1985, 3, 14));
    const qint32 boris = FPeople->CreatePerson(born);
    ASSERT_GT(boris, 0);

    struct TEdit {
        qint32 ID;
        bool Ticked; // as the dialog opens
        bool Untick; // the user clears it
        double Stored;
    };
    // The order matters: Boris is first saved unchanged, which must keep his date, and the third
    // edit needs that date to open ticked before it clears it.
    const TEdit edits[] = {
        {anna, false, false, 0.0}, {boris, true, false, born.BirthDate}, {boris, true, true, 0.0}};
    for (const TEdit& edit : edits) {
        QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
        ASSERT_TRUE(dialog->PrepareEdit(edit.ID, nullptr));
        dialog->show();
        auto* known = dialog->findChild<QCheckBox*>(QStringLiteral("CbBirthDay"));
        auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("DtpBirthDay"));
        ASSERT_TRUE(known && date);
        EXPECT_EQ(known->isChecked(), edit.Ticked) << edit.ID;
        EXPECT_EQ(date->isEnabled(), edit.Ticked) << edit.ID;
        if (edit.Ticked)
            EXPECT_EQ(date->date(), QDate(1985, 3, 14));
        else
            EXPECT_TRUE(date->text().trimmed().isEmpty()) << date->text().toStdString();
        if (edit.Untick) {
            known->click();
            EXPECT_TRUE(date->text().trimmed().isEmpty()) << date->text().toStdString();
        }
        dialog->BtnOk()->click();
        EXPECT_FALSE(dialog->isVisible());
        // Whole day numbers are exact in a double, so they can be compared without a tolerance.
        EXPECT_EQ(FPeople->GetPersonByID(edit.ID, false)->BirthDate, edit.Stored) << edit.ID;
        delete dialog.data();
    }
}

TEST_F(PersonDialogs, TheDialogIsInstalledAndItsEditorCommandsWaitForTheEditor) {
    EXPECT_TRUE(HasPersonEditor());
    EXPECT_TRUE(HasPersonCreator());
    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    const QList<QAction*> actions = dialog->PmImageOptions()->actions();
    ASSERT_EQ(actions.size(), 3);
    // The two hidden commands do appear in the test of the editor commands below, which installs
    // an editor manager and shows a window that names a picture.
    EXPECT_TRUE(actions[0]->isVisible());
    EXPECT_FALSE(actions[1]->isVisible()); // "Use current image"
    EXPECT_FALSE(actions[2]->isVisible()); // "Edit image"
    dialog->close();
}

namespace {

// An editor that hands back a picture of its own size and writes down what it was asked.
class TFakePersonEditor : public IImageEditor {
public:
    bool OpenFileName(const QString&, bool) override { return false; }
    void SetCloseOnFailure(bool) override {}
    bool ExecuteActionsFile(const QString&) override { return false; }
    void SaveImageToFile(const QString&, bool) override {}
    bool WaitForActions() override { return false; }
    void StartCrop() override {}
    // Notes the file name without its folder, so the expected text does not depend on the path.
    bool EditFile(const QString& fileName, QImage& bitmap) override {
        Asked << QStringLiteral("file ") + QFileInfo(fileName).fileName();
        bitmap = Result;
        return Saves;
    }
    bool EditImage(QImage& bitmap) override {
        // The size is noted before the bitmap is replaced, so it tells which picture the dialog
        // handed to the editor.
        Asked << QStringLiteral("image %1x%2").arg(bitmap.width()).arg(bitmap.height());
        if (Saves)
            bitmap = Result;
        return Saves;
    }
    void Close() override {}
    void Show() override {}
    void RestoreFromMinimized() override {}
    QStringList Asked;
    QImage Result;
    bool Saves = true;
};

class TFakeEditorManager : public IImageEditorManager {
public:
    // Hands out a pointer to its own member, so the manager must outlive any use of the editor,
    // and all calls end up in one list.
    IImageEditor* NewEditor() override { return &Editor; }
    TFakePersonEditor Editor;
};

// A window that names the picture it shows, as the explorer and the viewer do.
class TShowingWindow : public TDBForm, public ICurrentImageSource {
public:
    QString GetFormID() const override { return QStringLiteral("Showing"); }
    QString GetCurrentImageFileName() override { return Shown; }
    QString Shown;
};

} // namespace

TEST_F(PersonDialogs, TheEditorCommandsEditTheCurrentImageOrThePicture) {
    const auto manager = std::make_shared<TFakeEditorManager>();
    // Setting a manager returns the one before it, which is put back at the end of the test.
    const auto saved = SetImageEditorManager(manager);
    manager->Editor.Result = Noise(1000, 600, 5).convertToFormat(QImage::Format_BGR888);
    QPointer<TShowingWindow> showing = CreateForm<TShowingWindow>();
    showing->Shown = QStringLiteral("/pictures/shown.jpg");
    showing->show();
    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    const QList<QAction*> actions = dialog->PmImageOptions()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isVisible());
    EXPECT_TRUE(actions[2]->isVisible());
    // "Edit image" without a picture asks nothing.
    actions[2]->trigger();
    EXPECT_TRUE(manager->Editor.Asked.isEmpty());

    actions[1]->trigger(); // "Use current image": fitted into 250 x 300
    // 1000 x 600 needs a factor of 0.25 to fit the width and 0.5 to fit the height. The smaller
    // one wins, giving 250 x 150.
    EXPECT_EQ(dialog->Picture().size(), QSize(250, 150));
    manager->Editor.Result = Noise(40, 80, 6).convertToFormat(QImage::Format_BGR888);
    actions[2]->trigger(); // "Edit image": the editor's picture as it is
    EXPECT_EQ(dialog->Picture().size(), QSize(40, 80));
    manager->Editor.Saves = false;
    actions[2]->trigger(); // cancelled: the picture stays
    EXPECT_EQ(dialog->Picture().size(), QSize(40, 80));
    // The list shows what each call was given: the second edit got the fitted picture and the
    // cancelled one the result of the second. The attempt without a picture left no entry.
    EXPECT_EQ(manager->Editor.Asked, QStringList({"file shown.jpg", "image 250x150", "image 40x80"}));
    dialog->close();
    delete showing.data();
    SetImageEditorManager(saved);
}

TEST_F(PersonDialogs, ThePickerFiltersAndChooses) {
    // The picker lists persons who are named on a photo, so each one is given an area as well as a
    // record.
    NameOnPhoto(NewPerson(QStringLiteral("Anna"), QStringLiteral("Sister"), true));
    NameOnPhoto(NewPerson(QStringLiteral("Hanna")));
    NameOnPhoto(NewPerson(QStringLiteral("Bob")));
    ASSERT_TRUE(FormInterfaces().IsRegistered<IFindPersonForm>());
    std::shared_ptr<IFindPersonForm> picker = FormInterfaces().CreateNewForm<IFindPersonForm>();
    // The registry returns the interface; the cast reaches the window's controls, which the step
    // needs.
    auto* window = dynamic_cast<TFormFindPerson*>(picker.get());
    ASSERT_NE(window, nullptr);
    std::unique_ptr<TPerson> person;
    int result = -1;
    // Runs inside the modal Execute below. Each filter change is followed by a wait for the new
    // row count, because the list is not filled at once.
    Inside([&] {
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->IsLoaded(); }));
        // Execute is given no media item here, and the link for a new person stays hidden. The
        // next test passes an item and sees it.
        EXPECT_FALSE(window->WlCreatePerson()->isVisible());
        EXPECT_EQ(window->LvPersons()->topLevelItemCount(), 3);
        EXPECT_FALSE(window->BtnOk()->isEnabled());
        // The star anchors the mask at the start, so Hanna drops out and Anna is left.
        window->WedPersonFilter()->setText(QStringLiteral("a*"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->LvPersons()->topLevelItemCount() == 1; }));
        SaveScreenshot(*window, QStringLiteral("PersonPicker"));
        // Without a star the text may stand anywhere, so both Anna and Hanna match.
        window->WedPersonFilter()->setText(QStringLiteral("anna"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->LvPersons()->topLevelItemCount() == 2; }));
        // Enter with two rows does nothing.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(window->WedPersonFilter(), &enter);
        EXPECT_TRUE(window->isVisible());
        // Found through the comment "Sister", as no name contains "sis".
        window->WedPersonFilter()->setText(QStringLiteral("sis"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->LvPersons()->topLevelItemCount() == 1; }));
        EXPECT_EQ(window->LvPersons()->topLevelItem(0)->text(1), QStringLiteral("Anna\nSister\nPhotos: 1"));
        // With a single row left, Enter chooses it without a selection and closes the picker, so
        // Execute can return.
        QCoreApplication::sendEvent(window->WedPersonFilter(), &enter);
    });
    result = picker->Execute(nullptr, person);
    EXPECT_EQ(result, IFindPersonForm::ResultChosen);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->Name, QStringLiteral("Anna"));
}

TEST_F(PersonDialogs, ACancelledAddKeepsThePickerOpen) {
    // From here on the picker's request to add a picture reaches the fake instead of a real
    // window.
    FormInterfaces().RegisterFormInterface<ICollectionAddItemForm, TFakeAddItemForm>();
    NameOnPhoto(NewPerson(QStringLiteral("Anna")));
    TMediaItem item;
    item.FileName = Path(QStringLiteral("outside.jpg"));
    std::shared_ptr<IFindPersonForm> picker = FormInterfaces().CreateNewForm<IFindPersonForm>();
    auto* window = dynamic_cast<TFormFindPerson*>(picker.get());
    std::unique_ptr<TPerson> person;
    // The counter is shared by all instances of the fake, so it starts from 0 here.
    TFakeAddItemForm::Calls = 0;
    Inside([&] {
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->IsLoaded(); }));
        EXPECT_TRUE(window->WlCreatePerson()->isVisible());
        window->LvPersons()->topLevelItem(0)->setSelected(true);
        // The add gives no ID, so the choice cannot be completed: the fake was called, yet the
        // picker stays open with the person still selected.
        TFakeAddItemForm::NextID = 0;
        window->BtnOk()->click();
        EXPECT_EQ(TFakeAddItemForm::Calls, 1);
        EXPECT_TRUE(window->isVisible());
        // The second click asks for the add again, now gets an ID and ends the modal run with the
        // chosen person. That makes two calls in total.
        TFakeAddItemForm::NextID = 77;
        window->BtnOk()->click();
    });
    EXPECT_EQ(picker->Execute(&item, person), IFindPersonForm::ResultChosen);
    EXPECT_EQ(TFakeAddItemForm::Calls, 2);
    ASSERT_TRUE(person);

    // The link asks for a new person.
    std::shared_ptr<IFindPersonForm> second = FormInterfaces().CreateNewForm<IFindPersonForm>();
    auto* other = dynamic_cast<TFormFindPerson*>(second.get());
    // The link is used on the first pass of the event loop, without waiting for the persons to
    // load. The run must end with its own result code, which tells the caller to go on with a new
    // person.
    Inside([&] { emit other->WlCreatePerson()->OnClick(nullptr); });
    std::unique_ptr<TPerson> none;
    EXPECT_EQ(second->Execute(&item, none), IFindPersonForm::ResultCreate);
}

TEST_F(PersonDialogs, AnAddThatGivesNoRecordEnablesTheInputsAgain) {
    auto item = std::make_unique<TMediaItem>();
    // No file is written under this name, and the item has no ID, so OK has to start an add.
    item->FileName = Path(QStringLiteral("gone.jpg"));
    TFaceDetectionResultItem face;
    face.SetRect({40, 30, 140, 130});
    face.ImageWidth = 320;
    face.ImageHeight = 240;
    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    dialog->ExecuteCreate(item.get(), &face, &face, Noise(320, 240, 5));
    ShowForTyping(*dialog);
    CheckTyped(*dialog, QStringLiteral("Zed"));
    dialog->BtnOk()->click();
    EXPECT_FALSE(dialog->BtnCancel()->isEnabled());

    // The answer for a file of another letter case is another file's.
    TEventValues other;
    // File names are compared with their letter case, so GONE.jpg must not end the wait for
    // gone.jpg.
    other.FileName = Path(QStringLiteral("GONE.jpg"));
    CollectionEvents().DoIDEvent(nullptr, 0, {cfAddResult}, other);
    EXPECT_FALSE(dialog->BtnCancel()->isEnabled());
    TEventValues values;
    values.FileName = item->FileName;
    // The test sends the answer itself, with ID 0 for an add that gave no record. The dialog must
    // stay open with its inputs enabled, and the face must stay unmapped.
    CollectionEvents().DoIDEvent(nullptr, 0, {cfAddResult}, values);
    EXPECT_TRUE(dialog->BtnCancel()->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(face.Data);
    dialog->close();
}

TEST_F(PersonDialogs, ALargeFaceCropIsNarrowedInItsOwnCoordinates) {
    QFile file(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TJPEGImage jpeg(file.readAll());
    QImage portrait;
    AssignJpeg(portrait, jpeg);
    // The portrait as a 2000 x 2000 crop; its face at about (172, 62), 104 px, scaled with it.
    const QImage crop = portrait.scaled(2000, 2000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_BGR888);
    TFaceDetectionResultItem face;
    // The corners are the face's 172, 62 and size 104 times about 3.9, the scale of the crop.
    // Right minus left and bottom minus top are both 406.
    face.SetRect({672, 242, 1078, 648});
    face.ImageWidth = 2000;
    face.ImageHeight = 2000;
    QPointer<TFormCreatePerson> dialog = CreateForm<TFormCreatePerson>();
    dialog->ExecuteCreate(nullptr, &face, &face, crop);
    // The search for the upper body runs apart from ExecuteCreate, and the loading sign disappears
    // when it is done. The picture is final after that.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog->LsExtracting()->isVisible(); }));
    // The upper-body cascade finds no match on the portrait: the picture is the face itself.
    EXPECT_EQ(dialog->Picture().size(), QSize(406, 406));
    // Comparing one corner pixel shows that the cut was made at the right place, which the size
    // alone would not.
    EXPECT_EQ(dialog->Picture().pixel(0, 0), crop.pixel(672, 242));

    // A found rectangle that does not hold the face is passed over; the first that does becomes the
    // picture, cut in the crop's own coordinates.
    dialog->UpdateFromExtractor(
        {QRect(0, 0, 300, 300), QRect(500, 100, 1000, 1200), QRect(0, 0, 2000, 2000)});
    // The first rectangle ends at 300, left of the face, which starts at 672. The second spans 500
    // to 1500 by 100 to 1300 and holds it, so the third, the whole crop, is not used.
    EXPECT_EQ(dialog->Picture().size(), QSize(1000, 1200));
    EXPECT_EQ(dialog->Picture().pixel(0, 0), crop.pixel(500, 100));
    dialog->close();
}
