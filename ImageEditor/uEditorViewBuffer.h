#pragma once
// Drawing the editor's picture into its view buffer: the fitted picture, or the source rectangle
// of a zoomed one, nearest-pixel, at or below 1.0 by rows, above it by Qt's unsmoothed stretch.
// Both pictures 24-bit (Format_BGR888); any thread for distinct pictures.

#include <QImage>
#include <QRect>

// The view's target and source rectangles for the picture.
struct TViewPlacement {
    QRect Target; // in the buffer
    QRect Source; // in the picture
};

// Fills the buffer black first when asked, then draws the source rectangle into the target.
void DrawPictureIntoView(QImage& buffer, const QImage& picture, const TViewPlacement& placement, double zoom,
                         bool clearFirst);
