/*
 * Checks the translation of system colours into plain RGB values and the rounding of a
 * multiplication followed by a division. Both tests run a table of inputs with expected results.
 */
#include "uColor.h"
#include "uMulDiv.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Color, ColorToRGBResolvesSystemColoursOnly) {
    struct {
        TColor Color, Expected;
    } const cases[] = {
        {0x00123456u, 0x00123456u},
        {clNone, clNone},
        {clDefault, clDefault},
        {clWindow, 0x00FFFFFFu},
        {clWindowText, 0},
        {clBtnFace, 0x00F0F0F0u},
        {clHighlight, 0x00FF9933u}, // red 51, green 153, blue 255
        {clGradientInactiveCaption, 0x00F2E4D7u},
        {clSystemColor | 200, 0}, // no such system colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.Color), c.Expected) << std::hex << c.Color;
    // Red is the lowest byte and blue the third, so 0x00123456 has red 0x56, not 0x12.
    EXPECT_EQ(GetRValue(0x00123456u), 0x56);
    EXPECT_EQ(GetGValue(0x00123456u), 0x34);
    EXPECT_EQ(GetBValue(0x00123456u), 0x12);
}

TEST(Color, MulDivRoundsHalvesAwayFromZero) {
    // 10 * 3 / 4 is 7.5 and gives 8; the negative gives -8. A zero denominator or a result beyond
    // int gives -1, which is also a proper result for -1 * 1 / 2. INT_MAX * 2 / 2 passes because
    // only the result has to fit.
    struct {
        int Number, Numerator, Denominator, Expected;
    } const cases[] = {
        {10, 3, 4, 8},
        {-10, 3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1000, 65536, 100, 655360},
        {100000, 100000, 100000, 100000},
        {5, 1, 0, -1},
        {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
            << c.Number << " " << c.Numerator << " " << c.Denominator;
}
