// The selection base and the crop tool: their rules as tables, and both tools in a real editor with
// the editor's own mouse handling.

#include "CropToolUnit.h"
#include "CustomSelectTool.h"
#include "EditorTestSupport.h"
#include "uCropGeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Sends a left-button mouse event straight to the widget, as if the user had made it. A move names
// no button as its cause but keeps the left one in the held set, which is how Qt tells a drag from
// plain hovering. sendEvent returns only after the handler has run, so a test can check the tool's
// state on its next line.
void Send(QWidget* view, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// A selection tool that fills its rectangle and notes what it was given.
class TFillSelectTool : public TCustomSelectToolClass {
public:
    explicit TFillSelectTool(QWidget* owner) : TCustomSelectToolClass(owner) {}
    QString GetName() const override { return QStringLiteral("RedEyeTool"); }
    QString GetID() const override { return RedEyeToolID; }
    void SetProperties(const QString&) override {}
    // Reports completion at once and changes nothing, because these tests check the recorded
    // action string and never replay it.
    void ExecuteProperties(const QString&, TNotifyEvent onDone) override { onDone(this); }
    void Free(bool value) { SetFreePlacement(value); }
    QList<QRect> Final, Previews;
    int Borders = 0;

protected:
    void DoEffect(QImage& bitmap, const QRect& rect, bool final) override {
        (final ? Final : Previews) << rect;
        // Only the final pass paints, so a red pixel in the editor's picture proves that the
        // result was applied. The right and bottom corners count as exclusive here: a rectangle
        // from (1, 4) to (10, 30) fills columns 1 to 9 and rows 4 to 29.
        if (final)
            for (int y = rect.top(); y < rect.bottom() && y < bitmap.height(); ++y)
                for (int x = rect.left(); x < rect.right() && x < bitmap.width(); ++x)
                    bitmap.setPixel(x, y, qRgb(255, 0, 0));
    }
    void DoSaveSettings() override {}
    void DoBorder(QImage&, const QRect&) override { ++Borders; }
};

class SelectionAndCrop : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        RegisterCropTool();
        TEditorToolInfo select;
        select.Kind = ekRedEye;
        select.ToolID = RedEyeToolID;
        // The test tool is registered under the red-eye kind and ID, so OpenToolPanel(ekRedEye)
        // builds this class and the tests can cast the open tool back to it.
        select.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TFillSelectTool(parent); };
        RegisterEditorTool(select);
    }
    void TearDown() override {
        // The base class is taken down first, while the tools are still registered; the
        // registrations go afterwards so that later fixtures do not inherit them.
        TEditorTest::TearDown();
        UnregisterEditorTool(ekCrop);
        UnregisterEditorTool(ekRedEye);
    }
    // Uses EXPECT because a gtest ASSERT needs a function that returns nothing, and this one hands
    // the editor back.
    TImageEditor* Opened(const QImage& picture) {
        TImageEditor* editor = NewEditor();
        EXPECT_TRUE(editor->OpenFileName(WritePicture(QStringLiteral("p.png"), picture), false));
        return editor;
    }
};

