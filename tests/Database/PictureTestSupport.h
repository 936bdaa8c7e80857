#pragma once
// Pictures of the collection tests, made by the tests themselves: detailed noise that never hashes
// alike for two seeds, JPEG bytes with an optional EXIF segment, and writing them to a file.

#include "uBitmap.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// Detail of its own per seed, so two seeds never give the same hash.
inline QImage Noise(int width, int height, quint32 seed) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const quint32 cell = seed * 7919u + (y / 8) * 131u + (x / 8) * 31u;
            const quint32 mixed = cell * 2654435761u;
            picture.setPixel(x, y, qRgb(mixed >> 24, mixed >> 16, mixed >> 8));
        }
    return picture;
}

inline void AppendLE16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF)).append(char(value >> 8));
}
inline void AppendLE32(QByteArray& out, quint32 value) {
    AppendLE16(out, quint16(value & 0xFFFF));
    AppendLE16(out, quint16(value >> 16));
}
inline void AppendEntry(QByteArray& out, quint16 tag, quint16 type, quint32 count, quint32 value) {
    AppendLE16(out, tag);
    AppendLE16(out, type);
    AppendLE32(out, count);
    AppendLE32(out, value);
}

// An APP1 segment with Orientation in IFD0 and DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") in the EXIF IFD.
inline QByteArray ExifSegment(quint16 orientation, const QByteArray& dateTime) {
    QByteArray tiff("II*\0", 4);
    AppendLE32(tiff, 8);
    AppendLE16(tiff, 2); // IFD0 at 8, 30 bytes
    AppendEntry(tiff, 0x0112, 3, 1, orientation);
    AppendEntry(tiff, 0x8769, 4, 1, 38);
    AppendLE32(tiff, 0);
    AppendLE16(tiff, 1); // EXIF IFD at 38, 18 bytes
    AppendEntry(tiff, 0x9003, 2, 20, 56);
    AppendLE32(tiff, 0);
    tiff.append(dateTime).append('\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

inline QByteArray Jpeg(const QImage& picture, const QByteArray& exif = {}) {
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    QByteArray bytes = jpeg.Bytes();
    if (!exif.isEmpty())
        bytes.insert(2, exif); // right after SOI
    return bytes;
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
