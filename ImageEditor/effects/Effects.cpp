/*
 * Recolours pictures pixel by pixel and counts their levels. Effects that need only the pixel
 * itself hand a small function to MapPixels, which sizes the destination, walks the rows and stops
 * when the progress callback asks; Dither has its own loop because it carries errors between
 * pixels. For the automatic corrections CalcHistogram counts levels, WhitePointTable turns the
 * counts into a table and MapThroughTables applies it. ColorAdjust works on row arrays supplied by
 * the caller, without progress or stop.
 */
#include "Effects.h"

#include "uEffectPixels.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Zarvik;
using namespace EffectPixels;

namespace {

// Every destination pixel from its source pixel; progress percentOf(row).
template <typename TMap, typename TPercent>
void MapPixels(QImage& source, QImage& dest, const TEffectProgressCallback& progress, TMap map,
               TPercent percentOf) {
    // SizeLike comes first because it may replace the pixel memory, which would leave row pointers
    // taken earlier invalid.
    SizeLike(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    for (int y = 0; y < height; ++y) {
        const TRGB* s = from[y];
        TRGB* d = to[y];
        for (int x = 0; x < width; ++x)
            d[x] = map(s[x]);
        if (EffectRowDone(progress, y, [&] { return percentOf(y); }))
            return;
    }
}

// The same with the usual progress.
template <typename TMap>
void MapPixels(QImage& source, QImage& dest, const TEffectProgressCallback& progress, TMap map) {
    const int height = source.height();
    MapPixels(source, dest, progress, map, [height](int y) { return RoundRatio(int64_t(y) * 100, height); });
}

// Through one table for all channels or a table per channel.
using TLevelTable = std::array<uint8_t, 256>;

template <typename TPercent>
void MapThroughTables(QImage& source, QImage& dest, const TLevelTable& red, const TLevelTable& green,
                      const TLevelTable& blue, const TEffectProgressCallback& progress, TPercent percentOf) {
    MapPixels(
        source, dest, progress,
        [&](TRGB p) {
            return TRGB{blue[p.b], green[p.g], red[p.r]};
        },
        percentOf);
}

template <typename TLevel>
void CalcHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                   const TEffectProgressCallback& progress, double scale, double base, TLevel levelOf) {
    histogram.fill(0);
    stopped = false;
    const PARGBArray rows = Rows24(bitmap);
    const int width = bitmap.width(), height = bitmap.height();
    for (int y = 0; y < height; ++y) {
        const TRGB* row = rows[y];
        for (int x = 0; x < width; ++x)
            ++histogram[levelOf(row[x])];
        // base is where this pass starts in the whole job and scale is its share: with base 0.5
        // and scale 0.25, row 40 of 100 reports 60.
        if (EffectRowDone(progress, y, [&] { return std::nearbyint((base + scale * y / height) * 100); })) {
            stopped = true;
            return;
        }
    }
}

// The level above which more than `threshold` pixels lie (0 becomes 1), and the table stretching it to
// white.
TLevelTable WhitePointTable(const THistogram& histogram, int64_t threshold) {
    int white = 0;
    int64_t sum = 0;
    // Walks down from white, adding counts until the sum passes the threshold. With threshold 10
    // and counts 4, 5 and 3 at levels 255, 254 and 253 the sums are 4, 9 and 12, so white becomes
    // 253.
    for (int level = 255; level >= 0; --level) {
        sum += histogram[level];
        if (sum > threshold) {
            white = level;
            break;
        }
    }
    // White is still 0 for an almost black picture, or when no sum passes the threshold; 1 avoids
    // a division by zero below.
    if (white == 0)
        white = 1;
    TLevelTable table;
    const long double factor = 255.0L / white;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::min(std::nearbyint(factor * i), 255.0L));
    return table;
}

} // namespace

void Inverse(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    MapPixels(source, dest, progress, [](TRGB p) {
        return TRGB{uint8_t(255 - p.b), uint8_t(255 - p.g), uint8_t(255 - p.r)};
    });
}

