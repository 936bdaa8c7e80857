/*
 * Paints the two pictures from one shared photo card motif, placed at different spots and angles,
 * and greys part of a finished picture to show progress. Each picture is filled before painting,
 * because a new QImage starts with undefined pixels. The greying works on a copy, so the same
 * source picture can be used for every level.
 */
#include "uSetupPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// A photo card with a hill and a sun: the program's motif.
void DrawPhoto(QPainter& painter, const QRectF& frame, qreal angle) {
    painter.save();
    // The origin moves to the centre first, so the card turns about its own middle; the shapes
    // below are therefore laid out around 0, 0.
    painter.translate(frame.center());
    painter.rotate(angle);
    const QRectF card(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
    painter.setPen(QPen(QColor(0x30, 0x30, 0x38, 200), 1.5));
    painter.setBrush(QColor(0xfa, 0xfa, 0xf6));
    painter.drawRoundedRect(card, 4, 4);
    // The bottom margin is wider, which leaves a pale strip under the photo. A 110 x 90 card has a
    // 96 x 67 photo.
    const QRectF inner = card.adjusted(7, 7, -7, -16);
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, QColor(0x4f, 0x8f, 0xd8));
    sky.setColorAt(1, QColor(0xb8, 0xdc, 0xf4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRect(inner);
    painter.setBrush(QColor(0xf6, 0xc3, 0x3c));
    // The centre lies a quarter of the width in from the right. The radius follows the height,
    // about 8.7 for a photo 67 high, so the sun stays round.
    painter.drawEllipse(QPointF(inner.right() - inner.width() * 0.25, inner.top() + inner.height() * 0.3),
                        inner.height() * 0.13, inner.height() * 0.13);
    QPainterPath hill;
    hill.moveTo(inner.bottomLeft());
    // The ridge runs from the lower left corner to 55% of the way down the right edge; the lines
    // after it close the shape along the bottom.
    hill.cubicTo(inner.left() + inner.width() * 0.3, inner.top() + inner.height() * 0.35,
                 inner.left() + inner.width() * 0.6, inner.top() + inner.height() * 0.9, inner.right(),
                 inner.top() + inner.height() * 0.55);
    hill.lineTo(inner.bottomRight());
    hill.closeSubpath();
    painter.setBrush(QColor(0x3f, 0x9b, 0x52));
    painter.drawPath(hill);
    painter.restore();
}

} // namespace

QImage SetupImagePicture() {
    QImage image(185, 161, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawPhoto(painter, QRectF(20, 30, 110, 90), -12);
    // Drawn second, so it overlaps the first card.
    DrawPhoto(painter, QRectF(58, 42, 110, 90), 8);
    return image;
}

QImage ProgressPicture() {
    QImage image(496, 131, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 496, 0);
    band.setColorAt(0, QColor(0x1d, 0x3b, 0x63, 230));
    band.setColorAt(0.5, QColor(0x2f, 0x78, 0xb8, 230));
    band.setColorAt(1, QColor(0x6c, 0xb8, 0x4e, 230));
    painter.setPen(Qt::NoPen);
    painter.setBrush(band);
    painter.drawRoundedRect(QRectF(4, 24, 488, 84), 42, 42);
    // The cards start at x = 22, 116, 210, 304 and 398, and the last ends at 478, inside the 496
    // wide picture. Even ones tilt by -6 degrees, odd ones by 6.
    for (int i = 0; i < 5; ++i)
        DrawPhoto(painter, QRectF(22 + i * 94, 30, 80, 70), (i % 2 ? 6 : -6));
    return image;
}

QImage GrayProgressPicture(const QImage& picture, int level, bool uninstallMode) {
    // Fixes the layout at four bytes a pixel, which the index arithmetic below relies on.
    QImage copy = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = copy.width();
    // Multiplied before dividing to keep precision: width 496 at level 128 gives 63488 / 255 =
    // 248. Uninstall mode then greys columns 0 to 247, the other mode 248 to 495.
    const int w = width * qBound(0, level, 255) / 255;
    const int from = uninstallMode ? 0 : w;
    const int to = uninstallMode ? w : width;
    for (int y = 0; y < copy.height(); ++y) {
        uchar* row = copy.scanLine(y);
        for (int x = from; x < to; ++x) {
            uchar* pixel = row + 4 * x; // blue, green, red, alpha
            // The weights add up to 256, so the shift brings the sum back into 0..255: white stays
            // 255 and pure red becomes 76.
            const uchar grey = uchar((77 * pixel[2] + 151 * pixel[1] + 28 * pixel[0]) >> 8);
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
    return copy;
}
