#pragma once
// The transparency of the picture being edited. The tools work on 24-bit pixels; the alpha rides
// beside them as an 8-bit plane, in the history's pictures (32-bit when the picture has any) and in
// the editor, and follows each step: kept by a step that only repaints, moved by one that cuts,
// turns or scales. Pure; any thread.

#include <QImage>

#include <functional>

// The picture's alpha as an 8-bit plane; null when it has none or every pixel is opaque.
QImage AlphaOf(const QImage& picture);
// The 24-bit picture with that alpha (32-bit, straight); the picture as it is when the alpha is null
// or of another size.
QImage WithAlpha(const QImage& picture, const QImage& alpha);
// The alpha put through a routine that moves 24-bit pixels (a turn, a flip, a scale, a cut): it is
// handed the plane as a grey picture and its result's grey read back. Null when the routine gives
// nothing.
QImage MovedAlpha(const QImage& alpha, const std::function<QImage(const QImage& grey)>& routine);
