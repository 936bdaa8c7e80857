// The text tool in the editor (offscreen, the system's fonts): its defaults and settings, the sizes
// drawn at a zoom, the outline swatch, the four rotations inside their rectangle, and a rectangle
// past the picture.

#include "ScreenshotSupport.h"
#include "TextToolUnit.h"
#include "ToolTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uSettings.h"
#include "uToolColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Draws text with the text tool into white pictures and looks for the pixels that are no longer
// white. Glyph shapes depend on the system's fonts, so the tests check where ink lies and not its
// exact pixels. The tool's controls are set first; DoEffect then draws into a picture of the
// test's own, while MakeImage applies the tool to the editor and records a step. Sizes follow the
// editor's zoom in the preview and are taken as they are when applied. The tool is registered for
// one test at a time.
class TextTool : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterTextTool();
    }
    void TearDown() override {
        UnregisterEditorTool(ekText);
        TEditorToolTest::TearDown();
    }
    TextToolClass* Open(TImageEditor& editor) { return OpenTool<TextToolClass>(editor, ekText); }
    static QImage White(int width, int height) {
        QImage image(width, height, QImage::Format_BGR888);
        image.fill(Qt::white);
        return image;
    }
    // Whether any pixel inside (or, with outside, outside) the rectangle is not white.
    static bool Inked(const QImage& image, const QRect& rect, bool outside) {
        // The comparison with outside serves both searches: with false a pixel must lie in the
        // rectangle to count, with true it must not. The first inked pixel ends the search.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (rect.contains(x, y) != outside && image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    }
};

TEST(TextToolSizes, PreviewSizesFollowTheZoomWithinTheirLimits) {
    // Final means applied: the zoom is ignored and 12 stays 12. In the preview 1 * 0.4 would round
    // to 0 and is raised to 1, 60 * 2 = 120 is kept for the font but cut to 100 for the outline,
    // and 5 * 0.5 = 2.5 goes to the even 2.
    const struct {
        const char* Name;
        int Value;
        double Zoom;
        bool Final;
        int Font, Outline;
    } cases[] = {
        {"half", 12, 0.5, false, 6, 6},          {"applied", 12, 0.5, true, 12, 12},
        {"tiny", 1, 0.4, false, 1, 1},           {"large", 60, 2, false, 120, 100},
        {"halves to even", 5, 0.5, false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TextToolFontSize(c.Value, c.Zoom, c.Final), c.Font);
        EXPECT_EQ(TextToolOutlineSize(c.Value, c.Zoom, c.Final), c.Outline);
    }
}

TEST_F(TextTool, WithoutSettingsTheControlsHoldTheDefaults) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->TextMemo()->toPlainText(), QStringLiteral("My text"));
    EXPECT_EQ(tool->FontList()->currentText(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(tool->SizeList()->currentText(), QStringLiteral("12"));
    EXPECT_EQ(tool->SizeList()->count(), 21);
    EXPECT_EQ(tool->FontColorSwatch()->Color(), TColor(0));
    // Rotations count from 0 but orientations from 1, so the two defaults are different numbers
    // for the first button.
    EXPECT_EQ(tool->Rotation(), 0);
    EXPECT_EQ(tool->Orientation(), 1);
    EXPECT_FALSE(tool->OutlineBox()->isChecked());
    // The size keeps its value of 5 while the outline is off; the edit is just disabled.
    EXPECT_FALSE(tool->OutlineSizeEdit()->isEnabled());
    EXPECT_EQ(tool->OutlineSizeEdit()->value(), 5);
    EXPECT_EQ(tool->OutlineColorSwatch()->Color(), clWhite);
    // Asks whether the link would show if the panel did, so the answer does not depend on the
    // panel being on screen.
    EXPECT_TRUE(tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::ApplyLinkName)->isVisibleTo(tool));
}

