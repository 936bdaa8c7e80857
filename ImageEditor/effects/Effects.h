#pragma once
// The per-pixel colour routines of the editor: simple effects, the one-slider colour effects, channel
// histograms and the colour tool's table adjustment. Each makes both pictures 24 bits and the
// destination the source's size; a stop request leaves the rows not yet reached as they were. Colours
// are TColor values (system colours resolved). Any thread, distinct pictures.

#include "uEffectTypes.h"

#include "Zarvik.Graphics.Types.h"
#include "uColor.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

using THistogram = std::array<int32_t, 256>;

void Inverse(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
// CustomGrayScale with 100: a channel becomes (255 * L) shr 8. Not the in-place GrayScale(QImage&) of
// uBitmapUtils, which writes the luminance itself.
void GrayScale(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
// Value 0..100 (clamped) mixes each channel towards the luminance; 0 still shifts: (c * 255) shr 8.
void CustomGrayScale(QImage& source, QImage& dest, int value, const TEffectProgressCallback& progress = {});
void Sepia(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {}); // depth 20
void CustomSepia(QImage& source, QImage& dest, int depth, const TEffectProgressCallback& progress = {});
// Serpentine Floyd-Steinberg to 16 levels per channel.
void Dither(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});

// Count every pixel's level; progress round((base + scale * row / height) * 100). `stopped` tells
// whether the callback asked to stop (the histogram is then partial).
void CalcLumHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                      const TEffectProgressCallback& progress, double scale, double base);
void CalcRedHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                      const TEffectProgressCallback& progress, double scale, double base);
void CalcGreenHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                        const TEffectProgressCallback& progress, double scale, double base);
void CalcBlueHistogram(QImage& bitmap, bool& stopped, THistogram& histogram,
                       const TEffectProgressCallback& progress, double scale, double base);
// Counts, for pixels of the rectangle (clipped to the picture; right and bottom exclusive) whose red
// exceeds m = max(green, blue), red - m; `count` is how many did.
void CalcRednessHistogram(QImage& bitmap, const QRect& rect, int64_t& count, THistogram& histogram);

// Stretch levels so the brightest ones (above a small count) reach white: luminance for all channels,
// or each channel on its own.
void AutoLevels(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
void AutoColors(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});

// Noise of `amount` levels around each value, from a generator seeded with `seed`: the same seed gives
// the same picture everywhere. Colour noise draws per channel, mono noise once per pixel.
void AddColorNoise(QImage& source, QImage& dest, int amount, uint32_t seed,
                   const TEffectProgressCallback& progress = {});
void AddMonoNoise(QImage& source, QImage& dest, int amount, uint32_t seed,
                  const TEffectProgressCallback& progress = {});

// The weight, at most 1, by which a pixel takes the new colour: closeness to the base colour to the
// power `size`, times value / 100.
double ReplaceColorWeight(const Zarvik::TRGB& pixel, TColor baseColor, int value, int size);
void ReplaceColor(QImage& source, QImage& dest, TColor baseColor, TColor newColor, int value, int size,
                  const TEffectProgressCallback& progress = {});

// The colour tool: contrast about the mean luminance, brightness and per-channel gains in percent,
// over rows 0..height-1 and columns 0..width-1 (no progress). A negative luminanceSum is measured and
// stored back, so the caller measures a picture once; it is 64-bit, as a large bright picture's sum
// passes 2^31.
void ColorAdjust(const Zarvik::PARGBArray& sourceRows, const Zarvik::PARGBArray& destRows, int width,
                 int height, double contrast, int64_t& luminanceSum, int brightness, int redGain,
                 int greenGain, int blueGain);
