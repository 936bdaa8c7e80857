/*
 * Brings pictures to 24 bits and sizes, copies or fills a destination to match. The conversion is
 * done on the caller's own source, so its format may change.
 */
#include "uEffectPixels.h"

#include "uBitmapUtils.h"
#include "uPixelFormat.h"

namespace EffectPixels {

Zarvik::PARGBArray Rows24(QImage& bitmap) {
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    return Zarvik::ScanLines24(bitmap);
}

void SizeLike(QImage& source, QImage& dest) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    SetFormatAndSize(dest, TPixelFormat::pf24bit, source.width(), source.height());
}

void CopyOf(QImage& source, QImage& dest) {
    SetPixelFormat(source, TPixelFormat::pf24bit);
    AssignBitmap(dest, source);
    // Ensures that a null source leaves dest null, whatever it held before.
    if (source.isNull())
        dest = QImage();
}

void FilledLike(QImage& source, QImage& dest, TColor color) {
    SizeLike(source, dest);
    if (!dest.isNull())
        FillBitmapColor(dest, color);
}

} // namespace EffectPixels
