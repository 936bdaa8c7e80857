/*
 * Filters 24-bit pictures by neighbourhood, working on the raw blue, green and red bytes of each
 * row. Emboss, Smoothing and SplitBlur first copy the source and then overwrite the copy, so
 * whatever they skip already holds source pixels; Sharpen and MatrixFilter read one picture and
 * write the other. LoadMatrixPreset fills the matrix that MatrixFilter reduces to a list of
 * non-zero taps, from which it picks 16, 32 or 64 bit sums. The row loops report after each
 * finished row and return as soon as that report says to stop.
 */
#include "EffectsFilters.h"

#include "uEffectPixels.h"
#include "uExceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Zarvik;
using namespace EffectPixels;

namespace {

// A built-in matrix in compact form. The small presets list nine weights; the other sixteen are
// zero by initialization and LoadMatrixPreset never reads them.
struct TPreset {
    bool Large; // 5 x 5; else 3 x 3 in the middle
    int Weights[25];
    int Divisor;
};

// clang-format off
const TPreset Presets[MatrixPresetCount] = {
    {false, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},
    {false, {0, 0, 0, 0, 1, 1, 0, 1, 1}, 4},
    {false, {1, 2, 1, 2, 20, 2, 1, 2, 1}, 32},
    {true, {1, 2, 4, 2, 1, 2, 4, 6, 4, 2, 4, 6, 8, 6, 4, 2, 4, 6, 4, 2, 1, 2, 4, 2, 1}, 84},
    {false, {-1, -2, -1, -2, 28, -2, -1, -2, -1}, 16},
    {false, {0, -1, 0, -1, 6, -1, 0, -1, 0}, 2},
    {false, {-5, -5, -5, -5, 42, -5, -5, -5, -5}, 2},
    {false, {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
    {false, {0, -1, 0, -1, 1, 1, 0, 1, 0}, 1},
    {false, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},
    {false, {1, 1, 1, 1, -8, 1, 1, 1, 1}, 1},
    {false, {4, 4, 4, 4, -33, 4, 4, 4, 4}, 1},
    {false, {0, -1, -1, 0, 2, 0, 0, 0, 0}, 1},
};
// clang-format on

struct TTap {
    // One non-zero weight and the place of its neighbour relative to the centre, in pixels and
    // rows. Zero weights get no tap, so they cost nothing per pixel.
    int Weight, Dx, Dy;
};

// The row kernels of the matrix filter, built for wider vectors too where the processor has them. Sums
// are integers whichever is used, so every build gives the same bytes.
constexpr int RowChunk = 2048;

// Shifts the row so that byte i of the result is the tap's neighbour of byte i in row y. There is
// no bounds check: the caller keeps to rows and columns whose neighbours all exist.
const uint8_t* RowBytes(const PARGBArray& rows, int y, const TTap& tap) {
    return reinterpret_cast<const uint8_t*>(rows[y + tap.Dy]) + 3 * tap.Dx;
}

// Adds one tap's share to a stretch of running sums. The three channels need no separate handling,
// since a shift by whole pixels keeps blue over blue. The caller must have shown that the absolute
// weights times 255 fit an int.
__attribute__((target_clones("avx2", "default"))) void
AddWeighted32(int* __restrict sums, const uint8_t* __restrict from, int weight, int count) {
    for (int i = 0; i < count; ++i)
        sums[i] += weight * from[i];
}

__attribute__((target_clones("avx2", "default"))) void
AddWeighted16(int16_t* __restrict sums, const uint8_t* __restrict from, int weight, int count) {
    // Loses nothing: this path runs only when the absolute weights add up to at most 128, so the
    // largest product is 128 * 255 = 32640.
    const int16_t w = static_cast<int16_t>(weight);
    for (int i = 0; i < count; ++i)
        sums[i] = static_cast<int16_t>(sums[i] + w * static_cast<int16_t>(from[i]));
}

// A quotient of two ints rounded to a double (or, below 2^24, to a float) truncates to the integer
// quotient, and divides across pixels where integer division cannot.
__attribute__((target_clones("avx2", "default"))) void
StoreDivided32(uint8_t* __restrict out, const int* __restrict sums, int divisor, int count) {
    // The sums lie within plus or minus INT32_MAX, so even a divisor of -1 gives a quotient that
    // fits an int. The cast drops the fraction before the clamp: 1000 / 84 = 11.9 is stored as 11.
    const double d = divisor;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(static_cast<double>(sums[i]) / d), 0, 255));
}

__attribute__((target_clones("avx2", "default"))) void
StoreDivided16(uint8_t* __restrict out, const int16_t* __restrict sums, int divisor, int count) {
    // A divisor above 2^24 may be rounded here, but the sums reach at most 32640, so the quotient
    // truncates to 0 either way.
    const float d = static_cast<float>(divisor);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(static_cast<float>(sums[i]) / d), 0, 255));
}

