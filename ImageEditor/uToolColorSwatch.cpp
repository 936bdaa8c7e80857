#include "uToolColorSwatch.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uColorDialogService.h"

#include <QMouseEvent>

TToolColorSwatch::TToolColorSwatch(QWidget* parent, int side, TColor color) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    resize(side, side);
    setCursor(Qt::PointingHandCursor);
    SetColor(color);
}

void TToolColorSwatch::SetColor(TColor color) {
    FColor = ColorToRGB(color);
    QPalette p = palette();
    p.setColor(QPalette::Window, Zarvik::ToQColor(FColor));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    update();
}

bool TToolColorSwatch::Ask() {
    if (!FAsking)
        return false;
    const std::optional<QColor> chosen = AskColor(window(), Zarvik::ToQColor(FColor), FTitle);
    if (!chosen)
        return false;
    SetColor(Zarvik::ToTColor(*chosen));
    emit ColorChosen();
    return true;
}

void TToolColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Ask();
    QFrame::mousePressEvent(event);
}
