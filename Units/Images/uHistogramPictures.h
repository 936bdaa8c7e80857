#pragma once
// Pictures of a histogram: one channel as bars, or the four channels mixed additively, each scaled to
// the bulk of its counts so that a lone spike does not flatten the rest. Pure; any thread.

#include "uColor.h"

#include <QImage>

#include <array>
#include <cstdint>

using THistogramCounts = std::array<int32_t, 256>;
using TNormalizedHistogram = std::array<double, 256>;

// The grey of the two marker lines at the first and the last effective level.
constexpr TColor HistogramMarkerColor = 0x888888;
// A level counts as effective above this share of the channel's scale.
constexpr double HistogramEffectiveShare = 0.05;

// Each count divided by a robust maximum: the first count (in level order, growing) that more than
// five other levels exceed half of, else the largest count. Values above 1 are isolated spikes. An
// empty histogram gives all zeros.
void NormalizeGistogramm(const THistogramCounts& histogram, TNormalizedHistogram& normalized);

// A 24-bit 256 x height picture on grey (128, 128, 128): one bar per level in `color`, and marker lines
// at the first and last level above the effective share (both 0 when none is).
void DrawGistogrammChannel(int height, const THistogramCounts& histogram, int& minLevel, int& maxLevel,
                           QImage& bitmap, TColor color);

// A 24-bit 256 x height picture: red, green and blue bars mixed additively, the untouched pixels in
// the background colour (a system colour is resolved), marker columns at the effective range of grey.
void DrawGistogrammAll(int height, const THistogramCounts& gray, const THistogramCounts& red,
                       const THistogramCounts& green, const THistogramCounts& blue, int& minLevel,
                       int& maxLevel, QImage& bitmap, TColor backgroundColor);