void GrayScale(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    CustomGrayScale(source, dest, 100, progress);
}

void CustomGrayScale(QImage& source, QImage& dest, int value, const TEffectProgressCallback& progress) {
    value = value < 1 ? 0 : std::min(value, 100);
    const int k = static_cast<int>(std::nearbyint(value / 100.0 * 255));
    MapPixels(source, dest, progress, [k](TRGB p) {
        const int kl = k * Luminance(p);
        // The weights add up to 255 but the shift divides by 256, so the result fits a byte and
        // ends slightly dark. With c 200, luminance 100 and k 128 it is (25400 + 12800) >> 8 =
        // 149.
        const auto mix = [&](int c) { return static_cast<uint8_t>((c * (255 - k) + kl) >> 8); };
        return TRGB{mix(p.b), mix(p.g), mix(p.r)};
    });
}

void Sepia(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    CustomSepia(source, dest, 20, progress);
}

void CustomSepia(QImage& source, QImage& dest, int depth, const TEffectProgressCallback& progress) {
    MapPixels(source, dest, progress, [depth](TRGB p) {
        // The plain mean goes to blue, with depth added once for green and twice for red. At depth
        // 20 a mean of 150 gives blue 150, green 170 and red 190.
        const int a = (p.r + p.g + p.b) / 3;
        return TRGB{Clamp255(a), Clamp255(int64_t(a) + depth), Clamp255(int64_t(a) + 2 * int64_t(depth))};
    });
}

// Each channel is cut to a multiple of 16 and the error is spread over pixels not yet visited: 7
// parts ahead, and 3, 5 and 1 in the row below.
void Dither(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    SizeLike(source, dest);
    const PARGBArray from = ScanLines24(source), to = ScanLines24(dest);
    const int width = source.width(), height = source.height();
    // Per channel (blue, green, red) the errors of this row and the next, in sixteenths, index x + 1.
    std::vector<int> current[3], next[3];
    for (int c = 0; c < 3; ++c) {
        // The extra cell at each end takes the errors pushed past the first and last column, so
        // the inner loop needs no edge test.
        current[c].assign(width + 2, 0);
        next[c].assign(width + 2, 0);
    }
    for (int y = 0; y < height; ++y) {
        const bool rightwards = y % 2 == 0;
        const int d = rightwards ? 1 : -1;
        const uint8_t* s = reinterpret_cast<const uint8_t*>(from[y]);
        uint8_t* out = reinterpret_cast<uint8_t*>(to[y]);
        for (int step = 0; step < width; ++step) {
            const int x = rightwards ? step : width - 1 - step;
            for (int c = 0; c < 3; ++c) {
                const int value = s[3 * x + c];
                // A level of 100 with no carried error gives 96 and an error of 4, so the next
                // pixel receives 28 sixteenths. If that one is 95, (1520 + 28) / 16 = 96 and it
                // becomes 96, where alone it would become 80.
                const int v = (16 * value + current[c][x + 1]) / 16;
                const int q = Clamp255(v) & 0xF0;
                out[3 * x + c] = static_cast<uint8_t>(q);
                const int err = value - q;
                current[c][x + d + 1] += 7 * err;
                next[c][x + 1] += 5 * err;
                next[c][x + d + 1] += err;
                next[c][x - d + 1] += 3 * err;
            }
        }
        for (int c = 0; c < 3; ++c) {
            // The row below becomes the current one; the used buffer must be zeroed before it
            // collects errors for the row after.
            std::swap(current[c], next[c]);
            std::fill(next[c].begin(), next[c].end(), 0);
        }
        if (EffectRowDone(progress, y, height))
            return;
    }
}

void CalcLumHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                      const TEffectProgressCallback& progress, double scale, double base) {
    CalcHistogram(bitmap, stopped, histogram, progress, scale, base, [](TRGB p) { return Luminance(p); });
}

void CalcRedHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                      const TEffectProgressCallback& progress, double scale, double base) {
    CalcHistogram(bitmap, stopped, histogram, progress, scale, base, [](TRGB p) { return p.r; });
}

void CalcGreenHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                        const TEffectProgressCallback& progress, double scale, double base) {
    CalcHistogram(bitmap, stopped, histogram, progress, scale, base, [](TRGB p) { return p.g; });
}

void CalcBlueHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                       const TEffectProgressCallback& progress, double scale, double base) {
    CalcHistogram(bitmap, stopped, histogram, progress, scale, base, [](TRGB p) { return p.b; });
}

void CalcRednessHistogram(QImage& bitmap, const QRect& rect, int64_t& count, THistogram& histogram) {
    histogram.fill(0);
    count = 0;
    const PARGBArray rows = Rows24(bitmap);
    const int64_t left = std::max<int64_t>(rect.left(), 0);
    // QRect::right() is the last column inside, hence the + 1, done in 64 bits so that the largest
    // int does not overflow. A rectangle outside the picture leaves the range empty and count 0.
    const int64_t right = std::min<int64_t>(int64_t(rect.right()) + 1, bitmap.width()); // exclusive
    const int64_t top = std::max<int64_t>(rect.top(), 0);
    const int64_t bottom = std::min<int64_t>(int64_t(rect.bottom()) + 1, bitmap.height());
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) {
            const TRGB p = rows[y][x];
            // Red 200, green 80 and blue 120 give m = 120 and count at level 80. Level 0 stays
            // empty, since red must be strictly greater.
            const int m = std::max(p.g, p.b);
            if (p.r > m) {
                ++count;
                ++histogram[p.r - m];
            }
        }
}

void AutoLevels(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    THistogram histogram;
    bool stopped = false;
    CalcLumHistogram(source, stopped, histogram, progress, 0.5, 0);
    if (stopped)
        return;
    const int width = source.width(), height = source.height();
    // The divisions come first: 1000 by 800 allows 16 * 20 = 320 pixels above white, and a side
    // under 50 allows none, so the brightest level present becomes white.
    const TLevelTable table = WhitePointTable(histogram, int64_t(height / 50) * (width / 50));
    MapThroughTables(source, dest, table, table, table, progress,
                     [height](int y) { return std::nearbyint((y * 0.5 / height + 0.5) * 100); });
}

void AutoColors(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    THistogram red, green, blue;
    bool stopped = false;
    CalcRedHistogram(source, stopped, red, progress, 0.25, 0);
    // Each counting pass resets stopped to false, so the next one must not start after a stop or
    // the request would be lost.
    if (!stopped)
        CalcGreenHistogram(source, stopped, green, progress, 0.25, 0.25);
    if (!stopped)
        CalcBlueHistogram(source, stopped, blue, progress, 0.25, 0.5);
    if (stopped)
        return;
    const int width = source.width(), height = source.height();
    const int64_t threshold = int64_t(height / 10) * (width / 10);
    MapThroughTables(source, dest, WhitePointTable(red, threshold), WhitePointTable(green, threshold),
                     WhitePointTable(blue, threshold), progress,
                     [height](int y) { return std::nearbyint((y * 0.25 / height + 0.75) * 100); });
}

void AddColorNoise(QImage& source, QImage& dest, int amount, uint32_t seed,
                   const TEffectProgressCallback& progress) {
    TEffectRandom random(seed);
    const int half = amount / 2;
    // The lambda holds random by reference, so its state moves on from pixel to pixel. With amount
    // 20, a draw of 3 shifts the level by 3 - 10 = -7.
    MapPixels(source, dest, progress, [&](TRGB p) {
        // Blue, then green, then red: the order of the draws is part of the picture.
        const uint8_t b = Clamp255(int64_t(random.Random(amount)) + p.b - half);
        const uint8_t g = Clamp255(int64_t(random.Random(amount)) + p.g - half);
        const uint8_t r = Clamp255(int64_t(random.Random(amount)) + p.r - half);
        return TRGB{b, g, r};
    });
}

