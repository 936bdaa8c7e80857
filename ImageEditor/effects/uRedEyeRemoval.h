#pragma once
// The red-eye tool's pixel work: inside the ellipse that fills a rectangle, strongly red pixels are
// recoloured towards an eye colour, and the ellipse outline of its frame. A rectangle's left(), top(),
// right() and bottom() are its corners in either order (not clamped to the picture). The picture's
// last row and column are never changed. Any thread, distinct pictures.

#include "Zarvik.Graphics.Types.h"
#include "uColor.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

// The eye colours of the tool's list; index 5 is the custom colour, any other index black.
constexpr int RedEyeColorCount = 6;
constexpr int RedEyeCustomColorIndex = 5;
Zarvik::TRGB RedEyeColor(int index, TColor customColor);

// Strength by luminance: 255 up to 29, then round(800 / (l - 29)^(1/8)).
const std::array<int, 256>& RedEyeStrengthTable();

// `value` is the tool's level 5..100 (a lower value, a lower threshold).
void RemoveRedEye(QImage& bitmap, const QRect& rect, int value, TColor customColor, int colorIndex);

// The points of the frame's ellipse that lie inside the picture (never its last row or column), for
// the rectangle with its corners in either order.
std::vector<QPoint> RedEyeEllipsePoints(const QRect& rect, QSize bitmap);
