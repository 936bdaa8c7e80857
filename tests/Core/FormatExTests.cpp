/*
 * Checks two formatters through tables of named cases: one fills numbered placeholders from typed
 * arguments, the other prints a fraction of two integers. Each table row becomes its own test,
 * with the row's name as suffix. Separate tests cover what depends on the default locale and which
 * indexes raise an exception instead of staying in the text.
 */
#include "TextTestSupport.h"
#include "uExceptions.h"
#include "uFormatEx.h"

#include <gtest/gtest.h>

namespace {

struct TFormatExCase {
    const char* Name;
    QString Format;
    QList<TFormatArg> Args;
    QString Expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be shown as raw bytes.
void PrintTo(const TFormatExCase& c, std::ostream* out) {
    *out << c.Name;
}

class FormatExTest : public testing::TestWithParam<TFormatExCase> {};

TEST_P(FormatExTest, Formats) {
    // Doubles are written with the default locale's decimal mark; the C locale keeps it a point.
    const TScopedDefaultLocale locale(QLocale::c());
    const TFormatExCase& c = GetParam();
    EXPECT_EQ(FormatEx(c.Format, c.Args), c.Expected);
}

// A placeholder is a plain index in braces, with an optional picture after a colon that only
// doubles obey: {1:0.00} turns 2.5 into 2.50, while {0:0.00} leaves the integer 3 as it is.
// Inserted text is not scanned again, so an argument {1} comes out literally. Row names become
// test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatExTest,
    testing::Values(
        TFormatExCase{"Text", "Colors like {0}", {QString("red")}, "Colors like red"},
        TFormatExCase{"RepeatedAndOutOfOrder", "{1} of {0}, again {1}", {"a", 5}, "5 of a, again 5"},
        TFormatExCase{"UnusedArgument", "only {1}", {"a", "b"}, "only b"},
        TFormatExCase{"Integers", "{0} {1}", {-7, qint64(1) << 40}, "-7 1099511627776"},
        TFormatExCase{"Booleans", "{0}{1}", {true, false}, "10"},
        TFormatExCase{"DoubleGeneral", "{0}", {2.5}, "2.5"},
        TFormatExCase{"DoublePicture", "{1:0.00}", {"x", 2.5}, "2.50"},
        TFormatExCase{"PictureOnlyForDoubles", "{0:0.00}", {3}, "3"},
        TFormatExCase{"NotIndexesStay", "{a} {-1} {} { 0} {0 } {0x}", {"z"}, "{a} {-1} {} { 0} {0 } {0x}"},
        TFormatExCase{"InsertedTextNotRescanned", "{0}{1}", {"{1}", "x"}, "{1}x"},
        TFormatExCase{"BracesAroundPlaceholder", "{{0}}", {"a"}, "{a}"},
        TFormatExCase{"UnclosedBrace", "{0} and {1", {"a"}, "a and {1"},
        TFormatExCase{"ColonAfterPlaceholder", "{0}: done", {"a"}, "a: done"},
        TFormatExCase{"NoPlaceholders", "plain", {}, "plain"}),
    [](const testing::TestParamInfo<TFormatExCase>& info) { return info.param.Name; });

TEST(FormatEx, NumbersUseTheCurrentLocale) {
    const TScopedDefaultLocale locale(GermanLocale());
    EXPECT_EQ(FormatEx("{0:0.00} / {1}", {2.5, 0.25}), "2,50 / 0,25");
}

// The table above leaves {-1} in the text, yet {-12} raises, and {00} raises although its value
// would be a present index. Callers therefore can't count on odd indexes being copied.
TEST(FormatEx, LongIndexRaisesTheInvalidArgumentsText) {
    try {
        FormatEx("x {12}", {"a"});
        // Reached only if nothing was thrown; it also leaves the test, skipping the checks below.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid format arguments at index 12!");
    }
    EXPECT_THROW(FormatEx("{-12}", {"a"}), Exception);
    EXPECT_THROW(FormatEx("{00}", {"a"}), Exception);
}

TEST(FormatEx, IndexWithoutArgumentRaises) {
    EXPECT_THROW(FormatEx("{0}", {}), Exception);
    // One missing argument fails the whole call, even though {0} could have been filled.
    EXPECT_THROW(FormatEx("{0} {2}", {"a", "b"}), Exception);
}

struct TFractionCase {
    const char* Name;
    qint32 A;
    qint32 B;
    QString Expected;
};

void PrintTo(const TFractionCase& c, std::ostream* out) {
    *out << c.Name;
}

class FractionTest : public testing::TestWithParam<TFractionCase> {};

TEST_P(FractionTest, Prints) {
    const TFractionCase& c = GetParam();
    EXPECT_EQ(FractionToUnicodeString(c.A, c.B), c.Expected);
}

// The sign always comes first, and whole parts are split off: 25/12 gives 2 with 1/12 left,
// printed +2(1/12). Reduction happens only when the numerator divides the denominator, so 2/250
// becomes 1/125 but 4/6 stays. The smallest qint32 is included because its magnitude, 2147483648,
// doesn't fit the type and can't be negated in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FractionTest,
    testing::Values(TFractionCase{"OneThird", 1, 3, QString::fromUtf8("+¹⁄₃")},
                    TFractionCase{"NegativeTwoThirds", -2, 3, QString::fromUtf8("-²⁄₃")},
                    TFractionCase{"WholeAndHalf", 3, 2, QString::fromUtf8("+1¹⁄₂")},
                    TFractionCase{"LargeDenominator", 1, 125, "+1/125"},
                    TFractionCase{"ReducedWhenDividing", 2, 250, "+1/125"},
                    TFractionCase{"NotReducedOtherwise", 4, 6, "+4/6"},
                    TFractionCase{"ZeroDenominator", 3, 0, ""}, TFractionCase{"ZeroNumerator", 0, 5, "+"},
                    TFractionCase{"WholeAndReducibleFraction", 10, 6, "+1(4/6)"},
                    TFractionCase{"WholeOnly", 10, 5, "+2"},
                    TFractionCase{"WholeAndWideFraction", 25, 12, "+2(1/12)"},
                    TFractionCase{"BothNegative", -3, -6, QString::fromUtf8("+¹⁄₂")},
                    TFractionCase{"NegativeDenominator", 5, -10, QString::fromUtf8("-¹⁄₂")},
                    TFractionCase{"GlyphsToNine", 8, 9, QString::fromUtf8("+⁸⁄₉")},
                    TFractionCase{"SmallestInteger", std::numeric_limits<qint32>::min(), 1, "-2147483648"}),
    [](const testing::TestParamInfo<TFractionCase>& info) { return info.param.Name; });

} // namespace
