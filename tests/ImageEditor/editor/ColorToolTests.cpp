// The colour tool in the editor: its preview, the contrast it hands on, apply and close, and the replay
// of its steps.

#include "ColorToolUnit.h"
#include "ScreenshotSupport.h"
#include "ToolTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uActionFiles.h"
#include "uActionsForm.h"

#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using TBar = TColorToolPanelClass::TBar;

// The test fixture keeps the colour tool registered for the length of one test: registration comes
// after the base set-up and is undone before the base tear-down, so the two nest. The tests move
// the tool's sliders and then read the effect back from the editor's current picture and history.
class ColorTool : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterColorTool();
    }
    void TearDown() override {
        UnregisterEditorTool(ekColors);
        TEditorToolTest::TearDown();
    }
    TColorToolPanelClass* Open(TImageEditor& editor) {
        return OpenTool<TColorToolPanelClass>(editor, ekColors);
    }
    // Values go to the bars by position, the first to the bar numbered 0, so their order must
    // follow TBar. A shorter list leaves the remaining bars as they are, and a list must not hold
    // more values than there are bars.
    static void SetBars(TColorToolPanelClass& tool, std::initializer_list<int> values) {
        int i = 0;
        for (int v : values)
            tool.Bar(TBar(i++))->setValue(v);
    }
};

// The square keeps the sign of the position: 50 gives 50 * 50 / 100 = 25 and -50 gives -25. A
// plain square would turn a lowered contrast into a raised one. Small positions have little
// effect, as 10 gives 1, while both ends still reach 100 and -100.
TEST(ColorToolMaths, ContrastIsTheSignedSquareOverAHundred) {
    const struct {
        int Position;
        double Expected;
    } cases[] = {{0, 0}, {50, 25}, {-50, -25}, {100, 100}, {-100, -100}, {10, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ColorToolContrast(c.Position), c.Expected) << c.Position;
}

TEST_F(ColorTool, AllZeroPreviewsThePictureAndRecordsFiveZeros) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = EditorWith(original);
    TColorToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->Caption(TBar::cbContrast)->text(), QStringLiteral("Contrast: [0]"));
    EXPECT_EQ(tool->Caption(TBar::cbBrightness)->text(), QStringLiteral("Brightness : [0]"));
    // Moving a bar and back runs the adjustment with all zeros.
    tool->Bar(TBar::cbRed)->setValue(5);
    // A slider signals only when its value changes, so setting 0 on an untouched bar would run
    // nothing. After the 5, this is a real change, and the picture must come back exactly.
    tool->Bar(TBar::cbRed)->setValue(0);
    EXPECT_EQ(editor->CurrentImage(), original);
    // Applying closes the tool and adds one history entry after the opening one, so the step is
    // found at index 1.
    tool->MakeImage();
    EXPECT_EQ(editor->OpenTool(), nullptr);
    ASSERT_EQ(editor->History().Count(), 2);
    EXPECT_EQ(editor->History().Actions(1),
              Action(ColorToolID, QStringLiteral("Contrast=0;Brightness=0;RValue=0;GValue=0;BValue=0;")));
    EXPECT_EQ(editor->CurrentImage(), original);
}

// The tool hands on the mapped contrast, not the slider's position: -50 arrives as -25. The
// caption shows the position, and at 100 the two agree.
TEST_F(ColorTool, TheBarsChangeThePreviewAndTheContrastHandedOn) {
    const QImage original = Pattern(300, 200);
    TImageEditor* editor = EditorWith(original);
    TColorToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->Bar(TBar::cbContrast)->setValue(-50);
    EXPECT_DOUBLE_EQ(tool->LastContrast(), -25);
    tool->Bar(TBar::cbContrast)->setValue(100);
    EXPECT_DOUBLE_EQ(tool->LastContrast(), 100);
    tool->Bar(TBar::cbBrightness)->setValue(40);
    EXPECT_EQ(tool->Caption(TBar::cbContrast)->text(), QStringLiteral("Contrast: [100]"));
    EXPECT_EQ(tool->Caption(TBar::cbBrightness)->text(), QStringLiteral("Brightness : [40]"));
    // The preview is already the editor's current picture, although nothing has been applied yet.
    EXPECT_NE(editor->CurrentImage(), original);
    SaveScreenshot(*editor, QStringLiteral("editor-color"));
}

TEST_F(ColorTool, CloseToolLeavesThePictureAsItWas) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = EditorWith(original);
    TColorToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    SetBars(*tool, {30, -60, 20, 10, -5});
    // Proves that the preview really changed the picture; without it the comparison after closing
    // would pass even if the bars did nothing.
    EXPECT_NE(editor->CurrentImage(), original);
    // The link's own signal is raised with the link as sender, so the test goes through the
    // connected handler and not straight to a method of the panel.
    emit tool->CloseLink()->OnClick(tool->CloseLink());
    EXPECT_EQ(editor->OpenTool(), nullptr);
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_EQ(editor->History().Count(), 1);
}

