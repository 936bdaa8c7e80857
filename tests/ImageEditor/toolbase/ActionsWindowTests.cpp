// The actions window on a real editor: its entries follow the history, it saves and loads ".dbact"
// files through the file dialogs, and a recorded interactive edit replays byte for byte.

#include "CropToolUnit.h"
#include "EditorTestSupport.h"
#include "EffectsGeometry.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "uActionFiles.h"
#include "uActionsForm.h"
#include "uColorDialogService.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Stands in for the colour dialog and answers at once, so a click on a colour swatch can't block
// the test. Until a test sets Answer it is an invalid QColor.
class TAnsweringColors : public IColorDialogService {
public:
    std::optional<QColor> GetColor(QWidget*, const QColor&, const QString&) override { return Answer; }
    QColor Answer;
};

class ActionsWindow : public TEditorTest {
protected:
    // The tools are registered before a test opens its editor. SetColorDialogService hands back
    // the service it replaces, which is kept for TearDown.
    void SetUp() override {
        TEditorTest::SetUp();
        RegisterCropTool();
        RegisterRotateTool();
        RegisterResizeTool();
        Colors = std::make_shared<TAnsweringColors>();
        FSavedColors = SetColorDialogService(Colors);
    }
    // The colour service and the tool registrations live outside the fixture, so they would leak
    // into later tests if they were not undone here.
    void TearDown() override {
        TEditorTest::TearDown();
        SetColorDialogService(FSavedColors);
        UnregisterEditorTool(ekCrop);
        UnregisterEditorTool(ekResize);
    }
    // Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
    // that returns one.
    TImageEditor* Opened(const QString& file, bool forced = false) {
        TImageEditor* editor = NewEditor();
        EXPECT_TRUE(editor->OpenFileName(file, forced));
        return editor;
    }
    // Flattens the visible list into one string, such as "Open|Crop", so that a single comparison
    // checks texts, order and count.
    static QString Texts(const TActionsForm& form) {
        QStringList texts;
        auto* list = form.findChild<QListWidget*>(TActionsForm::ListName);
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts.join(u'|');
    }
    // Waits for the open preview tool's next result after `change`.
    static void ComputeAndApply(TImageEditor& editor,
                                const std::function<void(TPreviewToolPanelClass&)>& change) {
        // The cast gives null when no tool is open or the open one has no preview. ASSERT leaves
        // only this helper, not the calling test.
        auto* panel = dynamic_cast<TPreviewToolPanelClass*>(editor.OpenTool());
        ASSERT_NE(panel, nullptr);
        change(*panel);
        // Taken after the change, so it names the request that the change itself caused.
        const int request = panel->CurrentRequest();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !panel->Preview().isNull(); }));
        // The condition is never true, so this just runs the event loop for the whole time. An
        // unchanged request number afterwards shows that no later recomputation was started and
        // that the preview about to be applied is the settled one.
        ProcessEventsUntil([] { return false; }, 120);
        EXPECT_EQ(panel->CurrentRequest(), request);
        panel->MakeImage();
        EXPECT_EQ(editor.OpenToolKind(), ekNone);
    }

    std::shared_ptr<TAnsweringColors> Colors;

private:
    std::shared_ptr<IColorDialogService> FSavedColors;
};

TEST_F(ActionsWindow, EntriesByToolAndAnUnknownOneWithoutTextOrIcon) {
    const QString tool = QStringLiteral("{") + TRotateToolPanelClass::ToolID + QStringLiteral("}[Angle=0;]");
    // Icon 0 belongs to Open and is also what an unknown action gets, so only the empty text tells
    // them apart. "short" has no room for a GUID and must still give an entry.
    const struct {
        QString Action;
        QString Text;
        int Icon;
    } cases[] = {
        {QStringLiteral("{") + OpenToolID + QStringLiteral("}[\"a.jpg\"]"), QStringLiteral("Open"), 0},
        {QStringLiteral("{") + TCropToolPanelClass::ToolID + QStringLiteral("}[]"), QStringLiteral("Crop"),
         1},
        {tool, QStringLiteral("Rotate"), 2},
        {QStringLiteral("{") + TResizeToolPanelClass::ToolID + QStringLiteral("}[]"),
         QStringLiteral("Resize"), 3},
        {QStringLiteral("{{00000000-0000-0000-0000-000000000000}}[]"), QString(), 0},
        {QStringLiteral("short"), QString(), 0},
    };
    for (const auto& c : cases) {
        QString text;
        const TActionObject entry = ActionEntry(c.Action, text);
        EXPECT_EQ(text, c.Text) << c.Action.toStdString();
        EXPECT_EQ(entry.ImageIndex, c.Icon) << c.Action.toStdString();
        EXPECT_EQ(entry.Action, c.Action);
    }
    // The extension is matched without regard to case and left as typed. Another extension is kept
    // and the right one added after it.
    EXPECT_EQ(ActionsFileName(QStringLiteral("/x/steps")), QStringLiteral("/x/steps.dbact"));
    EXPECT_EQ(ActionsFileName(QStringLiteral("/x/steps.DbAct")), QStringLiteral("/x/steps.DbAct"));
    EXPECT_EQ(ActionsFileName(QStringLiteral("/x/steps.txt")), QStringLiteral("/x/steps.txt.dbact"));
}

