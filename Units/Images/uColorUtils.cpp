/*
 * Sorts pixels into fixed buckets by hue, lightness and saturation and reports the fullest ones as
 * a picture's dominant colours. FindPaletteColorsOnImage lets CountBuckets convert pixels with
 * PixelHls and count them, then asks FullestBucket for one winner after another, zeroing each
 * winner's count in between. The bucket index ties the colour table, the range table and the names
 * together, so an entry has to be moved or added in all three at once.
 */
#include "uColorUtils.h"

#include "Zarvik.Graphics.Types.h"
#include "uExceptions.h"
#include "uPixelFormat.h"

#include <QStringList>

namespace {

constexpr TColorRangeColors BucketColors = {
    0x0000FF, // red (low hues)
    0x0000FF, // red (high hues)
    0x0066FF, // orange
    0x00FFFF, // yellow
    0x008000, // green
    0x808000, // teal
    0xFF0000, // blue
    0x800080, // purple
    0xBF98FF, // pink
    0xFFFFFF, // white
    0x808080, // grey
    0x000000, // black
    0x185488, // brown
    clBlackAndWhiteMarker,
    clColorfulMarker,
};

// Computed values do not exceed 240, so an upper bound of 255 means no limit. Buckets can share a
// pixel: hues 228 to 230 fit both the high reds and pink. A grey of lightness 100 fits none of the
// colours, only little saturation.
constexpr TColorRanges BucketRanges = {{
    {0, 10, 50, 195, 50, 255},
    {228, 240, 50, 195, 50, 255},
    {11, 24, 110, 210, 151, 255},
    {25, 39, 110, 200, 60, 255},
    {40, 95, 50, 220, 40, 255},
    {96, 106, 40, 210, 100, 255},
    {107, 170, 30, 210, 90, 255},
    {171, 189, 40, 190, 50, 255},
    {190, 230, 50, 220, 50, 255},
    {0, 255, 230, 255, 0, 255},
    {0, 255, 150, 200, 0, 40},
    {0, 255, 0, 30, 0, 150},
    {15, 30, 30, 100, 30, 150},
    {0, 255, 0, 255, 0, 40},
    {0, 255, 0, 255, 41, 255},
}};

// The two red buckets are counted apart and judged as one.
constexpr int RedLow = 0;
constexpr int RedHigh = 1;
// Only these compete as colours; the last two are the black-and-white test.
constexpr int LastColorBucket = 12;
constexpr int LittleSaturation = 13;
constexpr int Saturated = 14;

using TCounts = std::array<double, ColorRangeCount>;

// Hue (0-239), lightness (0-240) and saturation (0-240) of a pixel, as the buckets are scaled.
struct TPixelHls {
    int Hue, Lightness, Saturation;
};

// Pure green (b 0, g 255, r 0) has lightness 127 and delta 255: hue 512 / 6 = 85, scaled to 79;
// lightness scaled to 119; saturation 61200 / 257 = 238. Equal channels skip the block and keep
// hue and saturation 0, since delta would be a divisor of 0.
TPixelHls PixelHls(int b, int g, int r) {
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int lightness = (high + low) / 2;
    int hue = 0;
    int saturation = 0;
    if (high != low) {
        const int delta = high - low;
        saturation = lightness < 127 ? delta * 240 / (high + low) : delta * 240 / (512 - high - low);
        if (high == r)
            hue = (g - b) * 255 / delta;
        else if (high == g)
            hue = (b - r) * 255 / delta + 512;
        else
            hue = (r - g) * 255 / delta + 1024;
        hue /= 6;
        // Red with more blue than green gives a negative hue, which wraps to the top of the scale:
        // magenta has -255 / 6 = -42, becomes 213 and is returned as 199.
        if (hue < 0)
            hue += 255;
    }
    return {hue * 239 / 255, lightness * 240 / 255, saturation};
}

// Needs 24-bit rows, since each row is read as TRGB without a look at the format. The counts can
// add up to more than the number of pixels.
TCounts CountBuckets(const QImage& bitmap) {
    std::array<int64_t, ColorRangeCount> counts{};
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto* row = reinterpret_cast<const Zarvik::TRGB*>(bitmap.constScanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const TPixelHls hls = PixelHls(row[x].b, row[x].g, row[x].r);
            for (int i = 0; i < ColorRangeCount; ++i) {
                const TColorRange& range = BucketRanges[static_cast<size_t>(i)];
                if (hls.Hue >= range.HueFrom && hls.Hue <= range.HueTo &&
                    hls.Lightness >= range.LightnessFrom && hls.Lightness <= range.LightnessTo &&
                    hls.Saturation >= range.SaturationFrom && hls.Saturation <= range.SaturationTo)
                    ++counts[static_cast<size_t>(i)];
            }
        }
    }
    TCounts result;
    for (size_t i = 0; i < counts.size(); ++i)
        result[i] = static_cast<double>(counts[i]);
    return result;
}

