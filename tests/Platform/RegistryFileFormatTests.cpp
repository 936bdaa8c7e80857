/*
 * Checks the text form of the registry from both sides: FormatRegistryFile turns a tree of
 * TRegistryKey into bytes, ParseRegistryFile turns bytes into a tree plus a list of problems. One
 * table of awkward values goes through both and has to come back unchanged. Further tests fix the
 * exact layout, the liberties allowed in hand-edited files, and how reading goes on after a bad
 * line, key or header. The last one covers SplitRegistryKeyPath, which cuts a key path into its
 * levels or refuses it.
 */
#include "uRegistryFileFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

// Internal linkage, so that no other test file's printer can clash with them.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Calls the QString printer above for the items, so a failed list comparison shows quoted names.
[[maybe_unused]] static void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i == 0 ? "" : ", ");
        PrintTo(list[i], out);
    }
    *out << '}';
}

namespace {

// The bytes 0 to 255 in order, so a NUL, a line feed and bytes that are not valid UTF-8 are among
// them.
QByteArray AllBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Values whose file form is easy to get wrong.
const struct {
    // Doubles as the value's name in the round trip and so has to be unique in the table.
    const char* Name;
    TRegistryValue Value;
} Values[] = {
    {"empty text", TRegistryValue::FromString(QString())},
    {"quotes and backslashes", TRegistryValue::FromString(QStringLiteral(R"(say "hi" \ C:\dir\ \\n "")"))},
    {"line breaks and tabs", TRegistryValue::FromString(QStringLiteral("a\r\nb\nc\rd\te\n"))},
    {"other control characters",
     TRegistryValue::FromString(QString::fromUtf16(u"\x01\x1f\x7f\x85\u2028\u2029"))},
    {"a NUL", TRegistryValue::FromString(QString(QChar(u'\0')) + QStringLiteral("after"))},
    {"non-BMP and accents",
     TRegistryValue::FromString(QString::fromUtf16(u"\U0001F600 f\u00fcr \u65e5\u672c"))},
    {"unpaired surrogates",
     TRegistryValue::FromString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00))},
    {"escape look-alike", TRegistryValue::FromString(QStringLiteral("\\u0041 \\n"))},
    {"integer zero", TRegistryValue::FromInteger(0)},
    {"integer -1", TRegistryValue::FromInteger(-1)},
    {"integer minimum", TRegistryValue::FromInteger(std::numeric_limits<qint32>::min())},
    {"integer maximum", TRegistryValue::FromInteger(std::numeric_limits<qint32>::max())},
    {"date-time 0.1", TRegistryValue::FromDateTime(0.1)},
    {"date-time year 100", TRegistryValue::FromDateTime(-657434.0)},
    {"date-time -0", TRegistryValue::FromDateTime(-0.0)},
    {"date-time denormal", TRegistryValue::FromDateTime(std::numeric_limits<double>::denorm_min())},
    {"date-time NaN payload",
     TRegistryValue::FromDateTime(std::bit_cast<double>(quint64(0x7ff0000000000123)))},
    {"date-time infinity", TRegistryValue::FromDateTime(-std::numeric_limits<double>::infinity())},
    {"empty binary", TRegistryValue::FromBinary(QByteArray())},
    {"all byte values", TRegistryValue::FromBinary(AllBytes())},
};