TEST_F(TextTool, ASizeThatIsNotANumberDrawsAndSavesTwelve) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // The size list takes free text, so the number has to be checked when it is read. The fallback
    // of 12 is used for drawing and is also what gets saved.
    tool->SizeList()->setCurrentText(QStringLiteral("abc"));
    EXPECT_EQ(tool->FontSizeValue(), 12);
    EXPECT_EQ(tool->DrawnFontSize(true), 12);
    tool->TextMemo()->setPlainText(QStringLiteral("Saved"));
    // Each control is moved away from its default, so that values read back later cannot be
    // mistaken for defaults.
    tool->RotationButton(2)->setChecked(true);
    tool->OrientationButton(3)->setChecked(true);
    tool->OutlineBox()->setChecked(true);
    tool->OutlineSizeEdit()->setValue(9);
    tool->DoSaveSettings();
    TAppSettings& settings = AppSettings();
    const QString e = QStringLiteral("Editor");
    EXPECT_EQ(settings.ReadInteger(e, QStringLiteral("TextToolFontSize"), 0), 12);
    EXPECT_EQ(settings.ReadString(e, QStringLiteral("TextToolText")), QStringLiteral("Saved"));
    EXPECT_EQ(settings.ReadInteger(e, QStringLiteral("TextToolFontRotation"), 0), 2);
    EXPECT_EQ(settings.ReadInteger(e, QStringLiteral("TextToolFontOrientation"), 0), 3);
    EXPECT_TRUE(settings.ReadBool(e, QStringLiteral("TextToolEnableOutLine"), false));
    EXPECT_EQ(settings.ReadInteger(e, QStringLiteral("TextToolOutLineSize"), 0), 9);
    // Closed before the tool is opened again, so that the second panel is a new one filled from
    // the settings.
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::CloseLinkName)->OnClick(nullptr);

    TextToolClass* again = Open(*editor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TextMemo()->toPlainText(), QStringLiteral("Saved"));
    EXPECT_EQ(again->Rotation(), 2);
    EXPECT_EQ(again->Orientation(), 3);
    // Reading back the ticked outline box must also enable the size edit, as a click on the box
    // does.
    EXPECT_TRUE(again->OutlineSizeEdit()->isEnabled());
    EXPECT_EQ(again->OutlineSizeEdit()->value(), 9);
}

TEST_F(TextTool, AtZoomHalfThePreviewFontIsHalfTheSize) {
    TImageEditor* editor = NewEditor();
    // Twice as wide as the view and low, so the width decides the fit zoom, which comes out as one
    // half whatever size the view has.
    editor->LoadBitmap(White(2 * editor->ViewSize().width(), 100));
    ASSERT_DOUBLE_EQ(editor->GetZoom(), 0.5);
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->SizeList()->setCurrentText(QStringLiteral("40"));
    // 40 * 0.5 = 20 for the preview, while the applied size stays 40.
    EXPECT_EQ(tool->DrawnFontSize(false), 20);
    EXPECT_EQ(tool->DrawnFontSize(true), 40);
    tool->OutlineSizeEdit()->setValue(1);
    // 1 * 0.5 is half a pixel, which would round to 0; the lower limit keeps the outline at 1.
    EXPECT_EQ(tool->DrawnOutlineSize(false), 1);
}

TEST_F(TextTool, TheOutlineSwatchAsksOnlyWhileTheOutlineIsOn) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // Two answers for three calls of Ask: the first call is refused without a question and must
    // not use one up, or the outline would turn blue instead of red.
    Colours->Answers = {QColor(255, 0, 0), QColor(0, 0, 255)};
    EXPECT_FALSE(tool->OutlineColorSwatch()->Ask());
    EXPECT_EQ(Colours->Asked, 0);
    tool->OutlineBox()->setChecked(true);
    EXPECT_TRUE(tool->OutlineSizeEdit()->isEnabled());
    EXPECT_TRUE(tool->OutlineColorSwatch()->Ask());
    EXPECT_EQ(tool->OutlineColorSwatch()->Color(), clRed);
    EXPECT_TRUE(tool->FontColorSwatch()->Ask());
    EXPECT_EQ(tool->FontColorSwatch()->Color(), clBlue);
    EXPECT_EQ(Colours->Asked, 2);
    // The swatch shows the chosen colour, also after a theme gave the window its own palette.
    QPalette dark = tool->FontColorSwatch()->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    tool->FontColorSwatch()->setPalette(dark);
    // Renders the widget into an image. The centre is sampled because the edges may show a border.
    const QImage shown = tool->FontColorSwatch()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(0, 0, 255));
}

TEST_F(TextTool, EachRotationDrawsInsideItsRectangle) {
    TImageEditor* editor = EditorWith(White(200, 160));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->TextMemo()->setPlainText(QStringLiteral("Lumoria text"));
    tool->SizeList()->setCurrentText(QStringLiteral("14"));
    const QRect rect(QPoint(30, 20), QPoint(150, 140));
    // Four rotations, each without and with an outline, give eight drawings.
    for (int rotation = 0; rotation < 4; ++rotation)
        for (const bool outline : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << (outline ? " outlined" : ""));
            tool->RotationButton(rotation)->setChecked(true);
            tool->OutlineBox()->setChecked(outline);
            tool->OutlineColorSwatch()->SetColor(clRed);
            // A fresh picture each time, so ink from the rotation before cannot hide an empty
            // drawing or count as an overrun.
            QImage picture = White(200, 160);
            tool->DoEffect(picture, rect, true);
            EXPECT_TRUE(Inked(picture, rect, false));
            // The rectangle is widened by one column on the right and one row at the bottom, so
            // ink there is tolerated; anything further out fails.
            EXPECT_FALSE(Inked(picture, rect.adjusted(0, 0, 1, 1), true));
        }
}

