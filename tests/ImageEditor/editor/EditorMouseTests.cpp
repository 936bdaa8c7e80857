// The view's mouse rules with test tools in the crop and brush places: the crop frame's grab,
// hover cursors and clamping, and the virtual cursor's outline drawn in the view's paint only.

#include "EditorTestSupport.h"
#include "uEditorViewGeometry.h"
#include "uSettings.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A crop tool reduced to what the view needs: it holds the frame's state and notes what it is
// asked to draw. The mouse rules under test belong to the view, which changes the frame through
// RectState.
class TTestCropTool : public TToolsPanelClass, public IEditorRectTool {
public:
    explicit TTestCropTool(QWidget* owner) : TToolsPanelClass(owner) {}
    QString GetName() const override { return QStringLiteral("CropTool"); }
    QString GetID() const override { return CropToolID; }
    QString GetProperties() override { return {}; }
    void SetProperties(const QString&) override {}
    // Reports completion at once, as the tool has no work to wait for.
    void ExecuteProperties(const QString&, TNotifyEvent onDone) override { onDone(this); }
    void ClosePanel() override { CallOnClosePanel(); }
    // Returned by reference, so the view and the test work on the same frame and the test sees
    // each change without asking again.
    TRectToolState& RectState() override { return FState; }
    bool IsCropTool() const override { return true; }
    // Paints nothing; it keeps the corners it was given, which are in view coordinates, unlike
    // those in the state.
    void DrawOnView(QImage& view, QPoint first, QPoint second) override {
        ++Drawn;
        LastFirst = first;
        LastSecond = second;
        Q_UNUSED(view);
    }
    int Drawn = 0;
    QPoint LastFirst, LastSecond;

private:
    TRectToolState FState;
};

// A brush tool that paints nothing but counts its starts and keeps the points where strokes begin,
// so a test can see what the view passes on.
class TTestBrushTool : public TToolsPanelClass, public IEditorBrushTool {
public:
    explicit TTestBrushTool(QWidget* owner) : TToolsPanelClass(owner) {}
    QString GetName() const override { return QStringLiteral("BrushTool"); }
    QString GetID() const override { return QStringLiteral("{542FC0AD-A013-4973-90D4-E6D6E9F65D2C}"); }
    QString GetProperties() override { return {}; }
    void SetProperties(const QString&) override {}
    void ExecuteProperties(const QString&, TNotifyEvent onDone) override { onDone(this); }
    void ClosePanel() override { CallOnClosePanel(); }
    void Start() override { ++Started; }
    // Fills the editor's own outline, which the view paints. With a size of 10 the rim lies 10
    // pixels to the right of the centre, where the cursor test looks for it.
    void RebuildBrush() override { MakeBrushOutline(Editor()->VirtualBrushOutline(), 10); }
    void StrokeBegin(QPoint p) override { Points << p; }
    void StrokeMove(QPoint) override {}
    void StrokeEnd(QPoint) override {}
    int Method() const override { return 0; }
    // Deliberately unlike the cross the view shows for the virtual cursor, so the test can tell
    // which of the two is in use.
    QCursor Cursor() const override { return QCursor(Qt::PointingHandCursor); }
    int Started = 0;
    QList<QPoint> Points;
};

// Qt reports a move with no changed button and passes the held ones separately. The default
// therefore makes a move a drag with the left button, and hovering must pass NoButton. The event
// is handled before the call returns, so checks can follow directly.
void Send(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Registers both test tools under the kinds the editor opens, so StartCrop and OpenToolPanel
// create them. Both are unregistered afterwards, since a kind left behind would be found by later
// tests.
class EditorMouse : public TEditorTest {
protected:
    void SetUp() override {
        TEditorTest::SetUp();
        TEditorToolInfo crop;
        crop.Kind = ekCrop;
        crop.ToolID = CropToolID;
        crop.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TTestCropTool(parent); };
        RegisterEditorTool(crop);
        TEditorToolInfo brush;
        brush.Kind = ekBrush;
        brush.ToolID = QStringLiteral("{542FC0AD-A013-4973-90D4-E6D6E9F65D2C}");
        brush.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TTestBrushTool(parent); };
        RegisterEditorTool(brush);
    }
    void TearDown() override {
        TEditorTest::TearDown();
        UnregisterEditorTool(ekCrop);
        UnregisterEditorTool(ekBrush);
    }
    // The view point of a picture point of the fitted 200 x 100 picture, which shows at its own size.
    QPoint At(TImageEditor& editor, QPoint image) {
        // The picture is centred, so its corner lies 100 left of and 50 above the middle of the
        // view. In a view of 600 x 400 the corner is at (200, 150), and picture point (20, 10) is
        // at (220, 160). This holds only for a 200 x 100 picture at zoom 1.
        const QSize view = editor.ViewSize();
        return image + QPoint(view.width() / 2 - 100, view.height() / 2 - 50);
    }
};

