/*
 * Tests link lists and their text form, in which a link is written as [type]{name}value; and a
 * list is a run of such pieces. The tests parse and print this text, then compare, delete,
 * intersect and replace links, mostly through tables of short texts. Results go into variables
 * that the caller supplies, so several tests fill these with stale data first to prove that it is
 * replaced. The last test covers a separate hex coding of strings.
 */
#include "UnitLinksSupport.h"

#include <gtest/gtest.h>

namespace {

// The default tag matters in expected lists too: ExpectLinks compares tags, so a parsed link must
// carry LinkTagCommon.
TLinkInfo Link(quint8 type, const QString& name, const QString& value, quint8 tag = LinkTagCommon) {
    return TLinkInfo{type, name, value, tag};
}

void ExpectLinks(const TLinksInfo& actual, const TLinksInfo& expected, const char* name) {
    // Stops before the loop could index past the shorter list. The assertion leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].LinkType, expected[i].LinkType) << name << " link " << i;
        EXPECT_EQ(actual[i].LinkName, expected[i].LinkName) << name << " link " << i;
        EXPECT_EQ(actual[i].LinkValue, expected[i].LinkValue) << name << " link " << i;
        EXPECT_EQ(actual[i].Tag, expected[i].Tag) << name << " link " << i;
    }
}

TEST(LinksSupport, ParseLinksInfo) {
    struct TCase {
        const char* Name;
        QString Text;
        TLinksInfo Links;
    };
    // A link counts only once its semicolon is read, so an unfinished tail is dropped. The type
    // keeps its low eight bits, 261 - 256 = 5, and reads as 0 when it isn't a number. A backslash
    // between ] and { marks an escaped link, in which backslashes protect }, ; and themselves.
    // Without that mark a backslash is ordinary text, so older paths such as D:\a\b.txt still read
    // correctly.
    const TCase cases[] = {
        {"empty", "", {}},
        {"one link", "[1]{a}b;", {Link(1, "a", "b")}},
        {"no final semicolon", "[1]{a}b", {}},
        {"two links",
         "[5]{Note}Seen at dusk;[4]{Shots}/home/ann/2012;",
         {Link(5, "Note", "Seen at dusk"), Link(4, "Shots", "/home/ann/2012")}},
        {"a piece without a type is skipped",
         "[3]{f}x;{x}y;[6]{w}z;",
         {Link(3, "f", "x"), Link(6, "w", "z")}},
        {"a type that is no number", "[x]{n}v;", {Link(0, "n", "v")}},
        {"a type above 255", "[261]{n}v;", {Link(5, "n", "v")}},
        {"braces and brackets in a value", "[5]{n}a{b}c;", {Link(5, "n", "a{b}c")}},
        {"text between links ignored",
         " \r\n[2]\t{i}/p.jpg;\n[3]{f}q;",
         {Link(2, "i", "/p.jpg"), Link(3, "f", "q")}},
        {"empty name and value", "[5]{};", {Link(5, "", "")}},
        {"text after the last semicolon", "[5]{n}v;[5]{m}w", {Link(5, "n", "v")}},
        {"a backslash stored before escapes existed",
         "[3]{C:\\x}D:\\a\\b.txt;[5]{n\\}v\\;",
         {Link(3, "C:\\x", "D:\\a\\b.txt"), Link(5, "n\\", "v\\")}},
        {"escaped marks",
         "[5]\\{My {site\\}[x]\\;y}line one\\; two\\\\;[4]{f}/p;",
         {Link(5, "My {site}[x];y", "line one; two\\"), Link(4, "f", "/p")}},
        {"an escaped link that never ends", "[5]\\{a\\;b}c\\;", {}},
    };
    for (const TCase& c : cases) {
        // Parsing must replace the list, even when the text holds no link.
        TLinksInfo links{Link(9, "stale", "stale")};
        ParseLinksInfo(c.Text, links);
        ExpectLinks(links, c.Links, c.Name);
    }
}

