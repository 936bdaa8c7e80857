/*
 * Builds one-colour 24-bit pictures and reads single pixels back through the scan lines, so tests
 * can compare whole colours with ==. The row is indexed directly, so callers must keep x and y
 * inside the picture.
 */
#pragma once
// Small pictures and pixel reads shared by the pixel routine tests.

#include "Zarvik.Graphics.Types.h"
#include "uPixelFormat.h"

#include <algorithm>

inline bool operator==(Zarvik::TRGB a, Zarvik::TRGB b) {
    return a.b == b.b && a.g == b.g && a.r == b.r;
}

inline QImage Filled24(int width, int height, Zarvik::TRGB colour) {
    QImage image = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (Zarvik::PARGB row : Zarvik::ScanLines24(image))
        std::fill(row, row + width, colour);
    return image;
}

inline Zarvik::TRGB At(QImage& image, int x, int y) {
    return Zarvik::ScanLine24(image, y)[x];
}

inline Zarvik::TRGB32 At32(QImage& image, int x, int y) {
    return Zarvik::ScanLine32(image, y)[x];
}
