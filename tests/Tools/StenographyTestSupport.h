#pragma once
// Fixtures of the hidden-file tests, shared with the fuzz seeds: a picture with detail in every block,
// a data file, and a filler whose bytes repeat from run to run.

#include "uStenography.h"

#include <QFile>
#include <QImage>
#include <QString>

inline QImage StenoTestPicture(int width, int height) {
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar((x * 7 + y * 3) & 0xFF);
            row[3 * x + 1] = uchar((x * y) & 0xFF);
            row[3 * x + 2] = uchar(255 - ((x + y * 5) & 0xFF));
        }
    }
    return image;
}

inline QString WriteStenoTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

inline TStenoRandom FixedStenoFiller() {
    return [state = quint32(12345)]() mutable {
        state = state * 1103515245u + 12345u;
        return quint8(state >> 16);
    };
}