TEST(LinksSupport, CodeLinksInfoPrintsWhatParsesBack) {
    // Printing an empty list has to clear the old text, not leave it.
    QString text = "stale";
    CodeLinksInfo({}, text);
    EXPECT_EQ(text, "");
    const TLinksInfo links{Link(5, "Note", "Seen at dusk"), Link(4, "Shots", "/home/ann/2012")};
    CodeLinksInfo(links, text);
    EXPECT_EQ(text, "[5]{Note}Seen at dusk;[4]{Shots}/home/ann/2012;");
    TLinksInfo parsed;
    ParseLinksInfo(text, parsed);
    ExpectLinks(parsed, links, "round trip");
    TLinksInfo copy;
    CopyLinksInfo(links, copy);
    ExpectLinks(copy, links, "copy");
}

TEST(LinksSupport, EveryNameAndValueIsStoredAsTyped) {
    // These links put the format's own marks, and backslashes at the very end or before a
    // semicolon, into names and values. Printing and parsing must return them unchanged.
    const TLinksInfo links{
        Link(5, "My {site}[x];y", "line one; still one"),
        Link(6, "Home page", "https://example.org/a;b\\c"),
        Link(3, "back\\slash}", "/tmp/a\\b"),
        Link(5, "ends in \\", "; \\;\\"),
        Link(2, "plain", "/home/ann/p.jpg"),
        Link(5, "", ";"),
    };
    QString text;
    CodeLinksInfo(links, text);
    TLinksInfo parsed;
    ParseLinksInfo(text, parsed);
    ExpectLinks(parsed, links, text.toStdString().c_str());
    // What needs no escape is written as it always was.
    CodeLinksInfo({Link(2, "plain", "/home/ann/p\\q.jpg"), Link(5, "a{b", "c]d")}, text);
    // A brace that opens, a closing bracket in a value or a lone backslash doesn't trigger the
    // escaped form.
    EXPECT_EQ(text, "[2]{plain}/home/ann/p\\q.jpg;[5]{a{b}c]d;");
}

TEST(LinksSupport, ComparingIgnoresLetterCaseOfNamesAndValues) {
    // The last argument says whether values count as well. The type counts either way, as the next
    // check shows.
    EXPECT_TRUE(CompareLinks(Link(3, "Doc", "/a"), Link(3, "doc", "/A"), true));
    EXPECT_FALSE(CompareLinks(Link(3, "Doc", "/a"), Link(2, "Doc", "/a"), false)) << "types differ";
    EXPECT_FALSE(CompareLinks(Link(3, "Doc", "/a"), Link(3, "Doc", "/b"), true));
    EXPECT_TRUE(CompareLinks(Link(3, "Doc", "/a"), Link(3, "Doc", "/b"), false));

    const TLinksInfo links{Link(3, "Doc", "/a"), Link(5, "t", "x")};
    EXPECT_TRUE(LinkInLinksArray(Link(3, "doc", "/b"), links, false));
    EXPECT_FALSE(LinkInLinksArray(Link(3, "doc", "/b"), links, true));

    struct TCase {
        const char* Name;
        QString A;
        QString B;
        bool Ordered;
        bool Unordered;
    };
    // The ordered comparison goes link by link, while the unordered one asks only whether each
    // side's links occur in the other. That is why a repeated link equals a single one there, but
    // not in order.
    const TCase cases[] = {
        {"same", "[3]{Doc}/a;[5]{t}x;", "[3]{doc}/A;[5]{T}X;", true, true},
        {"other order", "[3]{Doc}/a;[5]{t}x;", "[5]{t}x;[3]{Doc}/a;", false, true},
        {"repeats count once", "[5]{t}x;[5]{t}x;", "[5]{t}x;", false, true},
        {"a value differs", "[5]{t}x;", "[5]{t}y;", false, false},
        {"a link more", "[5]{t}x;", "[5]{t}x;[5]{u}x;", false, false},
        {"both empty", "", "", true, true},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LinksTextEqual(c.A, c.B, true), c.Ordered) << c.Name;
        EXPECT_EQ(LinksTextEqual(c.A, c.B, false), c.Unordered) << c.Name;
    }
}