// Writes the table into one key, formats the tree, parses the result and compares the two keys by
// position, so the order of the values has to survive as well.
TEST(RegistryFileFormat, EveryValueRoundTripsOnOneLine) {
    TRegistryKey root;
    TRegistryKey& key = root.Make({QStringLiteral("Software"), QStringLiteral("Lumoria")});
    for (const auto& value : Values) {
        key.SetValue(QString::fromLatin1(value.Name), value.Value);
        // The same value as a name, too: names are quoted like texts.
        if (const QString* text = std::get_if<QString>(&value.Value.Data); text && !text->isEmpty())
            key.SetValue(*text, TRegistryValue::FromInteger(1));
    }
    // The loop skips the empty text as a name, so this is the one unnamed value. The key now holds
    // 20 table entries, 7 texts used as names and this one: 28 values, which makes 33 line feeds
    // expected below.
    key.SetValue(QString(), TRegistryValue::FromString(QStringLiteral("unnamed")));

    const QByteArray file = FormatRegistryFile(root);
    // Header, blank, [Software], blank, [Software\Lumoria], then one line per value.
    EXPECT_EQ(file.count('\n'), 5 + qsizetype(key.Values().size())) << file.constData();
    // Some texts contain carriage returns; they must be written as escapes, not as raw bytes.
    EXPECT_FALSE(file.contains('\r'));

    const TRegistryFileContent content = ParseRegistryFile(file);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // problem list.
    EXPECT_FALSE(content.Damaged()) << content.Problems.front().Text.toStdString();
    // The path is spelled in another case than the one written, since key lookup ignores case.
    const TRegistryKey* read = content.Root.Find({QStringLiteral("software"), QStringLiteral("LUMORIA")});
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Values().size(), key.Values().size());
    for (size_t i = 0; i < key.Values().size(); ++i) {
        SCOPED_TRACE(key.Values()[i].Name.toStdString());
        EXPECT_EQ(read->Values()[i].Name, key.Values()[i].Name);
        // One entry is a NaN, which is unequal to itself as a double. It passes only if values are
        // compared by something stricter, such as their bits.
        EXPECT_TRUE(read->Values()[i].Value == key.Values()[i].Value);
    }
}

// Compares the whole output, so order counts: the root's own values come before the first key,
// values keep the order they were set in, and sub-keys are sorted without regard to case. That
// puts "alpha" before "Options" although it was made later and 'O' sorts before 'a' in ASCII.
TEST(RegistryFileFormat, WritesTheDocumentedLayout) {
    TRegistryKey root;
    root.SetValue(QString(), TRegistryValue::FromString(QStringLiteral("top")));
    TRegistryKey& options = root.Make({QStringLiteral("Software"), QStringLiteral("Options")});
    options.SetValue(QStringLiteral("Theme"), TRegistryValue::FromString(QStringLiteral("Dark \"2\"\n")));
    options.SetValue(QStringLiteral("Count"), TRegistryValue::FromInteger(42));
    // Written as the bits of the double: 44944 is 0xaf90, with its top bit at 2^15, so sign and
    // exponent give 1023 + 15 = 0x40e and the bits below the top one follow as 5f2.
    options.SetValue(QStringLiteral("Seen"), TRegistryValue::FromDateTime(44944.0));
    // The length is given because the data starts with a NUL, at which a plain C string would end.
    options.SetValue(QStringLiteral("Blob"), TRegistryValue::FromBinary(QByteArray("\x00\xff\x10", 3)));
    root.Make({QStringLiteral("Software"), QStringLiteral("alpha")});

    EXPECT_EQ(FormatRegistryFile(root).toStdString(), "Lumoria Registry 1\n"
                                                      "\n"
                                                      "@=\"top\"\n"
                                                      "\n"
                                                      "[Software]\n"
                                                      "\n"
                                                      "[Software\\alpha]\n"
                                                      "\n"
                                                      "[Software\\Options]\n"
                                                      "\"Theme\"=\"Dark \\\"2\\\"\\n\"\n"
                                                      "\"Count\"=dword:0000002a\n"
                                                      "\"Seen\"=datetime:40e5f20000000000\n"
                                                      "\"Blob\"=hex:00,ff,10\n");
    // An empty root gives the header alone, with no blank line after it.
    EXPECT_EQ(FormatRegistryFile(TRegistryKey()), QByteArray("Lumoria Registry 1\n"));
}