TEST_F(EditorMouse, TheCropFrameStartsInsideGrabsItsCornersAndStaysInThePicture) {
    TImageEditor* editor = NewEditor();
    ASSERT_TRUE(editor->OpenFileName(WritePicture(QStringLiteral("a.png"), Pattern(200, 100)), false));
    // At() relies on this zoom; with any other the points sent below would miss their targets.
    ASSERT_EQ(editor->GetZoom(), 1.0);
    editor->StartCrop();
    auto* crop = dynamic_cast<TTestCropTool*>(editor->OpenTool());
    ASSERT_NE(crop, nullptr);
    TRectToolState& s = crop->RectState();
    // The first frame leaves a tenth of the picture free on each side: 20 of 200 across and 10 of
    // 100 down.
    EXPECT_EQ(s.FirstPoint, QPoint(20, 10));
    EXPECT_EQ(s.SecondPoint, QPoint(180, 90));
    EXPECT_GT(crop->Drawn, 0);
    EXPECT_EQ(crop->LastFirst, At(*editor, QPoint(20, 10)));
    QWidget* view = editor->findChild<QWidget*>(EditorNames::View);
    ASSERT_NE(view, nullptr);

    // Outside the picture: nothing changes.
    Send(view, QEvent::MouseButtonPress, At(*editor, QPoint(-20, -20)));
    EXPECT_FALSE(s.Dragging || s.MakingNew);
    EXPECT_EQ(s.FirstPoint, QPoint(20, 10));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    // Hovering the top-left corner and inside.
    Send(view, QEvent::MouseMove, At(*editor, QPoint(21, 11)), Qt::NoButton);
    // One pixel away from the corner (20, 10) still counts as the corner.
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor);
    Send(view, QEvent::MouseMove, At(*editor, QPoint(100, 50)), Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    Send(view, QEvent::MouseMove, At(*editor, QPoint(5, 50)), Qt::NoButton);
    // The point is in the picture but left of the frame, which starts at 20. Qt reports this shape
    // for cursors made from a pixmap.
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor); // the crop cursor

    // Dragging the frame far right keeps it within the picture.
    Send(view, QEvent::MouseButtonPress, At(*editor, QPoint(100, 50)));
    EXPECT_TRUE(s.Dragging && s.Inside);
    Send(view, QEvent::MouseMove, At(*editor, QPoint(400, 50)));
    // The frame is moved, not squeezed. A drag of 300 would put its right edge at 480; it stops at
    // 200, and the width of 160 puts the left edge at 40. The height of the mouse did not change,
    // so 10 and 90 stay.
    EXPECT_EQ(NormalizeRect(s.FirstPoint, s.SecondPoint), QRect(QPoint(40, 10), QPoint(200, 90)));
    Send(view, QEvent::MouseButtonRelease, At(*editor, QPoint(400, 50)));
    EXPECT_FALSE(s.Dragging);

    // A new frame from a point outside it: its second corner never leaves the picture.
    Send(view, QEvent::MouseButtonPress, At(*editor, QPoint(10, 95)));
    // After the drag the frame covers 40 to 200 by 10 to 90, so (10, 95) is outside it but still
    // in the picture, and the press starts a new one.
    EXPECT_TRUE(s.MakingNew);
    Send(view, QEvent::MouseMove, At(*editor, QPoint(-50, 300)));
    // Each axis is limited on its own: -50 becomes 0 and 300 becomes 100. The far limit is the
    // full width or height, not one less.
    EXPECT_EQ(s.SecondPoint, QPoint(0, 100));
    Send(view, QEvent::MouseButtonRelease, At(*editor, QPoint(250, -30)));
    // The release sets the corner once more from its own position, so it needs the same limits as
    // a move.
    EXPECT_EQ(s.SecondPoint, QPoint(200, 0));
    EXPECT_FALSE(s.MakingNew);
}

TEST_F(EditorMouse, TheVirtualCursorIsPaintedOverTheViewAndGoneWhenTheMouseLeaves) {
    // The editor takes up the setting when it is created, so it is written before and reset
    // straight after. The reset keeps it from other tests and does not affect this editor.
    AppSettings().WriteBool(QStringLiteral("Editor"), QStringLiteral("VirtualCursor"), true);
    TImageEditor* editor = NewEditor();
    AppSettings().WriteBool(QStringLiteral("Editor"), QStringLiteral("VirtualCursor"), false);
    ASSERT_TRUE(editor->VirtualCursor());
    ASSERT_TRUE(editor->OpenFileName(WritePicture(QStringLiteral("a.png"), Pattern(200, 100)), false));
    editor->OpenToolPanel(ekBrush);
    auto* brush = dynamic_cast<TTestBrushTool*>(editor->OpenTool());
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->Started, 1);
    ASSERT_NE(editor->BrushOverlay(), nullptr);
    EXPECT_EQ(editor->BrushOverlay()->size(), QSize(200, 100));
    EXPECT_EQ(editor->VirtualBrushOutline().size(), 28u);
    QWidget* view = editor->findChild<QWidget*>(EditorNames::View);
    const QPoint at = At(*editor, QPoint(100, 50));
    Send(view, QEvent::MouseMove, at, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    const QImage buffer = editor->ViewBuffer().convertToFormat(QImage::Format_RGB32);
    QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint rim = at + QPoint(10, 0);
    // The outline inverts what lies beneath it: a buffer pixel of (10, 20, 30) shows as (245, 235,
    // 225). The mask takes the alpha byte out of the exclusive-or, and the last term sets it to
    // opaque.
    EXPECT_EQ(shown.pixel(rim), (qRgb(255, 255, 255) ^ (buffer.pixel(rim) & 0xFFFFFF)) | 0xFF000000);
    // The centre is unchanged, as only the outline is drawn.
    EXPECT_EQ(shown.pixel(at), buffer.pixel(at));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The whole view equals the buffer again, so the outline was never written into the buffer
    // itself.
    EXPECT_EQ(shown, buffer);
    Send(view, QEvent::MouseButtonPress, at);
    // The tool receives the press in picture coordinates, not those of the view.
    EXPECT_EQ(brush->Points, QList<QPoint>({QPoint(100, 50)}));
    brush->ClosePanel();
    // The overlay lasts no longer than the open brush tool.
    EXPECT_EQ(editor->BrushOverlay(), nullptr);
}

} // namespace
