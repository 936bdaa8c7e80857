/*
 * Turns mouse positions into an angle and draws that angle as an arrow inside an ellipse. A press
 * or drag goes through SetAngleFromMouse to SetAngle, which ends in Redraw. Redraw renders into
 * FBuffer and requests an update, and PaintToDC later copies the buffer to the widget. Resizes and
 * colour changes take the same route through Redraw.
 */
#include "Zarvik.Controls.Angle.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uPixelFormat.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace Zarvik {

namespace {

constexpr double ArrowHeadAngle = std::numbers::pi / 20; // 9 degrees either side of the shaft
// A fraction of the half-size, measured from the centre: the head's two strokes run from the tip
// back to points at 0.8 of it.
constexpr double ArrowHeadLength = 0.8;

int RoundEven(double value) {
    return int(std::nearbyint(value));
}

double Degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

} // namespace

int AngleFromMouse(int dx, int dy) {
    if (dy == 0)
        return dx < 0 ? 270 : 90;
    // For (10, -10) atan gives -45, so the result is 45; for (10, 10) it is 180 - 45 = 135, and
    // for (-10, 10) it is 180 + 45 = 225. The branch above keeps dy = 0 out of the division.
    const int turn = RoundEven(Degrees(std::atan(double(dx) / double(dy))));
    return dy > 0 ? 180 - turn : -turn;
}

TAngle::TAngle(QWidget* parent) : TBaseWinControl(parent) {
    FBuffer = NewBitmap(TPixelFormat::pf24bit, width(), height());
}

void TAngle::SetAngle(double value) {
    FAngle = value;
    // Listeners run before the redraw: they read the new Angle(), while Buffer() still holds the
    // old picture.
    emit OnChange(this);
    Redraw();
}

void TAngle::Redraw() {
    // A hidden control gets its resize events only when shown: the buffer follows the size here too.
    if (!FLoading && FBuffer.size() != size())
        FBuffer = NewBitmap(TPixelFormat::pf24bit, width(), height());
    if (FBuffer.isNull() || FBuffer.width() == 0 || FBuffer.height() == 0)
        return;
    TColor pen = clWindowText, brush = clWindow;
    if (UseStyleColors()) {
        pen = StyleServices().GetStyleFontColor(TStyleFont::sfPanelTextNormal);
        brush = StyleServices().GetStyleColor(TStyleColor::scWindow);
    }
    DoPaintBackground(FBuffer);
    QPainter painter(&FBuffer);
    painter.setPen(ToQColor(pen));
    painter.setBrush(ToQColor(brush));
    // The ellipse's box ends one pixel inside the right and bottom edges, as the dial's always did.
    painter.drawEllipse(QRect(0, 0, FBuffer.width() - 1, FBuffer.height() - 1));
    const int cx = FBuffer.width() / 2, cy = FBuffer.height() / 2;
    const double a = FAngle * std::numbers::pi / 180;
    const QPoint centre(cx, cy);
    // Sine drives x and the negated cosine y, because 0 points up and y grows downwards. Each axis
    // has its own half-size, so the tip follows an ellipse too: at 101 by 101, 90 degrees gives
    // (100, 50).
    const QPoint tip(RoundEven(cx + std::sin(a) * cx), RoundEven(cy - std::cos(a) * cy));
    painter.drawLine(centre, tip);
    for (const double side : {ArrowHeadAngle, -ArrowHeadAngle})
        painter.drawLine(tip, QPoint(RoundEven(cx + std::sin(a + side) * ArrowHeadLength * cx),
                                     RoundEven(cy - std::cos(a + side) * ArrowHeadLength * cy)));
    painter.end();
    update();
}

bool TAngle::PaintToDC(QPainter& painter) {
    painter.drawImage(0, 0, FBuffer);
    return true;
}

void TAngle::ColorChanged() {
    Redraw();
}

void TAngle::resizeEvent(QResizeEvent* event) {
    TBaseWinControl::resizeEvent(event);
    if (!FLoading)
        Redraw();
}

void TAngle::SetAngleFromMouse(QPoint position) {
    SetAngle(AngleFromMouse(position.x() - width() / 2, position.y() - height() / 2));
}

void TAngle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    SetAngleFromMouse(event->position().toPoint());
}

void TAngle::mouseMoveEvent(QMouseEvent* event) {
    // Both conditions are needed: the drag must have begun with a press here, and the button must
    // still be down.
    if (FDragging && (event->buttons() & Qt::LeftButton))
        SetAngleFromMouse(event->position().toPoint());
}

void TAngle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FDragging = false;
}

} // namespace Zarvik
