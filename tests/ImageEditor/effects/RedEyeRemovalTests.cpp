/*
 * Checks red-eye removal from its parts up to the whole: the strength table, the eye colours, the
 * recolouring inside an ellipse and the points of that ellipse's outline. RemoveRedEye changes the
 * picture in place, so tests for unchanged pixels compare with a copy or with the known fill
 * colour. A pixel changes only when it lies inside the ellipse, off the last row and column, and
 * is red enough both absolutely and against the threshold.
 */
#include "EffectsTestPictures.h"
#include "uRedEyeRemoval.h"

#include <gtest/gtest.h>

#include <QRect>

namespace {

const TRGB Grey{100, 100, 100};
const TRGB RedEye{40, 40, 200}; // (red 200, green 40, blue 40)

// A grey picture with a red block; the red-eye rectangle (corners as given) over it.
QImage WithRedBlock(int width, int height, const QRect& block, TRGB red) {
    return MakePicture(width, height, [&](int x, int y) { return block.contains(x, y) ? red : Grey; });
}

TEST(RedEyeRemoval, StrengthTable) {
    const std::array<int, 256>& table = RedEyeStrengthTable();
    const struct {
        // The table jumps from 255 to 800 between 29 and 30 and then falls. Entries above 255 are
        // expected, because the strength is capped only after multiplying.
        int Luminance, Expected;
    } cases[] = {{0, 255}, {29, 255}, {30, 800}, {88, 481}, {255, 406}};
    for (const auto& c : cases)
        EXPECT_EQ(table[c.Luminance], c.Expected) << c.Luminance;
}

TEST(RedEyeRemoval, EyeColours) {
    const struct {
        int Index;
        TRGB Expected;
    } cases[] = {{0, {96, 170, 0}},    {1, {255, 128, 0}}, {2, {0, 96, 128}}, {3, {16, 16, 16}},
                 {4, {128, 128, 128}}, {5, {30, 20, 10}},  {6, {0, 0, 0}},    {-1, {0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(RedEyeColor(c.Index, TColor(0x1E140A)), c.Expected) << c.Index;
}

TEST(RedEyeRemoval, RecoloursTheRedPixelsInsideTheEllipse) {
    // (200, 40, 40): luminance 88, table 481, strength min(255, round(160 * 481 / 255)) = 255.
    const struct {
        const char* Name;
        int Index;
        TRGB Expected;
    } cases[] = {{"gray", 4, {20, 20, 100}}, {"blue", 1, {39, 20, 0}}, {"black", 3, {2, 2, 12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage picture = WithRedBlock(30, 30, QRect(5, 5, 20, 20), RedEye);
        // The corners are passed bottom right first, as a drag up and to the left would give them,
        // and must be put in order before use.
        RemoveRedEye(picture, QRect(QPoint(24, 24), QPoint(5, 5)), 50, 0, c.Index);
        EXPECT_EQ(At(picture, 15, 15), c.Expected);
        EXPECT_EQ(At(picture, 15, 6), c.Expected); // top of the ellipse
        EXPECT_EQ(At(picture, 6, 6), RedEye);      // the rectangle's corner lies outside it
        EXPECT_EQ(At(picture, 2, 2), Grey);
    }
}

TEST(RedEyeRemoval, CasesThatChangeNothing) {
    const struct {
        const char* Name;
        TRGB Red;
        QRect Rect;
        int Value;
    } cases[] = {
        // red / (red + green + blue) exactly 0.4: 200 / 500.
        {"ratio of exactly 0.4", {150, 150, 200}, QRect(QPoint(2, 2), QPoint(17, 17)), 50},
        {"one pixel wide", RedEye, QRect(QPoint(8, 2), QPoint(9, 17)), 50},
        {"no width", RedEye, QRect(QPoint(8, 2), QPoint(8, 17)), 50},
        // Every red pixel is as red as the level: at 100 the threshold is that level, none passes it.
        {"nothing above the threshold", RedEye, QRect(QPoint(2, 2), QPoint(17, 17)), 100},
        {"no red pixel", Grey, QRect(QPoint(2, 2), QPoint(17, 17)), 5},
        {"outside the picture", RedEye, QRect(QPoint(-40, -40), QPoint(-20, -20)), 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Except in the grey case, the whole picture is filled with the test colour, so a change
        // anywhere, even outside the rectangle, fails the comparison.
        QImage picture = WithRedBlock(20, 20, QRect(0, 0, 20, 20), c.Red);
        const QImage before = picture.copy();
        RemoveRedEye(picture, c.Rect, c.Value, 0, 4);
        EXPECT_TRUE(SamePixels(picture, before));
    }
    // Just above 0.4 the same pixel changes.
    QImage picture = WithRedBlock(20, 20, QRect(0, 0, 20, 20), {150, 150, 201});
    RemoveRedEye(picture, QRect(QPoint(2, 2), QPoint(17, 17)), 50, 0, 4);
    EXPECT_FALSE(At(picture, 10, 10) == (TRGB{150, 150, 201}));
}

TEST(RedEyeRemoval, NeverChangesTheLastRowOrColumn) {
    QImage picture = WithRedBlock(10, 10, QRect(0, 0, 10, 10), RedEye);
    // The rectangle reaches past the 10 x 10 picture and its ellipse has centre (6, 6) and radius
    // 6. Pixels such as (9, 6) are therefore inside it and stay red only because they are in the
    // last column.
    RemoveRedEye(picture, QRect(QPoint(0, 0), QPoint(12, 12)), 50, 0, 4);
    const TRGB gray{20, 20, 100};
    EXPECT_EQ(At(picture, 8, 6), gray);
    EXPECT_EQ(At(picture, 6, 8), gray);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(At(picture, 9, i), RedEye) << "column 9, row " << i;
        EXPECT_EQ(At(picture, i, 9), RedEye) << "row 9, column " << i;
    }
}

TEST(RedEyeRemoval, EllipsePointsStayInsideThePicture) {
    const std::vector<QPoint> points =
        RedEyeEllipsePoints(QRect(QPoint(20, 16), QPoint(0, 0)), QSize(30, 30));
    ASSERT_FALSE(points.empty());
    EXPECT_NE(std::find(points.begin(), points.end(), QPoint(20, 8)), points.end());  // angle 2 pi
    EXPECT_NE(std::find(points.begin(), points.end(), QPoint(10, 16)), points.end()); // angle pi / 2
    // The limit is 9, not 10: outline points also keep off the last row and column.
    for (const QPoint& p : RedEyeEllipsePoints(QRect(QPoint(-5, -5), QPoint(12, 12)), QSize(10, 10)))
        EXPECT_TRUE(p.x() >= 0 && p.y() >= 0 && p.x() < 9 && p.y() < 9) << p.x() << "," << p.y();
    // Widths of 0 and 1 give no outline, matching the narrow rectangles that leave the picture
    // unchanged.
    EXPECT_TRUE(RedEyeEllipsePoints(QRect(QPoint(4, 4), QPoint(4, 20)), QSize(30, 30)).empty());
    EXPECT_TRUE(RedEyeEllipsePoints(QRect(QPoint(4, 4), QPoint(5, 20)), QSize(30, 30)).empty());
}

} // namespace
