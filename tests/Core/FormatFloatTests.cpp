/*
 * Pins down three ways of writing a double: by a picture, in general form with a limit on
 * significant digits, and with a fixed number of decimals. Tables drive the first two, with the C
 * locale passed explicitly so that the machine's settings don't matter. The remaining tests cover
 * locale separators, the fallback to the default locale, and how fixed decimals combine with
 * limited precision.
 */
#include "TextTestSupport.h"
#include "uFormatFloat.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct TPictureCase {
    const char* Name;
    QString Picture;
    double Value;
    QString Expected;
};

void PrintTo(const TPictureCase& c, std::ostream* out) {
    *out << c.Name;
}

class FormatFloatTest : public testing::TestWithParam<TPictureCase> {};

// The picture is added to the failure message because the case name alone doesn't show it.
TEST_P(FormatFloatTest, FollowsThePicture) {
    const TPictureCase& c = GetParam();
    EXPECT_EQ(FormatFloat(c.Picture, c.Value, QLocale::c()), c.Expected) << c.Picture.toStdString();
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatTest,
    testing::Values(
        TPictureCase{"FixedDecimals", "0.00", 2.5, "2.50"},
        TPictureCase{"Thousands", "#,##0.00", 1234567.891, "1,234,567.89"},
        TPictureCase{"ThousandsNegative", "#,##0.00", -1234.5, "-1,234.50"},
        TPictureCase{"ThousandsSmall", "#,##0", 12, "12"}, TPictureCase{"TieAwayFromZero", "0", 2.5, "3"},
        TPictureCase{"NegativeTieAwayFromZero", "0", -2.5, "-3"},
        TPictureCase{"ExactTieInFraction", "0.00", 0.125, "0.13"},
        TPictureCase{"BinaryValueBelowTie", "0.00", 2.675, "2.67"},
        TPictureCase{"CarryIntoNewDigit", "0.00", 9.999, "10.00"},
        TPictureCase{"CarryThroughGroups", "#,##0", 999999.5, "1,000,000"},
        TPictureCase{"OptionalIntegerDigit", "#.##", 0.5, ".5"},
        TPictureCase{"OptionalEverythingZero", "#.##", 0, ""},
        TPictureCase{"NoSeparatorWithoutDecimals", "0.##", 1, "1"},
        TPictureCase{"ForcedThenOptional", "0.0#", 1.25, "1.25"},
        TPictureCase{"ForcedThenOptionalShort", "0.0#", 1.5, "1.5"},
        TPictureCase{"LeadingZeros", "000", 7, "007"}, TPictureCase{"DigitsBeyondPlaces", "#", 1234, "1234"},
        TPictureCase{"FractionOnlyPicture", ".00", 1.5, "1.50"},
        TPictureCase{"SecondPointIgnored", "0.0.0", 1.25, "1.25"},
        TPictureCase{"Scientific", "0.00E+00", 12345, "1.23E+04"},
        TPictureCase{"ScientificNegativeExponent", "0.00E-00", 0.00012345, "1.23E-04"},
        TPictureCase{"ScientificSignOnlyWhenNegative", "0.00E-0", 12345, "1.23E4"},
        TPictureCase{"ScientificTwoIntegerDigits", "00.0E+0", 12345, "12.3E+3"},
        TPictureCase{"ScientificLowerCaseZero", "0.0e+0", 0, "0.0e+0"},
        TPictureCase{"ScientificRoundingCarries", "0.0E+0", 9.96, "1.0E+1"},
        TPictureCase{"QuotedLiterals", "0.00 'kg' \"#0\"", 3, "3.00 kg #0"},
        TPictureCase{"PlainLiteral", "0 %", 42, "42 %"},
        TPictureCase{"NegativeSection", "0.00;(0.00);'zero'", -1.5, "(1.50)"},
        TPictureCase{"ZeroSection", "0.00;(0.00);'zero'", 0, "zero"},
        TPictureCase{"PositiveSection", "0.00;(0.00);'zero'", 1.5, "1.50"},
        TPictureCase{"EmptyNegativeSectionUsesFirst", "0.0;;'nil'", -1.5, "-1.5"},
        TPictureCase{"RoundsToZeroUsesZeroSection", "0.0;(0.0);'nil'", -0.01, "nil"},
        TPictureCase{"RoundsToZeroHasNoSign", "0.0", -0.01, "0.0"},
        TPictureCase{"SemicolonInQuotes", "'a;b'0", 1, "a;b1"},
        TPictureCase{"EmptyPictureIsGeneral", "", 1.5, "1.5"},
        TPictureCase{"HugeValueIsGeneral", "0", 1e20, "1E20"}, TPictureCase{"NaN", "0.00", NaN, "NAN"}),
    [](const testing::TestParamInfo<TPictureCase>& info) { return info.param.Name; });

