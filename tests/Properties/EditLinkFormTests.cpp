/*
 * Plays the link editor through its creation function and checks what it hands back. Open passes
 * two callbacks that record into the fixture: one stores the link, index and action of an OK, the
 * other counts closings. The tests fill the fields with Type and Enter, press the buttons and
 * compare the records, the message boxes or the value field. File choices come from a queued
 * dialog service that stands in for the real one while a test runs.
 */
#include "../Support/FileDialogSupport.h"
#include "GroupsTestSupport.h"
#include "UnitEditLinkForm.h"
#include "Zarvik.Controls.ComboBoxExDB.h"
#include "uMediaInfo.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace N = EditLinkFormNames;

namespace {

// Holds one editor at a time together with everything its callbacks reported. The callbacks keep a
// pointer to the fixture, so an editor must not outlive the test that opened it.
class EditLinkForm : public TPropertiesTest {
protected:
    void SetUp() override {
        TPropertiesTest::SetUp();
        // The call returns the service it replaces. That one is kept, because TearDown has to put
        // it back for the tests that follow.
        FSavedDialogs = SetFileDialogService(FDialogs);
    }
    void TearDown() override {
        // The pointer is null when the test closed the editor itself. Closing comes before Flush,
        // so that the form and its callbacks are done with before the service and the base fixture
        // go.
        if (FEditor)
            FEditor->close();
        Flush();
        SetFileDialogService(FSavedDialogs);
        TPropertiesTest::TearDown();
    }

