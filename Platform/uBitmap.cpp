/*
 * Holds a picture as a QImage and remembers a pixel format for the times when there is none.
 * SetSize, SetImage and TakeImage note the current format before the image changes, so an emptied
 * bitmap gets the same layout when it is sized again.
 */
#include "uBitmap.h"

#include <QBuffer>

TBitmap::TBitmap(QImage image) {
    SetImage(std::move(image));
}

TPixelFormat TBitmap::PixelFormat() const {
    return FImage.isNull() ? FPixelFormat : PixelFormatOf(FImage);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfOther)
        return;
    // Stored even while the bitmap is empty, so that the next SetSize uses it.
    FPixelFormat = format;
    ::SetPixelFormat(FImage, format);
}

void TBitmap::SetSize(int width, int height) {
    // Image() gives write access, so the layout may have changed since it was noted; pfOther is
    // not remembered.
    if (!FImage.isNull() && PixelFormatOf(FImage) != TPixelFormat::pfOther)
        FPixelFormat = PixelFormatOf(FImage);
    SetBitmapSize(FImage, width, height, FPixelFormat);
}

void TBitmap::SetImage(QImage image) {
    if (!FImage.isNull() && PixelFormatOf(FImage) != TPixelFormat::pfOther)
        FPixelFormat = PixelFormatOf(FImage);
    FImage = std::move(image);
}

QImage TBitmap::TakeImage() {
    QImage result = std::move(FImage);
    if (PixelFormatOf(result) != TPixelFormat::pfOther)
        FPixelFormat = PixelFormatOf(result);
    FImage = QImage();
    return result;
}

bool TBitmap::LoadFromBytes(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.isNull()) {
        // A failed load drops the old picture but keeps its pixel format.
        SetImage(QImage());
        return false;
    }
    ::SetPixelFormat(image, image.hasAlphaChannel() ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    SetImage(std::move(image));
    return true;
}

QByteArray TBitmap::SaveToBytes() const {
    QByteArray bytes;
    if (FImage.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save returns nothing, not a partial file.
    if (!FImage.save(&buffer, "BMP"))
        bytes.clear();
    return bytes;
}

bool TBitmap::Assign(const TGraphic& source) {
    const auto* bitmap = dynamic_cast<const TBitmap*>(&source);
    if (!bitmap)
        return false;
    if (bitmap != this) {
        FImage = bitmap->FImage;
        FPixelFormat = bitmap->FPixelFormat;
    }
    return true;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}
