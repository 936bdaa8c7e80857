/*
 * Draws the picture into the view buffer by one of three routes: whole rows copied when nothing is
 * scaled, a nearest-pixel stretch up to zoom 1.0, and QPainter above it. The optional black fill
 * comes before the checks, so a missing picture still leaves a cleared buffer.
 */
#include "uEditorViewBuffer.h"

#include "Zarvik.Graphics.Utils.h"

#include <QPainter>

#include <cstring>

void DrawPictureIntoView(QImage& buffer, const QImage& picture, const TViewPlacement& placement, double zoom,
                         bool clearFirst) {
    if (clearFirst)
        buffer.fill(Qt::black);
    const QRect& t = placement.Target;
    if (picture.isNull() || t.isEmpty() || placement.Source.isEmpty())
        return;
    // The containment tests matter because memcpy does not clip: a rectangle reaching past either
    // picture must take one of the other routes.
    if (t.size() == placement.Source.size() && QRect(QPoint(0, 0), buffer.size()).contains(t) &&
        picture.rect().contains(placement.Source) && picture.format() == QImage::Format_BGR888 &&
        buffer.format() == QImage::Format_BGR888) {
        // One to one: the nearest pixel is the pixel itself, so the rows are copied whole.
        const qsizetype bytes = qsizetype(t.width()) * 3;
        for (int k = 0; k < t.height(); ++k)
            std::memcpy(buffer.scanLine(t.y() + k) + qsizetype(t.x()) * 3,
                        picture.constScanLine(placement.Source.y() + k) + qsizetype(placement.Source.x()) * 3,
                        size_t(bytes));
        return;
    }
    if (zoom <= 1.0) {
        Zarvik::StretchRectNearest24(t.x(), t.y(), t.width(), t.height(), placement.Source, picture, buffer);
        return;
    }
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source mode replaces the pixels below instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(t, picture, placement.Source);
}
