#pragma once
// The editor's resampling filters and the filtered two-pass stretch they drive (the loader also uses it
// with Lanczos3 for thumbnails). Contributions are computed once per target column and per target row;
// source indexes past a border are mirrored back into the picture. No state; safe on any thread for
// distinct pictures.

#include "uBitmapResample.h"

#include <QImage>
#include <QString>

#include <array>

// A kernel k(x); zero at and beyond its support (Box excepted, see BoxFilter).
using TFilterFunction = float (*)(float x);

// 1 when -0.5 < x <= 0.5, else 0: one-sided on purpose, so two neighbours never both take a half pixel.
float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
// Mitchell-Netravali with B = C = 1/3.
float MitchellFilter(float x);

struct TResampleFilter {
    QString Name;
    TFilterFunction Filter;
    float Support; // half-width of the kernel
};

// The seven filters in the order of the resize tool's list, after its three plain methods: "Box",
// "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
const std::array<TResampleFilter, 7>& ResampleFilters();

// Resizes Source into Target, whose size the caller has set; both become 24-bit (Format_BGR888) and any
// alpha is dropped. Progress gets 0..100 (first half: rows of the horizontal pass, second: columns of the
// vertical one, every 50th; the rows' reports come as the target is drawn, the columns' once all of it
// is); setting cancel ends the stretch and leaves Target untouched when it comes in the first half,
// else with its columns up to the reported one drawn. Raises Exception "Source bitmap too small" for an empty
// Source, and Exception when the work picture cannot be allocated. An empty Target does nothing.
void Stretch(QImage& source, QImage& target, TFilterFunction filter, float support,
             const TResizeProgress& progress = {});

// The same over all four channels (alpha filtered like a colour, straight): both become 32-bit
// (Format_ARGB32), so a picture with transparency keeps it.
void StretchWithAlpha(QImage& source, QImage& target, TFilterFunction filter, float support,
                      const TResizeProgress& progress = {});
