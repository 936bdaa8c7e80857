// The brush tool in the editor: dabs and strokes into the overlay, the changed rectangle, the stamp and
// the cursor, apply by transparency and method, closing, and its settings.

#include "BrushToolUnit.h"
#include "ScreenshotSupport.h"
#include "ToolTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uScreenColorPicker.h"
#include "uSettings.h"
#include "uToolColorSwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Registers the brush for the length of each test and takes it out before the base class tears
// down, so no registration leaks into other tests.
class BrushTool : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterBrushTool();
    }
    void TearDown() override {
        UnregisterEditorTool(ekBrush);
        TEditorToolTest::TearDown();
    }
    // Gives null if the tool does not open, so tests assert on the result before using it.
    TBrushToolClass* Open(TImageEditor& editor) { return OpenTool<TBrushToolClass>(editor, ekBrush); }
    // Overlay pixels that took paint.
    static int Painted(const QImage& overlay) {
        // The overlay's alpha runs the other way round: 255 is untouched and 0 is full paint, so
        // soft edge pixels in between count as painted.
        int count = 0;
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x)
                count += qAlpha(overlay.pixel(x, y)) < 255;
        return count;
    }
    static QImage White(int width, int height) {
        QImage image(width, height, QImage::Format_BGR888);
        image.fill(Qt::white);
        return image;
    }
};

TEST_F(BrushTool, AClickPaintsOneDabAndTellsTheChangedRectangle) {
    // The rectangle reaches one radius to both sides of the point, ends included: size 30 at 50
    // gives 35 to 65. At the corner it is clipped to the picture, 0 to 15. Size 1 changes a single
    // pixel although its stamp measures 2.
    const struct {
        const char* Name;
        int Size;
        QPoint At;
        QRect Changed;
        int StampSize;
    } cases[] = {
        {"size 30 in the middle", 30, {50, 50}, QRect(QPoint(35, 35), QPoint(65, 65)), 30},
        {"size 30 at the corner", 30, {0, 0}, QRect(QPoint(0, 0), QPoint(15, 15)), 30},
        {"size 1", 1, {20, 30}, QRect(QPoint(20, 30), QPoint(20, 30)), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageEditor* editor = EditorWith(White(100, 80));
        TBrushToolClass* tool = Open(*editor);
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(editor->BrushOverlay(), nullptr);
        tool->SizeBar()->setValue(c.Size);
        EXPECT_EQ(tool->StampSize(), c.StampSize);
        tool->StrokeBegin(c.At);
        tool->StrokeEnd(c.At);
        EXPECT_EQ(tool->ChangedRect(), c.Changed);
        const QImage& overlay = *editor->BrushOverlay();
        EXPECT_EQ(qAlpha(overlay.pixel(c.At)), 0);
        const int painted = Painted(overlay);
        if (c.Size == 1) {
            EXPECT_EQ(painted, 1);
        } else {
            // One disc of radius 15, a quarter of it at the corner.
            const double disc = 3.14159 * 15 * 15 / (c.At.x() == 0 ? 4 : 1);
            // The exact count depends on how the edge is drawn, so 15 percent is allowed: about
            // 707 pixels in the middle and 177 at the corner.
            EXPECT_NEAR(painted, disc, disc * 0.15);
        }
        // A move without the button down paints nothing more.
        tool->StrokeMove(c.At + QPoint(10, 10));
        EXPECT_EQ(Painted(overlay), painted);
    }
}

TEST_F(BrushTool, AClickOnTheViewPaintsOneDabUnderTheMouse) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    auto* view = editor->findChild<QWidget*>(EditorNames::View);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cursor().pixmap().width(), tool->CursorSize());
    // The picture sits unzoomed in the middle of the view.
    const QPoint at(view->width() / 2, view->height() / 2);
    // Real mouse events take the way through the view, including the mapping from view to picture,
    // which direct calls to StrokeBegin leave out. A release reports no button as still held.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    const QRect changed = tool->ChangedRect();
    // The default size of 30 gives 15 pixels on both sides plus the centre one.
    EXPECT_EQ(changed.size(), QSize(31, 31));
    // The middle of a 100 by 80 picture is 50, 40; one pixel of slack covers rounding when the
    // view has an odd size.
    EXPECT_NEAR(changed.center().x(), 50, 1);
    EXPECT_NEAR(changed.center().y(), 40, 1);
    EXPECT_EQ(qAlpha(editor->BrushOverlay()->pixel(changed.center())), 0);
    const int painted = Painted(*editor->BrushOverlay());
    EXPECT_NEAR(painted, 3.14159 * 15 * 15, 3.14159 * 15 * 15 * 0.15);
    // The dab shows on the view: black over the white picture.
    EXPECT_EQ(editor->ViewBuffer().pixel(at), qRgb(0, 0, 0));
}