// The flag has the opposite sense to the one in CompareLinks: true here means that the value is
// ignored.
TEST(LinksSupport, DeleteLinkInLinkArrayRemovesTheFirstMatch) {
    TLinksInfo links{Link(3, "Doc", "/a"), Link(3, "doc", "/b"), Link(5, "t", "x")};
    // Doc with /a matches by name but not by value, so the second link is removed.
    DeleteLinkInLinkArray(links, Link(3, "DOC", "/b"), false);
    ExpectLinks(links, {Link(3, "Doc", "/a"), Link(5, "t", "x")}, "with value");
    DeleteLinkInLinkArray(links, Link(3, "doc", "/zzz"), false);
    ExpectLinks(links, {Link(3, "Doc", "/a"), Link(5, "t", "x")}, "no such value");
    DeleteLinkInLinkArray(links, Link(3, "doc", "/zzz"), true);
    ExpectLinks(links, {Link(5, "t", "x")}, "value ignored");
    DeleteLinkInLinkArray(links, Link(4, "t", "x"), true);
    ExpectLinks(links, {Link(5, "t", "x")}, "no such type");
}

TEST(LinksSupport, GetCommonLinks) {
    struct TCase {
        const char* Name;
        QStringList Texts;
        TLinksInfo Common;
    };
    // A link is common when type and name occur in each text, ignoring letter case. Order,
    // spelling and value come from the first text, and the tag tells whether the values agree. In
    // the three-text row b is missing from the second text and drops out, while c has 3, 3 and 4
    // and is kept as 3, marked as differing. Repeated links that another text lacks must both go.
    const TCase cases[] = {
        {"differing values are marked, first image's order and values",
         {"[5]{a}1;[5]{b}2;", "[5]{b}3;[5]{a}1;"},
         {Link(5, "a", "1", LinkTagCommon), Link(5, "b", "2", LinkTagDiffering)}},
        {"one text", {"[5]{a}1;[3]{f}/x;"}, {Link(5, "a", "1"), Link(3, "f", "/x")}},
        {"names and values ignore case",
         {"[3]{Doc}/A;", "[3]{doc}/a;"},
         {Link(3, "Doc", "/A", LinkTagCommon)}},
        {"a link one image lacks",
         {"[5]{a}1;[5]{b}2;[5]{c}3;", "[5]{c}3;[5]{a}1;", "[5]{a}1;[5]{c}4;"},
         {Link(5, "a", "1", LinkTagCommon), Link(5, "c", "3", LinkTagDiffering)}},
        {"the same name of another type is another link", {"[5]{a}1;", "[3]{a}1;"}, {}},
        {"an image without links", {"[5]{a}1;", "", "[5]{a}1;"}, {}},
        {"the first image without links", {"", "[5]{a}1;"}, {}},
        {"repeated links that another image lacks",
         {"[5]{x}1;[5]{b}2;[5]{x}3;", "[5]{b}2;"},
         {Link(5, "b", "2")}},
    };
    for (const TCase& c : cases) {
        TLinksInfo links{Link(9, "stale", "stale")};
        GetCommonLinks(c.Texts, links);
        ExpectLinks(links, c.Common, c.Name);
    }
    // No texts at all is not the same as texts without links: the former leaves the list alone,
    // the latter empties it.
    TLinksInfo untouched{Link(9, "kept", "kept")};
    GetCommonLinks({}, untouched);
    ExpectLinks(untouched, {Link(9, "kept", "kept")}, "no texts");
}

