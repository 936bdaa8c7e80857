/*
 * Checks how PackSQLList shrinks a list of value and ID entries built with AddQuery. Entries with
 * equal values are merged first, by rules that depend on the kind; ID lists that are then longer
 * than 50 are cut into blocks of 16, appended at the end. The tests take merging and splitting
 * apart first and then together.
 */
#include "UnitSQLOptimizing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Both ends are included: Range(1, 3) gives 1, 2, 3, and a first above last gives an empty list.
TArInteger Range(qint32 first, qint32 last) {
    TArInteger ids;
    for (qint32 id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

TArInteger Reversed(TArInteger ids) {
    std::reverse(ids.begin(), ids.end());
    return ids;
}

TEST(SQLOptimizing, EqualValuesMergeIntoTheFirstInOrder) {
    struct TCase {
        const char* Name;
        int Kind;
        QStringList Values;
        QList<TOneSQL> Packed;
    };
    const TCase cases[] = {
        {"equal word sets merge, the earlier value stays",
         svkKeyWords,
         {"a b", "c", "b a", "a,b", "c"},
         {{"a b", {1, 3, 4}}, {"c", {2, 5}}}},
        {"word case differs", svkKeyWords, {"a", "A"}, {{"a", {1}}, {"A", {2}}}},
        {"group sets merge whatever their order",
         svkGroups,
         {"${x}[#X#]${y}[#Y#]", "${z}[#Z#]", "${y}[#Y#]${x}[#X#]"},
         {{"${x}[#X#]${y}[#Y#]", {1, 3}}, {"${z}[#Z#]", {2}}}},
        {"link sets merge whatever their order, names and values without case",
         svkLinks,
         {"[5]{a}1;[4]{b}2;", "[5]{a}9;", "[4]{B}2;[5]{A}1;", "[5]{a}1;"},
         {{"[5]{a}1;[4]{b}2;", {1, 3}}, {"[5]{a}9;", {2}}, {"[5]{a}1;", {4}}}},
        {"another kind never merges", 5, {"a", "a"}, {{"a", {1}}, {"a", {2}}}},
        {"one entry", svkKeyWords, {"a"}, {{"a", {1}}}},
        {"no entry", svkKeyWords, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSQLList list;
        // IDs are positions counted from 1, so in the first case "a b", "b a" and "a,b" bring 1, 3
        // and 4 into one entry.
        for (int i = 0; i < c.Values.size(); ++i)
            AddQuery(list, c.Values[i], i + 1);
        PackSQLList(list, c.Kind);
        ASSERT_EQ(list.size(), c.Packed.size());
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].Value, c.Packed[i].Value) << i;
            EXPECT_EQ(list[i].IDs, c.Packed[i].IDs) << i;
            EXPECT_FALSE(list[i].Merged);
        }
    }
}

TEST(SQLOptimizing, LongListsSplitSixteenFromTheEnd) {
    struct TCase {
        const char* Name;
        int Count;
        int Kept;
        int Appended;
    };
    // Blocks of 16 are cut off while more than 50 IDs remain: 100 goes to 84, 68, 52 and 36, which
    // makes four blocks, while 66 stops at 50 after one.
    const TCase cases[] = {
        {"50 stay whole", 50, 50, 0},
        {"51 give 16", 51, 35, 1},
        {"66 leave 50 and 16", 66, 50, 1},
        {"100 leave 36 and four of 16", 100, 36, 4},
        {"120 leave 40 and five of 16", 120, 40, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const int kind : {int(svkKeyWords), 7}) {
            TSQLList list;
            // With kind 7 nothing merges, so one entry must already hold every ID.
            AddQuery(list, QStringLiteral("v"), 1);
            list[0].IDs = Range(1, c.Count);
            PackSQLList(list, kind);
            ASSERT_EQ(list.size(), 1 + c.Appended);
            EXPECT_EQ(list[0].IDs, Range(1, c.Kept));
            for (int n = 0; n < c.Appended; ++n) {
                // The IDs of a block run downwards: with 100 IDs, block 0 holds 100 to 85 and
                // block 1 holds 84 to 69.
                const qint32 last = c.Count - 16 * n;
                EXPECT_EQ(list[1 + n].IDs, Reversed(Range(last - 15, last))) << n;
                EXPECT_EQ(list[1 + n].Value, QStringLiteral("v"));
            }
        }
    }
}

TEST(SQLOptimizing, MergedEntriesSplitAfterMerging) {
    TSQLList list;
    // Odd and even IDs carry the same word set in two orders, so 66 IDs meet in one entry and pass
    // the limit of 50 only by merging. The cut block lands behind "c", at index 2.
    for (qint32 id = 1; id <= 66; ++id)
        AddQuery(list, id % 2 ? QStringLiteral("a b") : QStringLiteral("b a"), id);
    AddQuery(list, QStringLiteral("c"), 67);
    PackSQLList(list, svkKeyWords);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Value, QStringLiteral("a b"));
    EXPECT_EQ(list[0].IDs, Range(1, 50));
    EXPECT_EQ(list[1].IDs, TArInteger{67});
    EXPECT_EQ(list[2].IDs, Reversed(Range(51, 66)));
    FreeSQLList(list);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