TEST_F(ActionsWindow, TheListFollowsUndoAndANewStepDropsTheUndoneOnes) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("a.png"), Pattern(100, 50)));
    TActionsForm* form = editor->ActionsForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFormID(), QStringLiteral("ActionsList"));
    // The icon numbers in the entries index this list, so the slots for crop, rotate and resize, 1
    // to 3, must hold pictures.
    ASSERT_EQ(form->ImageList().size(), 10u);
    for (size_t kind : {1u, 2u, 3u})
        EXPECT_FALSE(form->ImageList()[kind].isNull()) << kind;
    EXPECT_EQ(Texts(*form), QStringLiteral("Open"));
    // Each round applies the crop tool with its opening settings, which is enough to add one
    // history step.
    for (int i = 0; i < 2; ++i) {
        editor->StartCrop();
        editor->OpenTool()->MakeImage();
    }
    EXPECT_EQ(Texts(*form), QStringLiteral("Open|Crop|Crop"));
    // The position counts the steps in force, the opening included: 3 for Open and two crops. Undo
    // lowers it but leaves the undone entries listed, so that redo can reach them.
    EXPECT_EQ(form->Position(), 3);
    editor->UndoClick();
    EXPECT_EQ(form->Position(), 2);
    // From 2 this undo goes to 1, and the redo returns to 2 with the second crop still undone.
    editor->UndoClick();
    editor->RedoClick();
    EXPECT_EQ(form->Position(), 2);
    EXPECT_EQ(Texts(*form), QStringLiteral("Open|Crop|Crop"));
    // A new step made at position 2 replaces the undone second Crop, so the list stays three long
    // and ends in Rotate.
    editor->OpenToolPanel(ekRotate);
    ComputeAndApply(*editor, [](TPreviewToolPanelClass& panel) {
        panel.findChild<QButtonGroup*>()->button(riRight)->click();
    });
    EXPECT_EQ(Texts(*form), QStringLiteral("Open|Crop|Rotate"));
    EXPECT_EQ(form->Position(), 3);
    EXPECT_EQ(form->Actions().back().ImageIndex, 2);

    // Opening another file starts the list again; the menu item shows the window.
    ASSERT_TRUE(editor->OpenFileName(WritePicture(QStringLiteral("b.png"), Pattern(20, 20)), true));
    EXPECT_EQ(Texts(*form), QStringLiteral("Open"));
    EXPECT_EQ(form->Position(), 1);
    auto* menu = editor->findChild<QMenu*>(EditorNames::Menu);
    QAction* actions = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Actions"))
            actions = a;
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->isEnabled());
    actions->trigger();
    EXPECT_TRUE(form->isVisible());
    // A tool window of its editor: above the editor, never above the editor's questions.
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ActionsWindow, SavingAppendsTheExtensionAndLoadingReplaysOnTheCurrentPicture) {
    TImageEditor* editor = Opened(WritePicture(QStringLiteral("a.png"), Pattern(100, 50)));
    editor->StartCrop();
    editor->OpenTool()->MakeImage();
    TActionsForm* form = editor->ActionsForm();
    // The two saves take these answers in order: the first name gets the extension added, the
    // second already has it in capitals and keeps it.
    Dialogs->Files = {Path(QStringLiteral("steps")), Path(QStringLiteral("other.DBACT"))};
    form->SaveToFileClick();
    form->SaveToFileClick();
    QStringList read;
    ASSERT_TRUE(LoadActionsFromFile(Path(QStringLiteral("steps.dbact")), read));
    EXPECT_EQ(read, form->ActionStrings());
    EXPECT_TRUE(LoadActionsFromFile(Path(QStringLiteral("other.DBACT")), read));
    ASSERT_EQ(Dialogs->Requests.size(), 2u);
    EXPECT_EQ(Dialogs->Requests[0].NameFilters,
              QStringList{QStringLiteral("Lumoria actions file (*.dbact)")});
    EXPECT_EQ(Dialogs->Requests[0].FilterIndex, 1);
    EXPECT_EQ(Dialogs->Requests[0].Kind, TFileDialogKind::fdkSave);

    const QString rotate = QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                           QStringLiteral("}[Angle=0;Action=4;BkColor=0;]");
    ASSERT_TRUE(SaveActionsToFile(Path(QStringLiteral("turn.dbact")), {rotate}));
    // The deep copy keeps the picture as it was before the replay changes the editor's own.
    const QImage before = editor->CurrentImage().copy();
    Dialogs->Files = {Path(QStringLiteral("turn.dbact"))};
    // Loading starts the replay, and the result may be read only after WaitForActions. The file
    // holds just the turn, so it is applied to the picture already open.
    form->LoadFromFileClick();
    EXPECT_TRUE(editor->WaitForActions());
    QImage source = before.copy(), turned;
    RotateCopy180(source, turned);
    EXPECT_EQ(editor->CurrentImage(), turned);

    // A damaged file replays nothing, says so each time, and ExecuteActionsFile answers false.
    ASSERT_TRUE(QFile(Path(QStringLiteral("bad.dbact"))).open(QIODevice::WriteOnly));
    // The file was just created with no bytes, so it has no signature and is refused before any
    // step runs.
    EXPECT_FALSE(editor->ExecuteActionsFile(Path(QStringLiteral("bad.dbact"))));
    Dialogs->Files = {Path(QStringLiteral("bad.dbact"))};
    form->LoadFromFileClick();
    EXPECT_TRUE(editor->WaitForActions());
    EXPECT_EQ(editor->CurrentImage(), turned);
    const QString said =
        QStringLiteral("Unable to load actions from file: ") + Path(QStringLiteral("bad.dbact"));
    // One message comes from ExecuteActionsFile and one from the form's own load. The earlier
    // successful saves and loads must not have asked anything.
    EXPECT_EQ(AskedTexts(*Boxes), (QStringList{said, said}));
}

