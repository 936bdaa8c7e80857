/*
 * Checks string helpers that cut, split, join, filter and convert text, and an ordering that looks
 * at the numbers inside strings. For that ordering ExtractNumberPart finds the digits,
 * CompareWithNumbers weighs two texts by them, and SortWithNumbers has to put whole lists in that
 * order. Several helpers share one rule: only ASCII letters and digits are treated as letters and
 * digits. Tables of named cases cover the limits, such as empty text and positions out of range.
 */
#include "TextTestSupport.h"
#include "uStringUtils.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

template <class T> struct TCase {
    const char* Name;
    T Input;
    QString Expected;
};

TEST(StringUtils, UpperCaseFirstLetter) {
    // Only a to z is raised, so a leading é or digit leaves the text as it is.
    const TCase<QString> cases[] = {
        {"Lower", "january", "January"}, {"AlreadyUpper", "May", "May"}, {"Empty", "", ""},
        {"NonAsciiStays", "éte", "éte"}, {"DigitStays", "1st", "1st"},   {"OnlyFirst", "ab cd", "Ab cd"},
        {"SingleLetter", "z", "Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpperCaseFirstLetter(c.Input), c.Expected) << c.Name;
}

TEST(StringUtils, LeftString) {
    // A count beyond the length gives the whole text and a negative one an empty text, so callers
    // need no range check.
    const TCase<qsizetype> cases[] = {
        {"Shorter", 3, "Lum"}, {"Exact", 7, "Lumoria"}, {"Longer", 99, "Lumoria"},
        {"Zero", 0, ""},       {"Negative", -2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeftString("Lumoria", c.Input), c.Expected) << c.Name;
    EXPECT_EQ(LeftString("", 3), "");
}

TEST(StringUtils, StringFromIsOneBased) {
    // Position 4 skips three characters. A position below 1 acts as 1, and one past the end gives
    // an empty text.
    const TCase<qsizetype> cases[] = {
        {"First", 1, "Lumoria"},     {"Middle", 4, "oria"},  {"Last", 7, "a"},
        {"JustBeyond", 8, ""},       {"FarBeyond", 100, ""}, {"BelowOne", 0, "Lumoria"},
        {"Negative", -5, "Lumoria"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringFrom("Lumoria", c.Input), c.Expected) << c.Name;
}

TEST(StringUtils, SplitStringToList) {
    struct TSplitCase {
        const char* Name;
        QString Text;
        QString Delimiter;
        QStringList Expected;
    };
    // A delimiter ends a part instead of standing between two, so "a;" is one part and ";" is one
    // empty part, while an empty text has none. An empty delimiter leaves the text whole.
    const TSplitCase cases[] = {
        {"EmptyPartsKept", "a;;b", ";", {"a", "", "b"}},
        {"TrailingDelimiter", "a;", ";", {"a"}},
        {"LeadingDelimiter", ";a", ";", {"", "a"}},
        {"OnlyDelimiter", ";", ";", {""}},
        {"NoDelimiter", "abc", ";", {"abc"}},
        {"EmptyText", "", ";", {}},
        {"LongDelimiter", "x, y, , z", ", ", {"x", "y", "", "z"}},
        {"EmptyDelimiter", "abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        // Starts filled to show that the split replaces the old contents, whereas
        // StringArrayToList appends.
        QStringList list{"stale"};
        SplitStringToList(c.Text, c.Delimiter, list);
        EXPECT_EQ(list, c.Expected) << c.Name;
    }
}

TEST(StringUtils, JoinAndAppend) {
    const QStringList items{"a", "", "b"};
    EXPECT_EQ(JoinStrings(items, ", "), "a, , b");
    EXPECT_EQ(JoinList(items, ";"), "a;;b");
    EXPECT_EQ(JoinList({}, ";"), "");
    EXPECT_EQ(JoinList({"one"}, ";"), "one");

    QStringList list{"x"};
    StringArrayToList(list, {"y", "z"});
    EXPECT_EQ(list, QStringList({"x", "y", "z"}));
}

TEST(StringUtils, RemoveStringsEqualTo) {
    // Each call works on what the previous one left. Whole strings are compared, so "photos"
    // survives "photo", and Ö does not match o.
    QStringList list{"Photo", "photo", "PHOTO", "photos", "other"};
    RemoveStringsEqualTo(list, "photo", true);
    EXPECT_EQ(list, QStringList({"Photo", "PHOTO", "photos", "other"}));
    RemoveStringsEqualTo(list, "pHoTo", false);
    EXPECT_EQ(list, QStringList({"photos", "other"}));
    RemoveStringsEqualTo(list, "ÖTHER", false);
    EXPECT_EQ(list, QStringList({"photos", "other"}));
    RemoveStringsEqualTo(list, "OTHER", false);
    EXPECT_EQ(list, QStringList({"photos"}));
}

TEST(StringUtils, IsNumberString) {
    // An empty text passes, so a caller that needs at least one digit has to test for emptiness as
    // well.
    EXPECT_TRUE(IsNumberString(""));
    EXPECT_TRUE(IsNumberString("0123456789"));
    EXPECT_FALSE(IsNumberString("12a"));
    EXPECT_FALSE(IsNumberString("-1"));
    EXPECT_FALSE(IsNumberString(" 1"));
    EXPECT_FALSE(IsNumberString(QString::fromUtf8("١٢"))); // Arabic-Indic digits are not ours
}

TEST(StringUtils, ExtractNumberPart) {
    // Without an ASCII digit the whole text comes back, so a result is not always a number.
    const TCase<QString> cases[] = {
        {"Middle", "IMG_0042.jpg", "0042"},
        {"FirstRunOnly", "a12b34", "12"},
        {"Leading", "2024-05", "2024"},
        {"NoDigitGivesText", "abc", "abc"},
        {"Empty", "", ""},
        {"AllDigits", "123", "123"},
        {"NonAsciiDigitsAreText", "x١٢", "x١٢"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractNumberPart(c.Input), c.Expected) << c.Name;
}

TEST(StringUtils, CompareWithNumbersByNumberParts) {
    // Once either text has a number part, both are compared as numbers. A number part has no sign,
    // so values lie between 0 and 2147483647 and their difference fits an int, as the last two
    // checks show at the limits.
    EXPECT_LT(CompareWithNumbers("IMG2", "IMG10"), 0);
    EXPECT_GT(CompareWithNumbers("IMG10", "IMG2"), 0);
    EXPECT_EQ(CompareWithNumbers("IMG007", "DSC7"), 0);     // only the numbers count
    EXPECT_EQ(CompareWithNumbers("IMG10", "IMG2"), 8);      // the difference itself
    EXPECT_LT(CompareWithNumbers("", "a1"), 0);             // empty is a number part worth 0
    EXPECT_EQ(CompareWithNumbers("a0", "abc"), 0);          // a text without digits counts 0
    EXPECT_EQ(CompareWithNumbers("x99999999999", "x0"), 0); // beyond 32 bits counts 0
    EXPECT_EQ(CompareWithNumbers("2147483647", "0"), 2147483647);
    EXPECT_EQ(CompareWithNumbers("0", "2147483647"), -2147483647);
}

TEST(StringUtils, CompareWithNumbersFallsBackToTextOrder) {
    // With no digits on either side, the texts themselves decide.
    EXPECT_LT(CompareWithNumbers("abc", "abd"), 0);
    EXPECT_GT(CompareWithNumbers("abd", "abc"), 0);
    EXPECT_EQ(CompareWithNumbers("same", "same"), 0);
    EXPECT_NE(CompareWithNumbers("abc", "ABC"), 0); // case counts
}

TEST(StringUtils, SortWithNumbersOrdersAConsistentSet) {
    QStringList list{"IMG10", "IMG2", "IMG1", "IMG010", "IMG33", "IMG0"};
    SortWithNumbers(list);
    // Stable: IMG10 stays before IMG010.
    EXPECT_EQ(list, QStringList({"IMG0", "IMG1", "IMG2", "IMG10", "IMG010", "IMG33"}));

    QStringList words{"pear", "apple", "fig"};
    SortWithNumbers(words);
    EXPECT_EQ(words, QStringList({"apple", "fig", "pear"}));

    QStringList none;
    SortWithNumbers(none);
    EXPECT_TRUE(none.isEmpty());
    QStringList one{"x"};
    SortWithNumbers(one);
    EXPECT_EQ(one, QStringList({"x"}));
}

TEST(StringUtils, SortWithNumbersIsStable) {
    // Enough items that a sort which is not stable would mix up equal ones.
    QStringList input;
    // Gives 30 items for each value from 0 to 3, beginning n0_a, n3_b, n2_c, n1_d. The letter
    // after the number must not affect the order.
    for (int i = 0; i < 120; ++i)
        input.append(QString("n%1_%2").arg((i * 7) % 4).arg(QChar(char16_t(u'a' + i % 26))));
    // Collecting the items value by value, in input order, gives what a stable sort has to return.
    QStringList expected;
    for (int value = 0; value < 4; ++value)
        for (const QString& item : input)
            if (ExtractNumberPart(item) == QString::number(value))
                expected.append(item);
    SortWithNumbers(input);
    EXPECT_EQ(input, expected);
}

TEST(StringUtils, SortWithNumbersSurvivesAnInconsistentSet) {
    // "a0" equals every text without digits while those order among themselves: no strict weak order.
    // Whatever order comes out, the sort must stay within the list and keep every item.
    QStringList input;
    // Every third item is "a0", because i * 7 % 3 is 0 when i is a multiple of 3. The others are
    // letter pairs, first "lr" and "wi": both equal "a0", yet "lr" comes before "wi".
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0)
            input.append(QString("a%1").arg(i * 7 % 3));
        else
            input.append(QString(QChar(char16_t(u'a' + i * 11 % 26))) + QChar(char16_t(u'a' + i * 17 % 26)));
    }
    QStringList sorted = input;
    SortWithNumbers(sorted);
    ASSERT_EQ(sorted.size(), input.size());
    QStringList a = input;
    QStringList b = sorted;
    // Plain text order is consistent, so the two sorted copies are equal exactly when no item was
    // lost or doubled.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

} // namespace

TEST(StringUtils, Windows1252BothWays) {
    // Byte 81 has no character of its own in this code page. It becomes the control character of
    // the same value, so it survives the way back.
    const QByteArray bytes = QByteArray::fromHex("41 80 81 9F A0 E9 FF");
    const QString text = FromWindows1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("A\u20AC\u0081\u0178\u00A0\u00E9\u00FF"));
    EXPECT_EQ(ToWindows1252(text), bytes);
    // The second character takes two UTF-16 units but gives a single question mark.
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("\u0416\U0001F600")), QByteArray("??")) << "missing characters";
}
