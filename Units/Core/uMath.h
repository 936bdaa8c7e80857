#pragma once
// Exact integer rounding, and fast rounding of coordinates for the resampling loops. FastTrunc rounds
// x - 0.5 to nearest with ties to even, which is the floor except that an odd integer x gives x - 1 (3.0
// gives 2); the resampler relies on that and stays exact because the fraction then comes out as 1. Results
// outside the int range saturate; NaN gives the lowest int.

#include <cstdint>

int FastTrunc(double x);
// x - FastTrunc(x): in [0, 1] for ordinary arguments, exactly 1 for an odd integer.
double FastFrac(double x);
// The exact ceiling.
int FastCeil(double x);
// The exact floor.
int FastFloor(double x);

// A whole-numbered double as int, saturated at the int range; NaN gives the lowest int.
int ToIntSaturated(double wholeValue);
// To nearest, ties to even (the default rounding mode), held within int.
int RoundToInt(double x);

// round(numerator / denominator) to nearest with ties to even, exactly; denominator not 0.
int64_t RoundRatio(int64_t numerator, int64_t denominator);
