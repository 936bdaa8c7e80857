/*
 * Checks that bitmaps keep their pixels and pixel format when they are resized, converted, saved,
 * loaded, assigned and cloned. Test pictures come from a helper that gives neighbouring bytes
 * different values, and a BMP header that Qt would not write is put together by hand from
 * little-endian numbers. Most tests go round a circle: a known picture goes into a bitmap, through
 * bytes, a stream or a copy, and is compared with the original. Failure paths are checked for what
 * they leave in the bitmap as well as for their result.
 */
#include "uBitmap.h"

#include "uJPEGImage.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Every byte of a picture numbered, so a lost or moved byte shows.
QImage Numbered(TPixelFormat format, int width, int height) {
    QImage picture = NewBitmap(format, width, height);
    // Counts pixel bytes only. A 24-bit row of 5 pixels has 15 bytes but QImage pads it to 16, and
    // the padding stays unnumbered.
    const int bytes = picture.depth() / 8 * width;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < bytes; ++i)
            picture.scanLine(y)[i] = static_cast<uchar>(y * 37 + i * 11 + 1);
    return picture;
}

// Lowest byte first, as BMP headers store numbers: 32 in 2 bytes becomes 0x20 0x00.
QByteArray LittleEndian(quint32 value, int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>(value >> (8 * i)));
    return bytes;
}

} // namespace

TEST(Bitmap, EmptyBitmapKeepsThePixelFormatItIsSizedIn) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(3, 2);
    ASSERT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap.Image().size(), QSize(3, 2));
    // Byte 11 is the last of a row of 3 pixels at 4 bytes, so new pixels are zero up to the end,
    // alpha included.
    EXPECT_EQ(bitmap.Image().constScanLine(1)[11], 0);

    // One zero side is enough to empty the bitmap, yet the format chosen earlier survives.
    bitmap.SetSize(0, 2);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);

    bitmap.SetImage(Numbered(TPixelFormat::pf24bit, 4, 4));
    // Taking the image empties the bitmap, which then keeps the 24-bit format of that image and
    // not the earlier 32-bit one.
    const QImage taken = bitmap.TakeImage();
    EXPECT_EQ(taken.size(), QSize(4, 4));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, PixelFormatConvertsThePixels) {
    TBitmap bitmap(Numbered(TPixelFormat::pf24bit, 2, 1));
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    const uchar* row = bitmap.Image().constScanLine(0);
    EXPECT_EQ(row[4], 1 + 3 * 11); // blue of the second pixel moved along
    EXPECT_EQ(row[7], 0);          // alpha of a converted pixel
    // pfOther is no format to convert to, so the call leaves the bitmap as it was.
    bitmap.SetPixelFormat(TPixelFormat::pfOther);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
}

TEST(Bitmap, BmpBytesKeepTheColours) {
    // Qt writes 24-bit files, so a 32-bit bitmap comes back with its colours only.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const QImage original = Numbered(format, 5, 3);
        const QByteArray bytes = TBitmap(original).SaveToBytes();
        ASSERT_TRUE(bytes.startsWith("BM"));
        TBitmap loaded;
        ASSERT_TRUE(loaded.LoadFromBytes(bytes));
        EXPECT_EQ(loaded.PixelFormat(), TPixelFormat::pf24bit);
        QImage colours = original;
        // The original is reduced the same way, so the comparison leaves out the alpha that the
        // file did not keep.
        SetPixelFormat(colours, TPixelFormat::pf24bit);
        EXPECT_EQ(loaded.Image(), colours);
    }
    // Starts with a picture to show that a failed load empties the bitmap instead of keeping the
    // old pixels.
    TBitmap bitmap(Numbered(TPixelFormat::pf24bit, 2, 2));
    EXPECT_FALSE(bitmap.LoadFromBytes("BM not really"));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_TRUE(TBitmap().SaveToBytes().isEmpty());
}

TEST(Bitmap, BmpWithAnAlphaMaskLoadsAs32Bit) {
    // 2 x 1, 32 bits, a version 4 header with bit fields and an alpha mask; rows bottom up.
    QByteArray bytes = "BM";
    // In order: file size 130, a reserved zero, pixel offset 122, header size 108, width 2, height
    // 1.
    for (quint32 value : {14u + 108u + 8u, 0u, 14u + 108u, 108u, 2u, 1u})
        bytes += LittleEndian(value, 4);
    bytes += LittleEndian(1, 2) + LittleEndian(32, 2);
    for (quint32 value :
         {3u, 8u, 0u, 0u, 0u, 0u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0x73524742u})
        bytes += LittleEndian(value, 4);
    // The 48 zero bytes fill the header up to its 108 bytes (16 + 44 + 48). The two pixels follow,
    // with alpha 0x80 and 0xFF.
    bytes += QByteArray(48, '\0') + QByteArray("\x01\x02\x03\x80\x04\x05\x06\xFF", 8);
    TBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromBytes(bytes));
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    // Raw bytes are compared, so colours multiplied by the half-transparent alpha would show.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.Image().constScanLine(0)), 8), bytes.right(8));
}

TEST(Bitmap, StreamsReadAndWriteAtThePosition) {
    const QImage original = Numbered(TPixelFormat::pf24bit, 3, 3);
    QByteArray bytes = "lead";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(4);
    ASSERT_TRUE(TBitmap(original).SaveToStream(buffer));
    // Saving leaves the position behind the picture, so the load has to go back to where the
    // picture starts, after "lead".
    ASSERT_TRUE(buffer.seek(4));
    TBitmap loaded;
    ASSERT_TRUE(loaded.LoadFromStream(buffer));
    EXPECT_EQ(loaded.Image(), original);
    EXPECT_FALSE(TBitmap().SaveToStream(buffer));
}

TEST(Bitmap, AssignAndCloneTakeBitmapsOnly) {
    TBitmap source(Numbered(TPixelFormat::pf32bit, 2, 2));
    TBitmap target;
    ASSERT_TRUE(target.Assign(source));
    EXPECT_EQ(target.Image(), source.Image());
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_FALSE(target.Assign(TJPEGImage()));
    EXPECT_EQ(target.Width(), 2);

    const std::unique_ptr<TGraphic> clone = source.Clone();
    ASSERT_NE(dynamic_cast<TBitmap*>(clone.get()), nullptr);
    // Numbering starts at 1, so 0xEE can only appear in the clone if it shares its pixels with the
    // source.
    source.Image().scanLine(0)[0] = 0xEE;
    EXPECT_NE(static_cast<TBitmap&>(*clone).Image().constScanLine(0)[0], 0xEE);
}