TEST_F(BrushTool, AStrokeCoversTheSegment) {
    TImageEditor* editor = EditorWith(White(100, 80));
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->SizeBar()->setValue(10);
    tool->StrokeBegin({10, 40});
    tool->StrokeMove({90, 40});
    tool->StrokeEnd({90, 40});
    // Size 10 adds 5 around the segment: 10 - 5 to 90 + 5 across, 40 - 5 to 40 + 5 down.
    EXPECT_EQ(tool->ChangedRect(), QRect(QPoint(5, 35), QPoint(95, 45)));
    // The single move jumps 80 pixels, so the tool has to fill in the dabs between the two points.
    for (int x = 10; x <= 90; x += 10)
        EXPECT_LT(qAlpha(editor->BrushOverlay()->pixel(x, 40)), 255) << x;
    // Ten pixels below the line, outside the radius of 5, so it must stay untouched.
    EXPECT_EQ(qAlpha(editor->BrushOverlay()->pixel(50, 50)), 255);
}

TEST_F(BrushTool, TheCursorFollowsTheZoomUpTo500) {
    TImageEditor* editor = EditorWith(White(100, 80));
    editor->FullSizeClick();
    // The limit of 20 clicks keeps the loop from running forever if the zoom stops growing; the
    // assert below then fails the test.
    for (int i = 0; i < 20 && editor->GetZoom() < 4; ++i)
        editor->ZoomInClick();
    ASSERT_GE(editor->GetZoom(), 4);
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->SizeBar()->setValue(200);
    // At a zoom of at least 4, size 200 would need 800 pixels or more, so the limit applies.
    EXPECT_EQ(tool->CursorSize(), 500);
    EXPECT_EQ(tool->Cursor().pixmap().width(), 500);
    tool->SizeBar()->setValue(10);
    // Below the limit the cursor is size times zoom, for example 40 at a zoom of 4.
    EXPECT_EQ(tool->CursorSize(), qRound(editor->GetZoom() * 10));
    EXPECT_EQ(tool->SizeCaption()->text(), QStringLiteral("Brush size [10]"));
}

TEST_F(BrushTool, TheVirtualCursorGetsTheOutlineInstead) {
    // Set before the tool opens and switched off again at the end, because the settings outlive
    // the editor made here.
    AppSettings().WriteBool(QStringLiteral("Editor"), QStringLiteral("VirtualCursor"), true);
    TImageEditor* editor = EditorWith(White(100, 80));
    editor->FullSizeClick();
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->SizeBar()->setValue(20);
    // Radius 10: 28 points.
    EXPECT_EQ(editor->VirtualBrushOutline().size(), 28u);
    AppSettings().WriteBool(QStringLiteral("Editor"), QStringLiteral("VirtualCursor"), false);
}

