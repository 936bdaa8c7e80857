/*
 * Moves pixels around instead of recolouring them. FishEye and Twist work backwards: for each
 * destination pixel they compute a source point, which Lens samples through Sample and Wrap, so no
 * gaps arise. Wave and Disorder write source pixels to shifted places and lay down the background
 * first, since some places may receive nothing. Pixels paints blocks with their mean colour. Pixel
 * values are read from the source, not the destination, so results do not feed into later reads.
 */
#include "EffectsDistortion.h"

#include "uEffectPixels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Zarvik;
using namespace EffectPixels;

namespace {

// trunc(v) held inside a range wide enough for any wrap, so absurd points give absurd pixels, never a
// fault.
template <typename T> int64_t TruncInt(T v) {
    // A cast beyond the int64_t range is undefined, so the limits lie inside it. NaN passes
    // through std::clamp, so callers must give finite values.
    return static_cast<int64_t>(std::clamp<T>(std::trunc(v), T(-4e18), T(4e18)));
}

// Wrapping into 0..size - 1 as the lens routines do. A negative point wraps from the far side even when
// it lies within one pixel of 0 (its truncation then is 0): read as column 0 it would take its weights
// from columns 0 and 1, a pixel off.
int64_t Wrap(int64_t c, bool negative, int size) {
    // With size 10, -3 gives 10 - 3 - 1 = 6, and a negative fraction truncated to 0 gives 9.
    if (negative)
        return size - ((-c) % size) - 1;
    if (c > size - 1)
        return c % size;
    return c;
}

// The two-by-two weighted sample at (sx, sy), weights of type T.
template <typename T> TRGB Sample(const PARGBArray& rows, int width, int height, T sx, T sy) {
    const int64_t c = TruncInt(sx), w = TruncInt(sy);
    // Weights of the pixel at the truncation and the next one.
    const auto weightsOf = [](T v, int64_t whole, T(&weights)[2]) {
        // For a negative v the weights swap. -2.25 lies between -3 and -2; in a width of 10 Wrap
        // turns the truncated -2 into 7, which is the place of -3, and that one gets the weight
        // 0.25.
        const T f = v >= 0 ? v - T(whole) : T(whole) - v;
        weights[0] = v >= 0 ? 1 - f : f;
        weights[1] = v >= 0 ? f : 1 - f;
    };
    T wx[2], wy[2];
    weightsOf(sx, c, wx);
    weightsOf(sy, w, wy);
    const int64_t col = Wrap(c, sx < 0, width), row = Wrap(w, sy < 0, height);
    T sum[3] = {0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        // Past the last row, height - row - k is 0, so the neighbour wraps to the first row;
        // columns do the same.
        const int64_t r = row + k < height ? row + k : height - row - k;
        for (int j = 0; j < 2; ++j) {
            const int64_t x = col + j < width ? col + j : width - col - j;
            const TRGB p = rows[r][x];
            const T weight = wx[j] * wy[k];
            sum[0] += weight * T(p.b);
            sum[1] += weight * T(p.g);
            sum[2] += weight * T(p.r);
        }
    }
    const auto level = [](T v) { return static_cast<uint8_t>(std::clamp<T>(std::nearbyint(v), 0, 255)); };
    return {level(sum[0]), level(sum[1]), level(sum[2])};
}

// Every destination pixel sampled at the point the lens gives; a non-finite point samples the centre.
template <typename T, typename TPoint>
void Lens(QImage& source, QImage& dest, const TEffectProgressCallback& progress, T cx, T cy, TPoint pointOf) {
    CopyOf(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto [sx, sy] = pointOf(x, y);
            if (!std::isfinite(sx) || !std::isfinite(sy)) {
                sx = cx;
                sy = cy;
            }
            to[y][x] = Sample<T>(from, width, height, sx, sy);
        }
        if (EffectRowDone(progress, y, height))
            return;
    }
}

} // namespace

void Pixels(QImage& source, QImage& dest, uint16_t blockWidth, uint16_t blockHeight,
            const TEffectProgressCallback& progress) {
    const int bw = std::max<int>(blockWidth, 1), bh = std::max<int>(blockHeight, 1);
    if (bw == 1 && bh == 1) {
        CopyOf(source, dest);
        return;
    }
    SizeLike(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    if (width == 0 || height == 0)
        return;
    const int lastColumnBlock = (width - 1) / bw;
    for (int s = 0; s <= lastColumnBlock; ++s) {
        const int x0 = bw * s;
        // The mean takes in one column and row of the next block, and painting goes one further:
        // with bw 10, block 0 averages columns 0 to 10 and paints 0 to 11, then block 1 repaints
        // from 10. So blocks must run in rising order.
        const int x1 = std::min(bw * (s + 1), width - 1), paintX1 = std::min(bw * (s + 1) + 1, width - 1);
        for (int i = 0; i <= (height - 1) / bh; ++i) {
            const int y0 = bh * i;
            const int y1 = std::min(bh * (i + 1), height - 1),
                      paintY1 = std::min(bh * (i + 1) + 1, height - 1);
            int64_t sum[3] = {0, 0, 0};
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    sum[0] += from[y][x].b;
                    sum[1] += from[y][x].g;
                    sum[2] += from[y][x].r;
                }
            const int64_t count = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
            const TRGB mean{uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)};
            for (int y = y0; y <= paintY1; ++y)
                std::fill(to[y] + x0, to[y] + paintX1 + 1, mean);
            // Progress is reported only in every 25th column of blocks; a single column reports 0
            // instead of dividing by 0.
            if (s % 25 == 0 && progress) {
                bool stop = false;
                progress(lastColumnBlock == 0 ? 0 : int(std::nearbyint(double(s) / lastColumnBlock * 100)),
                         stop);
                if (stop)
                    return;
            }
        }
    }
}

