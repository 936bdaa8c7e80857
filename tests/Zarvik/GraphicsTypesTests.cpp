/*
 * Tests the lookup table that combines two alpha values and the typed access to the rows of a
 * QImage.
 */
#include "Zarvik.Graphics.Types.h"

#include "uExceptions.h"
#include "uPixelFormat.h"

#include <gtest/gtest.h>

using namespace Zarvik;

TEST(AlphaSumTable, EntriesCombineCoverage) {
    const TAlphaSumTable& table = InitAlphaSumTable();
    EXPECT_EQ(table[0], 0);
    // An entry is found at a * 256 + b. Two half coverages give 128 + 128 - 128 * 128 / 255 =
    // 191.7, rounded to 192; with 255 the result stays 255, and with 0 it is the other value.
    EXPECT_EQ(table[128 * 256 + 128], 192);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(table[static_cast<size_t>(255 * 256 + b)], 255) << b;
        EXPECT_EQ(table[static_cast<size_t>(b)], b) << b;
    }
    EXPECT_EQ(&table, &InitAlphaSumTable());
}

TEST(ScanLines, RowsMatchThePictureAndRefuseOtherLayouts) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, 3, 2);
    PARGBArray rows = ScanLines24(picture);
    ASSERT_EQ(rows.size(), 2u);
    // TRGB lists blue first, so {1, 2, 3} reads back as QColor(3, 2, 1). The row pointers lead
    // into the picture itself, not into a copy.
    rows[1][2] = TRGB{1, 2, 3};
    EXPECT_EQ(picture.pixelColor(2, 1), QColor(3, 2, 1));
    EXPECT_THROW(ScanLines32(picture), Exception);
    EXPECT_THROW(ScanLine24(picture, 2), Exception);
    EXPECT_THROW(ScanLine24(picture, -1), Exception);
    QImage none;
    EXPECT_TRUE(ScanLines24(none).empty());
}
