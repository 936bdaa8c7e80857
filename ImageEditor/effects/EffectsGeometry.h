#pragma once
// Turns, flips, rotation by any angle and the proportional fit of the editor. Pictures are made 24 bits;
// a stop request leaves the rest of the destination as it was. Any thread, distinct pictures.
// The right-angle turns share their pixel mapping with the in-place Rotate90/180/270 of uBitmapUtils
// (TurnBitmap); these take a progress that counts the last quarter of the rotate tool's work:
// round((row * 0.25 / height + 0.75) * 100) after source rows that are multiples of 50.

#include "uEffectTypes.h"

#include "uColor.h"

#include <QImage>

void RotateCopy90(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {}); // clockwise
void RotateCopy180(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
void RotateCopy270(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
void FlipHorizontal(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
void FlipVertical(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});

// Degrees, positive clockwise on the screen. Whole multiples of 360 up to 720 (and -360) copy; whole 90,
// 180 and 270 turn exactly; every other angle goes through RotateImageAnyAngle.
void RotateImage(QImage& source, QImage& dest, TColor background, double angle,
                 const TEffectProgressCallback& progress = {});
// The bounding box of the turned picture, filled with the background; each pixel takes the source pixel
// under its centre (nearest, no blending).
void RotateImageAnyAngle(QImage& source, QImage& dest, TColor background, double angle,
                         const TEffectProgressCallback& progress = {});

// Scales width x height to touch the box, enlarging or reducing; a zero side gives 0 x 0.
void ProportionalFit(int maxWidth, int maxHeight, int& width, int& height);
