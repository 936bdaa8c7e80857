#pragma once
// The picture that covers a window while another one runs modally: the window's own client area,
// blended half-way toward a colour and softened. Pure: safe from any thread.

#include <QColor>
#include <QImage>

// A 24-bit copy of the picture (Format_BGR888), each channel (colour × 128 + value × 127) >> 8,
// then smoothed in place row by row, left to right: every inner pixel becomes (2 × left +
// 2 × right + itself + the three pixels above) >> 3, so smoothed values feed the later ones.
QImage MakeShadeImage(const QImage& client, const QColor& colour);
