// The red-eye tool in the editor: its value label, the eye colour list with its custom colour, apply
// and its step, the frame on the view and the settings.

#include "RedEyeToolUnit.h"
#include "ScreenshotSupport.h"
#include "ToolTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Opens the red-eye tool on a drawn eye and checks its controls, the recolouring and the stored
// settings. Answers for colour questions are queued in Colours before the list is moved to its
// custom entry, which asks at once. Applying turns the two points, the slider and the list into
// one history step and closes the tool. Saved settings are read by the next panel that opens,
// without asking for the colour again. The tool is registered after the base set-up and removed
// before the base tear-down.
class RedEyeTool : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterRedEyeTool();
    }
    void TearDown() override {
        UnregisterEditorTool(ekRedEye);
        TEditorToolTest::TearDown();
    }
    TRedEyeToolPanelClass* Open(TImageEditor& editor) {
        return OpenTool<TRedEyeToolPanelClass>(editor, ekRedEye);
    }
    // Grey with a red eye (200, 40, 40) in the middle.
    static QImage Eye() {
        QImage image(100, 80, QImage::Format_BGR888);
        image.fill(QColor(120, 120, 120));
        // The eye covers x 40 to 59 and y 30 to 49, so its middle is about (50, 40).
        for (int y = 30; y < 50; ++y)
            for (int x = 40; x < 60; ++x)
                image.setPixel(x, y, qRgb(200, 40, 40));
        return image;
    }
};

TEST_F(RedEyeTool, TheLabelShowsAHundredLessThePosition) {
    TImageEditor* editor = EditorWith(Eye());
    TRedEyeToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->ValueBar()->value(), 50);
    EXPECT_EQ(tool->ValueLabel()->text(), QStringLiteral("Value [50]"));
    // The starting position cannot show the subtraction, since 100 - 50 is 50 again; 100 - 5 = 95
    // does. LevelValue gives the position itself, not the number in the label.
    tool->ValueBar()->setValue(5);
    EXPECT_EQ(tool->ValueLabel()->text(), QStringLiteral("Value [95]"));
    EXPECT_EQ(tool->LevelValue(), 5);
    // No settings: "Green".
    EXPECT_EQ(tool->ColorList()->currentIndex(), 0);
    EXPECT_EQ(Colours->Asked, 0);
}

TEST_F(RedEyeTool, CustomAsksForTheColourAndCancelSelectsGreen) {
    TImageEditor* editor = EditorWith(Eye());
    TRedEyeToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // Moves off the first entry, so that landing on 0 after the cancel is seen as a choice of
    // Green and not as a return to the entry before.
    tool->ColorList()->setCurrentIndex(3);
    // Used in order: the first question is cancelled, the second gets the colour.
    Colours->Answers = {std::nullopt, QColor(10, 20, 30)};
    tool->ColorList()->setCurrentIndex(5);
    EXPECT_EQ(Colours->Asked, 1);
    EXPECT_EQ(tool->ColorList()->currentIndex(), 0);
    // Asks again because the cancel moved the list to 0; selecting an entry that is already
    // current would signal no change.
    tool->ColorList()->setCurrentIndex(5);
    EXPECT_EQ(Colours->Asked, 2);
    EXPECT_EQ(tool->ColorList()->currentIndex(), 5);
    // Red sits in the lowest byte: 10, 20, 30 are 0A, 14, 1E, which gives 1E140A.
    EXPECT_EQ(tool->CustomColor(), TColor(0x1E140A));
}

TEST_F(RedEyeTool, ApplyRecolorsTheEyeAndRecordsItsZoneAndSettings) {
    TImageEditor* editor = EditorWith(Eye());
    TRedEyeToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->ColorList()->setCurrentIndex(4); // Gray
    // The area from (35, 25) to (65, 55) encloses the whole eye with a margin and has its centre
    // at (50, 40).
    tool->SetFirstPoint({35, 25});
    tool->SetSecondPoint({65, 55});
    editor->RecteareImageProc();
    editor->resize(900, 600);
    SaveScreenshot(*editor, QStringLiteral("editor-redeye"));
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::ApplyLinkName)->OnClick(nullptr);
    EXPECT_EQ(editor->OpenTool(), nullptr);
    ASSERT_EQ(editor->History().Count(), 2);
    // Level is the slider's position, EyeColor the list's index, and CustomColor stays 0 as no
    // colour was asked for.
    EXPECT_EQ(
        editor->History().Actions(1),
        QStringLiteral("{{3D2B384F-F4EB-457C-A11C-BDCE1C20FFFF}}[FirstX=35;FirstY=25;SecondX=65;SecondY=55;"
                       "Level=50;EyeColor=4;CustomColor=0;]"));
    // At the centre each channel is halved, 200 to 100 and 40 to 20; the grey outside the area
    // must not change.
    EXPECT_EQ(editor->CurrentImage().pixel(50, 40), qRgb(100, 20, 20));
    EXPECT_EQ(editor->CurrentImage().pixel(10, 10), qRgb(120, 120, 120));
}

TEST_F(RedEyeTool, TheSettingsAreSavedAndReadBack) {
    TImageEditor* editor = EditorWith(Eye());
    TRedEyeToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // Must be queued before the custom entry is selected, as that asks immediately.
    Colours->Answers = {QColor(1, 2, 3)};
    tool->ColorList()->setCurrentIndex(5);
    tool->ValueBar()->setValue(70);
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::SaveSettingsLinkName)->OnClick(nullptr);
    // The default of 0 differs from the saved value, so a key that was not written fails the test.
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Editor"), QStringLiteral("RedEyeToolSize"), 0), 70);
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Editor"), QStringLiteral("RedEyeColor"), 0), 5);
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Editor"), QStringLiteral("RedEyeColorCustom"), 0),
              0x030201);
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::CloseLinkName)->OnClick(nullptr);
    EXPECT_EQ(editor->OpenTool(), nullptr);

    // Read back while loading: the custom colour is not asked again.
    TRedEyeToolPanelClass* again = Open(*editor);
    ASSERT_NE(again, nullptr);
    // Still the one question from the first panel: restoring index 5 must not count as the user
    // selecting it.
    EXPECT_EQ(Colours->Asked, 1);
    EXPECT_EQ(again->ValueBar()->value(), 70);
    EXPECT_EQ(again->ValueLabel()->text(), QStringLiteral("Value [30]"));
    EXPECT_EQ(again->ColorList()->currentIndex(), 5);
    EXPECT_EQ(again->CustomColor(), TColor(0x030201));
}

} // namespace
