// The editor's pure rules: the undo history, the view geometry, the save targets and the brush outline.

#include "ImageHistoryUnit.h"
#include "uEditorSaveRules.h"
#include "uEditorTypes.h"
#include "uEditorViewGeometry.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Gray keeps the three channels equal, so reading one channel is enough to tell which picture this
// is. The value has to lie within 0 to 255.
QImage Solid(int value) {
    QImage image(2, 2, QImage::Format_BGR888);
    image.fill(QColor(value, value, value));
    return image;
}

// The -1 for a null image cannot collide with a real picture, whose red channel is 0 to 255.
// Solid(20) comes back as 20.
int ValueOf(const QImage& image) {
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

// The history as a script: each step an operation and what must hold after it.
struct THistoryStep {
    // A name other than "add", "undo" or "redo" falls into the last branch of the test and clears
    // the history, so a misspelt step would clear it too.
    const char* Op; // "add", "undo", "redo", "clear"
    int Value;      // the picture added
    // Compared on undo and redo steps only. Rows for add and clear carry a 0 here that no check
    // reads.
    int Returned;   // the picture undo/redo returns, -1 null
    int Count;
    // Zero-based index of the current step, and -1 while the history is empty.
    int Position;
    bool CanUndo;
    bool CanRedo;
    // A running total, not the number for this step: a step that must stay silent repeats the
    // total of the row before it.
    int Events; // events fired so far
};

struct THistoryCase {
    const char* Name;
    std::vector<THistoryStep> Steps;
};

class HistoryTest : public testing::TestWithParam<THistoryCase> {};

// Runs one script against one fresh history. The state after a step depends on the steps before
// it, so the trace gives the step's index and operation to show where a script first went astray.
TEST_P(HistoryTest, FollowsItsSteps) {
    TBitmapHistory history;
    std::vector<THistoryAction> events;
    history.SetOnHistoryChange([&](TBitmapHistory* sender, THistoryAction action) {
        EXPECT_EQ(sender, &history);
        events.push_back(action);
    });
    int i = 0;
    for (const THistoryStep& step : GetParam().Steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " " << step.Op);
        const std::string op = step.Op;
        const size_t before = events.size();
        if (op == "add") {
            history.Add(Solid(step.Value), QStringLiteral("a%1").arg(step.Value));
            // An assertion rather than an expectation, because the next line calls back(), which
            // is undefined on an empty vector.
            ASSERT_EQ(events.size(), before + 1);
            EXPECT_EQ(events.back(), THistoryAction::Add);
        } else if (op == "undo") {
            EXPECT_EQ(ValueOf(history.Undo()), step.Returned);
            // A null return means the history was empty and fired nothing. The event list may then
            // be empty as well, so its last entry must not be read.
            if (step.Returned >= 0) {
                EXPECT_EQ(events.back(), THistoryAction::Undo);
            }
        } else if (op == "redo") {
            EXPECT_EQ(ValueOf(history.Redo()), step.Returned);
            if (step.Returned >= 0) {
                EXPECT_EQ(events.back(), THistoryAction::Redo);
            }
        } else {
            history.Clear();
        }
        EXPECT_EQ(history.Count(), step.Count);
        EXPECT_EQ(history.Position(), step.Position);
        EXPECT_EQ(history.CanUndo(), step.CanUndo);
        EXPECT_EQ(history.CanRedo(), step.CanRedo);
        // Checked after each operation, so an extra event is caught as well as a lacking one. For
        // clear, and for undo or redo on an empty history, this is the check that no event was
        // fired.
        EXPECT_EQ(int(events.size()), step.Events);
    }
}

