#include "uEditorViewBuffer.h"

#include "Zarvik.Graphics.Utils.h"

#include <QPainter>

void DrawPictureIntoView(QImage& buffer, QImage& picture, const TViewPlacement& placement, double zoom,
                         bool clearFirst) {
    if (clearFirst)
        buffer.fill(Qt::black);
    const QRect& t = placement.Target;
    if (picture.isNull() || t.isEmpty() || placement.Source.isEmpty())
        return;
    if (zoom <= 1.0) {
        Zarvik::StretchRectNearest24(t.x(), t.y(), t.width(), t.height(), placement.Source, picture, buffer);
        return;
    }
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(t, picture, placement.Source);
}
