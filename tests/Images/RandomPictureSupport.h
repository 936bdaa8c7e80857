#pragma once
// Pictures of random bytes for the resampling tests: every pixel differs, so a wrong source pixel shows.

#include "uPixelFormat.h"

#include <QImage>

#include <random>

inline QImage RandomPicture(TPixelFormat format, int width, int height, unsigned seed) {
    QImage picture = NewBitmap(format, width, height);
    std::mt19937 random(seed);
    const int bytes = width * (format == TPixelFormat::pf32bit ? 4 : 3);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < bytes; ++i)
            picture.scanLine(y)[i] = static_cast<uchar>(random() & 0xFF);
    return picture;
}
