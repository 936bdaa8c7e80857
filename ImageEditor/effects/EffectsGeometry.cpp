/*
 * Turns, mirrors and rotates pictures, and computes the size that fits a picture into a box.
 * Quarter turns, half turns and mirrorings go to TurnBitmap with a progress callback; RotateImage
 * sends the angles it does not treat specially to RotateImageAnyAngle. That function sizes the
 * destination from the turned corners, fills it with the background and then looks up a source
 * pixel for each destination pixel.
 */
#include "EffectsGeometry.h"

#include "uBitmapUtils.h"
#include "uEffectPixels.h"
#include "uMath.h"
#include "uPixelFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Zarvik;
using namespace EffectPixels;

namespace {

// Shared by the plain turns and mirrorings. Progress covers only the last quarter of the scale:
// row 40 of 100 reports (0.1 + 0.75) * 100 = 85.
void TurnWithToolProgress(QImage& source, QImage& dest, TTurn turn, const TEffectProgressCallback& progress) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    const int height = source.height();
    TurnBitmap(source, dest, turn, false, [&](int row) {
        return EffectRowDone(progress, row,
                             [&] { return std::nearbyint((row * 0.25 / height + 0.75) * 100); });
    });
}

// Far beyond any picture side: every point that can land inside a picture is above -FloorOffset.
constexpr double FloorOffset = 1 << 30;

} // namespace

void RotateCopy90(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    TurnWithToolProgress(source, dest, TTurn::Clockwise90, progress);
}

void RotateCopy180(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    TurnWithToolProgress(source, dest, TTurn::Half180, progress);
}

void RotateCopy270(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    TurnWithToolProgress(source, dest, TTurn::CounterClockwise270, progress);
}

void FlipHorizontal(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    TurnWithToolProgress(source, dest, TTurn::MirrorLeftRight, progress);
}

void FlipVertical(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    TurnWithToolProgress(source, dest, TTurn::MirrorTopBottom, progress);
}

void RotateImage(QImage& source, QImage& dest, TColor background, double angle,
                 const TEffectProgressCallback& progress) {
    // Only whole angles may take the exact turns: 90.5 truncates to 90 but must be rotated freely.
    // Whole angles not listed below, such as -90 or 450, also go the general way.
    const bool whole = std::trunc(angle) == angle;
    const double turns = std::trunc(angle);
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetPixelFormat(dest, TPixelFormat::pf24bit);
    // An angle that is no number turns nothing.
    if (!std::isfinite(angle) || (whole && (turns == 0 || turns == 360 || turns == 720 || turns == -360))) {
        CopyOf(source, dest);
        return;
    }
    const int width = source.width(), height = source.height();
    const auto byDestinationRows = [&](TTurn turn, auto percentOf) {
        TurnBitmap(source, dest, turn, true,
                   [&](int row) { return EffectRowDone(progress, row, [&] { return percentOf(row); }); });
    };
    // A one-column source has no span to spread the progress over.
    const auto ofWidth = [width](int row) {
        return width == 1 ? 0 : RoundRatio(int64_t(row) * 100, width - 1);
    };
    // A quarter turn makes the source's width the destination's height, hence progress over the
    // width.
    if (whole && turns == 90)
        byDestinationRows(TTurn::Clockwise90, ofWidth);
    else if (whole && turns == 270)
        byDestinationRows(TTurn::CounterClockwise270, ofWidth);
    else if (whole && turns == 180)
        byDestinationRows(TTurn::Half180,
                          [height](int row) { return RoundRatio(int64_t(row) * 100, height); });
    else
        RotateImageAnyAngle(source, dest, background, angle, progress);
}

