#pragma once
// Small files of the FreeImage formats that FreeImage does not write (PCX, SGI, CUT), made byte by
// byte: 12 x 8 pictures whose top row differs from the rest, so a flip shows. The format tests and the
// fuzzing seeds share them.

#include <QByteArray>
#include <QColor>

#include <initializer_list>

namespace FreeImageTestFiles {

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

inline void PutLE16(QByteArray& bytes, int offset, int value) {
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char((value >> 8) & 0xFF);
}

inline void PutBE16(QByteArray& bytes, int offset, int value) {
    bytes[offset] = char((value >> 8) & 0xFF);
    bytes[offset + 1] = char(value & 0xFF);
}

inline void PutBE32(QByteArray& bytes, int offset, int value) {
    PutBE16(bytes, offset, (value >> 16) & 0xFFFF);
    PutBE16(bytes, offset + 2, value & 0xFFFF);
}

// 24-bit, RLE: each plane of a row is one run.
inline QByteArray MakePcx(const QColor& top, const QColor& rest) {
    const int width = 12, height = 8;
    QByteArray bytes(128, '\0');
    bytes[0] = 10;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = 8;
    PutLE16(bytes, 8, width - 1);
    PutLE16(bytes, 10, height - 1);
    PutLE16(bytes, 12, 72);
    PutLE16(bytes, 14, 72);
    bytes[65] = 3;
    PutLE16(bytes, 66, width);
    PutLE16(bytes, 68, 1);
    for (int y = 0; y < height; ++y) {
        const QColor& color = y == 0 ? top : rest;
        for (const int value : {color.red(), color.green(), color.blue()})
            bytes += Bytes({0xC0 | width, value});
    }
    return bytes;
}

// Verbatim channels, rows from the bottom up.
inline QByteArray MakeSgi(const QColor& top, const QColor& rest) {
    const int width = 12, height = 8;
    QByteArray bytes(512, '\0');
    PutBE16(bytes, 0, 474);
    bytes[2] = 0;
    bytes[3] = 1;
    PutBE16(bytes, 4, 3);
    PutBE16(bytes, 6, width);
    PutBE16(bytes, 8, height);
    PutBE16(bytes, 10, 3);
    PutBE32(bytes, 12, 0);
    PutBE32(bytes, 16, 255);
    for (int channel = 0; channel < 3; ++channel)
        for (int y = height - 1; y >= 0; --y) {
            const QColor& color = y == 0 ? top : rest;
            const int value = channel == 0 ? color.red() : channel == 1 ? color.green() : color.blue();
            bytes += QByteArray(width, char(value));
        }
    return bytes;
}

// Grey levels 250 in the top row and 90 below: a run per row, each row ended by 0 and the next row's
// byte count.
inline QByteArray MakeCut() {
    const int width = 12, height = 8;
    QByteArray bytes(6, '\0');
    PutLE16(bytes, 0, width);
    PutLE16(bytes, 2, height);
    for (int y = 0; y < height; ++y) {
        bytes += Bytes({3, 0});
        bytes += Bytes({0x80 | width, y == 0 ? 250 : 90, 0});
    }
    return bytes;
}

} // namespace FreeImageTestFiles