// The 64 bit counterpart of the two row kernels, for single pixels. Integer division also
// truncates toward zero, so edge pixels and inner pixels follow the same rounding and no seam
// shows between them.
uint8_t Divided(int64_t sum, int divisor) {
    return Clamp255(divisor == 1 ? sum : sum / divisor);
}

} // namespace

// Entry i names Presets[i], so the two tables must be kept in the same order.
const char* const MatrixPresetNames[MatrixPresetCount] = {
    "Neutral", "Anti Alias", "Blur",    "Blur more", "Sharpen", "Sharpen more", "Lithography",
    "Hi pass", "Emboss",     "Engrave", "Lines",     "Edges",   "Sculpture"};

void LoadMatrixPreset(int number, TMatrix5x5& matrix) {
    // Cleared first, so an unknown number leaves zero weights and a divisor of 0. MatrixFilter
    // takes that divisor as 1 and produces black.
    matrix = TMatrix5x5();
    if (number < 0 || number >= MatrixPresetCount)
        return;
    const TPreset& preset = Presets[number];
    for (int i = 0; i < (preset.Large ? 25 : 9); ++i) {
        // Sets a 3 x 3 preset into the middle of the 5 x 5 grid: i = 0 goes to 6, i = 4 to the
        // centre 12 and i = 8 to 18.
        const int index = preset.Large ? i : 5 * (i / 3 + 1) + (i % 3 + 1);
        matrix.Weights[index] = preset.Weights[i];
    }
    matrix.Divisor = preset.Divisor;
}

void Emboss(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    CopyOf(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    for (int y = 0; y + 1 < height; ++y) {
        // Nine bytes are three pixels, so below[i] is the same channel three columns right and one
        // row down. Flat areas become mid grey: 100 gives (155 + 100) >> 1 = 127.
        const uint8_t* below = reinterpret_cast<const uint8_t*>(from[y + 1]) + 9;
        const uint8_t* own = reinterpret_cast<const uint8_t*>(from[y]);
        uint8_t* out = reinterpret_cast<uint8_t*>(to[y]);
        // Stops where below would run past its row. For widths up to 3 the bound is zero or
        // negative and the row stays a copy.
        for (int i = 0; i < 3 * (width - 3); ++i)
            out[i] = static_cast<uint8_t>(((255 - below[i]) + own[i]) >> 1);
        if (EffectRowDone(progress, y, height))
            return;
    }
}

void Smoothing(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    CopyOf(source, dest);
    // Width and height lie past the last column and row; SmoothRect cuts them back to the inner
    // area.
    SmoothRect(dest, 0, 0, dest.width(), dest.height(), progress);
}

void SmoothRect(QImage& bitmap, int left, int top, int right, int bottom,
                const TEffectProgressCallback& progress) {
    const PARGBArray rows = Rows24(bitmap);
    const int width = bitmap.width(), height = bitmap.height();
    // Swapping has to come before the limits below. Afterwards left > right means that nothing is
    // left to smooth, and a swap would turn that into a real range.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Keeps one pixel free on each side, so the four neighbours always exist. A picture two pixels
    // wide gets left = 1 and right = 0, and the loops do not run.
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, width - 2);
    bottom = std::min(bottom, height - 2);
    for (int y = top; y <= bottom; ++y) {
        // From the second row on, up has already been smoothed while down has not, so the result
        // depends on going top to bottom. The pixel's own value takes no part in the mean.
        uint8_t* up = reinterpret_cast<uint8_t*>(rows[y - 1]);
        uint8_t* row = reinterpret_cast<uint8_t*>(rows[y]);
        uint8_t* down = reinterpret_cast<uint8_t*>(rows[y + 1]);
        // Left to right on the row as it is being smoothed: each pixel sees its smoothed left neighbour.
        for (int x = left; x <= right; ++x)
            for (int c = 3 * x; c < 3 * x + 3; ++c)
                row[c] = static_cast<uint8_t>((up[c] + down[c] + row[c - 3] + row[c + 3]) >> 2);
        if (EffectRowDone(progress, y, height))
            return;
    }
}

