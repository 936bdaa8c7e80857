#pragma once
// number * numerator / denominator with a 64-bit product, rounded to nearest with halves away from zero.
// -1 when the denominator is 0 or the result does not fit in 32 bits, as the classic routine reports it.

#include <cstdint>

constexpr int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const int64_t half = divisor / 2;
    const int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result > INT32_MAX || result < -INT32_MAX)
        return -1;
    return static_cast<int>(result);
}