TEST_F(BrushTool, ApplyBlendsByTheTransparency) {
    // Despite its name, a transparency of 100 means full paint and 1 almost none: one percent of
    // 255 is about 2.6, so a distance of 4 leaves room for rounding. The row at 100 is compared
    // exactly further down.
    const struct {
        const char* Name;
        int Transparency;
        int Method;
        int MaxDistance; // from the picture's white at the centre
    } cases[] = {{"normal at 100", 100, 0, 255}, {"normal at 1", 1, 0, 4}, {"colour replace at 1", 1, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageEditor* editor = EditorWith(White(100, 80));
        TBrushToolClass* tool = Open(*editor);
        ASSERT_NE(tool, nullptr);
        tool->Swatch()->SetColor(TColor(0x0000FF)); // red
        tool->TransparencyBar()->setValue(c.Transparency);
        tool->MethodList()->setCurrentIndex(c.Method);
        tool->SizeBar()->setValue(20);
        tool->StrokeBegin({50, 40});
        tool->StrokeEnd({50, 40});
        // Emitting the link's signal stands in for a click. Applying closes the tool, so the
        // checks after it ask the editor and no longer touch the tool.
        emit tool->ApplyLink()->OnClick(tool->ApplyLink());
        EXPECT_EQ(editor->OpenTool(), nullptr);
        EXPECT_EQ(editor->BrushOverlay(), nullptr);
        // The picture as opened and the applied stroke; the stroke is entry 1.
        ASSERT_EQ(editor->History().Count(), 2);
        // The stroke is recorded: its size, its colour and its one point.
        EXPECT_EQ(editor->History().Actions(1),
                  Action(BrushToolID, QStringLiteral("Transparency=%1;Method=%2;Strokes=20,255,50,40;")
                                          .arg(c.Transparency)
                                          .arg(c.Method)));
        const QRgb centre = editor->CurrentImage().pixel(50, 40);
        // The blend's weights of 255 shift by 8 bits: full paint gives 254; where nothing was painted the
        // picture keeps its white.
        if (c.Transparency == 100)
            EXPECT_EQ(centre, qRgb(254, 0, 0));
        else
            EXPECT_LE(255 - qGreen(centre), c.MaxDistance);
        // Far outside the dab of radius 10, so blending must leave it exactly as it was.
        EXPECT_EQ(editor->CurrentImage().pixel(5, 5), qRgb(255, 255, 255));
    }
}

TEST_F(BrushTool, CloseToolLeavesThePictureAndDropsTheOverlay) {
    const QImage original = Pattern(100, 80);
    TImageEditor* editor = EditorWith(original);
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->StrokeBegin({30, 30});
    tool->StrokeMove({60, 50});
    tool->StrokeEnd({60, 50});
    // Gives the screenshot a fixed size; the stroke is still in the overlay and not yet in the
    // picture.
    editor->resize(900, 600);
    SaveScreenshot(*editor, QStringLiteral("editor-brush"));
    emit tool->CloseLink()->OnClick(tool->CloseLink());
    EXPECT_EQ(editor->OpenTool(), nullptr);
    EXPECT_EQ(editor->BrushOverlay(), nullptr);
    // The stroke lived in the overlay alone, so closing without applying needs no undo: the
    // picture is equal pixel for pixel and the history has no new entry.
    EXPECT_EQ(editor->CurrentImage(), original);
    EXPECT_EQ(editor->History().Count(), 1);
}

TEST_F(BrushTool, TheSettingsAreSavedAndReadBack) {
    TImageEditor* editor = EditorWith(White(40, 30));
    TBrushToolClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // The values of a tool without saved settings, which the test needs as its starting point:
    // size 30, full paint, first method, black.
    EXPECT_EQ(tool->SizeBar()->value(), 30);
    EXPECT_EQ(tool->TransparencyBar()->value(), 100);
    EXPECT_EQ(tool->MethodList()->currentIndex(), 0);
    EXPECT_EQ(tool->Swatch()->Color(), TColor(0));
    // Offscreen nothing can be picked off the screen: a click on Choose color asks instead.
    QPushButton* choose = tool->ChooseColorButton();
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_GE(choose->width(), choose->sizeHint().width()) << "the caption is clipped";
    // Queued replies for the colour question, taken from the front; an empty one stands for
    // cancelling. One click must ask once, so two cancels are still waiting afterwards.
    Colours->Answers = {QColor(10, 20, 30), std::nullopt, std::nullopt};
    choose->click();
    EXPECT_EQ(Colours->Asked, 1);
    // TColor keeps red in the lowest byte: 10, 20, 30 are 0A, 14, 1E in hex and read 1E140A from
    // blue down to red.
    EXPECT_EQ(tool->Swatch()->Color(), TColor(0x1E140A));
    // Put in front because the unused cancels are still queued and would be taken first.
    Colours->Answers.push_front(QColor(1, 2, 3));
    EXPECT_TRUE(tool->Swatch()->Ask());
    EXPECT_EQ(tool->Swatch()->Color(), TColor(0x030201));
    Colours->Answers = {QColor(10, 20, 30), std::nullopt};
    EXPECT_TRUE(tool->Swatch()->Ask());
    EXPECT_FALSE(tool->Swatch()->Ask()); // cancelled: kept
    EXPECT_EQ(tool->Swatch()->Color(), TColor(0x1E140A));
    tool->SizeBar()->setValue(44);
    tool->TransparencyBar()->setValue(70);
    EXPECT_EQ(tool->TransparencyCaption()->text(), QStringLiteral("Transparency [70]"));
    // The bar counts in percent, the editor takes a fraction: 70 becomes 0.7.
    EXPECT_DOUBLE_EQ(editor->BrushTransparency(), 0.7);
    tool->MethodList()->setCurrentIndex(1);
    emit tool->SaveSettingsLink()->OnClick(tool->SaveSettingsLink());
    emit tool->CloseLink()->OnClick(tool->CloseLink());

    // Opened anew after the close, so the values below have to come from the saved settings and
    // not from the old controls. All four differ from the defaults checked at the start.
    TBrushToolClass* again = Open(*editor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->SizeBar()->value(), 44);
    EXPECT_EQ(again->TransparencyBar()->value(), 70);
    EXPECT_EQ(again->MethodList()->currentIndex(), 1);
    EXPECT_EQ(again->Swatch()->Color(), TColor(0x1E140A));
}

} // namespace