// Puts together what an editor or a person may leave behind: a byte-order mark, CRLF line ends, a
// comment, blanks around lines, outer separators in key paths, upper-case hex digits and no line
// end after the last line.
TEST(RegistryFileFormat, ReadsHandEditedFiles) {
    const QByteArray file = "\xEF\xBB\xBFLumoria Registry 1\r\n"
                            "; a comment\r\n"
                            "\r\n"
                            "  [Software\\Lumoria\\]  \r\n"
                            "\t\"Count\"=DWORD:0000002A\r\n"
                            "\"count\"=dword:0000002B\r\n"
                            "\"Blob\"=hex:AB,cd\r\n"
                            "\"\"=\"unnamed\"\r\n"
                            "[\\Software\\Other]\r\n"
                            "@=\"other\"";
    const TRegistryFileContent content = ParseRegistryFile(file);
    ASSERT_EQ(content.ProblemCount, 1); // tags are lower-case
    // Lines are counted from 1 and include comments and blank lines: header, comment, blank line,
    // key, then the rejected DWORD.
    EXPECT_EQ(content.Problems[0].Line, 5);
    const TRegistryKey* key = content.Root.Find({QStringLiteral("Software"), QStringLiteral("Lumoria")});
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->Values().size(), 3u);
    EXPECT_EQ(key->Values()[0].Name, QStringLiteral("count"));
    EXPECT_TRUE(key->Values()[0].Value == TRegistryValue::FromInteger(0x2b));
    EXPECT_TRUE(key->Values()[1].Value == TRegistryValue::FromBinary(QByteArray("\xab\xcd")));
    // A name written as "" is the same unnamed value that @ stands for.
    EXPECT_TRUE(*key->Value(QString()) == TRegistryValue::FromString(QStringLiteral("unnamed")));
    const TRegistryKey* other = content.Root.Find({QStringLiteral("SOFTWARE"), QStringLiteral("other")});
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(*other->Value(QString()) == TRegistryValue::FromString(QStringLiteral("other")));
}

// Each bad line sits between two good ones, which must survive it.
TEST(RegistryFileFormat, SkipsLinesThatDoNotParse) {
    const struct {
        const char* Name;
        QByteArray Line;
    } cases[] = {
        {"unknown escape", R"("Bad"="a\qb")"},
        {"escape at the end", R"("Bad"="a\)"},
        {"short \\u escape", R"("Bad"="\u12")"},
        {"unterminated text", R"("Bad"="abc)"},
        {"unterminated name", R"("Bad=dword:00000001)"},
        {"text after the quote", R"("Bad"="a" x)"},
        {"no equals sign", R"("Bad" "a")"},
        {"short dword", R"("Bad"=dword:0000001)"},
        {"long dword", R"("Bad"=dword:000000001)"},
        {"dword not hex", R"("Bad"=dword:0000000g)"},
        {"odd hex byte", R"("Bad"=hex:0,01)"},
        {"trailing comma", R"("Bad"=hex:01,)"},
        {"short datetime", R"("Bad"=datetime:000000000000000)"},
        {"unknown type", R"("Bad"=qword:0000000000000001)"},
        {"bare number", R"("Bad"=1)"},
        {"not UTF-8", "\"Bad\"=\"\xC3\x28\""},
        {"stray text", "Bad=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRegistryFileContent content = ParseRegistryFile(
            "Lumoria Registry 1\n[Key]\n\"Before\"=\"1\"\n" + c.Line + "\n\"After\"=\"2\"\n");
        // An assertion, because the next line reads Problems[0] and needs it to exist.
        ASSERT_EQ(content.ProblemCount, 1);
        EXPECT_EQ(content.Problems[0].Line, 4);
        const TRegistryKey* key = content.Root.SubKey(QStringLiteral("Key"));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Values().size(), 2u);
        EXPECT_EQ(key->Value(QStringLiteral("Bad")), nullptr);
    }
}

