/*
 * Checks the dashed selection frame pixel by pixel on flat grey pictures, where a pixel's colour
 * tells whether it was left alone, darkened or inverted. Marked repeats the dash rule from the
 * coordinates alone, so no stored picture is needed for comparison. The second test covers a frame
 * that runs past the picture, an empty picture and single pixels outside the bounds.
 */
#include "EffectsTestPictures.h"
#include "uSelectionFrame.h"

#include <gtest/gtest.h>

namespace {

const TRGB Grey{100, 100, 100};
const TRGB Dark{20, 20, 20};        // div 5
const TRGB Inverted{155, 155, 155}; // 255 - value

TRGB Marked(int x, int y) {
    return ((x + y) / 3) % 2 != 0 ? Dark : Inverted;
}

TEST(SelectionFrame, DashesTheFourSidesByTheirPosition) {
    QImage picture = Flat(12, 10, 100, 100, 100);
    DrawSelectionFrame(picture, QRect(QPoint(8, 7), QPoint(2, 2))); // corners in either order
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool row = (y == 2 || y == 7) && x > 2 && x < 8;
            // The columns own the two top corners. The bottom corners (2, 7) and (8, 7) belong to
            // neither a row nor a column and stay grey.
            const bool column = (x == 2 || x == 8) && y >= 2 && y <= 6;
            EXPECT_EQ(At(picture, x, y), row || column ? Marked(x, y) : Grey) << x << "," << y;
        }
    // (3, 2): (5 div 3) odd, darkened; (4, 2): (6 div 3) even, inverted.
    EXPECT_EQ(At(picture, 3, 2), Dark);
    EXPECT_EQ(At(picture, 4, 2), Inverted);
}

TEST(SelectionFrame, OnlyTheLinesInsideThePictureAreDrawn) {
    QImage picture = Flat(10, 8, 100, 100, 100);
    DrawSelectionFrame(picture, QRect(QPoint(-5, 3), QPoint(40, 30)));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(At(picture, x, 3), Marked(x, 3)) << x;
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(At(picture, x, y), Grey) << x << "," << y;
    QImage none;
    DrawSelectionFrame(none, QRect(0, 0, 5, 5));
    MarkFramePixel(picture, -1, 0);
    MarkFramePixel(picture, 10, 0);
    EXPECT_EQ(At(picture, 0, 0), Grey);
}

} // namespace
