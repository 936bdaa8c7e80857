#pragma once
// The separable Gaussian blur of 24-bit pictures: rows first, then columns, with a kernel trimmed to the
// smallest size whose cut-off tails weigh less than one granule. Weights are single precision, sums
// double, and a channel is the truncated sum clamped to 0..255; every build gives the same bytes (the
// loops vectorise across pixels, each pixel's sum taken in the same order). Any thread, distinct
// pictures.

#include "uEffectTypes.h"

#include "Zarvik.Graphics.Types.h"

#include <QImage>

#include <array>

constexpr int MaxKernelSize = 100;

struct TKernel {
    int Size = 1; // the offsets -Size..Size are used
    // Offset j at index j + MaxKernelSize.
    std::array<float, 2 * MaxKernelSize + 1> Weights{};
    float Weight(int offset) const { return Weights[offset + MaxKernelSize]; }
};

// Tests: false takes the plain loops where the processor has AVX2 (the bytes are the same).
void GBlurUseVectorUnits(bool use);

void MakeGaussianKernel(TKernel& kernel, double radius, double maxData, double dataGranularity);
// Blurs pixels 0..lastIndex of the row in place through the work row (at least as long).
void BlurRow(Zarvik::TRGB* row, int lastIndex, const TKernel& kernel, Zarvik::TRGB* work);
// In place. Throws Exception "GBlur может работать только с 24-битными изображениями" for a picture
// that is not 24 bits. Progress round(x * scale / width) + base at columns x that are multiples of
// max(1, width div 50); a stop request ends the column pass.
void GBlur(int progressBase, double progressScale, QImage& bitmap, double radius,
           const TEffectProgressCallback& progress = {});
void GBlurDefault(QImage& bitmap, double radius, const TEffectProgressCallback& progress = {});
// The same on the given rows of the picture ("GBlur can work only with 24-bit images" otherwise).
void GBlurRows(int progressBase, double progressScale, QImage& bitmap, const Zarvik::PARGBArray& rows,
               double radius, const TEffectProgressCallback& progress = {});
