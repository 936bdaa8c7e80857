#pragma once
// Inside the pixel library: preparing pictures and reading pixels the way every routine does.

#include "Zarvik.Graphics.Types.h"
#include "uColor.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace EffectPixels {

// Makes the picture 24 bits and hands back its rows.
Zarvik::PARGBArray Rows24(QImage& bitmap);
// Source made 24 bits; dest made 24 bits of the source's size, keeping its pixels when it already had
// that size (a stopped routine leaves the rows it did not reach as they were).
void SizeLike(QImage& source, QImage& dest);
// Source made 24 bits and copied into dest.
void CopyOf(QImage& source, QImage& dest);
// Dest of the source's size filled with the colour.
void FilledLike(QImage& source, QImage& dest, TColor color);

inline uint8_t Clamp255(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

inline int Luminance(const Zarvik::TRGB& p) {
    return (77 * p.r + 151 * p.g + 28 * p.b) >> 8;
}

inline Zarvik::TRGB PixelOf(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}

} // namespace EffectPixels
