/*
 * Renders the rating strip into an off-screen buffer and turns mouse input into a rating and a
 * range. A change of rating or range is stored first, signalled next and rendered last, so a
 * handler sees the new value while the buffer still holds the old picture. RefreshBuffer composes
 * background and cells, and PaintToDC merely copies the result to the screen. A left press sets
 * both ends of the range; moves then shift the RatingRange end if CanSelectRange is on, until a
 * release or leaving the control ends the drag.
 */
#include "Zarvik.Controls.Rating.h"

#include "uIconUtils.h"
#include "uPixelFormat.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Zarvik {

namespace {

// The icon of each cell, cell 0 first.
const char* const CellIcons[TRating::CellCount] = {"TRATING_DEL", "TRATING_1", "TRATING_2",
                                                   "TRATING_3",   "TRATING_4", "TRATING_5"};
constexpr int FixedWidth = TRating::CellSize * TRating::CellCount;
constexpr int FixedHeight = TRating::CellSize;

} // namespace

// Each grey image starts as a copy of the coloured one and is converted in place, so the colour
// image has to be loaded first.
TRating::TRating(QWidget* parent) : TBaseWinControl(parent) {
    for (int i = 0; i < CellCount; ++i) {
        const QImage icon = LoadIconFromResourceEx(QString::fromLatin1(CellIcons[i]), CellSize);
        FColorImages[std::size_t(i)].LoadFromHIcon(icon, 0, 0, 0);
        FGrayImages[std::size_t(i)].LoadFromLayeredBitmap(&FColorImages[std::size_t(i)]);
        FGrayImages[std::size_t(i)].GrayScale();
    }
    FBuffer = NewBitmap(TPixelFormat::pf24bit, FixedWidth, FixedHeight);
    // Fixed: Qt holds every resize to it, shown or not.
    setFixedSize(FixedWidth, FixedHeight);
}

void TRating::SetRating(int value) {
    if (FRating == value)
        return;
    FRating = value;
    // Without range selection both ends move together, leaving exactly one cell lit. This happens
    // before the signals, so handlers read a matching pair.
    if (!FCanSelectRange)
        FRatingRange = value;
    emit OnRating(this, value);
    emit OnChange(this);
    Rerender();
}

// Unlike SetRating there is no check for an equal value: repeated calls signal and render each
// time.
void TRating::SetRatingRange(int value) {
    FRatingRange = value;
    emit OnRatingRange(this, value);
    emit OnChange(this);
    Rerender();
}

void TRating::SetIslayered(bool value) {
    if (FIslayered == value)
        return;
    FIslayered = value;
    Rerender();
}

void TRating::SetLayered(int value) {
    if (FLayered == value)
        return;
    FLayered = value;
    Rerender();
}

// Switching it off keeps the last rendered picture in the buffer; later changes are stored but not
// drawn.
void TRating::SetImageCanRegenerate(bool value) {
    FImageCanRegenerate = value;
    if (value)
        RefreshBuffer();
}

bool TRating::IsCellLit(int cell) const {
    // Both ends count, in either order: Rating 4 with RatingRange 2 lights cells 2, 3 and 4, while
    // 0 and 0 light only cell 0.
    return std::min(FRating, FRatingRange) <= cell && cell <= std::max(FRating, FRatingRange);
}

void TRating::RefreshBuffer() {
    if (!FImageCanRegenerate)
        return;
    // Counts real renders only, as calls made while rendering is disabled have already returned.
    ++FRenderCount;
    DoPaintBackground(FBuffer);
    for (int i = 0; i < CellCount; ++i) {
        const TLayeredBitmap& image =
            IsCellLit(i) ? FColorImages[std::size_t(i)] : FGrayImages[std::size_t(i)];
        // The mask wraps larger opacities instead of clamping them: 256 becomes 0 and 300 becomes
        // 44.
        if (FIslayered)
            image.DoDrawTransparent(CellSize * i, 0, uint8_t(FLayered & 0xFF), FBuffer);
        else
            image.DoDraw(CellSize * i, 0, FBuffer);
    }
}

void TRating::Rerender() {
    RefreshBuffer();
    update();
}

bool TRating::PaintToDC(QPainter& painter) {
    painter.drawImage(0, 0, FBuffer);
    return true;
}

void TRating::ColorChanged() {
    // The background is part of the buffer, so a repaint alone would still show the old colour.
    RefreshBuffer();
    update();
}

void TRating::paintEvent(QPaintEvent* event) {
    // The first paint renders afresh even if the buffer was filled earlier; later paints reuse it.
    if (!FFirstPaintDone) {
        FFirstPaintDone = true;
        RefreshBuffer();
    }
    TBaseWinControl::paintEvent(event);
}

void TRating::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    FButtonDown = true;
    SetRating(RatingAt(event->position().toPoint().x()));
    // Reads FRating back instead of the pressed cell, so a rating changed by an OnRating handler
    // carries over to the range.
    SetRatingRange(FRating);
    emit OnMouseDown(this);
}

void TRating::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // Qt keeps sending moves to the pressed control outside it: leaving ends the drag.
    if (!rect().contains(position)) {
        FButtonDown = false;
        return;
    }
    if (!FButtonDown || !FCanSelectRange)
        return;
    // Counts half cells of 8 pixels; halving again gives the cell, so x = 70 gives 8 and then a
    // range end of 4.
    const int half = position.x() / (CellSize / 2);
    if (half != 2 * FRating)
        SetRatingRange(half / 2);
}

void TRating::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    FButtonDown = false;
    // A release outside the control ends the press without a click.
    if (isEnabled() && rect().contains(event->position().toPoint()))
        emit OnClick(this);
}

void TRating::leaveEvent(QEvent* event) {
    FButtonDown = false;
    TBaseWinControl::leaveEvent(event);
}

} // namespace Zarvik
