/*
 * Turns 256-level counts into pictures in two steps: counts are first scaled to doubles, then each
 * level becomes one pixel column filled from its top row down to the bottom edge. Both drawing
 * functions share the same scaling and the same search for the effective range, and hand that
 * range back through minLevel and maxLevel. Marker columns are painted last, so they cover the
 * bars at those two levels.
 */
#include "uHistogramPictures.h"

#include <algorithm>
#include <cmath>

namespace {

// A spike's bar may be far taller than any picture: clamped before it becomes an int.
int RoundEven(double value) {
    // Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(std::clamp(value, -1e9, 1e9)));
}

void EffectiveRange(const TNormalizedHistogram& values, int& minLevel, int& maxLevel) {
    minLevel = 0;
    maxLevel = 0;
    bool found = false;
    for (int i = 0; i < 256; ++i) {
        if (values[size_t(i)] <= HistogramEffectiveShare)
            continue;
        if (!found)
            minLevel = i;
        found = true;
        maxLevel = i;
    }
}

// TColor keeps red in its lowest byte, while BGR888 stores blue first, hence the reversed shifts.
void SetPixel(QImage& bitmap, int x, int y, TColor color) {
    uchar* pixel = bitmap.scanLine(y) + x * 3;
    pixel[0] = uchar((color >> 16) & 0xFF);
    pixel[1] = uchar((color >> 8) & 0xFF);
    pixel[2] = uchar(color & 0xFF);
}

// A bar taller than the picture yields a negative fromRow; starting at 0 keeps scanLine within the
// image.
void PaintColumn(QImage& bitmap, int x, int fromRow, TColor color) {
    for (int y = std::max(fromRow, 0); y < bitmap.height(); ++y)
        SetPixel(bitmap, x, y, color);
}

QImage NewPicture(int height, TColor color) {
    // QImage leaves new pixels uninitialised, so every one is written below. A height of 0 or less
    // gives a null image, on which the painting loops do nothing.
    QImage bitmap(256, std::max(height, 0), QImage::Format_BGR888);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < 256; ++x)
            SetPixel(bitmap, x, y, color);
    return bitmap;
}

} // namespace

void NormalizeGistogramm(const THistogramCounts& histogram, TNormalizedHistogram& normalized) {
    int64_t scale = 1;
    for (int i = 0; i < 256; ++i) {
        const int64_t value = histogram[size_t(i)];
        if (value <= scale)
            continue;
        // With one count of 1000 and ten of 100, the 1000 has no other level above 500 and is
        // passed over; each 100 has nine others above 50, so scale becomes 100 and the spike
        // normalises to 10.0.
        int above = 0;
        for (int j = 0; j < 256; ++j)
            if (j != i && histogram[size_t(j)] > value / 2)
                ++above;
        if (above > 5)
            scale = value;
    }
    if (scale == 1)
        scale = *std::max_element(histogram.begin(), histogram.end());
    // scale is 0 only when the fallback maximum is 0; the test avoids dividing by it.
    for (int i = 0; i < 256; ++i)
        normalized[size_t(i)] = scale > 0 ? double(histogram[size_t(i)]) / double(scale) : 0.0;
}

void DrawGistogrammChannel(int height, const THistogramCounts& histogram, int& minLevel, int& maxLevel,
                           QImage& bitmap, TColor color) {
    TNormalizedHistogram values;
    NormalizeGistogramm(histogram, values);
    EffectiveRange(values, minLevel, maxLevel);
    bitmap = NewPicture(height, 0x808080);
    const TColor pen = ColorToRGB(color);
    for (int i = 0; i < 256; ++i)
        PaintColumn(bitmap, i, height - RoundEven(height * values[size_t(i)]), pen);
    PaintColumn(bitmap, minLevel, 0, HistogramMarkerColor);
    PaintColumn(bitmap, maxLevel, 0, HistogramMarkerColor);
}

void DrawGistogrammAll(int height, const THistogramCounts& gray, const THistogramCounts& red,
                       const THistogramCounts& green, const THistogramCounts& blue, int& minLevel,
                       int& maxLevel, QImage& bitmap, TColor backgroundColor) {
    TNormalizedHistogram grayValues, redValues, greenValues, blueValues;
    NormalizeGistogramm(gray, grayValues);
    NormalizeGistogramm(red, redValues);
    NormalizeGistogramm(green, greenValues);
    NormalizeGistogramm(blue, blueValues);
    EffectiveRange(grayValues, minLevel, maxLevel);
    // Black marks untouched pixels until the bars are mixed; filling with the background earlier
    // would blend its channels into them.
    bitmap = NewPicture(height, 0);
    // Byte offsets in a BGR888 pixel.
    const struct {
        const TNormalizedHistogram& Values;
        int Byte;
    } channels[] = {{redValues, 2}, {greenValues, 1}, {blueValues, 0}};
    for (const auto& channel : channels)
        for (int j = 0; j < 256; ++j)
            for (int y = std::max(height - RoundEven(height * channel.Values[size_t(j)]), 0); y < height; ++y)
                bitmap.scanLine(y)[j * 3 + channel.Byte] = 255;
    const TColor background = ColorToRGB(backgroundColor);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < 256; ++x) {
            const uchar* pixel = bitmap.constScanLine(y) + x * 3;
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0)
                SetPixel(bitmap, x, y, background);
        }
    PaintColumn(bitmap, minLevel, 0, HistogramMarkerColor);
    PaintColumn(bitmap, maxLevel, 0, HistogramMarkerColor);
}
