/*
 * Paints a two-colour gradient by computing each strip's colour directly. RenderZvGradient does
 * the work without a widget, and TZvGradient calls it anew for each paint with its current size
 * and colours, so nothing is cached.
 */
#include "Zarvik.Controls.ZvGradient.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace Zarvik {

namespace {

// One channel at position i of n: from 200 to 100 with n 50 and i 10 it is 200 − 20 = 180. n must
// not be 0; the caller returns early for an empty size.
int Step(int s, int e, int n, int i) {
    const int moved = int(std::nearbyint(double(std::abs(s - e)) / n * i));
    return s >= e ? s - moved : s + moved;
}

} // namespace

QImage RenderZvGradient(QSize size, TColor from, TColor to, bool horizontal) {
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    const int n = horizontal ? size.width() : size.height();
    for (int i = 0; i <= n; ++i) {
        // Strip 0 already takes step 2, and the full end colour (i = n) lands on strip n − 2.
        const int strip = i - 2;
        if (strip < 0 || strip >= n - 1)
            continue;
        const QRgb color =
            qRgb(Step(GetRValue(from), GetRValue(to), n, i), Step(GetGValue(from), GetGValue(to), n, i),
                 Step(GetBValue(from), GetBValue(to), n, i));
        if (horizontal) {
            for (int y = 0; y < size.height(); ++y)
                image.setPixel(strip, y, color);
        } else {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(strip));
            std::fill(row, row + size.width(), color);
        }
    }
    return image;
}

TZvGradient::TZvGradient(QWidget* parent) : QWidget(parent) {
    resize(100, 100);
}

void TZvGradient::SetColorFrom(TColor value) {
    FColorFrom = value;
    update();
}

void TZvGradient::SetColorTo(TColor value) {
    FColorTo = value;
    update();
}

void TZvGradient::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(0, 0, RenderZvGradient(size(), FColorFrom, FColorTo, FHorizontal));
}

void TZvGradient::mousePressEvent(QMouseEvent* event) {
    // The base class ignores the press, so it also travels on to the parent.
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit onmousedown(this);
}

} // namespace Zarvik