// German swaps the two marks: a point groups thousands and a comma starts the decimals.
TEST(FormatFloat, UsesTheLocaleSeparators) {
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, GermanLocale()), "1.234,50");
}

// Both functions are called without a locale here, so they must read the default one at the time
// of the call.
TEST(FormatFloat, DefaultsToTheCurrentLocale) {
    const TScopedDefaultLocale locale(GermanLocale());
    EXPECT_EQ(FormatFloat("0.0", 2.5), "2,5");
    EXPECT_EQ(FormatFloatGeneral(2.5), "2,5");
}

struct TGeneralCase {
    const char* Name;
    double Value;
    int Precision;
    QString Expected;
};

void PrintTo(const TGeneralCase& c, std::ostream* out) {
    *out << c.Name;
}

class FormatFloatGeneralTest : public testing::TestWithParam<TGeneralCase> {};

TEST_P(FormatFloatGeneralTest, IsShortest) {
    const TGeneralCase& c = GetParam();
    EXPECT_EQ(FormatFloatGeneral(c.Value, c.Precision, QLocale::c()), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatFloatGeneralTest,
    testing::Values(TGeneralCase{"Zero", 0, 15, "0"}, TGeneralCase{"NegativeZero", -0.0, 15, "0"},
                    TGeneralCase{"Integer", -2, 15, "-2"}, TGeneralCase{"Fraction", 1.5, 15, "1.5"},
                    TGeneralCase{"FifteenDigits", 1.0 / 3, 15, "0.333333333333333"},
                    TGeneralCase{"RoundsLastDigit", 2.0 / 3, 15, "0.666666666666667"},
                    TGeneralCase{"DecimalNoise", 0.1 + 0.2, 15, "0.3"},
                    TGeneralCase{"AllIntegerDigits", 123456789012345, 15, "123456789012345"},
                    TGeneralCase{"TooManyIntegerDigits", 1e15, 15, "1E15"},
                    TGeneralCase{"SmallFixed", 0.0001, 15, "0.0001"},
                    TGeneralCase{"SmallScientific", 0.00001, 15, "1E-5"},
                    TGeneralCase{"ScientificFraction", 1.5e-7, 15, "1.5E-7"},
                    TGeneralCase{"FewDigits", 1234.5, 2, "1.2E3"},
                    TGeneralCase{"Infinity", -std::numeric_limits<double>::infinity(), 15, "-INF"}),
    [](const testing::TestParamInfo<TGeneralCase>& info) { return info.param.Name; });

// The second argument limits significant digits and the third sets the decimals.
TEST(FormatFloatFixed, RoundsToPrecisionThenPadsDecimals) {
    const QLocale c = QLocale::c();
    EXPECT_EQ(FormatFloatFixed(1.5, 12, 9, c), "1.500000000");
    // Nine integer digits leave three of the twelve for the fraction, so .123456789 is cut to .123
    // and six zeros fill the rest.
    EXPECT_EQ(FormatFloatFixed(123456789.123456789, 12, 9, c), "123456789.123000000");
    // A negative value that rounds to zero must lose its sign.
    EXPECT_EQ(FormatFloatFixed(-0.0000000001, 12, 9, c), "0.000000000");
    EXPECT_EQ(FormatFloatFixed(2.5, 12, 0, c), "3");
    // 1e13 has 14 integer digits, more than the 12 allowed, so the general form replaces the fixed
    // one.
    EXPECT_EQ(FormatFloatFixed(1e13, 12, 9, c), "1E13");
}

} // namespace
