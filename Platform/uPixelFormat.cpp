/*
 * Converts and resizes QImage pictures in place, with row loops that fix each resulting byte.
 * PixelFormatOf sorts a picture into one of the two known layouts or pfOther, and SetPixelFormat
 * picks its conversion from that. New pixel memory is zeroed before use, because QImage leaves it
 * uninitialised. SetFormatAndSize converts first and resizes second, so the resize already works
 * in the requested layout and a null picture is created in it.
 */
#include "uPixelFormat.h"

#include <algorithm>
#include <cstring>

TPixelFormat PixelFormatOf(const QImage& bitmap) {
    if (bitmap.isNull())
        return TPixelFormat::pfOther;
    switch (bitmap.format()) {
    case QImage::Format_BGR888:
        return TPixelFormat::pf24bit;
    case QImage::Format_ARGB32:
        return TPixelFormat::pf32bit;
    default:
        return TPixelFormat::pfOther;
    }
}

QImage::Format QImageFormatOf(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf24bit:
        return QImage::Format_BGR888;
    case TPixelFormat::pf32bit:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_Invalid;
    }
}

QImage NewBitmap(TPixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0 || format == TPixelFormat::pfOther)
        return QImage();
    QImage result(width, height, QImageFormatOf(format));
    // The byte count takes in the padding that rounds each row up to 4 bytes, so whole buffers can
    // be compared or written out predictably.
    if (!result.isNull())
        std::memset(result.bits(), 0, static_cast<size_t>(result.sizeInBytes()));
    return result;
}

namespace {

QImage From24To32(QImage& source) {
    QImage result = NewBitmap(TPixelFormat::pf32bit, source.width(), source.height());
    for (int y = 0; y < source.height(); ++y) {
        const uchar* from = source.constScanLine(y);
        uchar* to = result.scanLine(y);
        // Both layouts start a pixel with blue, green and red in memory, so only the step differs:
        // pixel 2 moves from bytes 6-8 to bytes 8-10, and byte 11 is its alpha.
        for (int x = 0; x < source.width(); ++x) {
            to[4 * x] = from[3 * x];
            to[4 * x + 1] = from[3 * x + 1];
            to[4 * x + 2] = from[3 * x + 2];
            to[4 * x + 3] = 0;
        }
    }
    return result;
}

QImage From32To24(QImage& source) {
    QImage result = NewBitmap(TPixelFormat::pf24bit, source.width(), source.height());
    for (int y = 0; y < source.height(); ++y) {
        const uchar* from = source.constScanLine(y);
        uchar* to = result.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            to[3 * x] = from[4 * x];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x + 2];
        }
    }
    return result;
}

} // namespace

void SetPixelFormat(QImage& bitmap, TPixelFormat format) {
    const TPixelFormat current = PixelFormatOf(bitmap);
    if (bitmap.isNull() || format == TPixelFormat::pfOther || current == format)
        return;
    if (current == TPixelFormat::pfOther) {
        // Any other layout goes through plain 24-bit colour first, as the original's did.
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
        if (format == TPixelFormat::pf24bit)
            return;
    }
    // Only the two known layouts get here and they differ, so the target alone picks the loop. A
    // foreign picture bound for 32 bits has passed through 24 bits and ends with alpha 0, even if
    // it had alpha before.
    bitmap = format == TPixelFormat::pf32bit ? From24To32(bitmap) : From32To24(bitmap);
}

bool SetBitmapSize(QImage& bitmap, int width, int height, TPixelFormat formatOfNew) {
    if (width <= 0 || height <= 0) {
        bitmap = QImage();
        return true;
    }
    if (bitmap.isNull()) {
        bitmap = NewBitmap(formatOfNew == TPixelFormat::pfOther ? TPixelFormat::pf24bit : formatOfNew, width,
                           height);
        return !bitmap.isNull();
    }
    // An existing picture keeps its own format; formatOfNew counts only for a null one.
    if (bitmap.width() == width && bitmap.height() == height)
        return true;
    QImage result(width, height, bitmap.format());
    if (result.isNull())
        return false; // Qt refused the size (too large to allocate)
    // The copied pixels of these formats are indices, which mean nothing without the table.
    if (bitmap.format() == QImage::Format_Indexed8 || bitmap.format() == QImage::Format_Mono ||
        bitmap.format() == QImage::Format_MonoLSB)
        result.setColorTable(bitmap.colorTable());
    std::memset(result.bits(), 0, static_cast<size_t>(result.sizeInBytes()));
    const int rows = std::min(height, bitmap.height());
    // Rounded up to whole bytes, so a shared width of 10 pixels at 1 bit gives (10 + 7) / 8 = 2
    // bytes, and 5 pixels at 24 bits give 15.
    const qsizetype rowBytes = std::min<qsizetype>(
        result.bytesPerLine(),
        (static_cast<qsizetype>(std::min(width, bitmap.width())) * bitmap.depth() + 7) / 8);
    for (int y = 0; y < rows; ++y)
        std::memcpy(result.scanLine(y), bitmap.constScanLine(y), static_cast<size_t>(rowBytes));
    bitmap = result;
    return true;
}

bool SetFormatAndSize(QImage& bitmap, TPixelFormat format, int width, int height) {
    SetPixelFormat(bitmap, format);
    return SetBitmapSize(bitmap, width, height, format);
}