// Row order is operation, value, returned, count, position, can undo, can redo, events. In the
// discard case 10, 20 and 30 give count 3 at position 2. Two undos return 20 and then 10 and stop
// at position 0 with redo possible. Adding 40 there drops 20 and 30, leaving 10 and 40: count 2,
// position 1, no redo, and the sixth event.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTest,
    testing::Values(
        THistoryCase{"EmptyReturnsNullAndFiresNothing",
                     {{"undo", 0, -1, 0, -1, false, false, 0}, {"redo", 0, -1, 0, -1, false, false, 0}}},
        THistoryCase{"FirstStepCannotUndoSecondCan",
                     {{"add", 10, 0, 1, 0, false, false, 1}, {"add", 20, 0, 2, 1, true, false, 2}}},
        THistoryCase{"UndoTwiceThenAddDiscardsTheLaterSteps",
                     {{"add", 10, 0, 1, 0, false, false, 1},
                      {"add", 20, 0, 2, 1, true, false, 2},
                      {"add", 30, 0, 3, 2, true, false, 3},
                      {"undo", 0, 20, 3, 1, true, true, 4},
                      {"undo", 0, 10, 3, 0, false, true, 5},
                      {"add", 40, 0, 2, 1, true, false, 6}}},
        THistoryCase{"UndoAtTheFirstStepReturnsItAgainAndFires",
                     {{"add", 10, 0, 1, 0, false, false, 1}, {"undo", 0, 10, 1, 0, false, false, 2}}},
        THistoryCase{"RedoAtTheLastStepStays",
                     {{"add", 10, 0, 1, 0, false, false, 1},
                      {"add", 20, 0, 2, 1, true, false, 2},
                      {"redo", 0, 20, 2, 1, true, false, 3},
                      {"undo", 0, 10, 2, 0, false, true, 4},
                      {"redo", 0, 20, 2, 1, true, false, 5}}},
        THistoryCase{"ClearFiresNoEvent",
                     {{"add", 10, 0, 1, 0, false, false, 1}, {"clear", 0, 0, 0, -1, false, false, 1}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Relies on QImage's implicit sharing: the stored copy and the caller's picture use one buffer
// until a write detaches the writer.
TEST(History, KeepsWhatItWasGivenThroughLaterChanges) {
    TBitmapHistory history;
    QImage picture = Solid(10);
    history.Add(picture, QStringLiteral("open"));
    // Has to come before the fill, which gives the caller's picture a buffer of its own. constBits
    // is used because bits would itself detach.
    EXPECT_EQ(history.Images(0).constBits(), picture.constBits()) << "shared until one side writes";
    picture.fill(QColor(99, 99, 99));
    // Writes a raw byte in the second row, which is why the check below looks at pixel (0, 1) and
    // not just at the corner ValueOf reads.
    picture.scanLine(1)[0] = 7;
    EXPECT_EQ(ValueOf(history.Images(0)), 10);
    EXPECT_EQ(history.Images(0).pixelColor(0, 1), QColor(10, 10, 10));
    EXPECT_EQ(history.Actions(0), QStringLiteral("open"));
}

// Radius 0 must give an empty outline, not a single point. Radius 10 gives 28 points, so a quarter
// turn is 28 / 4 = 7 places on, where (10, 0) has become (0, 10).
TEST(BrushOutline, HasTheCountOfItsRadius) {
    TVBrushType points;
    MakeBrushOutline(points, 0);
    EXPECT_TRUE(points.empty());
    MakeBrushOutline(points, 10);
    ASSERT_EQ(points.size(), 28u);
    EXPECT_EQ(points[0], QPoint(10, 0));
    EXPECT_EQ(points[7], QPoint(0, 10)); // a quarter turn
    // Rounding to the nearest whole pixel shifts a point by up to half a pixel on each axis, about
    // 0.71 in all. The tolerance of 0.75 lies just above that.
    for (const QPoint& p : points)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10.0, 0.75);
    ClearBrushOutline(points);
    EXPECT_TRUE(points.empty());
}

// The lower and higher value are taken on each axis separately: x from 9 and 3, y from 2 and 7.
// Neither given point is a corner of the result's main diagonal. QRect built from two points
// includes both, so this one is 7 wide and 6 high.
TEST(NormalizeRectTest, OrdersTheCorners) {
    EXPECT_EQ(NormalizeRect(QPoint(9, 2), QPoint(3, 7)), QRect(QPoint(3, 2), QPoint(9, 7)));
}

// Zoom ---------------------------------------------------------------------------------------------

TEST(ViewGeometry, ZoomInStopsAtExactlySixteenAndZoomOutAtAHundredth) {
    // Zoom mode is off, so the stored 3.0 is ignored and the fit counts: 1500 / 6000 and 1000 /
    // 4000 are both 0.25.
    double zoom = EffectiveZoom(false, 3.0, QSize(6000, 4000), QSize(1500, 1000));
    EXPECT_DOUBLE_EQ(zoom, 0.25); // from the fit zoom, not the stored one
    zoom = ZoomInStep(zoom);
    EXPECT_DOUBLE_EQ(zoom, 0.25 * 1.2);
    // From 0.3, growth by 1.2 a step passes 16 after 22 steps, so the remaining ones press against
    // the limit.
    for (int i = 0; i < 100; ++i)
        zoom = ZoomInStep(zoom);
    // Compared exactly, since the end value must be the limit itself and not a product of many
    // steps that lands close to it. The same holds for 0.01 below.
    EXPECT_EQ(zoom, 16.0);
    for (int i = 0; i < 100; ++i)
        zoom = ZoomOutStep(zoom);
    EXPECT_EQ(zoom, 0.01);
}

struct TFitCase {
    const char* Name;
    QSize Image;
    QSize View;
    // Where the picture lies inside the view, in view pixels.
    QRect Rect;
    double Zoom;
};

class FitTest : public testing::TestWithParam<TFitCase> {};

// The stored zoom of 5.0 matches none of the cases, so it would show up if it were used while zoom
// mode is off.
TEST_P(FitTest, PlacesThePicture) {
    const TFitCase& c = GetParam();
    EXPECT_EQ(FitDisplayRect(c.Image, c.View), c.Rect);
    EXPECT_DOUBLE_EQ(EffectiveZoom(false, 5.0, c.Image, c.View), c.Zoom);
}

// The scale is the smaller of the two side ratios, capped at 1, and the rest of the view is split
// evenly. For 800x200 in 400x300 the ratios are 0.5 and 1.5, so the picture becomes 400x100 with
// its top at (300 - 100) / 2 = 100. The 100x50 picture is not enlarged and sits at (150, 125). An
// empty picture has no ratio to take: it gets zoom 1 and an empty rectangle at the view's centre.
INSTANTIATE_TEST_SUITE_P(Cases, FitTest,
                         testing::Values(TFitCase{"SmallIsCentredAtItsOwnSize", QSize(100, 50),
                                                  QSize(400, 300), QRect(150, 125, 100, 50), 1.0},
                                         TFitCase{"WideFitsTheWidth", QSize(800, 200), QSize(400, 300),
                                                  QRect(0, 100, 400, 100), 0.5},
                                         TFitCase{"TallFitsTheHeight", QSize(300, 600), QSize(400, 300),
                                                  QRect(125, 0, 150, 300), 0.5},
                                         TFitCase{"EmptyPicture", QSize(0, 0), QSize(400, 300),
                                                  QRect(200, 150, 0, 0), 1.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Scroll position and view size are both divided by the zoom: 100 / 2 = 50 across and 400 / 2 =
// 200 wide. The second line shows that the origin comes from the scroll position, since the view
// rectangle's own offset of (10, 10) leaves it at (0, 0), while 50 / 0.5 gives a width of 100.
TEST(ViewGeometry, SourceRectOfAZoomedView) {
    EXPECT_EQ(ZoomSourceRect(100, 50, QRect(0, 0, 400, 200), 2.0), QRect(50, 25, 200, 100));
    EXPECT_EQ(ZoomSourceRect(0, 0, QRect(10, 10, 50, 30), 0.5), QRect(0, 0, 100, 60));
}

struct TMappingCase {
    const char* Name;
    TEditorViewState View;
};

class MappingTest : public testing::TestWithParam<TMappingCase> {};

// Goes from picture to screen and back, so the two mappings are checked against each other. Errors
// they share would cancel out here, which is what the exact mappings further down are for.
TEST_P(MappingTest, RoundTrips) {
    const TEditorViewState& view = GetParam().View;
    // The three views share a 200x100 picture, so these points include its first pixel and its
    // last one, (199, 99).
    for (const QPoint p : {QPoint(0, 0), QPoint(40, 30), QPoint(199, 99), QPoint(120, 7)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        const QPoint screen = ImageToScreen(view, p);
        const QPoint back = ScreenToImage(view, screen);
        // A view pixel covers 1 / zoom picture pixels: the way back lands within one of them.
        const int slack = view.ZoomMode && view.Zoom < 1 ? int(std::ceil(1 / view.Zoom)) : 1;
        EXPECT_LE(std::abs(back.x() - p.x()), slack);
        EXPECT_LE(std::abs(back.y() - p.y()), slack);
    }
}

// At zoom 4 the picture is 800x400 and overflows the 300x200 view both ways, hence both bars.
// Scrolled by (120, 40), the view's corner shows picture pixel (30, 10).
TEditorViewState ZoomedWithBars() {
    TEditorViewState v;
    v.ZoomMode = true;
    v.Zoom = 4;
    v.Horizontal = 120;
    v.Vertical = 40;
    v.HorizontalVisible = v.VerticalVisible = true;
    v.Image = QSize(200, 100);
    v.View = QSize(300, 200);
    v.Visible = QRect(0, 0, 300, 200);
    return v;
}

// At zoom 0.5 the picture is 100x50 and smaller than the view, so it is centred: (300 - 100) / 2 =
// 100 and (200 - 50) / 2 = 75. Visible has to agree with Zoom, Image and View, as it is filled in
// by hand.
TEditorViewState ZoomedCentred() {
    TEditorViewState v;
    v.ZoomMode = true;
    v.Zoom = 0.5;
    v.Image = QSize(200, 100);
    v.View = QSize(300, 200);
    v.Visible = QRect(100, 75, 100, 50);
    return v;
}

// Zoom and scroll fields stay at their defaults. Width is the tighter side: 90 / 200 = 0.45, which
// makes the picture 90x45 in the view.
TEditorViewState Fitted() {
    TEditorViewState v;
    v.Image = QSize(200, 100);
    v.View = QSize(90, 90);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Cases, MappingTest,
                         testing::Values(TMappingCase{"ZoomedWithBars", ZoomedWithBars()},
                                         TMappingCase{"ZoomedCentred", ZoomedCentred()},
                                         TMappingCase{"Fitted", Fitted()}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With bars, (0 + 120) / 4 = 30 and (0 + 40) / 4 = 10. Centred, (200 - 100) / 0.5 = 200 and (125 -
// 75) / 0.5 = 100. That last point lies one past the final pixel (199, 99), so the result is not
// clamped to the picture.
TEST(ViewGeometry, ExactMappingsOfAZoomedView) {
    EXPECT_EQ(ScreenToImage(ZoomedWithBars(), QPoint(0, 0)), QPoint(30, 10));
    EXPECT_EQ(ImageToScreen(ZoomedCentred(), QPoint(0, 0)), QPoint(100, 75));
    EXPECT_EQ(ScreenToImage(ZoomedCentred(), QPoint(200, 125)), QPoint(200, 100));
}

// Tolerances are in picture pixels and shrink as the zoom grows. The expected values fit 5 divided
// by the zoom: 5 at zoom 1 and 10 at zoom 0.5. At zoom 10 the quotient is 0.5, which becomes 0 for
// a selection, while a crop keeps at least 1 so that its edges can still be caught.
TEST(ViewGeometry, ToleranceAtHighZoom) {
    EXPECT_EQ(CropTolerance(10), 1);
    EXPECT_EQ(SelectionTolerance(10), 0);
    EXPECT_EQ(CropTolerance(16), 1);
    EXPECT_EQ(SelectionTolerance(16), 0);
    EXPECT_EQ(CropTolerance(1), 5);
    EXPECT_EQ(SelectionTolerance(0.5), 10);
}

struct THoverCase {
    const char* Name;
    QPoint Point;
    bool Crop;
    // Decides the cursor just for points away from the rectangle in crop mode.
    bool InPicture;
    int Cursor;
};

class HoverTest : public testing::TestWithParam<THoverCase> {};

// The lower right corner is passed first, so the flags must also come out right for a rectangle
// dragged backwards. The tolerance is 2.
TEST_P(HoverTest, ChoosesTheCursor) {
    const THoverCase& c = GetParam();
    const TRectHoverFlags flags = RectHoverFlags(QPoint(100, 80), QPoint(20, 10), c.Point, 2);
    EXPECT_EQ(RectHoverCursor(flags, c.Crop, c.InPicture), c.Cursor);
}

// The rectangle spans x 20 to 100 and y 10 to 80. A point near two edges is a corner: (21, 11) is
// one pixel from the left and the top. The edge cases sit exactly on the tolerance, x = 18 and y =
// 82, so a distance of 2 still counts. At x = 150 no edge is near, and the crop cursor appears
// only with crop mode on and the point in the picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoverTest,
    testing::Values(THoverCase{"TopLeft", QPoint(21, 11), true, true, crTopLeftBottomRight},
                    THoverCase{"BottomRight", QPoint(101, 79), true, true, crTopLeftBottomRight},
                    THoverCase{"TopRight", QPoint(99, 9), true, true, crTopRightLeftBottom},
                    THoverCase{"LeftEdge", QPoint(18, 40), true, true, crLeftRight},
                    THoverCase{"BottomEdge", QPoint(50, 82), false, true, crUpDown},
                    THoverCase{"Inside", QPoint(50, 40), true, true, crHand},
                    THoverCase{"OutsideCropInPicture", QPoint(150, 40), true, true, crCrop},
                    THoverCase{"OutsideSelection", QPoint(150, 40), false, true, crEditorDefault},
                    THoverCase{"OutsideThePicture", QPoint(150, 40), true, false, crEditorDefault}),
    [](const auto& info) { return std::string(info.param.Name); });

// The folder is dropped from the name and the zoom is shown as a percentage, 0.5 as 50%. The
// double space and the trailing space belong to the expected text.
TEST(ViewGeometry, Caption) {
    EXPECT_EQ(
        EditorCaption(QStringLiteral("Image editor"), QStringLiteral("/p/a b.jpg"), QSize(640, 480), 0.5),
        QStringLiteral("Image editor - \"a b.jpg\"  [640x480 px.]  50% "));
}

// Save targets -------------------------------------------------------------------------------------

struct TSaveCase {
    const char* Name;
    bool Forced;
    // One-based position in the dialog's filter list. By the cases below 1 is JPEG, 2 GIF, 3 BMP,
    // 4 PNG and 5 TIFF. Forced cases do not use it.
    int FilterIndex;
    const char* Given;
    TEditorSaveFormat Format;
    const char* Written;
};

class SaveTargetTest : public testing::TestWithParam<TSaveCase> {};

TEST_P(SaveTargetTest, ChoosesFormatAndName) {
    const TSaveCase& c = GetParam();
    const TEditorSaveTarget target = c.Forced ? ForcedSaveTarget(QString::fromUtf8(c.Given))
                                              : DialogSaveTarget(QString::fromUtf8(c.Given), c.FilterIndex);
    EXPECT_EQ(target.Format, c.Format);
    EXPECT_EQ(target.FileName, QString::fromUtf8(c.Written));
}

// A known extension decides the format in both modes, even against the chosen filter, and keeps
// its letter case. Unknown ones differ: a forced a.abc has its extension replaced and becomes
// a.jpg, while a.webp from the dialog with filter 4 keeps it and becomes a.webp.png. In both modes
// .jpe means JPEG but still gets .jpg appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTargetTest,
    testing::Values(
        TSaveCase{"ForcedPng", true, 0, "/t/a.png", TEditorSaveFormat::Png, "/t/a.png"},
        TSaveCase{"ForcedUpperJpeg", true, 0, "/t/a.JPEG", TEditorSaveFormat::Jpeg, "/t/a.JPEG"},
        TSaveCase{"ForcedJpeGetsJpg", true, 0, "/t/a.jpe", TEditorSaveFormat::Jpeg, "/t/a.jpe.jpg"},
        TSaveCase{"ForcedOtherBecomesJpg", true, 0, "/t/a.abc", TEditorSaveFormat::Jpeg, "/t/a.jpg"},
        TSaveCase{"ForcedTif", true, 0, "/t/a.tif", TEditorSaveFormat::Tiff, "/t/a.tif"},
        TSaveCase{"ForcedGif", true, 0, "/t/a.gif", TEditorSaveFormat::Gif, "/t/a.gif"},
        TSaveCase{"ForcedBmp", true, 0, "/t/a.bmp", TEditorSaveFormat::Bmp, "/t/a.bmp"},
        TSaveCase{"DialogJpe", false, 1, "/t/a.jpe", TEditorSaveFormat::Jpeg, "/t/a.jpe.jpg"},
        TSaveCase{"DialogJpg", false, 1, "/t/a.jpg", TEditorSaveFormat::Jpeg, "/t/a.jpg"},
        TSaveCase{"DialogTypedJpgWinsOverPng", false, 4, "/t/a.jpg", TEditorSaveFormat::Jpeg, "/t/a.jpg"},
        TSaveCase{"DialogTypedPngWinsOverJpeg", false, 1, "/t/edited.png", TEditorSaveFormat::Png,
                  "/t/edited.png"},
        TSaveCase{"DialogTypedTifWinsOverGif", false, 2, "/t/a.TIF", TEditorSaveFormat::Tiff, "/t/a.TIF"},
        TSaveCase{"DialogOtherExtensionAppends", false, 4, "/t/a.webp", TEditorSaveFormat::Png,
                  "/t/a.webp.png"},
        TSaveCase{"DialogTiffKeepsTiff", false, 5, "/t/a.tiff", TEditorSaveFormat::Tiff, "/t/a.tiff"},
        TSaveCase{"DialogTiffAppendsTif", false, 5, "/t/a", TEditorSaveFormat::Tiff, "/t/a.tif"},
        TSaveCase{"DialogGif", false, 2, "/t/a", TEditorSaveFormat::Gif, "/t/a.gif"},
        TSaveCase{"DialogBmp", false, 3, "/t/a.BMP", TEditorSaveFormat::Bmp, "/t/a.BMP"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Saving in place must not change the name. So .jpe gives no target here, although the other two
// functions take it as JPEG, because they write it under a longer name.
TEST(SaveTargets, InPlaceOnlyInTheFormatTheNameSays) {
    const struct {
        const char* Given;
        std::optional<TEditorSaveFormat> Format;
    } cases[] = {{"/t/a.jpg", TEditorSaveFormat::Jpeg},
                 {"/t/a.JPEG", TEditorSaveFormat::Jpeg},
                 {"/t/a.png", TEditorSaveFormat::Png},
                 {"/t/a.tif", TEditorSaveFormat::Tiff},
                 {"/t/a.gif", TEditorSaveFormat::Gif},
                 {"/t/a.bmp", TEditorSaveFormat::Bmp},
                 {"/t/a.jpe", std::nullopt},
                 {"/t/a.cr2", std::nullopt},
                 {"/t/a.webp", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        const std::optional<TEditorSaveTarget> target = InPlaceSaveTarget(QString::fromUtf8(c.Given));
        // Stops the test on a mismatch. Past this line a target implies an expected format, so
        // dereferencing c.Format below is valid.
        ASSERT_EQ(target.has_value(), c.Format.has_value()) << c.Given;
        if (target) {
            EXPECT_EQ(target->Format, *c.Format) << c.Given;
            EXPECT_EQ(target->FileName, QString::fromUtf8(c.Given));
        }
    }
}

// A default stamp stands for a file that is not there. If either side is absent the answer is
// false. With both present, a difference in size or in time is enough, down to one millisecond.
TEST(EditorSaveRules, ASaveOverTheFileLosesAChangeOnlyWhenTheFileIsThereAndChanged) {
    const QDateTime opened(QDate(2026, 12, 26), QTime(3, 0));
    const TDiskStamp then{true, 1000, opened};
    const struct {
        const char* Name;
        TDiskStamp Then, Now;
        bool Changed;
    } cases[] = {
        {"unchanged", then, then, false},
        {"another size", then, {true, 999, opened}, true},
        {"another time", then, {true, 1000, opened.addMSecs(1)}, true},
        {"gone since", then, {}, false},
        {"no file when opened", {}, then, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangedOnDisk(c.Then, c.Now), c.Changed) << c.Name;
}

} // namespace