// ApplyRect first puts the two corners in order, then cuts them to the picture. Column 0 and row 0
// are left out, so (0, 0) becomes (1, 1), while the far corner may equal the size itself: (60, 50)
// is cut to (40, 30). Free placement skips the cutting and even keeps a negative left side.
TEST(SelectionRect, AppliedFromColumnOneAndCutAtThePictureUnlessFree) {
    const QSize size(40, 30);
    const struct {
        const char* Case;
        QPoint First, Second;
        bool Free;
        QRect Expected;
    } cases[] = {
        {"inside", {5, 6}, {20, 25}, false, QRect(QPoint(5, 6), QPoint(20, 25))},
        {"either corner order", {20, 25}, {5, 6}, false, QRect(QPoint(5, 6), QPoint(20, 25))},
        {"at the left and top edges", {0, 0}, {10, 10}, false, QRect(QPoint(1, 1), QPoint(10, 10))},
        {"beyond right and bottom", {30, 20}, {60, 50}, false, QRect(QPoint(30, 20), QPoint(40, 30))},
        {"free placement", {-5, 0}, {60, 50}, true, QRect(QPoint(-5, 0), QPoint(60, 50))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCustomSelectToolClass::ApplyRect(c.First, c.Second, size, c.Free), c.Expected) << c.Case;
}

TEST_F(SelectionAndCrop, ASelectionEditOfNoNumberMakesTheSideTenAndApplyRecordsTheCutRectangle) {
    const QImage picture = Pattern(40, 30);
    TImageEditor* editor = Opened(picture);
    editor->OpenToolPanel(ekRedEye);
    auto* tool = dynamic_cast<TFillSelectTool*>(editor->OpenTool());
    ASSERT_NE(tool, nullptr);
    // The corners are 25 columns and 8 rows apart, which is what the two edits must show. The
    // first corner lies in column 0 on purpose, so that the applied rectangle will differ from the
    // one that is set.
    tool->SetFirstPoint(QPoint(0, 4));
    tool->SetSecondPoint(QPoint(25, 12));
    auto* width = tool->findChild<QLineEdit*>(TCustomSelectToolClass::WidthEditName);
    auto* height = tool->findChild<QLineEdit*>(TCustomSelectToolClass::HeightEditName);
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->text(), QStringLiteral("25"));
    EXPECT_EQ(height->text(), QStringLiteral("8"));
    // Text that is no number counts as a side of 10, measured from the first corner: 0 + 10 = 10,
    // with the row left at 12.
    width->setText(QStringLiteral("abc"));
    EXPECT_EQ(tool->SecondPoint(), QPoint(10, 12));
    // A typed side may reach beyond the picture: 4 + 50 = 54 is kept although the picture has only
    // 30 rows. Cutting waits until the rectangle is applied.
    height->setText(QStringLiteral("50"));
    EXPECT_EQ(tool->SecondPoint(), QPoint(10, 54));
    EXPECT_FALSE(tool->Previews.isEmpty());
    EXPECT_GT(tool->Borders, 0);

    const QPointer<TFillSelectTool> alive(tool);
    tool->MakeImage();
    EXPECT_TRUE(tool->IsBusy());
    // The preview count is taken after MakeImage, so any increase could come only from the redraw
    // request that follows.
    const int previews = tool->Previews.size();
    editor->RecteareImageProc(); // no frame while the result is handed over
    ASSERT_EQ(tool->Final.size(), 1);
    // The corners (0, 4) and (10, 54) after cutting: the left side moves to column 1 and the
    // bottom to the height, 30.
    EXPECT_EQ(tool->Final.front(), QRect(QPoint(1, 4), QPoint(10, 30)));
    EXPECT_EQ(tool->Previews.size(), previews);
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    // Opening the picture made the first entry and the edit the second. The second one stores the
    // corners before cutting, so the 0 and the 54 must reappear in it.
    ASSERT_EQ(editor->History().Count(), 2);
    // The corners as they stood, to be replayed.
    EXPECT_EQ(editor->History().Actions(1),
              QStringLiteral("{") + RedEyeToolID +
                  QStringLiteral("}[FirstX=0;FirstY=4;SecondX=10;SecondY=54;]"));
    // Column 1 is the first one painted; column 0 of the same row must keep its old colour.
    EXPECT_EQ(editor->CurrentImage().pixel(1, 4), qRgb(255, 0, 0));
    EXPECT_EQ(editor->CurrentImage().pixel(0, 4), picture.pixel(0, 4));
}

