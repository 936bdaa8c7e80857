#pragma once
// What every routine of the editor's pixel library shares: the progress method, the shapes of the
// effect routines the effects tool registers, the row rule of progress and stopping, and the one random
// generator of the noise and scatter routines.
// Pictures are 24-bit (Format_BGR888), row 0 at the top; routines run on any thread for distinct
// pictures.

#include "uBitmapResample.h"
#include "uMath.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <random>

// A percentage 0..100 and a stop flag the receiver may set; called on the worker's thread. One type for
// resizing and effects.
using TEffectProgressCallback = TResizeProgress;

// A simple effect: source, destination (made the source's size, 24 bits), progress (may be empty).
using TBaseEffectProc = std::function<void(QImage& source, QImage& dest, const TEffectProgressCallback&)>;
// A one-slider effect; routines that need more (a seed) are bound to this shape.
using TOneParamEffectProc =
    std::function<void(QImage& source, QImage& dest, int value, const TEffectProgressCallback&)>;

// Called after each row: at rows that are multiples of 50 (row 0 included) a set callback gets
// percentOf(); true when it set the stop flag and the caller must stop after this row.
template <typename TPercent>
bool EffectRowDone(const TEffectProgressCallback& progress, int row, TPercent percentOf) {
    if (!progress || row % 50 != 0)
        return false;
    bool stop = false;
    progress(static_cast<int>(percentOf()), stop);
    return stop;
}

// The usual rule: percentage round(row * 100 / height).
bool EffectRowDone(const TEffectProgressCallback& progress, int row, int height);

// The noise and scatter routines' generator: the same numbers everywhere for a seed.
class TEffectRandom {
public:
    explicit TEffectRandom(uint32_t seed) : FEngine(seed) {}
    // Uniform in 0..n - 1: (draw * n) >> 32; 0 for n <= 1.
    int Random(int n) {
        const uint64_t draw = FEngine();
        return n <= 1 ? 0 : static_cast<int>((draw * static_cast<uint64_t>(n)) >> 32);
    }

private:
    std::mt19937 FEngine;
};
