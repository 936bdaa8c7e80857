/*
 * Turns doubles and integer ratios into whole numbers. The cast from double to int happens in
 * ToIntSaturated alone, because casting a value outside the int range is undefined; RoundRatio
 * stays in integers and so loses no precision.
 */
#include "uMath.h"

#include <climits>
#include <cmath>

int ToIntSaturated(double wholeValue) {
    if (!(wholeValue > static_cast<double>(INT_MIN)))
        return INT_MIN; // NaN lands here too
    if (wholeValue >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(wholeValue);
}

int RoundToInt(double x) {
    return ToIntSaturated(std::nearbyint(x));
}

int FastTrunc(double x) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return ToIntSaturated(std::nearbyint(x - 0.5));
}

double FastFrac(double x) {
    return x - FastTrunc(x);
}

int FastCeil(double x) {
    const int whole = FastTrunc(x);
    // For 3.0 FastTrunc gives 2, and the 1 left over brings back 3.
    return x - whole > 0 && whole < INT_MAX ? whole + 1 : whole;
}

int FastFloor(double x) {
    return ToIntSaturated(std::floor(x));
}

int64_t RoundRatio(int64_t numerator, int64_t denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    int64_t quotient = numerator / denominator;
    int64_t remainder = numerator % denominator;
    // Division truncates towards zero: -7 / 2 gives -3 rest -1, turned here into -4 rest 1, a tie
    // that keeps the even -4.
    if (remainder < 0) {
        --quotient;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && (quotient % 2) != 0))
        ++quotient;
    return quotient;
}
