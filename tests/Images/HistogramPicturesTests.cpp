#include "uHistogramPictures.h"

#include <gtest/gtest.h>

namespace {

constexpr int Height = 130;

QRgb At(const QImage& bitmap, int x, int y) {
    return bitmap.pixel(x, y) & 0xFFFFFF;
}

constexpr QRgb Grey = 0x808080;
constexpr QRgb Marker = 0x888888;

// A broad body of 100 levels (counts 100, and 50 on the even levels of 60..68) and one huge spike.
THistogramCounts BodyWithSpike() {
    THistogramCounts counts{};
    for (int i = 50; i < 150; ++i)
        counts[size_t(i)] = 100;
    for (int i = 60; i <= 68; i += 2)
        counts[size_t(i)] = 50;
    counts[200] = 100000;
    counts[210] = 100;
    counts[20] = 5; // exactly the effective share: not effective
    return counts;
}

} // namespace

TEST(HistogramPictures, ASpikeIsScaledToTheBody) {
    TNormalizedHistogram values;
    NormalizeGistogramm(BodyWithSpike(), values);
    EXPECT_DOUBLE_EQ(values[50], 1.0);
    EXPECT_DOUBLE_EQ(values[60], 0.5);
    EXPECT_DOUBLE_EQ(values[200], 1000.0);
    EXPECT_DOUBLE_EQ(values[20], 0.05);
}

TEST(HistogramPictures, WithoutABodyTheLargestCountScales) {
    THistogramCounts counts{};
    counts[3] = 10;
    counts[4] = 40;
    TNormalizedHistogram values;
    NormalizeGistogramm(counts, values);
    EXPECT_DOUBLE_EQ(values[4], 1.0);
    EXPECT_DOUBLE_EQ(values[3], 0.25);
}

TEST(HistogramPictures, AnEmptyHistogramIsAllZeroAndDrawsNoBars) {
    TNormalizedHistogram values;
    NormalizeGistogramm(THistogramCounts{}, values);
    for (double value : values)
        EXPECT_EQ(value, 0.0);
    QImage bitmap;
    int first = -1, last = -1;
    DrawGistogrammChannel(Height, THistogramCounts{}, first, last, bitmap, clRed);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(At(bitmap, 0, 10), Marker);
    EXPECT_EQ(At(bitmap, 100, Height - 1), Grey);
}

TEST(HistogramPictures, ChannelBarsLevelsAndMarkers) {
    QImage bitmap;
    int first = 0, last = 0;
    DrawGistogrammChannel(Height, BodyWithSpike(), first, last, bitmap, clRed);
    EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
    EXPECT_EQ(bitmap.size(), QSize(256, Height));
    EXPECT_EQ(first, 50);
    EXPECT_EQ(last, 210);
    // A half bar: rows 65..129 in the pen's colour, row 64 grey.
    EXPECT_EQ(At(bitmap, 60, Height - 1), 0xFF0000u);
    EXPECT_EQ(At(bitmap, 60, 65), 0xFF0000u);
    EXPECT_EQ(At(bitmap, 60, 64), Grey);
    // The spike's line leaves the picture: coloured up to the top row.
    EXPECT_EQ(At(bitmap, 200, 0), 0xFF0000u);
    EXPECT_EQ(At(bitmap, 199, Height - 1), Grey);
    // 130 x 0.05 = 6.5 rounds to the even 6 rows.
    EXPECT_EQ(At(bitmap, 20, Height - 6), 0xFF0000u);
    EXPECT_EQ(At(bitmap, 20, Height - 7), Grey);
    EXPECT_EQ(At(bitmap, 50, 0), Marker);
    EXPECT_EQ(At(bitmap, 210, Height - 1), Marker);
    EXPECT_EQ(At(bitmap, 149, 0), 0xFF0000u);
}

TEST(HistogramPictures, AllChannelsMixAdditivelyOnTheBackground) {
    THistogramCounts gray{}, red{}, green{}, blue{};
    red[10] = 100;
    green[10] = 50;
    green[20] = 100; // the scale of green, so level 10 is half
    blue[30] = 100;
    gray[10] = 100;
    gray[30] = 40;
    QImage bitmap;
    int first = 0, last = 0;
    DrawGistogrammAll(Height, gray, red, green, blue, first, last, bitmap, clBtnFace);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 30);
    const QRgb background = QRgb(GetRValue(ColorToRGB(clBtnFace))) << 16 |
                            QRgb(GetGValue(ColorToRGB(clBtnFace))) << 8 | GetBValue(ColorToRGB(clBtnFace));
    EXPECT_EQ(At(bitmap, 5, 5), background);
    EXPECT_EQ(At(bitmap, 10, 0), Marker);
    EXPECT_EQ(At(bitmap, 30, 0), Marker);
    // Column 11 has nothing: background; a second picture without markers there checks the mix.
    gray[10] = 0;
    gray[30] = 0;
    gray[200] = 1;
    DrawGistogrammAll(Height, gray, red, green, blue, first, last, bitmap, 0x808080);
    EXPECT_EQ(At(bitmap, 10, Height - 1), 0xFFFF00u); // red + green
    EXPECT_EQ(At(bitmap, 10, 64), 0xFF0000u);         // above the green half: red alone
    EXPECT_EQ(At(bitmap, 30, Height - 1), 0x0000FFu);
    EXPECT_EQ(At(bitmap, 11, Height - 1), 0x808080u);
    EXPECT_EQ(At(bitmap, 20, 0), 0x00FF00u);
}