TEST_F(ActionsWindow, AnInteractiveEditSavedAndReplayedOnTheSameFileIsByteIdentical) {
    const QString file = WritePicture(QStringLiteral("photo.png"), Pattern(900, 500, 7));
    TImageEditor* editor = Opened(file);
    // Saved as one number with red in the lowest byte: 200 * 65536 + 120 * 256 + 30 = 13137950,
    // the BkColor expected below.
    Colors->Answer = QColor(30, 120, 200);

    editor->OpenToolPanel(ekRotate);
    ComputeAndApply(*editor, [](TPreviewToolPanelClass& panel) {
        // The swatch takes its colour from the service, so it gets Answer. Setting the angle
        // afterwards selects the custom turn, recorded as Action=7.
        panel.findChild<QAbstractButton*>(TRotateToolPanelClass::SwatchName)->click();
        panel.findChild<QSpinBox*>(TRotateToolPanelClass::AngleEditName)->setValue(33);
    });
    editor->OpenToolPanel(ekResize);
    ComputeAndApply(*editor, [](TPreviewToolPanelClass& panel) {
        panel.findChild<QComboBox*>(TResizeToolPanelClass::MethodListName)->setCurrentIndex(8); // Lanczos3
        auto* width = panel.findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName);
        auto* height = panel.findChild<QLineEdit*>(TResizeToolPanelClass::CustomHeightName);
        // Typed as the user types them: the kept aspect ratio makes the width follow the height typed last.
        width->setText(QStringLiteral("640"));
        // QLineEdit::setText does not emit textEdited, which Qt keeps for edits by the user, so
        // the signal is sent by hand.
        emit width->textEdited(width->text());
        height->setText(QStringLiteral("480"));
        emit height->textEdited(height->text());
    });
    // With the aspect ratio kept, 640 by 480 is a box to fit into, so only upper limits are
    // checked.
    EXPECT_LE(editor->CurrentImage().width(), 640);
    EXPECT_LE(editor->CurrentImage().height(), 480);
    editor->OpenToolPanel(ekRotate);
    ComputeAndApply(*editor, [](TPreviewToolPanelClass& panel) {
        panel.findChild<QButtonGroup*>()->button(riLeft)->click();
    });
    // Opening, turn, resize and turn make four steps. Index 0 is the opening, so index 1 is the
    // turn by 33 degrees.
    ASSERT_EQ(editor->History().Count(), 4);
    EXPECT_TRUE(editor->History().Actions(1).contains(QStringLiteral("Angle=33;Action=7;BkColor=13137950;")));
    const QImage interactive = editor->CurrentImage().copy();

    Dialogs->Files = {Path(QStringLiteral("edit"))};
    editor->ActionsForm()->SaveToFileClick();
    TImageEditor* replay = Opened(file, true);
    ASSERT_TRUE(replay->ExecuteActionsFile(Path(QStringLiteral("edit.dbact"))));
    const QString out = Path(QStringLiteral("out.png"));
    // The save is asked for before the wait, yet the file must hold the finished replay, not a
    // picture from between two steps.
    replay->SaveImageToFile(out, true);
    EXPECT_TRUE(replay->WaitForActions());
    // PNG loses nothing, but the loader may choose another pixel layout. QImage compares formats
    // too, so the picture is converted before the comparison.
    const QImage written = QImage(out).convertToFormat(QImage::Format_BGR888);
    ASSERT_EQ(written.size(), interactive.size());
    EXPECT_EQ(written, interactive);
    EXPECT_EQ(replay->CurrentImage(), interactive);
}

} // namespace
