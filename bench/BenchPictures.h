#pragma once
// What the picture benchmarks share: the scale-down that CI's quick runs set, and a photo-like picture
// (smooth gradients and a little noise), the same for every run.

#include "uPixelFormat.h"

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

inline int ScaleDown() {
    bool ok = false;
    const int divisor = qEnvironmentVariableIntValue("LUMORIA_BENCH_SCALE_DOWN", &ok);
    return ok && divisor > 0 ? divisor : 1;
}

inline QImage PhotoLike(int width, int height) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const double base[3] = {60 + 120 * v, 90 + 100 * u * v + 30 * std::sin(9 * u),
                                    40 + 150 * u + 25 * std::cos(7 * v + 3 * u)};
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                const int noise = static_cast<int>(state >> 28) - 8;
                row[3 * x + c] = static_cast<uchar>(std::clamp(static_cast<int>(base[c]) + noise, 0, 255));
            }
        }
    }
    return picture;
}
