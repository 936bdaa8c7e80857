/*
 * Copies the picture to three bytes per pixel, mixes in the colour, then softens the result.
 * Blending comes first, so the smoothing works on tinted values. A picture that is null after the
 * conversion is returned before any pixel is touched.
 */
#include "uFormShade.h"

namespace {

constexpr int BytesPerPixel = 3;

void Blend(QImage& image, const QColor& colour) {
    // A BGR888 pixel is blue, green, red in memory.
    const int tint[BytesPerPixel] = {colour.blue(), colour.green(), colour.red()};
    // Counts pixel bytes only; a scan line may be longer, as QImage pads it to a multiple of four.
    const int rowBytes = image.width() * BytesPerPixel;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        // Tint 100 over value 200 gives (12800 + 25400) >> 8 = 149. The weights add up to 255, so
        // the result fits a byte.
        for (int x = 0; x < rowBytes; ++x)
            row[x] = uchar((tint[x % BytesPerPixel] * 128 + row[x] * 127) >> 8);
    }
}

void Smooth(QImage& image) {
    // The outermost rows and columns lack a neighbour and keep their blended values. The weights
    // add up to 8, which the shift by 3 divides out.
    for (int y = 1; y < image.height() - 1; ++y) {
        uchar* row = image.scanLine(y); // detaches first, so the row above is read from our copy
        const uchar* above = image.constScanLine(y - 1);
        for (int x = 1; x < image.width() - 1; ++x)
            for (int c = 0; c < BytesPerPixel; ++c) {
                const int left = (x - 1) * BytesPerPixel + c;
                const int self = x * BytesPerPixel + c;
                const int right = (x + 1) * BytesPerPixel + c;
                row[self] = uchar(
                    (2 * row[left] + 2 * row[right] + row[self] + above[left] + above[self] + above[right]) >>
                    3);
            }
    }
}

} // namespace

QImage MakeShadeImage(const QImage& client, const QColor& colour) {
    QImage image = client.convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        return image;
    Blend(image, colour);
    Smooth(image);
    return image;
}
