#include "uEncryptGraphicImage.h"

#include "uCryptFileFormat.h"

#include <QBuffer>

void EncryptGraphicImage(const TJPEGImage& image, const QString& password, QIODevice& dest) {
    QByteArray bytes = image.SaveToBytes();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    EncryptStreamV3(source, dest, password);
}
