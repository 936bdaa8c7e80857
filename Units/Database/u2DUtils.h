#pragma once
// Rectangle routines of the face layers. A TRect is Left, Top, Right, Bottom with Right and Bottom
// exclusive (a point on them lies outside), unlike QRect. Pure: safe from any thread.

#include <QtGlobal>

#include <cstdint>

struct TRect {
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;
    bool operator==(const TRect&) const = default;
};

qint32 RectWidth(const TRect& r);
qint32 RectHeight(const TRect& r);
// (Bottom - Top) x (Right - Left), in floating point so large rectangles do not overflow.
double RectSquare(const TRect& r);
// Left <= Right and Top <= Bottom, by swapping.
TRect NormalizeRect(const TRect& r);
TRect MoveRect(const TRect& r, qint32 dx, qint32 dy);
// Both corners of inner inside outer: inner's Right and Bottom must be strictly less than outer's.
bool RectInRect(const TRect& outer, const TRect& inner);
// 0 when inner is neither inside outer nor equal to it; 100 for an empty outer; else the share of
// outer's area that inner covers, in percent, rounded to nearest (ties to even).
uint8_t RectInRectPercent(const TRect& outer, const TRect& inner);
// The share of b's area that the overlap of a and b covers, in percent, both normalised first; 0
// when they do not overlap.
uint8_t RectIntersectWithRectPercent(const TRect& a, const TRect& b);
