/*
 * Blends a picture or a repeated text into an image. The picture path works out a pixel box from
 * percentages, scales the watermark to it and leaves the blending to the bitmap helpers. The text
 * path draws black on a white mask as large as the image, then mixes the colour in by the mask's
 * darkness, so font drawing never touches the image itself. Both settle the image's pixel format
 * before any pixel is written, since the blending depends on the bytes per pixel.
 */
#include "uWatermarkUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int MaxFontStretch = 4000;

// A watermark as 24 or 32 bits, whichever keeps what it has.
QImage WatermarkPixels(const QImage& watermark) {
    QImage pixels = watermark;
    if (PixelFormatOf(pixels) == TPixelFormat::pfOther)
        SetPixelFormat(pixels, pixels.hasAlphaChannel() ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    return pixels;
}

QFont WatermarkFont(QImage& mask, double charWidth, int height, const QString& fontName,
                    const TWatermarkTextCallbacks& callbacks) {
    // The hook runs first and everything set after it wins: size, weight, style and stretch are
    // overwritten, and the hook's font family survives only when fontName is empty.
    QFont font;
    if (callbacks.GetFont)
        callbacks.GetFont(mask, font);
    if (!fontName.isEmpty())
        font.setFamily(fontName);
    font.setPixelSize(std::max(height, 1));
    font.setWeight(QFont::Black);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Reset before measuring, or a stretch set by the hook would count in the average. With
    // charWidth 30 and a measured average of 20 the stretch becomes 150 percent.
    font.setStretch(QFont::Unstretched);
    // Stretched so that an average character is charWidth wide.
    const double average = QFontMetricsF(font).averageCharWidth();
    if (average > 0)
        font.setStretch(std::clamp(RoundToInt(100 * charWidth / average), 1, MaxFontStretch));
    return font;
}

// One line, bottom-aligned in the rectangle, turned counter-clockwise about its start.
void DrawTurnedText(QImage& mask, const QFont& font, const QRect& rect, const QString& text, int escapement) {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    // Before turning, the line's bottom edge lies on the rectangle's bottom. This point is the
    // pivot, so it must be translated to before the rotation.
    const QPointF start(rect.left(), rect.top() + rect.height() - metrics.height());
    painter.translate(start);
    // Qt turns clockwise for positive angles, hence the minus sign; 450 tenths become -45 degrees.
    painter.rotate(-escapement / 10.0);
    // drawText expects the baseline, so the ascent moves the top of the line to the pivot.
    painter.drawText(QPointF(0, metrics.ascent()), text);
}

} // namespace

void DrawWatermarkImage(QImage& image, const QImage& watermark, QPoint firstCorner, QPoint secondCorner,
                        bool keepProportions, uint8_t opacity) {
    // Comes before the early returns, so the picture ends up 24-bit even when no watermark is
    // drawn.
    SetPixelFormat(image, TPixelFormat::pf24bit);
    if (image.isNull() || watermark.isNull())
        return;
    auto percent = [](int value) { return std::clamp(value, 0, 100); };
    const int left = percent(std::min(firstCorner.x(), secondCorner.x()));
    const int right = percent(std::max(firstCorner.x(), secondCorner.x()));
    const int top = percent(std::min(firstCorner.y(), secondCorner.y()));
    const int bottom = percent(std::max(firstCorner.y(), secondCorner.y()));
    const int w = image.width(), h = image.height();
    // On an image 200 pixels wide, 25 to 75 percent gives x1 = 50 and x2 = 150, a box 100 wide.
    const int x1 = RoundToInt(left * double(w) / 100), y1 = RoundToInt(top * double(h) / 100);
    const int x2 = RoundToInt(right * double(w) / 100), y2 = RoundToInt(bottom * double(h) / 100);
    const int boxWidth = x2 - x1, boxHeight = y2 - y1;
    int width = boxWidth, height = boxHeight, x = x1, y = y1;
    if (keepProportions) {
        width = watermark.width();
        height = watermark.height();
        ProportionalSizeA(boxWidth, boxHeight, width, height);
        // The share of the free space put before the watermark equals the box's own position in
        // the image. A box from 60 to 90 percent gives 60 * 100 / 70, rounded to 86, so 50 spare
        // pixels shift it by 43. The divisor is zero only for a box from 0 to 100, which the test
        // for left <= 0 catches first.
        const int ax = left <= 0 ? 0 : RoundToInt(left * 100.0 / (left - right + 100));
        const int ay = top <= 0 ? 0 : RoundToInt(top * 100.0 / (top - bottom + 100));
        x = x1 + RoundToInt(ax * double(boxWidth - width) / 100);
        y = y1 + RoundToInt(ay * double(boxHeight - height) / 100);
    }
    if (width <= 0 || height <= 0)
        return;
    QImage source = WatermarkPixels(watermark);
    const bool withAlpha = PixelFormatOf(source) == TPixelFormat::pf32bit;
    QImage resized = NewBitmap(withAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit, 1, 1);
    DoResize(width, height, source, resized);
    if (withAlpha)
        DrawImage32To24Transparent(image, resized, x, y, opacity);
    else
        DrawImage24To24Transparent(image, resized, x, y, opacity);
}

