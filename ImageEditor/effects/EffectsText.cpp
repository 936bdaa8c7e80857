/*
 * Draws text turned about a point and, for outlined text, works in three steps on one layout.
 * DrawTextWithOutline first draws the text black on a white mask the size of the rectangle,
 * OutlineGlow turns that mask into a spreading white glow, and BlendOutline mixes the outline
 * colour into the target by the glow. The text is then drawn again over the blend, so the two
 * drawings must use matching frames or the glow slips away from the glyphs.
 */
#include "EffectsText.h"

#include "uEffectPixels.h"
#include "uPixelFormat.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Zarvik;
using namespace EffectPixels;

namespace {

// A rectangle from its four edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

QColor QColorOf(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace

void DrawRotatedText(int originX, int originY, const QRect& rect, QPainter& painter, const QFont& font,
                     const QString& text, double angle, uint32_t format) {
    // Font, transform and background mode are put back at the end, so a caller can go on drawing
    // with the same painter.
    const QFont previousFont = painter.font();
    const QTransform previousTransform = painter.transform();
    const Qt::BGMode previousMode = painter.backgroundMode();
    painter.setFont(font);
    const double t = angle * std::numbers::pi / 180;
    // A local point (x, y) lands at (originX + x cos t - y sin t, originY + x sin t + y cos t);
    // combining with true keeps the painter's own transform in force after it.
    painter.setTransform(QTransform(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), originX, originY),
                         true);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(rect, TextFormatFlags(format), TextLines(text));
    painter.setBackgroundMode(previousMode);
    painter.setTransform(previousTransform);
    painter.setFont(previousFont);
}

QImage OutlineGlow(const QImage& textMask, int passes) {
    QImage source = textMask;
    SetPixelFormat(source, TPixelFormat::pf24bit);
    const int width = source.width(), height = source.height();
    QImage glow = NewBitmap(TPixelFormat::pf24bit, width, height);
    QImage mask = NewBitmap(TPixelFormat::pf24bit, width, height);
    if (glow.isNull())
        return glow;
    const PARGBArray text = ScanLines24(source), lit = ScanLines24(glow);
    // Testing for anything but 255 makes the grey pixels of smoothed glyph edges count as fully
    // lit.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (text[y][x].r != 255)
                lit[y][x] = {255, 255, 255};
    for (int pass = 0; pass < passes; ++pass) {
        const PARGBArray from = ScanLines24(glow), to = ScanLines24(mask);
        // The outermost pixels are skipped because their neighbours would lie outside the picture.
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x) {
                int n = 0, s[3] = {0, 0, 0};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0)
                            continue;
                        const TRGB p = from[y + dy][x + dx];
                        n += p.r != 0;
                        s[0] += p.b;
                        s[1] += p.g;
                        s[2] += p.r;
                    }
                if (n == 0)
                    continue;
                // The sum is added to what the mask kept from earlier rounds. One neighbour of 255
                // adds 255 / 9 = 28, two add 510 / 8 = 63; n is at most 8, so the divisor never
                // falls below 2.
                TRGB& out = to[y][x];
                out = {Clamp255(s[0] / (10 - n) + out.b), Clamp255(s[1] / (10 - n) + out.g),
                       Clamp255(s[2] / (10 - n) + out.r)};
            }
        // A deep copy keeps the buffers apart: the next round reads finished values while the mask
        // goes on accumulating.
        glow = mask.copy();
    }
    return mask;
}

void BlendOutline(QImage& target, const QImage& glow, const QRect& rect, TColor color) {
    if (target.width() == 0)
        return;
    QImage mask = glow;
    const PARGBArray rows = Rows24(target), weights = Rows24(mask);
    const TRGB k = PixelOf(color);
    const int64_t left = std::max<int64_t>(rect.left(), 0), top = std::max<int64_t>(rect.top(), 0);
    // QRect::right() is inclusive, hence the + 1. The loop is clipped to the rectangle, the target
    // and the glow, so a rectangle partly off the picture is allowed.
    const int64_t right =
        std::min<int64_t>({int64_t(rect.right()) + 1, target.width(), rect.left() + int64_t(mask.width())});
    const int64_t bottom =
        std::min<int64_t>({int64_t(rect.bottom()) + 1, target.height(), rect.top() + int64_t(mask.height())});
    // Both shares are rounded on their own: k = 200, m = 128, t = 50 gives 100 + 25 = 125.
    const auto mix = [](int k, int m, int t) {
        return Clamp255(
            static_cast<int64_t>(std::nearbyint(k * m / 255.0) + std::nearbyint((1 - m / 255.0) * t)));
    };
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) {
            const TRGB m = weights[y - rect.top()][x - rect.left()];
            TRGB& p = rows[y][x];
            p = {mix(k.b, m.b, p.b), mix(k.g, m.g, p.g), mix(k.r, m.r, p.r)};
        }
}

void DrawTextWithOutline(QImage& target, const QString& text, const TFont& font, int outlineSize,
                         TColor outlineColor, const QRect& rect, int orientation, uint32_t format) {
    // The layout is inset by c on each side; a glow round spreads by one pixel at most, so c
    // rounds fit in that margin.
    const int w = rect.width(), h = rect.height(), c = outlineSize;
    if (orientation < 0 || orientation > 3)
        orientation = 0;
    QImage mask = NewBitmap(TPixelFormat::pf24bit, w, h);
    if (!mask.isNull()) {
        mask.fill(Qt::white);
        QPainter painter(&mask);
        painter.setPen(Qt::black);
        switch (orientation) {
        case 0:
            DrawRotatedText(0, 0, Edges(c, c, w - c, h - c), painter, font.Font, text, 0, format);
            break;
        // For a quarter turn the local frame is h wide and w high. With w = 100 and h = 40, local
        // (x, y) lands at (100 - y, x), which stays inside the mask.
        case 1:
            DrawRotatedText(w, 0, Edges(c, c, h - c, w - c), painter, font.Font, text, 90, format);
            break;
        case 2:
            DrawRotatedText(w, h, Edges(c, c, w - c, h - c), painter, font.Font, text, 180, format);
            break;
        case 3:
            DrawRotatedText(0, h, Edges(c, c, h - c, w - c), painter, font.Font, text, 270, format);
            break;
        }
    }
    if (!mask.isNull())
        BlendOutline(target, OutlineGlow(mask, c), rect, outlineColor);
    SetPixelFormat(target, TPixelFormat::pf24bit);
    if (target.isNull())
        return;
    QPainter painter(&target);
    painter.setPen(QColorOf(font.Color));
    const int left = rect.left(), top = rect.top(), right = left + w, bottom = top + h;
    switch (orientation) {
    case 0:
        DrawRotatedText(0, 0, Edges(left + c, top + c, left + w - c, top + h - c), painter, font.Font, text,
                        0, format);
        break;
    case 1:
        DrawRotatedText(right, top, Edges(c, c, h - c, w - c), painter, font.Font, text, 90, format);
        break;
    case 2:
        DrawRotatedText(right, bottom, Edges(c, c, w - c, h - c), painter, font.Font, text, 180, format);
        break;
    case 3:
        DrawRotatedText(left, bottom, Edges(c, c, h - c, w - c), painter, font.Font, text, 270, format);
        break;
    }
}