TEST_F(TextTool, TheOrientationButtonsAlignTheText) {
    TImageEditor* editor = EditorWith(White(300, 100));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->TextMemo()->setPlainText(QStringLiteral("Hi"));
    tool->SizeList()->setCurrentText(QStringLiteral("20"));
    const struct {
        int Orientation;
        // The area runs from x = 10 to 290. Its middle is 150, and centred text may be off by 25
        // either way; for the other two the ink's middle must lie within 50 pixels of the left or
        // right side. The ranges leave room for different fonts.
        int From, To; // where the ink's middle lies
    } cases[] = {{1, 10, 60}, {2, 125, 175}, {3, 240, 290}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Orientation);
        tool->OrientationButton(c.Orientation)->setChecked(true);
        EXPECT_EQ(tool->Orientation(), c.Orientation);
        QImage picture = White(300, 100);
        tool->DoEffect(picture, QRect(QPoint(10, 10), QPoint(290, 90)), true);
        // Start values beyond both ends: if nothing was drawn, right stays below left and the
        // assertion after the loops stops the test.
        int left = 300, right = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                if (picture.pixel(x, y) != qRgb(255, 255, 255)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        // The middle between the first and last inked columns, rounded down.
        EXPECT_GE((left + right) / 2, c.From);
        EXPECT_LE((left + right) / 2, c.To);
    }
}

TEST_F(TextTool, ARectanglePastThePictureIsDrawnClipped) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TextToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->SizeList()->setCurrentText(QStringLiteral("28"));
    tool->TextMemo()->setPlainText(QStringLiteral("A long line of text past the edge"));
    for (int rotation = 0; rotation < 4; ++rotation)
        for (const bool outline : {false, true}) {
            tool->RotationButton(rotation)->setChecked(true);
            tool->OutlineBox()->setChecked(outline);
            QImage picture = White(100, 80);
            // The rectangle passes the picture on all four sides. What counts here is that each of
            // the eight drawings returns and leaves the size alone.
            tool->DoEffect(picture, QRect(QPoint(-60, -40), QPoint(300, 200)), true);
            EXPECT_EQ(picture.size(), QSize(100, 80));
        }
    // Undoes what the loop left, the last rotation with an outline, as the recorded step below is
    // expected to have no outline.
    tool->RotationButton(0)->setChecked(true);
    tool->OutlineBox()->setChecked(false);
    // The points may lie outside the picture. They are recorded as given, with FirstX=-60, and not
    // cut to its edges.
    tool->SetFirstPoint({-60, 10});
    tool->SetSecondPoint({300, 200});
    editor->RecteareImageProc();
    editor->resize(900, 640);
    // Taken before applying, while the panel and the preview are still shown.
    SaveScreenshot(*editor, QStringLiteral("editor-text"));
    tool->MakeImage();
    ASSERT_EQ(editor->History().Count(), 2);
    // The rectangle and the text's settings are recorded.
    const QString action = editor->History().Actions(1);
    // Compares the start alone, because the text's settings follow the four coordinates; those are
    // read by name below.
    EXPECT_TRUE(action.startsWith(QStringLiteral("{") + TextToolID +
                                  QStringLiteral("}[FirstX=-60;FirstY=10;SecondX=300;SecondY=200;")))
        << action.toStdString();
    EXPECT_EQ(TToolsPanelClass::GetTextProperty(action, QStringLiteral("Text")),
              QStringLiteral("A long line of text past the edge"));
    // The defaults passed here, 0 and true, are the opposite of what is expected, so a property
    // absent from the step fails the test.
    EXPECT_EQ(TToolsPanelClass::GetIntProperty(action, QStringLiteral("FontSize"), 0), 28);
    EXPECT_FALSE(TToolsPanelClass::GetBoolProperty(action, QStringLiteral("Outline"), true));
    EXPECT_EQ(editor->CurrentImage().size(), QSize(100, 80));
    // The rectangle is the whole picture, so this asks whether any part of the clipped text landed
    // in it.
    EXPECT_TRUE(Inked(editor->CurrentImage(), QRect(0, 0, 100, 80), false));
}

} // namespace
