#pragma once
// Writes picture chooser gallery files: the tests' fixtures and the fuzz seeds.

#include "uBitmap.h"
#include "uJPEGImage.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QtEndian>

inline QByteArray GalleryLe32(qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A 16 x 16, 32-bit icon file of one colour.
inline QByteArray GalleryIconFile(QRgb colour) {
    QByteArray image;
    image += GalleryLe32(40) + GalleryLe32(16) + GalleryLe32(32) + QByteArray::fromHex("0100") +
             QByteArray::fromHex("2000") + GalleryLe32(0) + GalleryLe32(16 * 16 * 4 + 16 * 4) + GalleryLe32(0) +
             GalleryLe32(0) + GalleryLe32(0) + GalleryLe32(0);
    for (int i = 0; i < 16 * 16; ++i) {
        image += char(qBlue(colour));
        image += char(qGreen(colour));
        image += char(qRed(colour));
        image += char(0xFF);
    }
    image += QByteArray(16 * 4, '\0'); // the AND mask: every pixel shown
    // The directory (reserved, type icon, one image) and its one entry: 16 x 16, one plane, 32 bits.
    return QByteArray::fromHex("000001000100") + QByteArray::fromHex("101000000100" "2000") +
           GalleryLe32(qint32(image.size())) + GalleryLe32(22) + image;
}

// A JPEG file of one colour; empty when it cannot be encoded.
inline QByteArray GalleryJpeg(int width, int height, QColor colour) {
    QImage pixels(width, height, QImage::Format_BGR888);
    pixels.fill(colour);
    TJPEGImage jpeg;
    return jpeg.Assign(TBitmap(pixels)) ? jpeg.SaveToBytes() : QByteArray();
}

inline QByteArray GalleryHeader(int count, const QByteArray& name) {
    QByteArray header = QByteArrayLiteral("\x05JPGCT") + '\0';
    header += char(count);
    QByteArray nameField(256, '\0');
    nameField[0] = char(name.size());
    nameField.replace(1, name.size(), name);
    return header + nameField;
}

inline QByteArray GalleryFile(const QByteArray& name, const QList<QByteArray>& pictures,
                              QRgb iconColour = qRgb(200, 40, 40)) {
    QByteArray bytes = GalleryHeader(int(pictures.size()), name);
    const QByteArray icon = GalleryIconFile(iconColour);
    bytes += GalleryLe32(qint32(icon.size())) + icon;
    for (const QByteArray& picture : pictures)
        bytes += GalleryLe32(qint32(picture.size())) + picture;
    return bytes;
}