TEST(CropRules, RatiosListItemsAndTypedSizes) {
    int h = 0, w = 0;
    // The numbers come out height first: "10/15" sets h to 10 and w to 15. CropRatio then divides
    // width by height, and gives 1 for a height of 0 instead of dividing by it.
    ASSERT_TRUE(CropRatioItem(QStringLiteral("10/15"), h, w));
    EXPECT_EQ(h, 10);
    EXPECT_EQ(w, 15);
    EXPECT_DOUBLE_EQ(CropRatio(w, h), 1.5);
    EXPECT_DOUBLE_EQ(CropRatio(15, 0), 1.0);
    EXPECT_FALSE(CropRatioItem(QStringLiteral("wide"), h, w));
    EXPECT_EQ(CropEditNumber(QStringLiteral("x"), 15), 15);

    // Every row starts from the frame (10, 10) to (50, 30), and the first corner stays put. With
    // the ratio kept, a width of 90 asks for a height of 45 and so row 55; the picture ends at 50,
    // so the height becomes 40, the width 80, and the corner (90, 50). A side of 0 with the ratio
    // kept leaves the corner where it was.
    const QSize picture(100, 50);
    const struct {
        const char* Case;
        bool Width;
        int Value;
        bool Keep;
        double Ratio;
        QPoint Expected;
    } typed[] = {
        {"width, free", true, 30, false, 2, {40, 30}},
        {"width beyond the picture", true, 500, false, 2, {100, 30}},
        {"width kept", true, 60, true, 2, {70, 40}},
        {"width kept, height cut", true, 90, true, 2, {90, 50}},
        {"width 0 kept changes nothing", true, 0, true, 2, {50, 30}},
        {"height, free", false, 15, false, 2, {50, 25}},
        {"height kept", false, 10, true, 2, {30, 20}},
        {"height 0 kept changes nothing", false, 0, true, 2, {50, 30}},
    };
    for (const auto& c : typed) {
        const QPoint first(10, 10), second(50, 30);
        const QPoint result = c.Width ? CropWidthTyped(first, second, c.Value, c.Keep, c.Ratio, picture)
                                      : CropHeightTyped(first, second, c.Value, c.Keep, c.Ratio, picture);
        EXPECT_EQ(result, c.Expected) << c.Case;
    }
}

TEST(CropRules, NewFramesAndEdgeDragsKeepTheRatioInsideThePicture) {
    const QSize picture(100, 25);
    const QPoint first(10, 10), current(12, 12);
    // Without a kept ratio the corner simply follows the mouse.
    EXPECT_EQ(CropNewFrameCorner(first, current, {50, 20}, false, 2, picture), QPoint(50, 20));
    // The width of 40 asks for a height of 20 and so row 30. The picture has 25 rows, which leaves
    // a height of 15 and a width of 30, hence column 40.
    EXPECT_EQ(CropNewFrameCorner(first, current, {50, 12}, true, 2, picture), QPoint(40, 25)); // height cut
    // Here the width leads: 10 columns at ratio 2 give 5 rows, not the 4 the mouse covered. On the
    // next line the height leads, and 8 rows give 16 columns.
    EXPECT_EQ(CropNewFrameCorner(first, current, {20, 14}, true, 2, picture), QPoint(20, 15));
    EXPECT_EQ(CropNewFrameCorner(first, current, {14, 18}, true, 2, picture), QPoint(26, 18)); // height leads
    EXPECT_EQ(CropNewFrameCorner(first, current, {50, 10}, true, 2, picture), current); // no height yet

    // The frame starts as (10, 10) to (50, 30) in a picture of 100 x 60 with ratio 2. Dragging the
    // right edge keeps the bottom and moves the top: a width of 50 needs 25 rows, so the top rises
    // to 5. At column 80 the top would be -5; it stops at 0, and the 30 rows left allow only 60
    // columns, hence 70. The left edge keeps the top, and the bottom edge keeps the right side. In
    // the corner drags the column alone counts, and the mouse's row is ignored.
    const struct {
        const char* Case;
        bool Top, Left, Right, Bottom;
        QPoint Mouse;
        QRect Expected; // corners as (left, top) - (right, bottom)
    } drags[] = {
        {"right edge", false, false, true, false, {60, 0}, QRect(QPoint(10, 5), QPoint(60, 30))},
        {"right edge past the top", false, false, true, false, {80, 0}, QRect(QPoint(10, 0), QPoint(70, 30))},
        {"left edge", false, true, false, false, {0, 0}, QRect(QPoint(0, 10), QPoint(50, 35))},
        {"bottom edge", false, false, false, true, {0, 40}, QRect(QPoint(0, 10), QPoint(50, 35))},
        {"bottom-right corner", false, false, true, true, {70, 35}, QRect(QPoint(10, 10), QPoint(70, 40))},
        {"bottom-right beyond the picture",
         false,
         false,
         true,
         true,
         {200, 35},
         QRect(QPoint(10, 10), QPoint(100, 55))},
    };
    for (const auto& c : drags) {
        TRectToolState s;
        s.FirstPoint = QPoint(10, 10);
        s.SecondPoint = QPoint(50, 30);
        s.Top = c.Top;
        s.Left = c.Left;
        s.Right = c.Right;
        s.Bottom = c.Bottom;
        CropDragEdgesKept(s, c.Mouse, 2, QSize(100, 60));
        EXPECT_EQ(QRect(s.FirstPoint, s.SecondPoint), c.Expected) << c.Case;
    }
}