    TFormEditLink* Open(bool isNew, const TLinksInfo& links) {
        // A second Open only replaces the pointer and does not close the earlier form, so finish
        // that one first.
        FEditor = CreateEditLinkForm(
            isNew, links,
            [this](QObject*, const TLinkInfo& link, int index, int action) {
                Set.append(link);
                Indexes.append(index);
                Actions.append(action);
            },
            [this](QObject*) { ++Closed; });
        return FEditor;
    }
    template <class T> T* Control(const QString& name) {
        T* control = FEditor->findChild<T*>(name);
        // An EXPECT, since the ASSERT macros can only be used in functions that return void.
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    // The row of the box is the link type itself: a link of type 3 opens with item index 3.
    void Type(int type) { Control<Zarvik::TComboBoxExDB>(N::CbLinkType)->SetItemIndex(type); }
    void Enter(const QString& name, const QString& value) {
        Control<QLineEdit>(N::EdName)->setText(name);
        Control<QPlainTextEdit>(N::EdValue)->setPlainText(value);
    }
    QString Value() { return Control<QPlainTextEdit>(N::EdValue)->toPlainText(); }

    // A QPointer turns null when the form is destroyed, which lets the tests tell a dialog that
    // stayed open from one that was freed.
    QPointer<TFormEditLink> FEditor;
    std::shared_ptr<TQueuedDialogs> FDialogs = std::make_shared<TQueuedDialogs>();
    std::shared_ptr<IFileDialogService> FSavedDialogs;
    // Set, Indexes and Actions grow together, one entry for each accepted OK, so the same position
    // in all three belongs to one call.
    TLinksInfo Set;
    QList<int> Indexes;
    QList<int> Actions;
    int Closed = 0;
};

} // namespace

// At is the zero-based position of the first character that can not be stored, or -1 when there is
// none. In "ab" followed by a nul it is 2, which also shows that the scan does not stop at a nul.
// A complete surrogate pair passes, while half of one is refused.
TEST(EditLinkFilters, OnlyCharactersTheFileCannotCarryAreFound) {
    const struct {
        const char* Name;
        QString Text;
        qsizetype At;
    } cases[] = {
        {"braces, brackets and semicolons", QStringLiteral("My {site}[x];y"), -1},
        {"a backslash", QStringLiteral("C:\\a;b"), -1},
        {"tabs and line breaks", QStringLiteral("line one\nline\ttwo\r\n"), -1},
        {"a letter outside the first plane", QString::fromUtf8("note \xF0\x9F\x93\xB7"), -1},
        {"a control character", QStringLiteral("a") + QChar(u'\x01') + u'b', 1},
        {"a nul", QStringLiteral("ab") + QChar(u'\0'), 2},
        {"half a surrogate pair", QStringLiteral("x") + QChar(char16_t(0xD83D)), 1},
        {"a non-character", QStringLiteral("x") + QChar(char16_t(0xFFFF)), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnstorableLinkChar(c.Text), c.At) << c.Name;
    // The tag of the second link marks it as the edited one, hence index 1. An empty list gives 0
    // and not -1.
    TLinksInfo links{MakeLink(3, QStringLiteral("a"), {}), MakeLink(3, QStringLiteral("b"), {}, 3)};
    EXPECT_EQ(EditedLinkIndex(links), 1);
    EXPECT_EQ(EditedLinkIndex({}), 0);
}

TEST_F(EditLinkForm, TheFieldsKeepWhatIsTypedOrPasted) {
    Open(true, {});
    Type(5);
    // Braces, brackets and semicolons also delimit the parts of a stored link, as in
    // "[5]{Note}x;", so the editor must hand them over unchanged and not strip them.
    Enter(QStringLiteral("My {site}[x];y"), QStringLiteral("line one; still one"));
    EXPECT_EQ(Control<QLineEdit>(N::EdName)->text(), QStringLiteral("My {site}[x];y"));
    EXPECT_EQ(Value(), QStringLiteral("line one; still one"));
    EXPECT_EQ(FEditor->windowTitle(), QStringLiteral("Add link"));
    EXPECT_TRUE(FEditor->windowFlags() & Qt::WindowStaysOnTopHint);
    FEditor->BtnOkClick();
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    ASSERT_EQ(Set.size(), 1);
    EXPECT_EQ(Set[0].LinkName, QStringLiteral("My {site}[x];y"));
    EXPECT_EQ(Set[0].LinkValue, QStringLiteral("line one; still one"));
}

TEST_F(EditLinkForm, ACharacterTheFileCannotCarryIsRefusedWithAMessage) {
    Open(true, {});
    for (const bool inName : {true, false}) {
        // Both rounds use the same open form. Without clearing, the second comparison would find
        // two messages.
        FBoxes->Requests.clear();
        const QString bad = QStringLiteral("a") + QChar(u'\x07') + u'b';
        Enter(inName ? bad : QStringLiteral("Name"), inName ? QStringLiteral("v") : bad);
        FEditor->BtnOkClick();
        EXPECT_EQ(FBoxes->Texts(),
                  QStringList{QStringLiteral("The character U+0007 can not be stored in a link!")})
            << (inName ? "in the name" : "in the value");
        EXPECT_TRUE(Set.isEmpty());
        EXPECT_TRUE(FEditor && FEditor->isVisible()) << "the dialog stays open";
    }
}

TEST_F(EditLinkForm, ANameOfTheSameTypeIsRefusedWhateverItsCase) {
    // The names differ only in case and the types are equal, which counts as a duplicate.
    const TLinksInfo links{MakeLink(3, QStringLiteral("doc"), QStringLiteral("/a"))};
    Open(true, links);
    Type(3);
    Enter(QStringLiteral("Doc"), QStringLiteral("/b"));
    FEditor->BtnOkClick();
    ASSERT_EQ(FBoxes->Texts(), QStringList{QStringLiteral(
                                   "Link with this name already exists! Please, select another name.")});
    EXPECT_TRUE(Set.isEmpty());
    EXPECT_TRUE(FEditor && FEditor->isVisible()) << "the dialog stays open";
    // Names have to be unique only within one type, so the same "Doc" is accepted once the type is
    // 4. The form kept its fields after the refusal, so nothing is entered again.
    Type(4);
    FEditor->BtnOkClick();
    ASSERT_EQ(Set.size(), 1);
    EXPECT_EQ(Set[0].LinkType, 4);
    EXPECT_EQ(Set[0].LinkName, QStringLiteral("Doc"));
    EXPECT_EQ(Set[0].LinkValue, QStringLiteral("/b"));
    EXPECT_EQ(Set[0].Tag, 0);
    EXPECT_EQ(Actions, QList<int>{LinkActionAdd});
    EXPECT_EQ(Indexes, QList<int>{0});
    // Lets the pending closing and deletion run; the null pointer and the closing count are
    // checked only after it.
    Flush();
    EXPECT_TRUE(FEditor.isNull()) << "OK closes and frees the dialog";
    EXPECT_EQ(Closed, 1);
}

TEST_F(EditLinkForm, ANamelessLinkIsRefusedAtTheDialog) {
    Open(true, {});
    // A name of blanks counts as empty. The value is filled in both rounds, so the message can
    // only be about the name.
    for (const QString& name : {QString(), QStringLiteral("   ")}) {
        FBoxes->Requests.clear();
        Enter(name, QStringLiteral("/b"));
        FEditor->BtnOkClick();
        EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Enter link name!")}) << name.toStdString();
        EXPECT_TRUE(Set.isEmpty());
        EXPECT_TRUE(FEditor && FEditor->isVisible()) << "the dialog stays open";
    }
}

TEST_F(EditLinkForm, EditingSkipsTheEditedLinkAndReplacesIt) {
    const TLinksInfo links{
        MakeLink(5, QStringLiteral("note"), QStringLiteral("hi"), LinkTagCommon),
        MakeLink(3, QStringLiteral("doc"), QStringLiteral("/a"), LinkTagCommon | LinkTagEditing)};
    Open(false, links);
    EXPECT_EQ(FEditor->windowTitle(), QStringLiteral("Edit link"));
    EXPECT_EQ(Control<Zarvik::TComboBoxExDB>(N::CbLinkType)->ItemIndex(), 3);
    EXPECT_EQ(Control<QLineEdit>(N::EdName)->text(), QStringLiteral("doc"));
    EXPECT_EQ(Value(), QStringLiteral("/a"));
    // Nothing was changed, so the name equals the one of the edited link itself. The duplicate
    // check has to leave that link out, or an unchanged link could not be saved.
    FEditor->BtnOkClick();
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    ASSERT_EQ(Set.size(), 1);
    EXPECT_EQ(Actions, QList<int>{LinkActionReplace});
    // The position of the edited link in the list given to Open, which tells the receiver what to
    // replace.
    EXPECT_EQ(Indexes, QList<int>{1});

    Set.clear();
    // The differing tag makes the editor show a fixed text in place of the stored "x".
    const TLinksInfo differing{
        MakeLink(6, QStringLiteral("site"), QStringLiteral("x"), LinkTagEditing | LinkTagDiffering)};
    Open(false, differing);
    EXPECT_EQ(Value(), QStringLiteral("Different values"));
    FEditor->BtnCancelClick();
    Flush();
    EXPECT_TRUE(Set.isEmpty());
    // One closing for each of the two dialogs: Cancel reports closing just as OK does, but sets no
    // link.
    EXPECT_EQ(Closed, 2);
}

TEST_F(EditLinkForm, ValuesFromChosenAndDroppedFiles) {
    const QString inside = WritePicture(QStringLiteral("in.jpg"), 30, 20);
    // Only this picture is added to the collection, so it has an ID; choosing the other one for an
    // ID link gives "0".
    const qint32 id = AddPicture(inside);
    const QString outside = WritePicture(QStringLiteral("out.jpg"), 30, 20, {}, 5);
    const QString other = WritePicture(QStringLiteral("other.jpg"), 30, 20, {}, 9);
    Open(true, {});
    const struct {
        const char* Name;
        int Type;
        QString File;
        QString Value;
    } chosen[] = {
        {"ID inside", 0, inside, QString::number(id)},
        {"ID outside", 0, outside, QStringLiteral("0")},
        {"Image", 2, outside, outside},
        {"File", 3, other, other},
    };
    for (const auto& c : chosen) {
        Type(c.Type);
        FDialogs->Files = {c.File};
        Control<QPushButton>(N::BtnChooseLinkValue)->click();
        EXPECT_EQ(Value(), c.Value) << c.Name;
    }
    // Requests pile up in the order of the clicks, so 0 is the first ID case and 3 the file case.
    // Picture links limit the dialog to picture files, plain file links do not.
    EXPECT_EQ(FDialogs->Requests[0].NameFilters,
              FilterToNameFilters(TFileAssociations::Instance().GetFullFilter()));
    EXPECT_TRUE(FDialogs->Requests[3].NameFilters.isEmpty());

    // The coded hash of the picture.
    Type(1);
    FDialogs->Files = {outside};
    Control<QPushButton>(N::BtnChooseLinkValue)->click();
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, outside, true, info);
    // Two empty hashes would compare equal below, so an empty one stops the test here.
    ASSERT_FALSE(info.Hash.isEmpty());
    QString hash;
    // The field holds a coded form, so it is decoded before it is compared with the hash computed
    // from the file.
    DeCodeExtID(Value(), hash);
    EXPECT_EQ(hash, info.Hash);

    // A folder from the dialog ends with "/"; cancelling leaves the value.
    Type(4);
    FDialogs->Files = {FFolder.path()};
    Control<QPushButton>(N::BtnChooseLinkValue)->click();
    EXPECT_EQ(Value(), FFolder.path() + u'/');
    // The queued answer was used up by the click before, so this dialog ends as if cancelled.
    Control<QPushButton>(N::BtnChooseLinkValue)->click();
    EXPECT_EQ(Value(), FFolder.path() + u'/');

    Type(2);
    FEditor->DropFiles({other, inside, outside});
    EXPECT_EQ(Value(), other) << "the first dropped file counts";
    Type(4);
    // For a folder link a dropped file stands for its folder, with a final "/". A dropped folder
    // is taken as it is, without one.
    FEditor->DropFiles({other});
    EXPECT_EQ(Value(), QFileInfo(other).absolutePath() + u'/');
    FEditor->DropFiles({FFolder.path()});
    EXPECT_EQ(Value(), FFolder.path());
    Type(5);
    FEditor->DropFiles({other});
    EXPECT_EQ(Value(), FFolder.path()) << "a text link ignores drops";
    SaveScreenshot(*FEditor, QStringLiteral("link-editor"));
}