// The values of a key line that cannot be read must not land in the key before it.
TEST(RegistryFileFormat, SkipsTheValuesOfAnUnreadableKeyLine) {
    // An empty level in the middle, a missing closing bracket and a key line without a name. The
    // last is refused too, not taken as the root.
    for (const QByteArray& keyLine : {QByteArray("[A\\\\B]"), QByteArray("[A"), QByteArray("[]")}) {
        SCOPED_TRACE(keyLine.constData());
        const TRegistryFileContent content = ParseRegistryFile(
            "Lumoria Registry 1\n[Good]\n\"x\"=\"1\"\n" + keyLine + "\n\"y\"=\"2\"\n[Next]\n\"z\"=\"3\"\n");
        // The key line counts as one problem and the value after it as another. Reading resumes
        // with [Next].
        EXPECT_EQ(content.ProblemCount, 2);
        EXPECT_EQ(content.Root.SubKey(QStringLiteral("Good"))->Values().size(), 1u);
        EXPECT_EQ(content.Root.SubKey(QStringLiteral("Next"))->Values().size(), 1u);
        EXPECT_EQ(content.Root.SubKeys().size(), 2u);
    }
}

// A bad header marks the content as damaged but does not stop reading, so keys below a missing or
// newer header are still found. An empty file counts as damaged too.
TEST(RegistryFileFormat, ReadsWhatItCanWithoutAGoodHeader) {
    const struct {
        const char* Name;
        // The entry that is not text passes its length of 16, because it has NULs in the middle.
        QByteArray File;
        qsizetype Keys;
    } cases[] = {
        {"no header", "[Key]\n\"x\"=\"1\"\n", 1},
        {"newer version", "Lumoria Registry 2\n[Key]\n\"x\"=\"1\"\n", 1},
        {"empty file", "", 0},
        {"only a byte-order mark", "\xEF\xBB\xBF", 0},
        {"not text at all", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRegistryFileContent content = ParseRegistryFile(c.File);
        EXPECT_TRUE(content.Damaged());
        EXPECT_EQ(qsizetype(content.Root.SubKeys().size()), c.Keys);
    }
}

TEST(RegistryFileFormat, ReportsTheFirstProblemsAndCountsAll) {
    const TRegistryFileContent content =
        ParseRegistryFile("Lumoria Registry 1\n" + QByteArray("junk\n").repeated(100));
    EXPECT_EQ(content.ProblemCount, 100);
    // The list of problems is capped while the count goes on. This needs a cap of no more than the
    // 100 junk lines.
    ASSERT_EQ(content.Problems.size(), size_t(MaxReportedProblems));
    EXPECT_EQ(content.Problems.back().Line, MaxReportedProblems + 1);
}

TEST(RegistryKeyPath, SplitsIntoLevels) {
    // Depth - 1 times "k\" and a final "k" make exactly the greatest number of levels allowed; one
    // case below adds a level and is refused.
    const QString deepest = QStringLiteral("k\\").repeated(MaxRegistryKeyDepth - 1) + QStringLiteral("k");
    const struct {
        const char* Name;
        QString Path;
        // An empty list means the root, nullopt means the path is refused.
        std::optional<QStringList> Levels;
    } cases[] = {
        {"root", QString(), QStringList()},
        {"root as a separator", QStringLiteral("\\"), QStringList()},
        {"plain", QStringLiteral("Software\\Lumoria"), QStringList{"Software", "Lumoria"}},
        {"leading and trailing separator", QStringLiteral("\\Software\\Lumoria\\"),
         QStringList{"Software", "Lumoria"}},
        {"blanks and brackets kept", QStringLiteral(" a ]\\[b"), QStringList{" a ]", "[b"}},
        {"non-BMP name", QString::fromUtf16(u"\U0001F600"), QStringList{QString::fromUtf16(u"\U0001F600")}},
        {"empty middle level", QStringLiteral("a\\\\b"), std::nullopt},
        {"two leading separators", QStringLiteral("\\\\a"), std::nullopt},
        {"two trailing separators", QStringLiteral("a\\\\"), std::nullopt},
        {"line feed", QStringLiteral("a\nb"), std::nullopt},
        {"tab", QStringLiteral("a\tb"), std::nullopt},
        {"unpaired surrogate", QString::fromUtf16(u"a\xd800"), std::nullopt},
        {"too deep", deepest + QStringLiteral("\\k"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitRegistryKeyPath(c.Path), c.Levels);
    }
    EXPECT_EQ(SplitRegistryKeyPath(deepest)->size(), MaxRegistryKeyDepth);
}

} // namespace
