#pragma once
// The dashed frame the selection tools (red eye, text, insert image) draw on the view buffer. A marked
// pixel at (row, column) is darkened (each channel div 5) where (row + column) div 3 is odd and
// inverted otherwise, which gives a black-and-white dash on any picture. Any thread.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

// Marks one pixel of a 24-bit picture; nothing outside it.
void MarkFramePixel(QImage& bitmap, int x, int y);
// The rectangle's corners in either order (left(), right() the two columns): the top and bottom rows
// strictly between left and right, the left and right columns from the top row to the one above the
// bottom, each line only where it lies inside the picture. The picture is made 24 bits.
void DrawSelectionFrame(QImage& bitmap, const QRect& rect);
// Marks each point.
void MarkFramePoints(QImage& bitmap, const std::vector<QPoint>& points);
