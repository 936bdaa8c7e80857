/*
 * Runs lists of command-line parameters through ParseDeferredDeleteCommand and compares each
 * result with an expected command. Describe flattens both to one text, so the six fields it prints
 * must agree at once, and a refused line must also leave the other fields at their defaults.
 */
#include "uDeferredDelete.h"

#include <gtest/gtest.h>

namespace {

// The chained arg calls each replace the lowest marker left, so a row's file name must not itself
// contain a marker such as %3.
QString Describe(const TDeferredDeleteCommand& command) {
    return QStringLiteral("valid=%1 file=\"%2\" wait=%3/%4 pid=%5 withdirectory=%6")
        .arg(command.Valid)
        .arg(command.FileName)
        .arg(command.WaitPresent)
        .arg(command.WaitMs)
        .arg(command.ProcessId)
        .arg(command.WithDirectory);
}

struct TParseCase {
    const char* Name;
    QStringList Parameters;
    // Fields a row leaves out keep their defaults. In "missing values" /wait comes last: it counts
    // as present but WaitMs stays 0, and as the value after /pid it is no number, so ProcessId
    // stays 0 too.
    TDeferredDeleteCommand Expected;
};

// Must stay above ParseCases, which copies it while statics are initialised in order of
// definition.
const TDeferredDeleteCommand Invalid;

// Expected: valid, file, wait present, wait ms, pid, with directory.
const TParseCase ParseCases[] = {
    {"the uninstaller's command line",
     {"/delete", "/opt/Lumoria App/UnInstall", "/wait", "100000", "/pid", "4321", "/withdirectory"},
     {true, "/opt/Lumoria App/UnInstall", true, 100000, 4321, true}},
    {"the file alone", {"/delete", "/tmp/a"}, {true, "/tmp/a"}},
    {"switch names in any letter case",
     {"/delete", "f", "/WAIT", "5", "/Pid", "7", "/WithDirectory"},
     {true, "f", true, 5, 7, true}},
    {"switch names fold ASCII letters only", {"/delete", "f", "/wa\u0131t", "5"}, {true, "f"}},
    {"values keep their case",
     {"/delete", "/Tmp/Photo.JPG", "/pid", "7"},
     {true, "/Tmp/Photo.JPG", false, 0, 7}},
    {"a file named like a switch", {"/delete", "/wait"}, {true, "/wait"}},
    {"/pid without /wait", {"/delete", "f", "/pid", "7"}, {true, "f", false, 0, 7}},
    {"values that are not decimal integers",
     {"/delete", "f", "/wait", "abc", "/pid", "12x"},
     {true, "f", true}},
    {"numbers with blanks", {"/delete", "f", "/wait", " 5", "/pid", "7 "}, {true, "f", true}},
    {"a number beyond 32 bits", {"/delete", "f", "/wait", "99999999999"}, {true, "f", true}},
    {"missing values", {"/delete", "f", "/pid", "/wait"}, {true, "f", true}},
    {"first parameter in capitals", {"/DELETE", "f"}, Invalid},
    {"first parameter in mixed case", {"/Delete", "f"}, Invalid},
    {"/delete not first", {"/wait", "0", "/delete", "f"}, Invalid},
    {"/delete without a file", {"/delete"}, Invalid},
    {"/delete with an empty file", {"/delete", ""}, Invalid},
    {"no parameters", {}, Invalid},
};

TEST(DeferredDeleteCommand, ParsesTheCommandLine) {
    for (const TParseCase& test : ParseCases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(Describe(ParseDeferredDeleteCommand(test.Parameters)), Describe(test.Expected));
    }
}

} // namespace