TEST(LinksSupport, DeleteLinkAtPos) {
    const TLinksInfo links = {Link(5, "a", "1"), Link(5, "b", "2"), Link(5, "c", "3")};
    struct TCase {
        const char* Name;
        qsizetype Index;
        TLinksInfo Result;
    };
    // The valid positions are 0 to 2; -1 and 3 must leave the list as it was.
    const TCase cases[] = {
        {"first", 0, {Link(5, "b", "2"), Link(5, "c", "3")}},
        {"middle", 1, {Link(5, "a", "1"), Link(5, "c", "3")}},
        {"last", 2, {Link(5, "a", "1"), Link(5, "b", "2")}},
        {"below range", -1, links},
        {"above range", 3, links},
    };
    for (const TCase& c : cases) {
        // Deletion works in place, so each row starts from a fresh copy.
        TLinksInfo actual = links;
        DeleteLinkAtPos(actual, c.Index);
        ExpectLinks(actual, c.Result, c.Name);
    }
}

TEST(LinksSupport, ReplaceLinksKeepsOwnLinksInFront) {
    struct TCase {
        const char* Name;
        QString OldCommon;
        QString New;
        QString Item;
        QString Result;
    };
    // Old common links are removed from the item by type and name, whatever their value, and the
    // new ones are then appended. With c and a in the item, removing a leaves c, and the new a
    // with value 9 lands behind it. One old link removes one match, so of two links named a the
    // second stays.
    const TCase cases[] = {
        {"edited common link moves behind the own one", "[5]{a}1;", "[5]{a}9;", "[5]{c}x;[5]{a}1;",
         "[5]{c}x;[5]{a}9;"},
        {"the old one goes whatever its value, by name without case", "[5]{A}1;", "", "[5]{a}7;[4]{f}d;",
         "[4]{f}d;"},
        {"only the first of a name goes", "[5]{a}1;", "", "[5]{a}1;[5]{a}2;", "[5]{a}2;"},
        {"another type is another link", "[5]{a}1;", "", "[4]{a}1;", "[4]{a}1;"},
        {"no old common links appends", "", "[6]{w}u;", "[5]{t}x;", "[5]{t}x;[6]{w}u;"},
        {"an empty image takes the new", "[5]{a}1;", "[5]{b}2;", "", "[5]{b}2;"},
    };
    for (const TCase& c : cases) {
        // The text is both input and output, so it needs a copy that can be changed.
        QString item = c.Item;
        ReplaceLinks(c.OldCommon, c.New, item);
        EXPECT_EQ(item, c.Result) << c.Name;
    }
}

TEST(LinksSupport, ExtIDHexCoding) {
    struct TCase {
        const char* Name;
        QString Hex;
        QString Text;
    };
    // Four hex digits make one UTF-16 unit, high byte first: 00410062 splits into 0041 and 0062, A
    // and b. An incomplete last group is dropped, so 0041006 gives only A. Digits are read in
    // pairs, and in zz41 the bad pair counts as 0, which leaves 0041.
    const TCase decoded[] = {
        {"two units", "00410062", "Ab"},
        {"trailing digits ignored", "0041006", "A"},
        {"shorter than a group", "004", ""},
        {"empty", "", ""},
        {"lower-case digits read too", "00e9", QString(QChar(0xE9))},
        {"a bad pair reads 0", "zz41", "A"},
        {"high byte first", "2603", QString(QChar(0x2603))},
    };
    for (const TCase& c : decoded) {
        QString text;
        DeCodeExtID(c.Hex, text);
        EXPECT_EQ(text, c.Text) << c.Name;
    }
    QString hex;
    CodeExtID(QStringLiteral("Ab"), hex);
    EXPECT_EQ(hex, QStringLiteral("00410062"));
    CodeExtID(QString(QChar(0x2603)) + QChar(0xE9), hex);
    EXPECT_EQ(hex, QStringLiteral("260300E9"));
    // hex still holds the previous result here, so this also shows that empty input clears it.
    CodeExtID(QString(), hex);
    EXPECT_EQ(hex, QString());
    // Mixes plain letters, accented ones and a symbol above 0xFF, so both bytes of a unit have to
    // survive the round trip.
    const QString hash = QStringLiteral("Ünïcode ✓ hash");
    QString back;
    CodeExtID(hash, hex);
    DeCodeExtID(hex, back);
    EXPECT_EQ(back, hash);
}

} // namespace