TEST(CropRules, DrawFrameDarkensOutsideDashesTheEdgesAndStaysInASmallBuffer) {
    // The frame given below runs from (3, 2) to (8, 7) once its corners are in order. Its edge
    // lines lie just outside, which puts the top one in row 1, and its centre is (5, 4) after
    // integer division.
    QImage buffer(12, 10, QImage::Format_BGR888);
    buffer.fill(QColor(90, 150, 210));
    DrawFrame(buffer, QRect(QPoint(8, 7), QPoint(3, 2))); // any corner order
    EXPECT_EQ(buffer.pixel(0, 0), qRgb(30, 50, 70));      // outside: a third
    EXPECT_EQ(buffer.pixel(4, 3), qRgb(90, 150, 210));    // inside, off the cross
    // Top line (row 1): (1 + 4) div 3 = 1 is odd, a fifth of the darkened pixel; (1 + 3) div 3 = 1 too.
    EXPECT_EQ(buffer.pixel(4, 1), qRgb(6, 10, 14));
    // (1 + 6) div 3 = 2 is even: the darkened pixel inverted.
    EXPECT_EQ(buffer.pixel(6, 1), qRgb(225, 205, 185));
    // The centre is inverted.
    EXPECT_EQ(buffer.pixel(5, 4), qRgb(165, 105, 45));
    // One frame surrounds the 2 x 2 buffer, one sits in its first pixel and one lies wholly past
    // it, so edge lines and centre fall outside the image. The calls must get through that without
    // touching pixels that do not exist.
    for (const QRect& frame : {QRect(QPoint(-5, -5), QPoint(30, 30)), QRect(QPoint(0, 0), QPoint(0, 0)),
                               QRect(QPoint(11, 9), QPoint(11, 9))}) {
        QImage tiny(2, 2, QImage::Format_BGR888);
        tiny.fill(Qt::white);
        DrawFrame(tiny, frame);
        EXPECT_EQ(tiny.size(), QSize(2, 2));
    }
}

TEST_F(SelectionAndCrop, TheDefaultFrameCropsAHundredByFiftyToEightyByForty) {
    const QImage picture = Pattern(100, 50);
    TImageEditor* editor = Opened(picture);
    editor->StartCrop();
    auto* crop = dynamic_cast<TCropToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(crop, nullptr);
    // The frame opens a tenth of each side in from the border: 10 and 90 of 100 columns, 5 and 45
    // of 50 rows.
    EXPECT_EQ(crop->RectState().FirstPoint, QPoint(10, 5));
    EXPECT_EQ(crop->RectState().SecondPoint, QPoint(90, 45));
    EXPECT_EQ(crop->findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName)->text(),
              QStringLiteral("80"));
    crop->MakeImage();
    EXPECT_EQ(editor->OpenToolKind(), ekNone);
    // The second corner is exclusive: 90 - 10 = 80 columns and 45 - 5 = 40 rows are cut out.
    EXPECT_EQ(editor->CurrentImage(), picture.copy(10, 5, 80, 40));
    ASSERT_EQ(editor->History().Count(), 2);
    // The rectangle cut, to be replayed.
    EXPECT_EQ(
        editor->History().Actions(1),
        QStringLiteral("{") + CropToolID +
            QStringLiteral("}[FrameLeft=10;FrameTop=5;FrameWidth=80;FrameHeight=40;KeepProportions=false;"
                           "ProportionWidth=15;ProportionHeight=10;]"));
}

