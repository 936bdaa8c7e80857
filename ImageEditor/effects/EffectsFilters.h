#pragma once
// Neighbourhood filters of the editor: emboss, smoothing, sharpening, the diagonal blur and the 5 x 5
// integer matrix filter with its presets. Pictures are made 24 bits, the destination the source's size;
// a stop request leaves the rows not yet reached as they were. Any thread, distinct pictures.

#include "uEffectTypes.h"

#include "Zarvik.Graphics.Types.h"

#include <QImage>

#include <array>

// Weights in rows, index 5 * (dy + 2) + (dx + 2); 12 is the centre. A divisor of 0 counts as 1.
struct TMatrix5x5 {
    std::array<int, 25> Weights{};
    int Divisor = 0;
};

constexpr int MatrixPresetCount = 13;
// The preset names, in their numbers' order, as the custom effect lists them.
extern const char* const MatrixPresetNames[MatrixPresetCount];
// Clears the matrix and loads preset 0..12; another number leaves it cleared.
void LoadMatrixPreset(int number, TMatrix5x5& matrix);

// Each channel ((255 - P) + c) shr 1 with P three pixels right and one down; the last row and the last
// three columns stay copies.
void Emboss(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
void Smoothing(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
// In place, the mean of the four direct neighbours as they are at that moment, over the rectangle's
// columns left..right and rows top..bottom (inclusive), kept off the picture's outer ring.
void SmoothRect(QImage& bitmap, int left, int top, int right, int bottom,
                const TEffectProgressCallback& progress = {});
// Unsharp by the four direct neighbours; alpha in the open interval 1..6. Throws Exception
// "Bitmap must be at least 3x3" or "Alpha must be >1 and <6" before writing anything.
void Sharpen(QImage& source, QImage& dest, float alpha, const TEffectProgressCallback& progress = {});
// In place over a copy: the mean of the four diagonal points `amount` away (mirrored at the edges and
// kept inside the picture), reading the partly blurred picture.
void SplitBlur(QImage& source, QImage& dest, int amount, const TEffectProgressCallback& progress = {});
// Rows of two distinct pictures of (lastColumn + 1) x (lastRow + 1) pixels. Row 0, column 0 and
// neighbours beyond the last ones are never read: the centre pixel stands in for them. Progress
// round(progressScale * y / height) + progressBase.
void MatrixFilter(int progressBase, double progressScale, const Zarvik::PARGBArray& sourceRows,
                  const Zarvik::PARGBArray& destRows, int lastColumn, int lastRow, const TMatrix5x5& matrix,
                  const TEffectProgressCallback& progress = {});
