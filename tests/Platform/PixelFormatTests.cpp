/*
 * Checks bitmaps held in QImage under pixel format names: converting between 24 and 32 bits,
 * resizing, and sizes too large to allocate. The functions change the picture in place, so the
 * tests fill it with known bytes and then look at single offsets in its rows.
 */
#include "uPixelFormat.h"

#include <gtest/gtest.h>

namespace {

QImage Filled(TPixelFormat format, int width, int height, uchar value) {
    QImage picture = NewBitmap(format, width, height);
    for (int y = 0; y < height; ++y)
        std::memset(picture.scanLine(y), value, static_cast<size_t>(picture.bytesPerLine()));
    return picture;
}

} // namespace

TEST(PixelFormat, ConversionsKeepColourBytesAndGiveAlphaZero) {
    QImage picture = Filled(TPixelFormat::pf32bit, 2, 2, 0x80);
    picture.scanLine(0)[0] = 7;
    SetPixelFormat(picture, TPixelFormat::pf24bit);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf24bit);
    EXPECT_EQ(picture.constScanLine(0)[0], 7);
    // At three bytes a pixel, offset 3 is the first byte of the second pixel.
    EXPECT_EQ(picture.constScanLine(0)[3], 0x80);
    SetPixelFormat(picture, TPixelFormat::pf32bit);
    ASSERT_EQ(PixelFormatOf(picture), TPixelFormat::pf32bit);
    EXPECT_EQ(picture.constScanLine(0)[0], 7);
    // The picture began with 0x80 in this byte, but the 24-bit step has no room for alpha, so it
    // comes back as 0.
    EXPECT_EQ(picture.constScanLine(1)[3], 0); // alpha of a converted 24-bit pixel

    QImage other(2, 1, QImage::Format_RGB32);
    other.fill(QColor(10, 20, 30));
    SetPixelFormat(other, TPixelFormat::pf24bit);
    ASSERT_EQ(PixelFormatOf(other), TPixelFormat::pf24bit);
    EXPECT_EQ(other.constScanLine(0)[0], 30); // blue first
}

TEST(PixelFormat, ResizingKeepsTheSharedAreaAndZeroFillsTheRest) {
    QImage picture = Filled(TPixelFormat::pf24bit, 2, 2, 0xFF);
    SetBitmapSize(picture, 3, 3);
    ASSERT_EQ(picture.size(), QSize(3, 3));
    // The two old pixels take bytes 0 to 5 of the row; byte 6 begins the new third pixel.
    EXPECT_EQ(picture.constScanLine(1)[5], 0xFF);
    EXPECT_EQ(picture.constScanLine(1)[6], 0);
    EXPECT_EQ(picture.constScanLine(2)[0], 0);

    QImage none;
    SetFormatAndSize(none, TPixelFormat::pf32bit, 4, 1);
    EXPECT_EQ(PixelFormatOf(none), TPixelFormat::pf32bit);
    EXPECT_EQ(none.constScanLine(0)[15], 0);
    // A width of zero leaves a null picture, which has no format of its own any more.
    SetBitmapSize(none, 0, 5);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(PixelFormatOf(none), TPixelFormat::pfOther);
}

TEST(PixelFormat, ASizeThatCannotBeAllocatedLeavesThePicture) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, 2, 2);
    // 100000000 * 100000 pixels of three bytes are 30 terabytes. The failure is reported by the
    // result, and the old picture must survive it.
    EXPECT_FALSE(SetBitmapSize(picture, 100000000, 100000));
    EXPECT_EQ(picture.size(), QSize(2, 2));
    QImage none;
    EXPECT_FALSE(SetFormatAndSize(none, TPixelFormat::pf32bit, 100000000, 100000));
    EXPECT_TRUE(none.isNull());
}