void DrawWatermarkText(QImage& image, int columns, int rows, const QString& text, int angle, TColor color,
                       uint8_t opacity, const QString& fontName, const TWatermarkTextCallbacks& callbacks) {
    // No cells means nothing to divide the picture into.
    if (text.isEmpty() || columns < 1 || rows < 1 || image.isNull())
        return;
    if (PixelFormatOf(image) != TPixelFormat::pf32bit)
        SetPixelFormat(image, TPixelFormat::pf24bit);
    const int w = image.width(), h = image.height();
    // Cells are whole pixels, so the grid may miss the image's edge slightly: 100 pixels in 3
    // columns give cells of 33, covering 99.
    const int cellW = RoundToInt(double(w) / columns), cellH = RoundToInt(double(h) / rows);
    // The text is sized to 82 percent of the cell's diagonal, with one character to spare. A 300 x
    // 400 cell has diagonal 500; nine characters get 410 / 10 = 41 pixels each and a font height
    // of 62.
    const int diagonal = RoundToInt(std::sqrt(double(cellW) * cellW + double(cellH) * cellH));
    const int charWidth = RoundToInt(RoundToInt(0.82 * diagonal) / double(text.size() + 1));
    const int fontHeight = RoundToInt(charWidth * 1.5);
    // Stands in for the arctangent when the cell's width equals the font height, where the
    // quotient would divide by zero.
    double s = std::numbers::pi / 2;
    if (cellW != fontHeight)
        s = std::atan(double(cellH - fontHeight) / double(cellW - fontHeight));
    // Any negative angle selects the diagonal. The slope is in radians, so pi/4 becomes 450 tenths
    // of a degree.
    const int escapement = angle >= 0 ? angle : RoundToInt(s * 1800 / std::numbers::pi);

    QImage mask(w, h, QImage::Format_RGB32);
    if (mask.isNull())
        return; // too large to allocate a mask for: nothing is drawn
    mask.fill(Qt::white);
    const QFont font = WatermarkFont(mask, charWidth, fontHeight, fontName, callbacks);
    // The offsets use the diagonal's slope even when the caller gives an angle. They move each
    // cell's left edge left by dx and its bottom down by dy; for a sine of 1 and charWidth 34
    // these are 14 and 54.
    const double sinS = std::sin(s);
    const int dx = RoundToInt(RoundToInt(charWidth * sinS) - sinS * charWidth / 1.7);
    const int dy = RoundToInt(sinS * charWidth / 1.7 + RoundToInt(sinS * sinS * charWidth));
    if (callbacks.SetFont)
        callbacks.SetFont(mask, font, text);
    // A text too long for its cell can round the character width to 0; the mask then stays white
    // and the colours are unchanged.
    if (fontHeight > 0)
        for (int i = 1; i <= columns; ++i)
            for (int j = 1; j <= rows; ++j) {
                // QRect includes both corner points, hence the -1 on the right and bottom.
                const QRect cell(QPoint((i - 1) * cellW - dx, (j - 1) * cellH),
                                 QPoint(i * cellW - 1, j * cellH + dy - 1));
                if (callbacks.DrawText)
                    callbacks.DrawText(mask, cell, text);
                else
                    DrawTurnedText(mask, font, cell, text, escapement);
            }

    const TColor rgb = ColorToRGB(color);
    // Blue first, to match the byte order of the image's pixels in the loop below.
    const int colour[3] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
    const bool withAlpha = PixelFormatOf(image) == TPixelFormat::pf32bit;
    const Zarvik::TAlphaSumTable& alphaSum = Zarvik::InitAlphaSumTable();
    const int channels = withAlpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        uchar* pixel = image.scanLine(y);
        for (int x = 0; x < w; ++x, pixel += channels) {
            // Black mask pixels take the full opacity, white ones none, and smoothed edges a part:
            // opacity 128 on grey 127 gives 64.
            const int o = opacity * (255 - qRed(m[x])) / 255;
            // Adding 127 rounds to nearest. Value 200 mixed with colour 0 at o = 64 gives 150,
            // where plain division would give 149.
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uchar>(((255 - o) * pixel[c] + colour[c] * o + 127) / 255);
            if (withAlpha)
                pixel[3] = alphaSum[static_cast<size_t>(pixel[3] * 256 + o)];
        }
    }
}