TEST_F(SelectionAndCrop, AnEmptyFrameRecordsNothingAndTheListSetsTheProportions) {
    TImageEditor* editor = Opened(Pattern(100, 50));
    editor->StartCrop();
    auto* crop = dynamic_cast<TCropToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(crop, nullptr);
    // Puts the second corner in the first one's column, which leaves a frame of width 0. MakeImage
    // then keeps the panel open and adds no history entry.
    crop->SetSecondPoint(QPoint(10, 30));
    crop->MakeImage();
    EXPECT_EQ(editor->OpenToolKind(), ekCrop);
    EXPECT_EQ(editor->History().Count(), 1);

    auto* list = crop->findChild<QComboBox*>(TCropToolPanelClass::RatioListName);
    auto* keep = crop->findChild<QCheckBox*>(TCropToolPanelClass::KeepProportionsName);
    ASSERT_TRUE(list && keep);
    EXPECT_FALSE(keep->isChecked());
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand on the next line.
    list->setCurrentIndex(6);
    emit list->activated(6); // "10/15": width over height, a standing frame
    EXPECT_TRUE(keep->isChecked());
    EXPECT_EQ(crop->ProportionWidth(), 10);
    EXPECT_EQ(crop->ProportionHeight(), 15);
    EXPECT_DOUBLE_EQ(crop->Ratio(), 10.0 / 15.0);
    auto* propHeight = crop->findChild<QLineEdit*>(TCropToolPanelClass::ProportionHeightEditName);
    // A proportion height of 0 cannot be divided by, so the ratio falls back to 1.
    propHeight->setText(QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(crop->Ratio(), 1.0);
}

TEST_F(SelectionAndCrop, DraggingTheFrameInsideKeepsItInThePicture) {
    TImageEditor* editor = Opened(Pattern(200, 100));
    // The mouse positions below are view pixels used as picture pixels, which holds only at a zoom
    // of 1.
    ASSERT_EQ(editor->GetZoom(), 1.0);
    editor->StartCrop();
    auto* crop = dynamic_cast<TCropToolPanelClass*>(editor->OpenTool());
    ASSERT_NE(crop, nullptr);
    QWidget* view = editor->findChild<QWidget*>(EditorNames::View);
    const QSize size = editor->ViewSize();
    // The picture is centred in the view, so its top left corner lies half its size, 100 and 50,
    // before the view's middle.
    const QPoint origin(size.width() / 2 - 100, size.height() / 2 - 50);
    // The default frame is (20, 10) to (180, 90), so this press at the picture's centre falls
    // inside it and starts moving it as a whole.
    Send(view, QEvent::MouseButtonPress, origin + QPoint(100, 50));
    ASSERT_TRUE(crop->RectState().Dragging);
    Send(view, QEvent::MouseMove, origin + QPoint(400, 300));
    Send(view, QEvent::MouseButtonRelease, origin + QPoint(400, 300));
    const QRect frame = NormalizeRect(crop->RectState().FirstPoint, crop->RectState().SecondPoint);
    // The mouse moved by (300, 250), but the frame stops at the picture's far corner. It keeps its
    // 160 x 80, so the near corner ends at (200 - 160, 100 - 80).
    EXPECT_EQ(frame, QRect(QPoint(40, 20), QPoint(200, 100)));
    EXPECT_EQ(crop->findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName)->text(),
              QStringLiteral("160"));
}

} // namespace