// Works backwards from the destination, so no holes appear. Positive angles turn clockwise on
// screen, as y grows downwards.
void RotateImageAnyAngle(QImage& source, QImage& dest, TColor background, double angle,
                         const TEffectProgressCallback& progress) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    const int width = source.width(), height = source.height();
    if (!std::isfinite(angle))
        angle = 0;
    const double a = angle * std::numbers::pi / 180;
    const double cosA = std::cos(a), sinA = std::sin(a);
    // Starting from 0 is right because the corner (0, 0) stays in place at any angle.
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double corners[4][2] = {
        {0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (const auto& corner : corners) {
        // A 4 x 3 picture at 90 degrees has its corners at x from -3 to 0 and y from 0 to 4,
        // giving 3 x 4. Rounding removes the tiny errors of sine and cosine.
        const int x = RoundToInt(corner[0] * cosA - corner[1] * sinA);
        const int y = RoundToInt(corner[0] * sinA + corner[1] * cosA);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (width == 0 || height == 0) {
        dest = QImage();
        return;
    }
    const int destWidth = maxX - minX, destHeight = maxY - minY;
    SetFormatAndSize(dest, TPixelFormat::pf24bit, destWidth, destHeight);
    if (dest.isNull())
        return;
    // Must precede the loop, which leaves a pixel alone when its source point falls outside the
    // picture.
    FillBitmapColor(dest, background);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    // Each destination pixel's centre turned back: the pixel under it. Centres, not corners, so that a
    // quarter turn lands on every source pixel exactly once.
    const double cosBack = std::cos(-a), sinBack = std::sin(-a);
    // Points far outside are clamped first, so the conversions below stay in range.
    const auto limit = [](double v) { return std::clamp(v, -FloorOffset, FloorOffset); };
    // The column's share of the backward rotation is the same for every row, so it is computed
    // once and the inner loop only adds.
    std::vector<double> columnX(destWidth), columnY(destWidth);
    for (int i = 0; i < destWidth; ++i) {
        const double x = i + minX + 0.5;
        columnX[i] = limit(x * cosBack);
        columnY[i] = limit(x * sinBack);
    }
    for (int y = 0; y < destHeight; ++y) {
        const double rowY = y + minY + 0.5;
        // In the 4 x 3 example the top left pixel has its centre at (-2.5, 0.5). It turns back to
        // (0.5, 2.5), so it takes column 0 of row 2, the source's bottom left.
        const double ry = limit(rowY * sinBack), rc = limit(rowY * cosBack);
        TRGB* out = to[y];
        for (int i = 0; i < destWidth; ++i) {
            // floor() by truncating above a large offset: one conversion, no library call.
            const int64_t sx = static_cast<int64_t>(columnX[i] - ry + FloorOffset) - int64_t(FloorOffset);
            const int64_t sy = static_cast<int64_t>(columnY[i] + rc + FloorOffset) - int64_t(FloorOffset);
            // As unsigned numbers negative coordinates become huge, so one comparison per axis
            // checks both ends.
            if (uint64_t(sx) < uint64_t(width) && uint64_t(sy) < uint64_t(height))
                out[i] = from[sy][sx];
        }
        if (EffectRowDone(progress, y, [&] { return RoundRatio(int64_t(y) * 100, destHeight); }))
            return;
    }
}

// Replaces width and height by the largest size of the same proportions within the box, enlarging
// small pictures too. 400 x 300 in 200 x 200 becomes 200 x 150.
void ProportionalFit(int maxWidth, int maxHeight, int& width, int& height) {
    // An empty side would mean dividing by zero below, so the result is 0 x 0.
    if (width == 0 || height == 0) {
        width = 0;
        height = 0;
        return;
    }
    if (double(maxHeight) / maxWidth > double(height) / width) {
        // Needs the old width, so width may be replaced only afterwards. The product is taken in
        // 64 bits to avoid overflow.
        height = static_cast<int>(RoundRatio(int64_t(height) * maxWidth, width));
        width = maxWidth;
    } else {
        width = static_cast<int>(RoundRatio(int64_t(width) * maxHeight, height));
        height = maxHeight;
    }
}
