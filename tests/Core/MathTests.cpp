/*
 * Checks fast conversions from double to int against tables, the standard library and the limits
 * of int. Truncation follows a rounding rule of its own, whereas ceiling and floor have to equal
 * the exact results. Numbers beyond the range of int end at its nearer limit.
 */
#include "uMath.h"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct TTruncCase {
    double X;
    int Trunc;
};

} // namespace

// The expected values are x - 0.5 rounded to the nearest integer, with halves going to the even
// one: 3.0 gives 2.5 and then 2, 2.0 gives 1.5 and then 2, -1.0 gives -1.5 and then -2.
TEST(FastMath, TruncRoundsHalfBelowToEven) {
    // Odd integers come out one low; the resampler depends on it.
    const TTruncCase cases[] = {{3.0, 2},    {2.0, 2},  {2.5, 2},   {2.75, 2},      {1.0, 0},      {0.0, 0},
                                {0.5, 0},    {0.99, 0}, {-0.5, -1}, {-1.0, -2},     {-2.0, -2},    {-2.5, -3},
                                {-0.25, -1}, {7.0, 6},  {8.0, 8},   {1023.5, 1023}, {1024.0, 1024}};
    for (const TTruncCase& c : cases) {
        EXPECT_EQ(FastTrunc(c.X), c.Trunc) << c.X;
        EXPECT_DOUBLE_EQ(FastFrac(c.X), c.X - c.Trunc) << c.X;
    }
    // The fraction can reach a full 1.0, because 3.0 truncates to 2.
    EXPECT_DOUBLE_EQ(FastFrac(3.0), 1.0);
    EXPECT_DOUBLE_EQ(FastFrac(2.0), 0.0);
}

TEST(FastMath, CeilAndFloorAreExact) {
    // Adding 0.5 to 0.49999999999999994 gives exactly 1.0 in a double, and 1e-300 vanishes beside
    // 0.5, so these rows catch rounding by halves. The largest rows still have results that fit an
    // int, which keeps the casts below defined.
    const double xs[] = {3.0,
                         2.1,
                         2.0,
                         2.5,
                         1.5,
                         0.5,
                         0.0,
                         -0.0,
                         -0.5,
                         -1.0,
                         -1.5,
                         -2.0,
                         -2.5,
                         -3.0,
                         0.25,
                         0.75,
                         1e-300,
                         -1e-300,
                         1e-9,
                         0.49999999999999994,
                         2.0000000000000004,
                         2.9999999999999996,
                         12345.5,
                         12345.0,
                         12346.0,
                         -12345.5,
                         1e9,
                         -1e9,
                         2147483646.5,
                         -2147483647.5};
    for (double x : xs) {
        EXPECT_EQ(FastCeil(x), static_cast<int>(std::ceil(x))) << x;
        EXPECT_EQ(FastFloor(x), static_cast<int>(std::floor(x))) << x;
    }
    EXPECT_EQ(FastCeil(3.0), 3);
    EXPECT_EQ(FastCeil(2.1), 3);
    EXPECT_EQ(FastFloor(3.0), 3);
    EXPECT_EQ(FastFloor(-0.5), -1);
}

TEST(FastMath, OutOfRangeSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits are written out because casting such a double to int is undefined and can't
    // supply the expected value.
    EXPECT_EQ(FastTrunc(1e12), INT_MAX);
    EXPECT_EQ(FastTrunc(-1e12), INT_MIN);
    EXPECT_EQ(FastTrunc(nan), INT_MIN);
    // The exact ceiling is 2147483648, one above INT_MAX.
    EXPECT_EQ(FastCeil(2147483647.5), INT_MAX);
    EXPECT_EQ(FastCeil(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(FastFloor(-std::numeric_limits<double>::infinity()), INT_MIN);
    EXPECT_EQ(FastFloor(nan), INT_MIN);
    EXPECT_EQ(ToIntSaturated(-7.0), -7);
}
