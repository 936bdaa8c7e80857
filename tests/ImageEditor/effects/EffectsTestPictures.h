#pragma once
// Small pictures the effect tests make, and the ways they look at results.

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"

#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <ostream>

using Zarvik::TRGB;

// A 24-bit picture whose pixel (x, y) is pixelOf(x, y).
inline QImage MakePicture(int width, int height, const std::function<TRGB(int x, int y)>& pixelOf) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (int y = 0; y < height; ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = pixelOf(x, y);
    }
    return picture;
}

inline QImage Flat(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    return MakePicture(width, height, [&](int, int) { return TRGB{b, g, r}; });
}

// Every pixel different and every channel busy: a fixed pattern with fine detail and gradients.
inline QImage Pattern(int width, int height) {
    return MakePicture(width, height, [](int x, int y) {
        const uint32_t h = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u + 0x9E3779B9u);
        return TRGB{uint8_t(x * 255 / 96 + (h >> 28)), uint8_t((x * 7 + y * 11) & 255),
                    uint8_t(y * 255 / 60 ^ ((h >> 20) & 31))};
    });
}

inline TRGB At(const QImage& picture, int x, int y) {
    return reinterpret_cast<const TRGB*>(picture.constScanLine(y))[x];
}

namespace Zarvik {
inline bool operator==(const TRGB& a, const TRGB& b) {
    return a.b == b.b && a.g == b.g && a.r == b.r;
}
inline void PrintTo(const TRGB& p, std::ostream* out) {
    *out << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ")";
}
} // namespace Zarvik

// The pixel bytes row by row, without row padding.
inline uint32_t PixelCrc(const QImage& picture) {
    uLong crc = crc32(0, nullptr, 0);
    for (int y = 0; y < picture.height(); ++y)
        crc = crc32(crc, picture.constScanLine(y), static_cast<uInt>(3 * picture.width()));
    return static_cast<uint32_t>(crc);
}

inline bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(At(a, x, y) == At(b, x, y)))
                return false;
    return true;
}
