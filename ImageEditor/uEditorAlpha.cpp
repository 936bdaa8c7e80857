/*
 * Takes the alpha plane out of a picture, puts one back over its colours, and carries one through
 * a routine that knows only 24-bit pixels. A null plane stands for full opacity throughout, so
 * opaque pictures skip the extra work.
 */
#include "uEditorAlpha.h"

#include <algorithm>

QImage AlphaOf(const QImage& picture) {
    if (picture.isNull() || !picture.hasAlphaChannel())
        return {};
    QImage alpha = picture.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* row = alpha.constScanLine(y);
        // Only width() bytes are looked at, as scan lines are padded to 4 bytes: a row of 5 pixels
        // takes 8.
        if (std::any_of(row, row + alpha.width(), [](uchar a) { return a != 255; }))
            return alpha;
    }
    return {};
}

QImage WithAlpha(const QImage& picture, const QImage& alpha) {
    if (alpha.isNull() || picture.isNull() || alpha.size() != picture.size())
        return picture;
    // Format_ARGB32 is not premultiplied, so the alpha byte can be replaced alone: 0xFF112233 with
    // alpha 0x80 becomes 0x80112233.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage plane = alpha.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* a = plane.constScanLine(y);
        for (int x = 0; x < result.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
    }
    return result;
}

QImage MovedAlpha(const QImage& alpha, const std::function<QImage(const QImage& grey)>& routine) {
    if (alpha.isNull() || !routine)
        return {};
    const QImage plane = alpha.convertToFormat(QImage::Format_Alpha8);
    QImage grey(plane.size(), QImage::Format_BGR888);
    for (int y = 0; y < plane.height(); ++y) {
        const uchar* a = plane.constScanLine(y);
        uchar* row = grey.scanLine(y);
        for (int x = 0; x < plane.width(); ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = a[x];
    }
    QImage moved = routine(grey);
    if (moved.isNull())
        return {};
    moved = moved.convertToFormat(QImage::Format_BGR888);
    // Sized by the routine's result, since a turn or a cut changes the size. One channel is enough
    // to read back, as all three were filled alike.
    QImage result(moved.size(), QImage::Format_Alpha8);
    for (int y = 0; y < moved.height(); ++y) {
        const uchar* row = moved.constScanLine(y);
        uchar* a = result.scanLine(y);
        for (int x = 0; x < moved.width(); ++x)
            a[x] = row[3 * x + 1];
    }
    return result;
}