void AddMonoNoise(QImage& source, QImage& dest, int amount, uint32_t seed,
                  const TEffectProgressCallback& progress) {
    TEffectRandom random(seed);
    const int half = amount / 2;
    MapPixels(source, dest, progress, [&](TRGB p) {
        const int64_t noise = int64_t(random.Random(amount)) - half;
        return TRGB{Clamp255(p.b + noise), Clamp255(p.g + noise), Clamp255(p.r + noise)};
    });
}

double ReplaceColorWeight(const TRGB& pixel, TColor baseColor, int value, int size) {
    const TRGB base = PixelOf(baseColor);
    // Multiplying size times makes the match stricter as size grows; size 0 or less gives 1 for
    // any colour. For red 204 against 255, with equal green and blue, c is 0.8; size 2 and value
    // 50 give 0.64 * 0.5 = 0.32.
    const auto closeness = [size](int a, int b) {
        const double c = 1 - std::abs(a - b) / 255.0;
        double result = 1;
        for (int i = 0; i < size; ++i)
            result *= c;
        return result;
    };
    const double w =
        closeness(pixel.r, base.r) * closeness(pixel.g, base.g) * closeness(pixel.b, base.b) * value / 100;
    return std::min(w, 1.0);
}

void ReplaceColor(QImage& source, QImage& dest, TColor baseColor, TColor newColor, int value, int size,
                  const TEffectProgressCallback& progress) {
    const TRGB target = PixelOf(newColor);
    MapPixels(source, dest, progress, [&](TRGB p) {
        const double w = ReplaceColorWeight(p, baseColor, value, size);
        const auto mix = [w](int c, int t) {
            return Clamp255(static_cast<int64_t>(std::nearbyint(c * (1 - w) + t * w)));
        };
        return TRGB{mix(p.b, target.b), mix(p.g, target.g), mix(p.r, target.r)};
    });
}

void ColorAdjust(const PARGBArray& sourceRows, const PARGBArray& destRows, int width, int height,
                 double contrast, int64_t& luminanceSum, int brightness, int redGain, int greenGain,
                 int blueGain) {
    // An empty area returns before the division by width * height and leaves luminanceSum as it
    // came.
    if (width <= 0 || height <= 0)
        return;
    if (luminanceSum < 0) {
        int64_t sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                sum += Luminance(sourceRows[y][x]);
        luminanceSum = sum;
    }
    const int64_t pivot = RoundRatio(luminanceSum, int64_t(width) * height);
    // Contrast 10 doubles the distance from the mean; -25 halves it, and -100 makes k 0, so all
    // levels fall on the mean.
    const double k = contrast > 0 ? contrast / 10 + 1 : 1 - std::sqrt(-contrast) / 10;
    const auto gainTable = [&](int gain) {
        TLevelTable contrastTable, table;
        // With pivot 100 and k 2, level 120 becomes 140, and level 40 would be -20 and is held at
        // 0. Brightness 10 then turns 140 into 150, and a gain of 20 percent makes it 180. Levels
        // merged by one clamp stay merged in the later steps.
        for (int i = 0; i < 256; ++i)
            contrastTable[i] = Clamp255(static_cast<int64_t>(std::nearbyint((i - pivot) * k)) + pivot);
        for (int i = 0; i < 256; ++i) {
            const int bright = Clamp255(int64_t(brightness) + contrastTable[i]);
            table[i] = static_cast<uint8_t>(
                std::nearbyint(std::min(std::max(bright * (1 + gain / 100.0), 0.0), 255.0)));
        }
        return table;
    };
    const TLevelTable red = gainTable(redGain), green = gainTable(greenGain), blue = gainTable(blueGain);
    for (int y = 0; y < height; ++y) {
        const TRGB* s = sourceRows[y];
        TRGB* d = destRows[y];
        for (int x = 0; x < width; ++x)
            d[x] = {blue[s[x].b], green[s[x].g], red[s[x].r]};
    }
}
