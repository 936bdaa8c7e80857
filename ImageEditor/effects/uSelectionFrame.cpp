/*
 * Marks pixels of a 24-bit picture as dashes, along a rectangle or at listed points. Both routes
 * end in MarkFramePixel, which tests bounds and format. Inverting a pixel twice would restore it,
 * so DrawSelectionFrame visits each pixel once.
 */
#include "uSelectionFrame.h"

#include "uEffectPixels.h"

#include <algorithm>

void MarkFramePixel(QImage& bitmap, int x, int y) {
    if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height() ||
        bitmap.format() != QImage::Format_BGR888)
        return;
    uchar* p = bitmap.scanLine(y) + 3 * x;
    // Sums 0 to 2 invert, 3 to 5 darken, 6 to 8 invert again; a channel of 250 becomes 5 or 50.
    const bool dark = ((y + x) / 3) % 2 != 0;
    for (int c = 0; c < 3; ++c)
        p[c] = dark ? uchar(p[c] / 5) : uchar(255 - p[c]);
}

void DrawSelectionFrame(QImage& bitmap, const QRect& rect) {
    if (bitmap.isNull())
        return;
    // Called for the conversion alone, as MarkFramePixel skips other formats.
    EffectPixels::Rows24(bitmap);
    const int left = std::min(rect.left(), rect.right());
    const int right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom());
    const int bottom = std::max(rect.top(), rect.bottom());
    const int width = bitmap.width(), height = bitmap.height();
    // The rows stop short of the corners because the columns already take in the top row.
    const int fromX = std::max(left + 1, 0), toX = std::min(right - 1, width - 1);
    // A line of no height or width is marked once.
    for (const int y : {top, bottom})
        if (y >= 0 && y < height && (y == top || bottom != top))
            for (int x = fromX; x <= toX; ++x)
                MarkFramePixel(bitmap, x, y);
    const int fromY = std::max(top, 0), toY = std::min(bottom - 1, height - 1);
    for (const int x : {left, right})
        if (x >= 0 && x < width && (x == left || right != left))
            for (int y = fromY; y <= toY; ++y)
                MarkFramePixel(bitmap, x, y);
}

void MarkFramePoints(QImage& bitmap, const std::vector<QPoint>& points) {
    for (const QPoint& p : points)
        MarkFramePixel(bitmap, p.x(), p.y());
}
