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

int FastTrunc(double x) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return ToIntSaturated(std::nearbyint(x - 0.5));
}

double FastFrac(double x) {
    return x - FastTrunc(x);
}

int FastCeil(double x) {
    const int whole = FastTrunc(x);
    return x - whole > 0 && whole < INT_MAX ? whole + 1 : whole;
}

int FastFloor(double x) {
    return ToIntSaturated(std::floor(x));
}