// The colour bucket with the largest count above the threshold, the first of equal ones; -1 for none.
int FullestBucket(const TCounts& counts, double threshold) {
    int best = -1;
    for (int i = 0; i <= LastColorBucket; ++i) {
        const double count = counts[static_cast<size_t>(i)];
        if (count > threshold && (best < 0 || count > counts[static_cast<size_t>(best)]))
            best = i;
    }
    return best;
}

} // namespace

void FillColorRanges(TColorRangeColors& colors, TColorRanges& ranges) {
    colors = BucketColors;
    ranges = BucketRanges;
}

void FindPaletteColorsOnImage(const QImage& bitmap, QList<TColor>& list, int maxColors) {
    if (bitmap.isNull())
        return;
    QImage rows24 = bitmap;
    SetPixelFormat(rows24, TPixelFormat::pf24bit);

    TCounts counts = CountBuckets(rows24);
    // 1000 x 800 pixels give 16000, so a bucket needs at least 16001. Below 50 pixels the integer
    // division gives 0 and a single pixel is enough.
    const auto threshold = static_cast<double>(static_cast<int64_t>(rows24.width()) * rows24.height() / 50);
    // Red lies at both ends of the hue circle. The halves compete as one colour, and the emptied
    // half cannot win and list red a second time.
    counts[RedHigh] += counts[RedLow];
    counts[RedLow] = 0;

    int chosen = maxColors < 1 ? -1 : FullestBucket(counts, threshold);
    if (chosen >= 0) {
        list.append(BucketColors[static_cast<size_t>(chosen)]);
        const double best = counts[static_cast<size_t>(chosen)];
        for (int round = 1; round < maxColors; ++round) {
            counts[static_cast<size_t>(chosen)] = 0;
            chosen = FullestBucket(counts, threshold);
            if (chosen < 0)
                break;
            if (counts[static_cast<size_t>(chosen)] > best / 100)
                list.append(BucketColors[static_cast<size_t>(chosen)]);
        }
    }

    // Every pixel is in one of the two, so a saturated count of 0 means the other holds the picture.
    const double grey = counts[LittleSaturation];
    const double saturated = counts[Saturated];
    // Testing for 0 first keeps the division valid. Of 1,000,000 pixels, 9900 saturated ones still
    // pass (990100 / 9900 is just over 100), 9901 do not. The marker comes on top of maxColors.
    if ((saturated == 0 && grey > threshold) || (saturated > 0 && grey / saturated > 100))
        list.append(clBlackAndWhiteMarker);
}

QString ColorToDBString(TColor color) {
    if (color == clBlackAndWhiteMarker)
        return QStringLiteral("BW");
    return QStringLiteral("%1").arg(color, 6, 16, QLatin1Char('0')).toUpper();
}

QString ColorsToString(const QList<TColor>& colors) {
    QStringList texts;
    for (TColor color : colors)
        texts.append(ColorToDBString(color));
    return texts.join(QLatin1Char('#'));
}

TColor ColorToGray(TColor color) {
    if (color & 0x80000000u) // a system colour is no RGB value
        throw Exception(QStringLiteral("Range check error"));
    // The weights add up to 256, so white stays 255. Red gives (77 * 255) >> 8 = 76, returned as
    // 0x4C4C4C.
    const TColor grey = (77u * GetRValue(color) + 151u * GetGValue(color) + 28u * GetBValue(color)) >> 8;
    return grey | (grey << 8) | (grey << 16);
}

const std::array<QString, ColorRangeCount>& ColorRangeNames() {
    static const std::array<QString, ColorRangeCount> names = {
        QStringLiteral("Red"),    QStringLiteral("Red"),
        QStringLiteral("Orange"), QStringLiteral("Yellow"),
        QStringLiteral("Green"),  QStringLiteral("Teal"),
        QStringLiteral("Blue"),   QStringLiteral("Purple"),
        QStringLiteral("Pink"),   QStringLiteral("White"),
        QStringLiteral("Gray"),   QStringLiteral("Black"),
        QStringLiteral("Brown"),  QStringLiteral("Black and white"),
        QStringLiteral("Colored")};
    return names;
}
