/*
 * Checks the dominant-colour search, the text form of its result and the grey conversion on small
 * pictures built in memory. Picture turns a colour function into raw pixels, and Plain and
 * WhiteWith build on it. Colours runs the search and joins what it found into one string, so a
 * case compares a whole result, order included, with a single text. Those texts are hexadecimal
 * with blue first and red last.
 */
#include "uColorUtils.h"

#include "uExceptions.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 24-bit picture whose pixel at (x, y) has the colour `colourOf` gives (a TColor, red lowest).
QImage Picture(int width, int height, const std::function<TColor(int x, int y)>& colourOf) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TColor colour = colourOf(x, y);
            // Three bytes a pixel, counted from the start of the row because QImage pads rows to
            // four bytes.
            uchar* pixel = picture.scanLine(y) + 3 * x;
            // The row stores blue first, the reverse of a TColor, whose lowest byte is red.
            pixel[0] = GetBValue(colour);
            pixel[1] = GetGValue(colour);
            pixel[2] = GetRValue(colour);
        }
    return picture;
}

QImage Plain(TColor colour) {
    return Picture(10, 10, [colour](int, int) { return colour; });
}

// 1000 pixels: the first `count` of them `colour`, the rest white.
QImage WhiteWith(int count, TColor colour) {
    return Picture(100, 10, [=](int x, int y) { return y * 100 + x < count ? colour : clWhite; });
}

// The limit counts colours only: the "BW" marker can follow as a fourth entry when maxColors is 3.
QString Colours(const QImage& picture, int maxColors = 3) {
    QList<TColor> list;
    FindPaletteColorsOnImage(picture, list, maxColors);
    return ColorsToString(list);
}

} // namespace

TEST(ColorUtils, BucketTableHoldsFifteenBucketsInOrder) {
    TColorRangeColors colors{};
    TColorRanges ranges{};
    FillColorRanges(colors, ranges);
    EXPECT_EQ(colors[0], 0x0000FFu);
    EXPECT_EQ(colors[8], 0xBF98FFu);
    EXPECT_EQ(colors[12], 0x185488u);
    // The last two buckets carry markers in place of a colour.
    EXPECT_EQ(colors[13], clBlackAndWhiteMarker);
    EXPECT_EQ(colors[14], clColorfulMarker);
    const TColorRange pink = ranges[8];
    EXPECT_EQ(std::vector<int>({pink.HueFrom, pink.HueTo, pink.LightnessFrom, pink.LightnessTo,
                                pink.SaturationFrom, pink.SaturationTo}),
              std::vector<int>({190, 230, 50, 220, 50, 255}));
    EXPECT_EQ(ranges[14].SaturationFrom, 41);
}

TEST(ColorUtils, DominantColoursOfPictures) {
    QImage red32 = Plain(clRed);
    SetPixelFormat(red32, TPixelFormat::pf32bit);
    const QImage quarters = Picture(20, 20, [](int x, int y) {
        const TColor colours[] = {clBlue, clLime, clYellow, clRed};
        // Row of quarters times two plus column: (15, 3) gives 1, lime. Each colour covers 100
        // pixels, so only bucket order can rank them; blue, though drawn first, falls off the end
        // at three.
        return colours[(y / 10) * 2 + x / 10];
    });
    // Grey levels 0-255 across: black 0-32, grey 160-213, white 245-255 on the buckets' scales.
    const QImage greyPhoto = Picture(256, 4, [](int x, int) { return TColor(x * 0x010101); });
    struct TCase {
        const char* Name;
        QImage Picture;
        int MaxColors;
        const char* Expected;
    };
    // WhiteWith paints 1000 pixels, so 20 red ones are exactly 2 % and must not count, while 21
    // do. For the marker, 991 white to 9 red is about 110 to 1 and gives "BW"; 990 to 10 is 99 to
    // 1 and does not.
    const TCase cases[] = {
        {"pure red", Plain(clRed), 3, "0000FF"},
        {"pure red, 32-bit", red32, 3, "0000FF"},
        {"equal quarters: first bucket first", quarters, 3, "0000FF#00FFFF#008000"},
        {"at most maxColors", quarters, 2, "0000FF#00FFFF"},
        {"no colours asked", quarters, 0, ""},
        {"grey photo", greyPhoto, 3, "808080#000000#FFFFFF#BW"},
        {"white and black", Picture(10, 10, [](int x, int) { return x < 6 ? clWhite : 0; }), 3,
         "FFFFFF#000000#BW"},
        {"colour on exactly 2 %", WhiteWith(20, clRed), 3, "FFFFFF"},
        {"colour on just over 2 %", WhiteWith(21, clRed), 3, "FFFFFF#0000FF"},
        {"grey over colour above 100 to 1", WhiteWith(9, clRed), 3, "FFFFFF#BW"},
        {"grey over colour at 99 to 1", WhiteWith(10, clRed), 3, "FFFFFF"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Colours(c.Picture, c.MaxColors), QString::fromLatin1(c.Expected)) << c.Name;
}

TEST(ColorUtils, EmptyPictureAddsNothing) {
    QList<TColor> list{clBlue};
    FindPaletteColorsOnImage(QImage(), list, 3);
    EXPECT_EQ(list, QList<TColor>{clBlue});
    // The search appends: the blue already in the list stays in front of the red found now.
    FindPaletteColorsOnImage(Plain(clRed), list, 3);
    EXPECT_EQ(list, (QList<TColor>{clBlue, clRed}));
}

TEST(ColorUtils, FieldTexts) {
    EXPECT_EQ(ColorToDBString(clBlackAndWhiteMarker), "BW");
    EXPECT_EQ(ColorToDBString(clRed), "0000FF");
    EXPECT_EQ(ColorToDBString(0xBF98FF), "BF98FF");
    // Black keeps its six digits, zeros included.
    EXPECT_EQ(ColorToDBString(0), "000000");
    EXPECT_EQ(ColorsToString({clRed, clWhite, clBlackAndWhiteMarker}), "0000FF#FFFFFF#BW");
    EXPECT_EQ(ColorsToString({}), "");
}

TEST(ColorUtils, GreyKeepsTheLuminance) {
    EXPECT_EQ(ColorToGray(clWhite), clWhite);
    EXPECT_EQ(ColorToGray(0), 0u);
    EXPECT_EQ(ColorToGray(clRed), 0x4C4C4Cu);
    EXPECT_EQ(ColorToGray(clLime), 0x969696u);
    EXPECT_EQ(ColorToGray(clBlue), 0x1B1B1Bu);
    // clWindow names a system colour, not an RGB value, and is refused with an exception.
    EXPECT_THROW(ColorToGray(clWindow), Exception);
}
