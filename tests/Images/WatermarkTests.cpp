/*
 * Checks the drawing of text and image watermarks by looking at the resulting pixels. Text is
 * first drawn with callbacks in place of the font and drawing steps, so that the blended colour
 * can be computed exactly, and then with the default drawing, where only a minimum of marked
 * pixels can be asked for. Image watermarks are placed by two corners given in percent of the
 * picture, and the tests find the area that was really covered.
 */
#include "uWatermarkUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"

#include "ScreenshotSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A 32-bit picture whose colours and alpha vary over it, so that any change shows.
QImage Varied32(int width, int height) {
    // Colour values wrap at 256, but at the width of 60 used here alpha runs from 40 to 40 + 59 *
    // 3 = 217. No pixel is fully clear or fully opaque, so a change of alpha shows anywhere.
    QImage image = NewBitmap(TPixelFormat::pf32bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Zarvik::ScanLine32(image, y)[x] =
                Zarvik::TRGB32{uint8_t(x * 7), uint8_t(y * 5), uint8_t(x + y), uint8_t(40 + x * 3)};
    return image;
}

QImage Solid(int width, int height, QImage::Format format, QRgb colour) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

TEST(WatermarkText, CasesThatLeaveThePictureAlone) {
    const struct {
        const char* Name;
        QString Text;
        int Columns, Rows;
        uint8_t Opacity;
    } cases[] = {
        {"empty text", QString(), 2, 2, 255},
        {"opacity 0", QStringLiteral("Lumoria"), 2, 2, 0},
        {"no columns", QStringLiteral("Lumoria"), 0, 2, 255},
        {"no rows", QStringLiteral("Lumoria"), 3, -1, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image = Varied32(60, 40);
        const QImage before = image.copy();
        DrawWatermarkText(image, c.Columns, c.Rows, c.Text, -1, clRed, c.Opacity, QStringLiteral("Sans"));
        EXPECT_EQ(image, before) << "colours and alpha unchanged";
    }
}

TEST(WatermarkText, TheMaskBlendsTheColourExactly) {
    int cells = 0;
    QRect lastCell;
    TWatermarkTextCallbacks callbacks;
    bool gotFont = false, setFont = false;
    // The italic set here must not turn up in SetFont, which is handed an upright font of weight
    // Black. The result there is kept in a flag, so a callback that is never called fails as well.
    callbacks.GetFont = [&](QImage&, QFont& font) {
        gotFont = true;
        font.setItalic(true);
    };
    callbacks.SetFont = [&](QImage&, const QFont& font, const QString& text) {
        setFont = !font.italic() && font.weight() == QFont::Black && text == QLatin1String("ab");
    };
    // Covers the whole cell in black: the colour goes in with the full opacity.
    callbacks.DrawText = [&](QImage& mask, const QRect& cell, const QString&) {
        ++cells;
        lastCell = cell;
        QPainter(&mask).fillRect(cell, Qt::black);
    };
    // Alpha starts at 100 so that the test can see both the colour and the alpha move towards the
    // watermark.
    QImage image = Solid(40, 20, QImage::Format_ARGB32, qRgba(100, 100, 100, 100));
    DrawWatermarkText(image, 2, 2, QStringLiteral("ab"), -1, 0x00C8C8C8u, 128, QStringLiteral("Sans"),
                      callbacks);
    EXPECT_EQ(cells, 4);
    EXPECT_TRUE(gotFont);
    EXPECT_TRUE(setFont);
    EXPECT_EQ(lastCell.bottomRight().x(), 39);
    const QRgb pixel = image.pixel(20, 5);
    // Blends 100 towards 200 with opacity 128; adding 127 before the division rounds to the
    // nearest value. (12700 + 25600 + 127) / 255 gives 150.
    const int colour = (127 * 100 + 200 * 128 + 127) / 255;
    EXPECT_EQ(qRed(pixel), colour);
    EXPECT_EQ(qBlue(pixel), colour);
    // The opacity fills part of what alpha lacks to 255: 100 + (155 * 128 + 127) / 255 = 178.
    EXPECT_EQ(qAlpha(pixel), 100 + (155 * 128 + 127) / 255);
}

TEST(WatermarkText, TheDefaultDrawingMarksEveryCellAndKeeps24Bits) {
    QImage image = NewBitmap(TPixelFormat::pf24bit, 200, 120);
    image.fill(Qt::white);
    DrawWatermarkText(image, 2, 2, QStringLiteral("Lumoria"), -1, clBlue, 255, QStringLiteral("Sans"));
    EXPECT_EQ(PixelFormatOf(image), TPixelFormat::pf24bit);
    SaveScreenshot(image, QStringLiteral("watermark-text"));
    for (const QRect cell :
         {QRect(0, 0, 100, 60), QRect(100, 0, 100, 60), QRect(0, 60, 100, 60), QRect(100, 60, 100, 60)}) {
        int marked = 0;
        // White has red 255 and pure blue has red 0, so a low red value marks a pixel of the text.
        // Fonts differ between systems, so only a minimum for each cell is checked.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                marked += qRed(image.pixel(x, y)) < 128;
        EXPECT_GT(marked, 50) << cell.x() << "," << cell.y();
    }
}

TEST(WatermarkImage, SwappedCornersGiveTheSamePixels) {
    const QImage watermark = Solid(10, 10, QImage::Format_ARGB32, qRgba(255, 0, 0, 200));
    for (bool keep : {false, true}) {
        QImage a = NewBitmap(TPixelFormat::pf24bit, 100, 50), b = a.copy();
        DrawWatermarkImage(a, watermark, QPoint(10, 10), QPoint(90, 90), keep, 128);
        DrawWatermarkImage(b, watermark, QPoint(90, 90), QPoint(10, 10), keep, 128);
        EXPECT_EQ(a, b) << keep;
        // Without this check two untouched pictures would also pass as equal.
        EXPECT_NE(a, NewBitmap(TPixelFormat::pf24bit, 100, 50)) << "something was drawn";
    }
}

// Corners are percentages of the picture. In 200x100, from (10, 20) to (50, 60) gives x 20 to 100
// and y 20 to 60. With kept proportions the square watermark becomes 50x50 in a box 50 high; it
// sits at the left in a box starting at 0 and at the right end, x = 150, in a box from 100 to 200.
TEST(WatermarkImage, PlacementInTheBox) {
    const QImage watermark = Solid(10, 10, QImage::Format_RGB32, qRgb(255, 255, 255));
    const struct {
        const char* Name;
        QPoint First, Second;
        bool Keep;
        QRect Expected; // where the watermark lands
    } cases[] = {
        {"fills the box", {10, 20}, {50, 60}, false, QRect(20, 20, 80, 40)},
        {"kept proportions at the left edge", {0, 0}, {100, 50}, true, QRect(0, 0, 50, 50)},
        {"kept proportions at the right", {50, 0}, {100, 50}, true, QRect(150, 0, 50, 50)},
        {"corners clamped", {-20, -5}, {150, 120}, false, QRect(0, 0, 200, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image = NewBitmap(TPixelFormat::pf24bit, 200, 100);
        DrawWatermarkImage(image, watermark, c.First, c.Second, c.Keep, 255);
        // Starts as a null rectangle and is united with each white pixel, so it ends as the
        // bounding box of the watermark. This relies on a new bitmap having no pixel with red 255.
        QRect drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) == 255)
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_EQ(drawn, c.Expected);
    }
}

} // namespace
