/*
 * Keeps one colour and paints it itself; a left click goes through Ask(), which stores the answer
 * with SetColor() before it signals.
 */
#include "uToolColorSwatch.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uColorDialogService.h"

#include <QMouseEvent>
#include <QPainter>

TToolColorSwatch::TToolColorSwatch(QWidget* parent, int side, TColor color) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    resize(side, side);
    setCursor(Qt::PointingHandCursor);
    SetColor(color);
}

void TToolColorSwatch::SetColor(TColor color) {
    // Color() returns this converted value, which may differ from the argument.
    FColor = ColorToRGB(color);
    update();
}

bool TToolColorSwatch::Ask() {
    if (!FAsking)
        return false;
    const std::optional<QColor> chosen = AskColor(window(), Zarvik::ToQColor(FColor), FTitle);
    if (!chosen)
        return false;
    SetColor(Zarvik::ToTColor(*chosen));
    // Emitted last, so a slot reading Color() gets the new colour; SetColor() alone emits nothing.
    emit ColorChosen();
    return true;
}

void TToolColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Ask();
    QFrame::mousePressEvent(event);
}

void TToolColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Zarvik::ToQColor(FColor));
    // A frame that shows on light and dark colours alike.
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel past the rectangle's size: at side 20, width 19 covers
    // pixels 0 to 19.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}
