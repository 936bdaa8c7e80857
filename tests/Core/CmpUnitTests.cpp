/*
 * Runs the keyword routines and the most-frequent-value routines over tables of input and expected
 * output. Text is split into words at three delimiters, and the routines that compare, add,
 * replace or delete words give results that follow from that split, with case taken into account.
 * Many calls start from a stale value, so that leftovers in the result would be noticed. The last
 * two tests count dates, numbers and flags and expect the most frequent one.
 */
#include "CmpUnit.h"
#include "uList64.h"

#include <gtest/gtest.h>

namespace {

TEST(CmpUnit, SplitWordsAtSpaceCommaAndFullStopOnly) {
    struct TCase {
        const char* Name;
        QString Text;
        QStringList Words;
    };
    const TCase cases[] = {
        {"three delimiters", "red,green. blue", {"red", "green", "blue"}},
        {"repeats kept", "red  red", {"red", "red"}},
        {"case kept", "Red red", {"Red", "red"}},
        {"tabs and line breaks stay inside", "a\tb\nc d", {"a\tb\nc", "d"}},
        {"delimiters at both ends", " ,.x. ", {"x"}},
        {"one character", "x", {"x"}},
        {"only delimiters", " ,. ", {}},
        {"empty", "", {}},
    };
    for (const TCase& c : cases) {
        QStringList list{"stale"};
        SplitWords(c.Text, list);
        EXPECT_EQ(list, c.Words) << c.Name;
    }
    // Tab and semicolon belong to words, which is why the text with a tab and a line break above
    // splits at its space alone.
    EXPECT_FALSE(IsWordChar(u' '));
    EXPECT_FALSE(IsWordChar(u','));
    EXPECT_FALSE(IsWordChar(u'.'));
    EXPECT_TRUE(IsWordChar(u'\t'));
    EXPECT_TRUE(IsWordChar(u';'));
}

// A line break turns into one space together with the blanks around it, and vanishes at the end of
// the text. Blanks with no line break beside them stay as typed, even doubled or at the ends.
TEST(CmpUnit, TypedKeyWordsKeepNoLineBreak) {
    const struct {
        const char* Typed;
        const char* Stored;
    } rows[] = {
        {"tiffword\n", "tiffword"},
        {"sea\nsun\r\nsky", "sea sun sky"},
        {"sea \n\tsun", "sea sun"},
        {" sea  sun ", " sea  sun "},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(KeyWordsOnOneLine(row.Typed), row.Stored) << row.Typed;
    EXPECT_EQ(KeyWordsOnOneLine(QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b")),
              "a b");
}

TEST(CmpUnit, JoinAndSpaceRoutines) {
    QString text = "stale";
    JoinWords({"a", "b", "c"}, text);
    EXPECT_EQ(text, "a b c");
    // The empty word adds a second space and "b  c" brings two of its own; both runs shrink to
    // one.
    JoinWords({" a", "", "b  c"}, text);
    EXPECT_EQ(text, " a b c") << "runs of spaces cut to one, a leading one kept";
    JoinWords({}, text);
    EXPECT_EQ(text, "");

    // Both routines edit the string in place, the second working on what the first left. A run at
    // either end is cut to one space, not removed.
    QString s = "  a   b c  ";
    RemoveDoubleSpaces(s);
    EXPECT_EQ(s, " a b c ");
    RemoveSpaces(s);
    EXPECT_EQ(s, "abc");
    QStringList list{" x y", "z "};
    RemoveSpacesInList(list);
    EXPECT_EQ(list, QStringList({"xy", "z"}));

    QStringList result{"stale"};
    // The second list filters the first: b is dropped and the rest stays in place.
    IntersectWords({"a", "b", "a", "c"}, {"c", "a"}, result);
    EXPECT_EQ(result, QStringList({"a", "a", "c"})) << "a's order and repeats";
    EXPECT_TRUE(IsWordInList({"a", "B"}, "B"));
    EXPECT_FALSE(IsWordInList({"a", "B"}, "b"));
}

TEST(CmpUnit, GetCommonWords) {
    struct TCase {
        const char* Name;
        QStringList Texts;
        // Words of the first text that occur in all the others, in the first text's order. A
        // repeat needs no partner: "a b a" with "a" gives "a a".
        QString Common;
    };
    const TCase cases[] = {
        {"three texts", {"a b c", "c a", "b a c"}, "a c"},
        {"one text joined by single spaces", {"x,  y.z"}, "x y z"},
        {"an empty text", {"a b", "", "a"}, ""},
        {"case matters", {"Sun sea", "sun sea"}, "sea"},
        {"repeats of the first text kept", {"a b a", "a"}, "a a"},
        {"nothing shared", {"a", "b", "a"}, ""},
    };
    for (const TCase& c : cases) {
        QString result = "stale";
        GetCommonWords(c.Texts, result);
        EXPECT_EQ(result, c.Common) << c.Name;
    }
    // No texts at all is a different case from a list with an empty text in it, which empties the
    // result in the third row.
    QString untouched = "kept";
    GetCommonWords({}, untouched);
    EXPECT_EQ(untouched, "kept") << "an empty list leaves the result";
}

// The check has to go both ways: looking for the left words on the right alone would miss the
// extra b in "a" against "a,b".
TEST(CmpUnit, WordsDifferAsSets) {
    struct TCase {
        const char* Name;
        QString A;
        QString B;
        bool Differ;
    };
    const TCase cases[] = {
        {"repeats and order ignored", "a b a", "b a", false},
        {"case matters", "a", "A", true},
        {"two empty texts", "", "", false},
        {"delimiters only", " ,", ".", false},
        {"one word more", "a b", "a", true},
        {"one word more on the right", "a", "a,b", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WordsDiffer(c.A, c.B), c.Differ) << c.Name;
}

// The old common words leave the item, then the new ones are appended, each once. When "sky"
// becomes "sky tree", the item "sky sea" shrinks to "sea" and grows to "sea sky tree", so a shared
// word moves behind the item's own words.
TEST(CmpUnit, ReplaceWordsKeepsOwnWordsThenAddsTheNew) {
    struct TCase {
        const char* Name;
        QString OldCommon;
        QString New;
        QString Item;
        QString Result;
    };
    const TCase cases[] = {
        {"removed common word comes back in the new order", "a", "a x", "b a", "b a x"},
        {"no own word kept: the new words alone, each once", "a", "x x", "a", "x"},
        {"shared word kept, edited words after", "sky", "sky tree", "sky sea", "sea sky tree"},
        {"edit to one word", "sky", "tree", "sky sun", "sun tree"},
        {"nothing new", "a", "", "a b", "b"},
        {"empty image", "", "x", "", "x"},
    };
    for (const TCase& c : cases) {
        QString item = c.Item;
        ReplaceWords(c.OldCommon, c.New, item);
        EXPECT_EQ(item, c.Result) << c.Name;
    }
}

// The returned flag tells whether a word was added, not whether the text changed: adding nothing
// to "dog " trims it to "dog" and still gives false.
TEST(CmpUnit, AddWordsAddsEachMissingWordOnce) {
    struct TCase {
        const char* Name;
        QString Words;
        QString KeyWords;
        QString Result;
        bool Added;
    };
    const TCase cases[] = {
        {"to an empty text, no leading space", "cat", "", "cat", true},
        {"to a text of one word", "cat", "dog", "dog cat", true},
        {"a repeated word comes once", "cat cat", "dog", "dog cat", true},
        {"a word already held", "dog", "dog", "dog", false},
        {"a trailing space goes first", "cat", "dog ", "dog cat", true},
        {"a text of only spaces takes the word alone", "cat", "  ", "cat", true},
        {"nothing to add keeps the text", "", "dog ", "dog", false},
        {"case matters", "Dog", "dog", "dog Dog", true},
        {"delimiters split the added words", "a,b.c", "b", "b a c", true},
    };
    for (const TCase& c : cases) {
        QString keyWords = c.KeyWords;
        EXPECT_EQ(AddWords(c.Words, keyWords), c.Added) << c.Name;
        EXPECT_EQ(keyWords, c.Result) << c.Name;
    }
}

// The remaining words are joined anew, so "a, b. c" without b becomes "a c" and loses its
// punctuation too.
TEST(CmpUnit, DeleteWordsRemovesEveryHeldWord) {
    struct TCase {
        const char* Name;
        QString KeyWords;
        QString Words;
        QString Result;
    };
    const TCase cases[] = {
        {"each occurrence goes", "a b a c", "a", "b c"},
        {"delimiters become single spaces", "a, b. c", "b", "a c"},
        {"case matters", "A a", "a", "A"},
        {"nothing held", "a b", "x", "a b"},
        {"all gone", "a", "a", ""},
    };
    for (const TCase& c : cases) {
        QString keyWords = c.KeyWords;
        DeleteWords(keyWords, c.Words);
        EXPECT_EQ(keyWords, c.Result) << c.Name;
    }
}

TEST(CmpUnit, WordListsGrowAndShrinkLikeLines) {
    QStringList list{"a", "b", "a", "c"};
    DeleteWordsFromList({"a", "x"}, list);
    EXPECT_EQ(list, QStringList({"b", "c"}));
    AddWordsToList({"c", "d", "d"}, list);
    // A word held or just added is not added again.
    EXPECT_EQ(list, QStringList({"b", "c", "d"}));
}

// A later value has to occur more often to win, not just as often: in 3, 5, 5, 3 both reach two
// and 3 stays. One true before one false gives true, and no flags at all give false.
TEST(CmpUnit, MostFrequentDateTimeAndFlag) {
    struct TCase {
        const char* Name;
        TArDateTime Values;
        TDateTime Expected;
    };
    const TCase cases[] = {
        {"second and third equal", {41000.0, 41001.5, 41001.5}, 41001.5},
        {"all different: the first", {41002.0, 41000.0, 41001.0}, 41002.0},
        {"tie: the first met", {3.0, 5.0, 5.0, 3.0}, 3.0},
        {"empty", {}, 0.0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MaxStatDate(c.Values), c.Expected) << c.Name;
        EXPECT_EQ(MaxStatTime(c.Values), c.Expected) << c.Name;
    }
    EXPECT_TRUE(MaxStatBool({true, false}));
    EXPECT_FALSE(MaxStatBool({true, false, false}));
    EXPECT_TRUE(MaxStatBool({false, true, true}));
    EXPECT_FALSE(MaxStatBool({}));
}

TEST(List64, MostFrequentValue) {
    TList64 integers;
    EXPECT_EQ(integers.MaxStatInt64(), 0);
    EXPECT_EQ(integers.MaxStatInteger(), 0);
    EXPECT_FALSE(integers.MaxStatBoolean());
    EXPECT_EQ(integers.MaxStatDateTime(), 0.0);
    for (qint32 value : {5, 7, 7, 5})
        integers.AddInteger(value);
    EXPECT_EQ(integers.MaxStatInteger(), 5) << "the first of the tied values";
    // A third 7 breaks the tie of two against two.
    integers.AddInteger(7);
    EXPECT_EQ(integers.MaxStatInteger(), 7);

    TList64 negative;
    negative.AddInteger(-2);
    // A 32-bit -2 must keep its value in 64 bits; without the sign it would read 4294967294.
    EXPECT_EQ(negative.MaxStatInt64(), -2) << "sign-extended";
    EXPECT_EQ(negative.MaxStatInteger(), -2);

    TList64 dates;
    for (TDateTime value : {41000.25, 41001.5, 41001.5, 41000.25, 41001.5})
        dates.AddDateTime(value);
    // Three against two, and the half day has to survive storing: cut to whole days the answer
    // would be 41001.
    EXPECT_EQ(dates.MaxStatDateTime(), 41001.5);

    TList64 flags;
    for (bool value : {false, true, true})
        flags.AddBoolean(value);
    EXPECT_TRUE(flags.MaxStatBoolean());
    EXPECT_EQ(flags.last(), 1) << "a flag is stored as 0 or 1";
}

} // namespace
