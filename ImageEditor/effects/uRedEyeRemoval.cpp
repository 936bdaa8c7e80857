/*
 * Recolours strongly red pixels inside an ellipse and works out that ellipse's outline.
 * RemoveRedEye measures the rectangle's redness with a histogram, turns it into a threshold,
 * leaves early when no pixel passes it, then walks the ellipse column by column and blends the
 * passing pixels towards the eye colour. RedEyeEllipsePoints only returns coordinates and touches
 * no picture. The strength table is the one state shared between calls.
 */
#include "uRedEyeRemoval.h"

#include "Effects.h"
#include "uEffectPixels.h"
#include "uMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Zarvik::PARGBArray;
using Zarvik::TRGB;

namespace {

struct TCorners {
    int Left, Top, Right, Bottom;
};

// The edges are read raw: QRect::normalized() would shift swapped corners by one.
TCorners Normalised(const QRect& rect) {
    return {std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom()),
            std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())};
}

// The level L: the first d from the top whose running count passes a tenth of all red pixels, or
// whose own count passes 10.
int RednessLevel(const THistogram& histogram, int64_t count) {
    int64_t sum = 0;
    // Bin 0 is left out, so an empty histogram falls through to 1. The division is whole: with 45
    // red pixels the limit is 4, and the fifth reddest sets the level.
    for (int d = 255; d >= 1; --d) {
        sum += histogram[d];
        if (sum > count / 10 || histogram[d] > 10)
            return d;
    }
    return 1;
}

int Redness(const TRGB& p) {
    return int(p.r) - int(std::max(p.g, p.b));
}

} // namespace

TRGB RedEyeColor(int index, TColor customColor) {
    switch (index) {
    case 0:
        return {96, 170, 0};
    case 1:
        return {255, 128, 0};
    case 2:
        return {0, 96, 128};
    case 3:
        return {16, 16, 16};
    case 4:
        return {128, 128, 128};
    case RedEyeCustomColorIndex:
        return EffectPixels::PixelOf(customColor);
    default:
        return {0, 0, 0};
    }
}

const std::array<int, 256>& RedEyeStrengthTable() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        // Three square roots make the eighth root. The fixed value up to 29 also keeps the divisor
        // off zero; 30 gives 800 and 255 gives 406.
        for (int l = 0; l < 256; ++l)
            t[l] = l <= 29 ? 255 : RoundToInt(800.0 / std::sqrt(std::sqrt(std::sqrt(double(l - 29)))));
        return t;
    }();
    return table;
}

void RemoveRedEye(QImage& bitmap, const QRect& rect, int value, TColor customColor, int colorIndex) {
    if (bitmap.isNull())
        return;
    const TRGB eye = RedEyeColor(colorIndex, customColor);
    const TCorners c = Normalised(rect);
    const PARGBArray rows = EffectPixels::Rows24(bitmap);
    const int width = bitmap.width();
    const int height = bitmap.height();

    int64_t count = 0;
    THistogram histogram{};
    // The histogram's rectangle keeps right and bottom out, as Qt's inclusive corners one less.
    CalcRednessHistogram(bitmap, QRect(QPoint(c.Left, c.Top), QPoint(c.Right - 1, c.Bottom - 1)), count,
                         histogram);
    const int level = RednessLevel(histogram, count);
    const int threshold = RoundToInt(double(level) * value / 100);

    int64_t gate = 0;
    for (int y = std::max(c.Top, 0); y <= std::min(c.Bottom, height - 2); ++y)
        for (int x = std::max(c.Left, 0); x <= std::min(c.Right, width - 2); ++x)
            if (const int d = Redness(rows[y][x]); d > threshold)
                gate += d;
    if (gate == 0)
        return;

    const int rx = (c.Right - c.Left) / 2;
    const int ry = (c.Bottom - c.Top) / 2;
    // A zero half-width would divide by zero in the ratio. A zero half-height needs no test, as g
    // is then never positive.
    if (rx == 0)
        return;
    const int cx = c.Left + rx;
    const int cy = c.Top + ry;
    const std::array<int, 256>& strength = RedEyeStrengthTable();
    const double ry2 = double(ry) * ry;
    const double ratio = ry2 / (double(rx) * rx);
    const uint32_t t[3] = {eye.b, eye.g, eye.r};
    for (int x = c.Left; x <= c.Right; ++x) {
        const double dx = double(x - cx);
        // The ellipse's half-height at this column, squared. With rx 20, ry 10 and dx 12 it is 100
        // - 0.25 * 144 = 64, so h is 8.
        const double g = ry2 - ratio * dx * dx;
        if (g <= 0 || x < 0 || x >= width - 1)
            continue;
        const int h = RoundToInt(std::sqrt(g));
        for (int y = std::max(cy - h, 0); y <= std::min(cy + h, height - 2); ++y) {
            TRGB& p = rows[y][x];
            const int d = Redness(p);
            // The difference first: it keeps the sum of the ratio's test above 0.
            if (d <= threshold || 5 * int(p.r) <= 2 * (int(p.r) + int(p.g) + int(p.b)))
                continue;
            const int l = EffectPixels::Luminance(p);
            const uint32_t s =
                uint32_t(std::min(255, RoundToInt(double(std::max(d, 0)) * strength[l] / 255)));
            uint8_t* channel[3] = {&p.b, &p.g, &p.r};
            for (int i = 0; i < 3; ++i) {
                // The eye colour scales the old value instead of replacing it, so light and dark
                // spots stay apart. For t 96, v 200 and s 255 the result is 19200 >> 8 = 75.
                const uint32_t v = *channel[i];
                *channel[i] = uint8_t(((t[i] * v * s) / 255 + (255 - s) * v) >> 8);
            }
        }
    }
}

std::vector<QPoint> RedEyeEllipsePoints(const QRect& rect, QSize bitmap) {
    std::vector<QPoint> points;
    const TCorners c = Normalised(rect);
    const int w = c.Right - c.Left;
    const int h = c.Bottom - c.Top;
    if (w == 0 || h == 0 || h / 2 == 0 || w / 2 == 0)
        return points;
    // One step is an arc of about one pixel on the longer half-axis: 40 by 20 gives 1/20 and n =
    // 126, before the points outside are dropped.
    const double step = std::min(1.0 / (h / 2), 1.0 / (w / 2));
    const int n = RoundToInt(2 * std::numbers::pi / step);
    for (int u = 1; u <= n; ++u) {
        const double a = step * u;
        const int x = c.Left + w / 2 + RoundToInt(std::cos(a) * w / 2);
        const int y = c.Top + h / 2 + RoundToInt(std::sin(a) * h / 2);
        if (x >= 0 && y >= 0 && x < bitmap.width() - 1 && y < bitmap.height() - 1)
            points.emplace_back(x, y);
    }
    return points;
}