void Wave(QImage& source, QImage& dest, int amplitude, int frequency, bool horizontal, TColor background,
          const TEffectProgressCallback& progress) {
    FilledLike(source, dest, background);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    constexpr double pi = std::numbers::pi;
    // Offsets depend on one coordinate, so they are worked out once. Angles are in degrees:
    // amplitude 10 and frequency 3 give 10 * sin(90) = 10 at position 30, and the wave repeats
    // after 120 pixels.
    std::vector<int> rowOffset(height), columnOffset(width);
    for (int i = 0; i < height; ++i)
        rowOffset[i] = static_cast<int>(
            std::clamp(std::nearbyint(amplitude * std::sin(i * pi / 180 * frequency)), -1e9, 1e9));
    for (int j = 0; j < width; ++j)
        columnOffset[j] = static_cast<int>(
            std::clamp(std::nearbyint(amplitude * std::sin(frequency * j * pi / 180)), -1e9, 1e9));
    for (int y = 0; y < height; ++y) {
        // horizontal shifts whole columns up or down; otherwise rows move sideways. Pixels pushed
        // past an edge land on it, and later ones overwrite earlier ones.
        if (horizontal)
            for (int x = 0; x < width; ++x)
                to[std::clamp<int64_t>(int64_t(y) + columnOffset[x], 0, height - 1)][x] = from[y][x];
        else
            for (int x = 0; x < width; ++x)
                to[y][std::clamp<int64_t>(int64_t(x) + rowOffset[y], 0, width - 1)] = from[y][x];
        if (EffectRowDone(progress, y, [&] { return std::nearbyint(double(y) / height * 100); }))
            return;
    }
}

int RandomOffset(int value, int range, TEffectRandom& random) {
    // The first draw picks the direction, the second the distance; swapping them would change the
    // picture for a given seed.
    if (random.Random(2) != 0)
        return value - random.Random(range);
    return value + random.Random(range);
}

void Disorder(QImage& source, QImage& dest, int horizontalRange, int verticalRange, TColor background,
              uint32_t seed, const TEffectProgressCallback& progress) {
    TEffectRandom random(seed);
    SizeLike(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    const TRGB fill = PixelOf(background);
    // One row has no span to spread the progress over: it stays at the start of each half.
    const auto percent = [height](int y, double part, double start) {
        return height == 1 ? start : std::nearbyint(part / (height - 1) * (y * 100.0) + start);
    };
    // The background must cover all rows before the next loop starts, as that loop also writes to
    // rows ahead of y and a later fill would erase them.
    for (int y = 0; y < height; ++y) {
        std::fill(to[y], to[y] + width, fill);
        if (EffectRowDone(progress, y, [&] { return percent(y, 0.3, 20); }))
            return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int nx = RandomOffset(x, horizontalRange, random);
            const int ny = RandomOffset(y, verticalRange, random);
            if (nx >= 0 && nx < width - 1 && ny >= 0 && ny < height - 1) {
                to[y][x] = from[ny][nx];
                to[ny][nx] = from[y][x];
            }
        }
        if (EffectRowDone(progress, y, [&] { return percent(y, 0.5, 50); }))
            return;
    }
}

void FishEye(QImage& source, QImage& dest, int strength, const TEffectProgressCallback& progress) {
    using T = long double;
    const T t = T(strength) / 100 + 0.5L;
    const T cx = source.width() * 0.5L, cy = source.height() * 0.5L;
    const T radius = t * source.width();
    Lens<T>(source, dest, progress, cx, cy, [&](int x, int y) {
        const T dx = x - cx, dy = y - cy;
        const T r = std::sqrt(dx * dx + dy * dy);
        const T f = r / radius;
        if (r == 0)
            return std::pair{cx, cy};
        // Near f = 1 the formula below divides by almost 0, so a point by the centre is used.
        if (std::fabs(1 - f) <= 0.0001L || r <= 0.001L)
            return std::pair{cx + f, cy + f};
        // Radius 200 leaves a pixel at distance 100 in place (f 0.5, g 100). At 50, g is about 33,
        // so the middle is magnified; at 150 it is 300, so the outside is drawn in.
        const T g = (1 / (1 - f) - 1) * (radius * 0.5L);
        return std::pair{cx + dx * g / r, cy + dy * g / r};
    });
}

// Takes x before y, unlike std::atan2, and its results run from -pi/2 to 3pi/2: for -1, -1 it
// gives 3.93 where std::atan2 gives -2.36, the same direction for sine and cosine.
float ArcTan2Single(float x, float y) {
    if (x == 0)
        return y > 0 ? 1.5707964f : -1.5707964f;
    double angle = std::atan(double(y) / double(x));
    if (x < 0)
        angle += std::numbers::pi;
    return static_cast<float>(angle);
}

void Twist(QImage& source, QImage& dest, int strength, const TEffectProgressCallback& progress) {
    const float cx = (source.width() - 1) * 0.5f, cy = (source.height() - 1) * 0.5f;
    const float v = static_cast<float>(strength);
    Lens<float>(source, dest, progress, cx, cy, [&](int x, int y) {
        const float dx = x - cx, dy = y - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d == 0)
            return std::pair{cx, cy};
        // The distance stays and only the angle changes: a fixed quarter turn, less one radian per
        // v pixels of distance, so 0.5 radian at distance 50 with strength 100. Strength 0 makes
        // the angle infinite and the point NaN, so Lens samples the centre throughout.
        const float angle = ArcTan2Single(dx, dy) - d / v + 1.5707964f;
        return std::pair{cx + std::cos(angle) * d, cy + std::sin(angle) * d};
    });
}
