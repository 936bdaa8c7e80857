/*
 * Backs two widgets: a tab control that can hide the tab of the page on show without leaving that
 * page, and a painted shape. The tab control lets Qt move its current tab first, then puts the old
 * page back in the inner stack. The shape's setters store a value and ask for a repaint, and
 * paintEvent draws from that state: straight-cornered shapes by filled rectangles, the others
 * antialiased.
 */
#include "KVX.uVCLRewriters.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>

using Zarvik::ToQColor;

TPageControlNoBorder::TPageControlNoBorder(QWidget* parent) : QTabWidget(parent) {
    // The pages cover the control's border.
    setDocumentMode(true);
}

void TPageControlNoBorder::HideTab(int index) {
    // Taken before the tab goes, because hiding the current tab makes Qt select another one with
    // its page.
    QWidget* const shown = currentWidget();
    setTabVisible(index, false);
    if (FActivePageUpdate || currentWidget() == shown)
        return;
    // The tab bar moved on to a visible tab; the page stays, without switching the tab back.
    if (auto* stack = findChild<QStackedWidget*>())
        stack->setCurrentWidget(shown);
}

void TPageControlNoBorder::ShowTab(int index) {
    setTabVisible(index, true);
}

TShapeWithTransparentBorder::TShapeWithTransparentBorder(QWidget* parent) : QWidget(parent) {
    resize(65, 65);
}

void TShapeWithTransparentBorder::SetShape(TShapeType value) {
    FShape = value;
    update();
}

void TShapeWithTransparentBorder::SetPenColor(TColor value) {
    FPenColor = value;
    update();
}

void TShapeWithTransparentBorder::SetPenWidth(int value) {
    FPenWidth = std::max(0, value);
    update();
}

void TShapeWithTransparentBorder::SetBrushColor(TColor value) {
    FBrushColor = value;
    update();
}

void TShapeWithTransparentBorder::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRect bounds = rect();
    if (FShape == TShapeType::stSquare || FShape == TShapeType::stRoundSquare ||
        FShape == TShapeType::stCircle) {
        // The largest centred square: a 100 x 60 widget gives side 60 at x = 20, y = 0.
        const int side = std::min(width(), height());
        bounds = QRect((width() - side) / 2, (height() - side) / 2, side, side);
    }
    const QColor pen = ToQColor(FPenColor);
    const QColor brush = ToQColor(FBrushColor);
    if (FShape == TShapeType::stRectangle || FShape == TShapeType::stSquare) {
        for (int ring = 0; ring < FPenWidth; ++ring) {
            const QRect outline = bounds.adjusted(ring, ring, -ring, -ring);
            painter.fillRect(outline.x(), outline.y(), outline.width(), 1, pen);
            painter.fillRect(outline.x(), outline.bottom(), outline.width(), 1, pen);
            painter.fillRect(outline.x(), outline.y(), 1, outline.height(), pen);
            painter.fillRect(outline.right(), outline.y(), 1, outline.height(), pen);
        }
        // One more than the outline, which leaves the bare ring: at 65 x 65 with pen 1 the outline
        // takes pixel 0, pixel 1 stays unpainted and the brush fills 2 to 62.
        const int inset = FPenWidth + 1;
        painter.fillRect(bounds.adjusted(inset, inset, -inset, -inset), brush);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on either side of its path, so moving the path in by half the width keeps
    // it inside the bounds.
    const qreal half = FPenWidth / 2.0;
    const QRectF inner = QRectF(bounds).adjusted(half, half, -half, -half);
    // Qt draws a pen of width 0 as a one-pixel line, so having no outline takes NoPen.
    painter.setPen(FPenWidth > 0 ? QPen(pen, FPenWidth) : QPen(Qt::NoPen));
    painter.setBrush(brush);
    if (FShape == TShapeType::stEllipse || FShape == TShapeType::stCircle) {
        painter.drawEllipse(inner);
    } else {
        const qreal radius = std::min(bounds.width(), bounds.height()) / 4.0;
        painter.drawRoundedRect(inner, radius, radius);
    }
}
