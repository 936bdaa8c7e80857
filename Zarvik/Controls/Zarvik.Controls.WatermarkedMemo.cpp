/*
 * Paints a hint over the viewport of an empty, unfocused memo in place of the normal content. The
 * decision rests on the cached FEmpty and the focus, so each change to either schedules a viewport
 * repaint. The colours come from the helpers shared with the watermarked edit.
 */
#include "Zarvik.Controls.WatermarkedMemo.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"

#include <QPainter>

namespace Zarvik {

TWatermarkedMemo::TWatermarkedMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        FEmpty = document()->isEmpty();
        viewport()->update();
    });
    connect(&StyleServices(), &TStyleServices::StyleChanged, viewport(), qOverload<>(&QWidget::update));
}

void TWatermarkedMemo::SetWatermarkText(const QString& value) {
    FWatermarkText = value;
    viewport()->update();
}

void TWatermarkedMemo::SetColor(TColor value) {
    FColor = value;
    ApplyOwnColors();
}

void TWatermarkedMemo::SetFontColor(TColor value) {
    FFontColor = value;
    ApplyOwnColors();
}

void TWatermarkedMemo::ApplyOwnColors() {
    QPalette palette = this->palette();
    // The palette serves the normal painting of the text; the watermark does not read it but takes
    // FColor and FFontColor directly.
    palette.setColor(QPalette::Base, ToQColor(FColor));
    palette.setColor(QPalette::Text, ToQColor(FFontColor));
    setPalette(palette);
    viewport()->update();
}

bool TWatermarkedMemo::ShowsWatermark() const {
    return FEmpty && !hasFocus();
}

TColor TWatermarkedMemo::WatermarkColorNow() const {
    // Passing true lets an active style win whatever FColor is, unlike the edit, where a colour
    // other than clWindow keeps the style out.
    return WatermarkColor(WatermarkBaseColors(true, FColor, FFontColor), false);
}

void TWatermarkedMemo::paintEvent(QPaintEvent* event) {
    // The base class paints only without the watermark; with it, the background has to be filled
    // here as well.
    if (!ShowsWatermark()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QWidget* const view = viewport();
    const TEditColors base = WatermarkBaseColors(true, FColor, FFontColor);
    QPainter painter(view);
    painter.fillRect(view->rect(), ToQColor(base.Background));
    QFont font(this->font().family());
    // QFontInfo gives the resolved pixel size even for a font set in points, where
    // QFont::pixelSize() would be -1.
    font.setPixelSize(QFontInfo(this->font()).pixelSize());
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(ToQColor(WatermarkColor(base, false)));
    painter.drawText(QRect(1, 1, view->width() - 1, view->height() - 1),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, FWatermarkText);
}

void TWatermarkedMemo::focusInEvent(QFocusEvent* event) {
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}

void TWatermarkedMemo::focusOutEvent(QFocusEvent* event) {
    // Read from the document again, since a change made while signals were blocked never reached
    // the textChanged handler.
    FEmpty = document()->isEmpty();
    viewport()->update();
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace Zarvik
