/*
 * Decides what lies behind a self-drawn control and tells the control when that may have changed.
 * DoPaintBackground picks a flat colour or the parent's pixels, depending on the style in use and
 * the kind of parent. Colour, style and palette changes lead by default to the ColorChanged hook,
 * where a derived control can render its buffer again. Painting itself is left to PaintToDC.
 */
#include "Zarvik.Controls.Base.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QStackedWidget>
#include <QTabWidget>

namespace Zarvik {

namespace {

// Compared as text by inherits(), so it must equal the class's full meta-object name; a mismatch
// raises no error, the list is just not recognised.
const char* const WebLinkListClass = "Zarvik::TWebLinkList";

// A link list's elements sit on its scroll area's content widget, inside the viewport.
QWidget* WebLinkListOfElementParent(QWidget* parent) {
    QWidget* const viewport = parent ? parent->parentWidget() : nullptr;
    QWidget* const list = viewport ? viewport->parentWidget() : nullptr;
    return list && list->inherits(WebLinkListClass) ? list : nullptr;
}

bool IsTabPage(const QWidget* parent) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is two levels above
    // the page. The parent passed in must not be null.
    const QWidget* const stack = parent->parentWidget();
    return qobject_cast<const QStackedWidget*>(stack) && stack->parentWidget() &&
           qobject_cast<const QTabWidget*>(stack->parentWidget());
}

void FillColor(QImage& canvas, TColor color) {
    canvas.fill(ToQColor(color));
}

} // namespace

TBaseWinControl::TBaseWinControl(QWidget* parent) : QWidget(parent) {
    // The control paints every pixel itself: the erase is swallowed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, [this] { StyleChanged(); });
}

void TBaseWinControl::SetDisableStyles(bool value) {
    if (FDisableStyles == value)
        return;
    FDisableStyles = value;
    StyleChanged();
}

bool TBaseWinControl::UseStyleColors() const {
    return StyleServices().Enabled() && !FDisableStyles;
}

TColor TBaseWinControl::Color() const {
    if (!FParentColor || !parentWidget())
        return FColor;
    QWidget* const list = WebLinkListOfElementParent(parentWidget());
    return WidgetColor(list ? list : parentWidget());
}

void TBaseWinControl::SetColor(TColor value) {
    FParentColor = false;
    if (FColor == value)
        return;
    FColor = value;
    ColorChanged();
    // Children with ParentColor set take their Color() from this control, so a change here changes
    // what they show as well.
    for (auto* child : findChildren<TBaseWinControl*>(Qt::FindDirectChildrenOnly))
        if (child->ParentColor())
            child->ColorChanged();
}

void TBaseWinControl::SetParentColor(bool value) {
    if (FParentColor == value)
        return;
    FParentColor = value;
    ColorChanged();
}

void TBaseWinControl::DoPaintBackground(QImage& canvas) {
    QWidget* const parent = parentWidget();
    if (!UseStyleColors()) {
        // Without a style, the parent's pixels are used just for these three kinds of parent, and
        // only with ParentBackground set; otherwise the control gets its flat Color().
        const bool showsParent = parent && (IsTabPage(parent) || WebLinkListOfElementParent(parent) ||
                                            qobject_cast<QGroupBox*>(parent));
        if (FParentBackground && showsParent)
            DrawParentBackground(this, canvas);
        else
            FillColor(canvas, Color());
        return;
    }
    if (parent && parent->isWindow()) {
        FillColor(canvas, StyleServices().GetSystemColor(clBtnFace));
        return;
    }
    // Text is drawn without a background, so what lies under the control is all there is to draw.
    if (parent)
        DrawParentBackground(this, canvas);
}

bool TBaseWinControl::PaintToDC(QPainter&) {
    return false;
}

void TBaseWinControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintToDC(painter);
}

void TBaseWinControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt passes a parent's palette change down to its children, which is how a plain parent
    // without a Color property makes a new colour known.
    if (event->type() == QEvent::PaletteChange && FParentColor)
        ColorChanged();
}

void DrawParentBackground(QWidget* control, QImage& canvas) {
    if (control)
        StyleServices().DrawParentBackground(*control, canvas);
}

TColor WidgetColor(const QWidget* widget) {
    // A TBaseWinControl answers through its declared property, which resolves ParentColor in turn;
    // a widget without one gives an invalid value and falls through to the palette.
    const QVariant color = widget->property("Color");
    if (color.isValid() && color.canConvert<uint>())
        return TColor(color.toUInt());
    return ToTColor(widget->palette().color(QPalette::Window));
}

} // namespace Zarvik
