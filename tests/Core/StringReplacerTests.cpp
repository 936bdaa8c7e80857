/*
 * Checks how TStringReplacer replaces several patterns in one text. Patterns are matched against
 * the unchanged source in the order they were added, and a match that overlaps an earlier one is
 * dropped, so the order of the AddPattern calls decides the result. A table drives one
 * parameterized test through these rules. Two more tests look at the list of matches and at the
 * case flag.
 */
#include "TextTestSupport.h"
#include "uStringReplacer.h"

#include <gtest/gtest.h>

namespace {

struct TReplacerCase {
    // Becomes part of the test name, so it must be unique and hold only ASCII letters, digits and
    // underscores.
    const char* Name;
    QString Source;
    QList<TStringReplaceItem> Patterns;
    bool CaseSensitive;
    QString Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TReplacerCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const TReplacerCase& c, std::ostream* out) {
    *out << c.Name;
}

class StringReplacerTest : public testing::TestWithParam<TReplacerCase> {};

TEST_P(StringReplacerTest, Replaces) {
    const TReplacerCase& c = GetParam();
    TStringReplacer replacer(c.Source);
    replacer.SetCaseSensitive(c.CaseSensitive);
    for (const auto& p : c.Patterns)
        replacer.AddPattern(p.FindText, p.ReplaceText);
    EXPECT_EQ(replacer.GetResult(), c.Expected);
}

// With BC added before AB, ABC gives Ax: BC takes positions 1 and 2, so AB at 0 overlaps it and is
// dropped. The other order gives yC. Ignoring case must not change lengths: if ß were folded to
// ss, the MM of "Straße MM" would be found at 8 instead of 7. An empty search text is ignored,
// while an empty replacement deletes the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringReplacerTest,
    testing::Values(
        TReplacerCase{
            "AdjacentTokensBothApply", "YYYYMMDD", {{"YYYY", "2024"}, {"MM", "05"}}, false, "202405DD"},
        TReplacerCase{"InnerPatternDropped", "MM", {{"MM", "05"}, {"M", "5"}}, false, "05"},
        TReplacerCase{"ReplacementNotReplacedAgain", "AB", {{"A", "B"}, {"B", "C"}}, false, "BC"},
        TReplacerCase{"OverlapFromTheLeftDropped", "ABC", {{"BC", "x"}, {"AB", "y"}}, false, "Ax"},
        TReplacerCase{"OverlapFromTheRightDropped", "ABC", {{"AB", "y"}, {"BC", "x"}}, false, "yC"},
        TReplacerCase{"OuterPatternAfterInnerDropped", "xMMx", {{"M", "5"}, {"MM", "05"}}, false, "x55x"},
        TReplacerCase{"EveryOccurrence", "D-D-DD", {{"DD", "09"}, {"D", "9"}}, false, "9-9-09"},
        TReplacerCase{
            "CaseInsensitiveByDefault", "yyyy/Mm", {{"YYYY", "2024"}, {"mm", "05"}}, false, "2024/05"},
        TReplacerCase{"CaseSensitive", "yyyy/MM", {{"YYYY", "2024"}, {"MM", "05"}}, true, "yyyy/05"},
        TReplacerCase{"SharpSKeepsPositions", "Straße MM", {{"MM", "05"}}, false, "Straße 05"},
        TReplacerCase{"SharpSIsNotSS", "Strasse Straße", {{"ß", "ss"}}, false, "Strasse Strasse"},
        TReplacerCase{"NonAsciiCaseFolded", "ÉTÉ été", {{"été", "x"}}, false, "x x"},
        TReplacerCase{
            "LongerAndShorterReplacements", "a-b-a", {{"a", "long"}, {"b", ""}}, false, "long--long"},
        TReplacerCase{"EmptyFindIgnored", "abc", {{"", "x"}, {"b", "B"}}, false, "aBc"},
        TReplacerCase{"NoPatterns", "abc", {}, false, "abc"},
        TReplacerCase{"EmptySource", "", {{"a", "b"}}, false, ""},
        TReplacerCase{"SurrogatePairs",
                      QString::fromUtf8("\xF0\x9F\x93\xB7 MM \xF0\x9F\x93\xB7"),
                      {{"MM", "05"}},
                      false,
                      QString::fromUtf8("\xF0\x9F\x93\xB7 05 \xF0\x9F\x93\xB7")},
        TReplacerCase{"NonBmpLetterCaseFolded",
                      QString::fromUtf8("\xF0\x90\x90\x80"), // Deseret capital
                      {{QString::fromUtf8("\xF0\x90\x90\xA8"), "x"}},
                      false,
                      "x"}), // its small letter
    [](const testing::TestParamInfo<TReplacerCase>& info) { return info.param.Name; });

TEST(StringReplacer, FindOccurrencesKeepsOrderFoundAndSourceTexts) {
    TStringReplacer replacer("dd.MM.yyyy");
    replacer.AddPattern("YYYY", "2024");
    replacer.AddPattern("dd", "31");
    replacer.AddPattern("D", "?");
    // Matches come in pattern order, not in text order: YYYY at 6 precedes dd at 0. Both places
    // where D fits lie inside dd and are dropped, and MM has no pattern and stays.
    const auto found = replacer.FindOccurrences();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].FindText, "YYYY");
    EXPECT_EQ(found[0].ReplaceText, "2024");
    EXPECT_EQ(found[0].Position, 6);
    EXPECT_EQ(found[1].FindText, "dd");
    EXPECT_EQ(found[1].Position, 0);
    EXPECT_EQ(replacer.GetResult(), "31.MM.2024");
}

TEST(StringReplacer, FlagDefaultsToCaseInsensitiveAndResultIsRepeatable) {
    TStringReplacer replacer("Aa");
    EXPECT_FALSE(replacer.CaseSensitive());
    replacer.AddPattern("a", "b");
    EXPECT_EQ(replacer.GetResult(), "bb");
    EXPECT_EQ(replacer.GetResult(), "bb");
    // The flag takes effect when the result is made, so it also governs patterns added before the
    // change.
    replacer.SetCaseSensitive(true);
    EXPECT_EQ(replacer.GetResult(), "Ab");
}

} // namespace
