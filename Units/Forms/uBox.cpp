/*
 * Paints a panel with bevels, a border and a highlighted state, and keeps the web links on it in
 * matching colours. The setters store a value and request a repaint; paintEvent then draws the
 * image that Render composes from the outside inwards. One rectangle is passed through the steps
 * and shrinks with each, so their order defines the geometry.
 */
#include "uBox.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "uPixelFormat.h"

#include <QPainter>

#include <algorithm>

using namespace Zarvik;

namespace {

struct TBoxColors {
    TColor Fill;
    TColor EdgeHighlight;
    TColor EdgeShadow;
};

// Starts from the given colour and the system edge colours. An enabled style replaces each of them
// separately, and a role for which it returns clNone keeps its start value.
TBoxColors BoxColors(TColor color) {
    TBoxColors colors{color, clBtnHighlight, clBtnShadow};
    const TStyleServices& services = StyleServices();
    if (!services.Enabled())
        return colors;
    const auto take = [&services](TPanelColor role, TColor& target) {
        const TColor color = services.GetPanelColor(role);
        if (color != clNone)
            target = color;
    };
    take(TPanelColor::Fill, colors.Fill);
    take(TPanelColor::EdgeHighlight, colors.EdgeHighlight);
    take(TPanelColor::EdgeShadow, colors.EdgeShadow);
    return colors;
}

void DrawBevel(QImage& canvas, QRect& rect, TBevelCut bevel, const TBoxColors& colors, int width) {
    if (bevel == TBevelCut::bvNone)
        return;
    // Lowered and raised differ only in which edge gets the shadow; any other value except bvNone
    // is drawn raised.
    if (bevel == TBevelCut::bvLowered)
        Frame3D(canvas, rect, colors.EdgeShadow, colors.EdgeHighlight, width);
    else
        Frame3D(canvas, rect, colors.EdgeHighlight, colors.EdgeShadow, width);
}

} // namespace

// Draws one ring per pass and leaves the caller's rectangle at the area inside: 100 by 50 with
// width 2 becomes 96 by 46. It stops early once nothing is left. The bottom colour owns the upper
// right and lower left corners.
void Frame3D(QImage& canvas, QRect& rect, TColor topColor, TColor bottomColor, int width) {
    QPainter painter(&canvas);
    const QColor top = ToQColor(topColor), bottom = ToQColor(bottomColor);
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        const int left = rect.left(), right = rect.right(), upper = rect.top(), lower = rect.bottom();
        painter.setPen(top);
        painter.drawLine(left, lower, left, upper);
        painter.drawLine(left, upper, right - 1, upper);
        painter.setPen(bottom);
        painter.drawLine(right, upper, right, lower);
        painter.drawLine(right, lower, left, lower);
        rect.adjust(1, 1, -1, -1);
    }
}

TBox::TBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted: the erase is swallowed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, [this] {
        RecolorLinks();
        update();
    });
}

void TBox::SetColor(TColor value) {
    FColor = value;
    update();
}

void TBox::SetBevelOuter(TBevelCut value) {
    FBevelOuter = value;
    update();
}

void TBox::SetBevelInner(TBevelCut value) {
    FBevelInner = value;
    update();
}

void TBox::SetBevelWidth(int value) {
    // A width of 0 becomes 1, so a bevel is switched off with bvNone, not through its width.
    FBevelWidth = std::max(1, value);
    update();
}

void TBox::SetBorderWidth(int value) {
    FBorderWidth = std::max(0, value);
    update();
}

void TBox::SetParentBackground(bool value) {
    FParentBackground = value;
    update();
}

void TBox::SetIsHovered(bool value) {
    FIsHovered = value;
    RecolorLinks();
    update();
}

void TBox::SetIsSelected(bool value) {
    FIsSelected = value;
    RecolorLinks();
    update();
}

// Uses the same colours as the inside in Render; change both together, or the links stand out as
// patches. Only direct children are reached, and a link added later waits for the next call.
void TBox::RecolorLinks() {
    const TStyleServices& services = StyleServices();
    const bool lit = FIsHovered || FIsSelected;
    const TColor color =
        lit ? services.GetSystemColor(clHighlight) : services.GetStyleColor(TStyleColor::scPanel);
    const TColor font = lit ? services.GetSystemColor(clHighlightText)
                            : services.GetStyleFontColor(TStyleFont::sfPanelTextNormal);
    for (TWebLink* link : findChildren<TWebLink*>(Qt::FindDirectChildrenOnly)) {
        link->SetColor(color);
        link->SetFontColor(font);
    }
}

QImage TBox::Render() const {
    QImage canvas = NewBitmap(TPixelFormat::pf24bit, width(), height());
    // A null image cannot be painted on; paintEvent then draws nothing.
    if (canvas.isNull())
        return canvas;
    const TBoxColors colors = BoxColors(FColor);
    QRect rect = canvas.rect();
    DrawBevel(canvas, rect, FBevelOuter, colors, FBevelWidth);
    if (StyleServices().Enabled() && FParentBackground)
        rect.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    else
        Frame3D(canvas, rect, colors.Fill, colors.Fill, FBorderWidth);
    // With both bevels on, a bevel width of 1 and a border of 2, each side loses 4 pixels, so 100
    // by 50 leaves 92 by 42 to fill.
    DrawBevel(canvas, rect, FBevelInner, colors, FBevelWidth);
    if (rect.width() > 0 && rect.height() > 0) {
        const TStyleServices& services = StyleServices();
        const TColor inside = FIsHovered || FIsSelected ? services.GetSystemColor(clHighlight)
                                                        : services.GetStyleColor(TStyleColor::scPanel);
        QPainter(&canvas).fillRect(rect, ToQColor(inside));
    }
    return canvas;
}

void TBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}
