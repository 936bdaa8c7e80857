#pragma once
// Routines that move pixels: mosaic, wave, random scatter, fish eye and twist. Pictures are made 24 bits,
// the destination the source's size; a stop request leaves the rest as it was. Colours are TColor values
// (system colours resolved). Any thread, distinct pictures.

#include "uEffectTypes.h"

#include "uColor.h"

#include <QImage>

#include <cstdint>

// Blocks of blockWidth x blockHeight take their mean; 0 counts as 1.
void Pixels(QImage& source, QImage& dest, uint16_t blockWidth, uint16_t blockHeight,
            const TEffectProgressCallback& progress = {});
// Rows (or, horizontal, columns) shifted along a sine; uncovered places keep the background.
void Wave(QImage& source, QImage& dest, int amplitude, int frequency, bool horizontal, TColor background,
          const TEffectProgressCallback& progress = {});
// value - random(range) or value + random(range), the side drawn first.
int RandomOffset(int value, int range, TEffectRandom& random);
// Each pixel exchanged with one up to the ranges away, from a generator seeded with `seed` (the caller
// draws a fresh seed per run; the same seed gives the same picture). Places no exchange reaches, the last
// row and column among them, keep the background.
void Disorder(QImage& source, QImage& dest, int horizontalRange, int verticalRange, TColor background,
              uint32_t seed, const TEffectProgressCallback& progress = {});
// A lens about the centre, in extended precision.
void FishEye(QImage& source, QImage& dest, int strength, const TEffectProgressCallback& progress = {});
// A quarter turn counter-clockwise, lessened by distance / strength radians; single precision.
void Twist(QImage& source, QImage& dest, int strength, const TEffectProgressCallback& progress = {});
// The angle of (x, y) in single precision; x = 0 gives +-1.5707964.
float ArcTan2Single(float x, float y);
