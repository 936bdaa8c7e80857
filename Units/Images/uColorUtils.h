#pragma once
// The dominant colours of a picture, kept in the collection's Colors field so that a search can find
// red, or black-and-white, photos: pixels are sorted into 15 fixed buckets by hue, lightness and
// saturation, and the fullest buckets win. Also the field's text form. No state; safe on any thread.

#include "uColor.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// Markers above the RGB range: black and white (stored as "BW"), and colourful (only ever counted).
constexpr TColor clBlackAndWhiteMarker = 0x1000000u;
constexpr TColor clColorfulMarker = 0x2000000u;

constexpr int ColorRangeCount = 15;

// The inclusive ranges of one bucket: hue on a 0-239 scale, lightness and saturation on 0-240.
struct TColorRange {
    uint8_t HueFrom, HueTo;
    uint8_t LightnessFrom, LightnessTo;
    uint8_t SaturationFrom, SaturationTo;
};

using TColorRangeColors = std::array<TColor, ColorRangeCount>;
using TColorRanges = std::array<TColorRange, ColorRangeCount>;

// The bucket table: a representative colour and the ranges of each bucket. Buckets overlap; the last
// two (little saturation, saturated) between them hold every pixel.
void FillColorRanges(TColorRangeColors& colors, TColorRanges& ranges);
// The buckets' English names, in bucket order; windows translate them in the scope "Colors".
const std::array<QString, ColorRangeCount>& ColorRangeNames();

// Appends the dominant colours of the picture to `list`: at most maxColors of them (none for
// maxColors < 1), each covering more than 2 % of the pixels, then clBlackAndWhiteMarker when the
// picture is nearly without saturation. Nothing for a null picture. Read as 24-bit rows; a picture of
// another layout is read through a 24-bit copy.
void FindPaletteColorsOnImage(const QImage& bitmap, QList<TColor>& list, int maxColors);

// "BW" for clBlackAndWhiteMarker, else the value as (at least) 6 upper-case hexadecimal digits, blue
// first: red is "0000FF".
QString ColorToDBString(TColor color);
// The texts of the colours joined with "#", in list order; "" for no colours.
QString ColorsToString(const QList<TColor>& colors);

// The grey of the same luminance, (77 r + 151 g + 28 b) shr 8 in all three channels. Exception for a
// system colour (high bit set): only RGB values are in range.
TColor ColorToGray(TColor color);
