/*
 * Computes sizes, moves and coverage percentages for rectangles with exclusive right and bottom
 * edges. Coordinates are widened before arithmetic, to 64 bits for lengths and moves and to double
 * for areas. The percentage functions build on the containment, area and normalising routines.
 */
#include "u2DUtils.h"

#include "uMath.h"

#include <algorithm>
#include <utility>

namespace {

bool PointInRect(const TRect& r, qint32 x, qint32 y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// Differences and moves of damaged numbers wrap at 32 bits instead of overflowing.
qint32 Wrap(qint64 value) {
    // The step through quint32 keeps the low 32 bits: a width of 2147483648 comes back as
    // -2147483648.
    return static_cast<qint32>(static_cast<quint32>(value));
}

// The whole must not be zero; both callers rule that out before the division.
uint8_t Percent(double part, double whole) {
    return static_cast<uint8_t>(std::clamp(RoundToInt(100.0 * part / whole), 0, 255));
}

} // namespace

qint32 RectWidth(const TRect& r) {
    return Wrap(qint64(r.Right) - r.Left);
}

qint32 RectHeight(const TRect& r) {
    return Wrap(qint64(r.Bottom) - r.Top);
}

double RectSquare(const TRect& r) {
    return (static_cast<double>(r.Bottom) - r.Top) * (static_cast<double>(r.Right) - r.Left);
}

TRect NormalizeRect(const TRect& r) {
    TRect result = r;
    if (result.Left > result.Right)
        std::swap(result.Left, result.Right);
    if (result.Top > result.Bottom)
        std::swap(result.Top, result.Bottom);
    return result;
}

TRect MoveRect(const TRect& r, qint32 dx, qint32 dy) {
    return {Wrap(qint64(r.Left) + dx), Wrap(qint64(r.Top) + dy), Wrap(qint64(r.Right) + dx),
            Wrap(qint64(r.Bottom) + dy)};
}

bool RectInRect(const TRect& outer, const TRect& inner) {
    return PointInRect(outer, inner.Left, inner.Top) && PointInRect(outer, inner.Right, inner.Bottom);
}

uint8_t RectInRectPercent(const TRect& outer, const TRect& inner) {
    // The equality test is needed because the strict edges make a rectangle fail to contain
    // itself.
    if (!RectInRect(outer, inner) && !(outer == inner))
        return 0;
    const double outerArea = RectSquare(outer);
    if (outerArea == 0)
        return 100;
    return Percent(RectSquare(inner), outerArea);
}

uint8_t RectIntersectWithRectPercent(const TRect& a, const TRect& b) {
    const TRect na = NormalizeRect(a);
    const TRect nb = NormalizeRect(b);
    const TRect overlap{std::max(na.Left, nb.Left), std::max(na.Top, nb.Top), std::min(na.Right, nb.Right),
                        std::min(na.Bottom, nb.Bottom)};
    // Past this test b has a positive area too. For a = (0,0,10,10) and b = (5,5,15,15) the
    // overlap is 25 of 100, so 25 percent.
    if (overlap.Left >= overlap.Right || overlap.Top >= overlap.Bottom)
        return 0;
    return Percent(RectSquare(overlap), RectSquare(nb));
}