TEST_F(ColorTool, ContrastKeepsALargeWhitePictureWhite) {
    // Its luminance sum passes 2^31: a 32-bit sum would move the pivot and darken it.
    QImage white(3000, 3000, QImage::Format_BGR888);
    // Nine million pixels of 255 sum to 2,295,000,000, past the 2,147,483,647 that a signed 32-bit
    // integer holds. A noticeably smaller picture would no longer test this.
    white.fill(Qt::white);
    TImageEditor* editor = EditorWith(white);
    TColorToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->Bar(TBar::cbContrast)->setValue(60);
    // Each pixel equals the average here, so stretching the distances from it changes nothing,
    // whatever the contrast.
    EXPECT_EQ(editor->CurrentImage(), white);
}

TEST_F(ColorTool, AReplayedStepTakesItsValuesInsideTheBarsAndCallsOnDoneOnce) {
    const QImage original = Pattern(60, 40);
    TImageEditor* editor = EditorWith(original);
    editor->ExecuteActions(
        {Action(ColorToolID, QStringLiteral("Contrast=20;Brightness=300;GValue=x;BValue=-7;"))});
    EXPECT_TRUE(editor->WaitForActions());
    ASSERT_EQ(editor->History().Count(), 2);
    // The history holds the values used, not the text received: 300 is cut to 255, the missing
    // RValue and the unreadable GValue become 0, and -7 is kept.
    EXPECT_EQ(editor->History().Actions(1),
              Action(ColorToolID, QStringLiteral("Contrast=20;Brightness=255;RValue=0;GValue=0;BValue=-7;")));
    EXPECT_NE(editor->CurrentImage(), original);
    EXPECT_EQ(editor->OpenTool(), nullptr);

    // On a panel of its own: once, with a picture and without one.
    int done = 0;
    TColorToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // The callback has run by the time the call returns, so the count can be checked on the next
    // line. The step is recorded as well: opening, replayed step and this one make 3.
    tool->ExecuteProperties(Action(ColorToolID, QStringLiteral("Contrast=5;")), [&](QObject*) { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(editor->History().Count(), 3);
    // An editor without a picture passes the step unchanged and unrecorded.
    TImageEditor* empty = NewEditor();
    empty->ExecuteActions({Action(ColorToolID, QStringLiteral("Contrast=5;"))});
    EXPECT_TRUE(empty->WaitForActions());
    EXPECT_TRUE(empty->CurrentImage().isNull());
    EXPECT_EQ(empty->History().Count(), 0);
    // No editor opens this panel, so the test calls Init itself before using it. The counter goes
    // on from 1, and 2 therefore means exactly one more call.
    TColorToolPanelClass bare(nullptr);
    bare.Init();
    bare.ExecuteProperties(Action(ColorToolID, QStringLiteral("Contrast=5;")), [&](QObject*) { ++done; });
    EXPECT_EQ(done, 2);
}

TEST_F(ColorTool, ReplayingTheSavedStepsOnTheSameFileGivesTheInteractiveResult) {
    const QString file = WritePicture(QStringLiteral("photo.png"), Pattern(120, 90));
    TImageEditor* first = NewEditor();
    ASSERT_TRUE(first->OpenFileName(file, false));
    const QImage original = first->CurrentImage();
    TColorToolPanelClass* tool = Open(*first);
    ASSERT_NE(tool, nullptr);
    // The five values differ and none is zero, so a value lost or swapped between saving and
    // replay would show in the picture.
    SetBars(*tool, {-35, 47, 12, -30, 61});
    emit tool->ApplyLink()->OnClick(tool->ApplyLink());
    ASSERT_EQ(first->History().Count(), 2);
    const QImage interactive = first->CurrentImage();
    EXPECT_NE(interactive, original);
    // Saved from the actions window.
    const QString actionsFile = Path(QStringLiteral("steps.dbact"));
    // The path is set before the click, which takes it as the answer of the file dialog.
    Dialogs->Files = {actionsFile};
    ASSERT_NE(first->ActionsForm(), nullptr);
    first->ActionsForm()->SaveToFileClick();
    QStringList actions;
    ASSERT_TRUE(LoadActionsFromFile(actionsFile, actions));
    EXPECT_EQ(actions.size(), 2);

    TImageEditor* second = NewEditor();
    ASSERT_TRUE(second->OpenFileName(file, false));
    EXPECT_TRUE(second->ExecuteActionsFile(actionsFile));
    EXPECT_TRUE(second->WaitForActions());
    EXPECT_EQ(second->CurrentImage(), interactive);
    // The file holds two steps but the replay adds one entry: the second editor already has its
    // opening entry, and the saved open step adds none.
    EXPECT_EQ(second->History().Count(), 2);
}

} // namespace
