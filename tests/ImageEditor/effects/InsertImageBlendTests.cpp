/*
 * Blends one flat picture into another with each method and compares exact bytes. BlendInsertImage
 * reads the first picture and changes the second in place, so the target supplies both the lower
 * operand and the result. The first test covers the arithmetic of the methods, the second the area
 * that may change.
 */
#include "EffectsTestPictures.h"
#include "uInsertImageBlend.h"

#include <gtest/gtest.h>

namespace {

// The picture's pixel (red 200, green 100, blue 50) over the image's (30, 120, 210).
const TRGB Picture{50, 100, 200};
// The braces list blue, green, red, the reverse of the order in the comment above.
const TRGB Image{210, 120, 30};

TEST(InsertImageBlend, EachMethod) {
    const struct {
        const char* Name;
        // A higher number gives the picture more weight. At 50 the weights are 128 and 129, so
        // blue is (128 * 50 + 129 * 210) >> 8 = 130.
        int Method, Transparency;
        TRGB Picture, Expected;
    } cases[] = {
        // A 255, Q 2: (255 I + 2 T) shr 8.
        {"overlay 100", iimOverlay, 100, Picture, {51, 100, 199}},
        // A 3, Q 254: practically the image.
        {"overlay 1", iimOverlay, 1, Picture, {208, 120, 32}},
        {"overlay 50", iimOverlay, 50, Picture, {130, 110, 115}},
        {"sum", iimSum, 100, Picture, {103, 110, 76}},
        {"sum 50", iimSum, 50, Picture, {156, 115, 53}},
        {"dark", iimDark, 100, Picture, {42, 46, 23}},
        {"light", iimLight, 100, Picture, {132, 109, 111}},
        {"luminosity", iimLuminosity, 100, Picture, {157, 110, 63}},
        {"inverse luminosity", iimInverseLuminosity, 100, Picture, {154, 110, 65}},
        {"change color", iimChangeColor, 100, Picture, {39, 77, 154}},
        {"change color 50", iimChangeColor, 50, Picture, {124, 98, 92}},
        // Luminance 254: K = 1 < 5.
        {"change color over a bright picture", iimChangeColor, 100, {250, 255, 255}, Image},
        {"difference", iimDifference, 100, Picture, {161, 20, 169}},
        // (2 T) shr 8.
        {"difference of equal pixels", iimDifference, 100, Image, {1, 0, 0}},
        {"transparency above 100 counts as 100", iimOverlay, 250, Picture, {51, 100, 199}},
        {"unknown method", 8, 100, Picture, Image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage picture = Flat(3, 2, c.Picture.b, c.Picture.g, c.Picture.r);
        QImage target = Flat(3, 2, Image.b, Image.g, Image.r);
        BlendInsertImage(picture, target, c.Method, c.Transparency);
        // The last and the first pixel are both checked, so a loop that stops early would be
        // noticed.
        EXPECT_EQ(At(target, 2, 1), c.Expected);
        EXPECT_EQ(At(target, 0, 0), c.Expected);
    }
}

TEST(InsertImageBlend, OnlyTheCommonPartChanges) {
    QImage picture = Flat(2, 5, Picture.b, Picture.g, Picture.r);
    QImage target = Flat(4, 3, Image.b, Image.g, Image.r);
    // The common part is 2 x 3: (1, 2) is its last pixel and (2, 0) the first one to its right.
    BlendInsertImage(picture, target, iimOverlay, 100);
    EXPECT_EQ(target.size(), QSize(4, 3));
    EXPECT_EQ(At(target, 1, 2), (TRGB{51, 100, 199}));
    EXPECT_EQ(At(target, 2, 0), Image);
    QImage none;
    // A null image is 0 x 0, so there is no common part and the target must stay as it is.
    BlendInsertImage(none, target, iimOverlay, 100);
    EXPECT_EQ(At(target, 2, 0), Image);
}

} // namespace