void Sharpen(QImage& source, QImage& dest, float alpha, const TEffectProgressCallback& progress) {
    if (source.width() < 3 || source.height() < 3)
        throw Exception(QStringLiteral("Bitmap must be at least 3x3"));
    // Written as a negated range so that a NaN alpha is refused too.
    if (!(alpha > 1 && alpha < 6))
        throw Exception(QStringLiteral("Alpha must be >1 and <6"));
    // Makes alpha - 5 * beta = 1, so flat areas keep their value. With alpha = 3 beta is 0.4, and
    // a flat 100 gives 300 - 200 = 100.
    const float beta = (alpha - 1) / 5;
    // Fixed point with 16 fraction bits. The largest products, below 6 * 65536 * 255 and 65536 *
    // 1275, fit an int; adding 32767 before the shift rounds to nearest.
    const int ibeta = static_cast<int>(std::nearbyint(beta * 65536.0f));
    const int ialpha = static_cast<int>(std::nearbyint(alpha * 65536.0f));
    SizeLike(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    const size_t rowBytes = size_t(3) * width;
    // The outer rows lack a neighbour above or below and are copied unchanged, as are the outer
    // columns inside the loop.
    std::memcpy(to[0], from[0], rowBytes);
    std::memcpy(to[height - 1], from[height - 1], rowBytes);
    for (int y = 1; y < height - 1; ++y) {
        const uint8_t* up = reinterpret_cast<const uint8_t*>(from[y - 1]);
        const uint8_t* row = reinterpret_cast<const uint8_t*>(from[y]);
        const uint8_t* down = reinterpret_cast<const uint8_t*>(from[y + 1]);
        uint8_t* out = reinterpret_cast<uint8_t*>(to[y]);
        to[y][0] = from[y][0];
        to[y][width - 1] = from[y][width - 1];
        for (int i = 3; i < 3 * (width - 1); ++i) {
            const int s = row[i] + up[i] + down[i] + row[i - 3] + row[i + 3];
            const int v = ((row[i] * ialpha + 32767) >> 16) - ((ibeta * s + 32767) >> 16);
            out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        if (EffectRowDone(progress, y, [&] { return RoundRatio(int64_t(y) * 100, height - 2); }))
            return;
    }
}

void SplitBlur(QImage& source, QImage& dest, int amount, const TEffectProgressCallback& progress) {
    CopyOf(source, dest);
    if (amount == 0 || dest.isNull())
        return;
    const PARGBArray rows = ScanLines24(dest);
    const int width = dest.width(), height = dest.height();
    // Mirrored at the far edge as height - y, which is the picture's height itself at y = 0: kept inside.
    const auto mirror = [amount](int v, int size) {
        // With size 10 and amount 3, v = 8 gives 5 and 10 - 8 = 2, while v = 2 gives 2 itself and
        // 5. The 64 bit sums keep a huge amount from overflowing before the clamp.
        const int64_t low = int64_t(v) - amount < 0 ? v : int64_t(v) - amount;
        const int64_t high = int64_t(v) + amount >= size ? size - v : int64_t(v) + amount;
        return std::pair{static_cast<int>(std::clamp<int64_t>(low, 0, size - 1)),
                         static_cast<int>(std::clamp<int64_t>(high, 0, size - 1))};
    };
    for (int y = 0; y < height; ++y) {
        const auto [ya, yb] = mirror(y, height);
        for (int x = 0; x < width; ++x) {
            const auto [xa, xb] = mirror(x, width);
            // All four points are copied before the write, because one of them may be the pixel
            // being replaced.
            const TRGB p1 = rows[ya][xa], p2 = rows[yb][xa], p3 = rows[ya][xb], p4 = rows[yb][xb];
            rows[y][x] = {static_cast<uint8_t>((p1.b + p2.b + p3.b + p4.b) >> 2),
                          static_cast<uint8_t>((p1.g + p2.g + p3.g + p4.g) >> 2),
                          static_cast<uint8_t>((p1.r + p2.r + p3.r + p4.r) >> 2)};
        }
        if (EffectRowDone(progress, y, height))
            return;
    }
}

// Runs the matrix over the rows: fast byte sums for the inner part, a careful pixel-by-pixel rule
// for the border, or for everything when the weights are too large for 32 bits.
void MatrixFilter(int progressBase, double progressScale, const PARGBArray& sourceRows,
                  const PARGBArray& destRows, int lastColumn, int lastRow, const TMatrix5x5& matrix,
                  const TEffectProgressCallback& progress) {
    const int width = lastColumn + 1, height = lastRow + 1;
    if (width <= 0 || height <= 0)
        return;
    const int divisor = matrix.Divisor == 0 ? 1 : matrix.Divisor;
    int radius = 1;
    int64_t weightSum = 0;
    std::vector<TTap> taps;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int weight = matrix.Weights[5 * (dy + 2) + (dx + 2)];
            if (weight == 0)
                continue;
            taps.push_back({weight, dx, dy});
            // Widened before abs, since the lowest int has no positive counterpart. The total
            // bounds every partial sum, whatever the order of the taps or their signs.
            weightSum += std::abs(int64_t(weight));
            if (std::abs(dx) == 2 || std::abs(dy) == 2)
                radius = 2;
        }
    // Weights from settings may be anything: the row sums run in 32 bits only when they cannot overflow.
    const bool fitsInt = weightSum * 255 <= INT32_MAX;
    // Columns whose every neighbour lies in 1..width - 1 take the straight sum across the row.
    const int innerFirst = 1 + radius, innerLast = width - 1 - radius;
    // Short sums, twice as many to a vector, when no sum can leave their range.
    const bool fitsShort = weightSum * 255 <= INT16_MAX;
    // Allocated once and reused by each stretch. Every built-in preset stays within the short
    // sums: the largest total is 84, and 84 * 255 = 21420.
    std::vector<int> sums(RowChunk);
    std::vector<int16_t> shortSums(RowChunk);
    for (int y = 0; y < height; ++y) {
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(sourceRows[y]);
        uint8_t* out = reinterpret_cast<uint8_t*>(destRows[y]);
        // With height 10 and radius 2, rows 3 to 7 are inner.
        const bool innerRow = y - radius >= 1 && y + radius <= height - 1;
        // The rule for one pixel: a neighbour outside rows and columns 1..last is the pixel itself.
        const auto edgePixel = [&](int x) {
            int64_t sum[3] = {0, 0, 0};
            for (const TTap& tap : taps) {
                const int nx = x + tap.Dx, ny = y + tap.Dy;
                // At x = 1 a tap with Dx = -1 points to column 0, so pixel 1 itself is weighted in
                // its place.
                const bool inside = ny >= 1 && ny <= height - 1 && nx >= 1 && nx <= width - 1;
                const uint8_t* p =
                    inside ? reinterpret_cast<const uint8_t*>(sourceRows[ny]) + 3 * nx : centre + 3 * x;
                for (int c = 0; c < 3; ++c)
                    sum[c] += int64_t(tap.Weight) * p[c];
            }
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = Divided(sum[c], divisor);
        };
        if (innerRow && innerFirst <= innerLast && fitsInt) {
            const int begin = 3 * innerFirst, end = 3 * (innerLast + 1);
            // A stretch of the row at a time, so its sums stay in the first-level cache across the taps.
            for (int first = begin; first < end; first += RowChunk) {
                // A stretch may begin in the middle of a pixel, as 2048 is no multiple of 3. That
                // does no harm, since each byte is summed on its own.
                const int count = std::min(RowChunk, end - first);
                if (fitsShort) {
                    std::fill(shortSums.begin(), shortSums.begin() + count, int16_t(0));
                    for (const TTap& tap : taps)
                        AddWeighted16(shortSums.data(), RowBytes(sourceRows, y, tap) + first, tap.Weight,
                                      count);
                    StoreDivided16(out + first, shortSums.data(), divisor, count);
                } else {
                    std::fill(sums.begin(), sums.begin() + count, 0);
                    for (const TTap& tap : taps)
                        AddWeighted32(sums.data(), RowBytes(sourceRows, y, tap) + first, tap.Weight, count);
                    StoreDivided32(out + first, sums.data(), divisor, count);
                }
            }
            for (int x = 0; x < innerFirst; ++x)
                edgePixel(x);
            for (int x = innerLast + 1; x < width; ++x)
                edgePixel(x);
        } else {
            for (int x = 0; x < width; ++x)
                edgePixel(x);
        }
        // A base of 50 and a scale of 50 report row 100 of 200 as 75, so one pass can fill part of
        // a longer progress range.
        if (EffectRowDone(progress, y,
                          [&] { return std::nearbyint(progressScale * y / height) + progressBase; }))
            return;
    }
}
