/*
 * Checks how a command line is cut into parameters and how switches and their values are found
 * among them. The counting and lookup functions take a whole line and leave parameter 0, the
 * program, out of the search. The last test works on a list stored for the process instead and
 * turns it back into a line that can be split again. That store and the event log sink outlive a
 * test, so the sink is put back there.
 */
#include "uCommandLineParams.h"
#include "uLogger.h"
#include "uProgramInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineParams, SplitsALineIntoParameters) {
    // Blanks and control characters separate parameters, quotes protect them, and a doubled quote
    // inside a quoted stretch stands for one quote. Four quotes in a row are thus one parameter
    // holding a single quote: open, doubled quote, close.
    const struct {
        const char* Name;
        QString Line;
        QStringList Expected;
    } cases[] = {
        {"Plain", "prog /a b", {"prog", "/a", "b"}},
        {"QuotedBlanks", R"(prog "C:\My Photos\a.jpg" /x)", {"prog", R"(C:\My Photos\a.jpg)", "/x"}},
        {"EmptyPairSkipped", R"(prog "" /a "" b)", {"prog", "/a", "b"}},
        {"QuoteInsideAParameter", R"(prog /dir:"a b"c)", {"prog", "/dir:a bc"}},
        {"UnclosedQuoteRunsToTheEnd", R"(prog "a b)", {"prog", "a b"}},
        {"TabsAndControlCharactersSeparate", "prog\t/a\n\x01/b", {"prog", "/a", "/b"}},
        {"LeadingAndTrailingBlanks", "   prog  /a   ", {"prog", "/a"}},
        {"OnlyEmptyPairs", R"("" "")", {}},
        {"Empty", "", {}},
        {"DoubledQuoteInsideAStretchIsAQuote",
         R"(prog "x""y.jpg" "say ""hi""" """" """a")",
         {"prog", R"(x"y.jpg)", R"(say "hi")", R"(")", R"("a)"}},
        {"AdjacentPairBeforeTextOpensAStretch", R"(prog ""x)", {"prog", "x"}},
        {"ZeroEndsTheLine", QStringLiteral("prog /a") + QChar(0) + QStringLiteral(" /b"), {"prog", "/a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.Line), c.Expected) << c.Name;
}

TEST(CommandLineParams, NextParamReturnsThePositionAfterIt) {
    QString parameter;
    const QString line = QStringLiteral(R"(a "b c" d)");
    qsizetype position = GetNextParam(line, 0, parameter);
    EXPECT_EQ(parameter, "a");
    EXPECT_EQ(position, 1);
    position = GetNextParam(line, position, parameter);
    EXPECT_EQ(parameter, "b c");
    // Index 7 is just after the closing quote; the opening one stands at 2, and the returned text
    // holds neither.
    EXPECT_EQ(position, 7);
    position = GetNextParam(line, position, parameter);
    EXPECT_EQ(parameter, "d");
    GetNextParam(line, position, parameter);
    EXPECT_TRUE(parameter.isEmpty()) << "an empty parameter ends the line";
}

TEST(CommandLineParams, IndexedParametersAndCount) {
    const QString line = QStringLiteral(R"(C:\old\prog.exe "a b" c)");
    EXPECT_EQ(GetCommandLineParamRaw(line, 0), R"(C:\old\prog.exe)");
    EXPECT_EQ(GetCommandLineParam(line, 0), GetProgramFilePath()) << "parameter 0 is the running program";
    EXPECT_EQ(GetCommandLineParam(line, 1), "a b");
    EXPECT_EQ(GetCommandLineParam(line, 2), "c");
    EXPECT_EQ(GetCommandLineParam(line, 3), "");
    EXPECT_EQ(GetCommandLineParamRaw(line, -1), "");
    // Parameter 0 is not counted, so "prog" and an empty line both give 0.
    EXPECT_EQ(GetCommandLineParamCount(line), 2);
    EXPECT_EQ(GetCommandLineParamCount("prog"), 0);
    EXPECT_EQ(GetCommandLineParamCount(""), 0);
}

TEST(CommandLineParams, UpperCaseAsciiFoldsOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseAscii(QStringLiteral("/devid:usb#vid_1234")), "/DEVID:USB#VID_1234");
    // Full Unicode upper-casing would turn ß into SS and lengthen the text. The { comes right
    // after z in ASCII and tests the upper edge of the letter range.
    EXPECT_EQ(UpperCaseAscii(QStringLiteral("été ß z{")), QStringLiteral("éTé ß Z{"));
}

TEST(CommandLineParams, SwitchLookups) {
    // Switches are compared as whole parameters, so /cpu12 does not answer for /CPU1, nor /NoLogo
    // for /No.
    const QString line = QStringLiteral("prog /NoLogo /cpu12 /Sleep /p secret /last");
    const struct {
        const char* Name;
        const char* Switch;
        bool Present;
    } cases[] = {
        {"LowerCaseSwitchMatchesMixedCase", "/nologo", true},
        {"UpperCaseSwitchMatchesMixedCase", "/SLEEP", true},
        {"SwitchFollowedByADigitIsAnother", "/CPU1", false},
        {"ThePrefixOfASwitchDoesNotMatch", "/No", false},
        {"TheProgramIsNoSwitch", "prog", false},
        {"Missing", "/cmd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsParamPresentIn(line, QString::fromLatin1(c.Switch)), c.Present) << c.Name;
    // Only ASCII letters fold: the Kelvin sign is not a "k".
    EXPECT_FALSE(IsParamPresentIn(QStringLiteral("prog /\u212Aey"), QStringLiteral("/key")));

    EXPECT_EQ(GetParamValueIn(line, "/P"), "secret");
    EXPECT_EQ(GetParamValueIn(line, "/last"), "") << "the last parameter has no value";
    EXPECT_EQ(GetParamValueIn(line, "/none"), "");
    EXPECT_EQ(GetParamValueIn(line, ""), "");
    EXPECT_EQ(GetParamValueIn(QStringLiteral("/e x"), "/e"), "") << "parameter 0 is not looked at";
}

TEST(CommandLineParams, KeyValues) {
    // Here the value sits in the same parameter, behind a colon. The key has to reach right up to
    // that colon, so /dev does not find /devid:.
    const QString line = QStringLiteral("prog /import /devid:usb#vid_1234 /StiDevice:");
    const struct {
        const char* Name;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"ValueComesBackUpperCased", "/devId", "USB#VID_1234"},
        {"KeyMustBeFollowedByTheColon", "/dev", ""},
        {"EmptyValue", "/StiDevice", ""},
        {"EmptyKey", "", ""},
        {"Missing", "/other", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParamKeyValue(line, QString::fromLatin1(c.Key)), QString::fromLatin1(c.Expected))
            << c.Name;
    EXPECT_EQ(GetParamKeyValue(QStringLiteral("/devid:x"), "/devid"), "") << "parameter 0 is not looked at";
}

TEST(CommandLineParams, ProcessParametersAreStoredOnceAndJoinedForAHandOver) {
    QStringList log;
    // The sink refers to the local list, so the previous sink has to return before the test ends.
    const TEventLogSink previous = SetEventLogSink([&](const QString& text) { log << text; });
    // The first list stored in the process is the one that stays, so no other test may call
    // SetProcessParams before this one.
    SetProcessParams({"/usr/bin/lumoria", "/NoLogo", "/home/me/My Photos/a.jpg", R"(bad"arg)", "/p", ""});
    SetProcessParams({"/usr/bin/other", "/cmd"});
    EXPECT_TRUE(IsParamPresent("/nologo"));
    EXPECT_FALSE(IsParamPresent("/cmd")) << "the second store is ignored";
    // The parameter after /p is the empty one, so its value is empty although the switch is there.
    EXPECT_EQ(GetParamValue("/P"), "");
    EXPECT_EQ(GetParamValue("/NOLOGO"), "/home/me/My Photos/a.jpg");

    const QString text = ProcessCommandLineText();
    SetEventLogSink(previous);
    // Quotes go around a parameter that is empty or holds a blank or a quote; a quote inside is
    // doubled.
    EXPECT_EQ(text, R"(/usr/bin/lumoria /NoLogo "/home/me/My Photos/a.jpg" "bad""arg" /p "")");
    // A quote in a file name survives the round trip: the running copy gets the very name.
    EXPECT_EQ(SplitCommandLine(text),
              QStringList({"/usr/bin/lumoria", "/NoLogo", "/home/me/My Photos/a.jpg", R"(bad"arg)", "/p"}));
    EXPECT_TRUE(log.filter("arg").isEmpty()) << log.join('\n').toStdString();
}

} // namespace
