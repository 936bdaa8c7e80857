#pragma once
// The settings file: UTF-8 text in the layout of a registry export, with a header line of our own.
// Pure routines; the store (uRegistryStore.h) reads and writes the files.
//
//   Lumoria Registry 1
//
//   @="unnamed value of the root key"
//
//   [Software]
//
//   [Software\Lumoria\UserData\Options]
//   "Theme"="Dark \"2\"\nsecond line"
//   "Count"=dword:0000002a
//   "Seen"=datetime:40e5f20000000000
//   "Blob"=hex:00,ff,10
//
// - The first line is the header; its number is the format version. Without it (an empty file too), or
//   with another version, the file counts as damaged and the lines are read all the same.
// - "[path]" starts a key and the lines after it are its values; value lines before the first key line
//   belong to the root key. Every key is written, empty ones too, each after its parent, sub-keys in
//   case-insensitive name order; values in the order first written.
// - A value line is "name"=data, or @=data for the unnamed value (read also as ""=data). Data are a
//   "text", dword: with 8 hex digits (the 32 bits), hex: with comma-separated byte pairs (none for no
//   bytes), or datetime: with the 16 hex digits of the double's bits, so it comes back exactly.
//   The tags are lower-case; hex digits may be either.
// - In quoted names and texts \\ is "\", \" a quote, \n \r \t line feed, return and tab, and \uXXXX
//   that UTF-16 unit (written for the other control characters, U+0085, U+2028, U+2029 and unpaired
//   surrogates). All else is plain UTF-8, so every value stays on one line.
// - Reading ignores blanks and tabs around a line, a return before its line feed, blank lines, lines
//   starting with ";" and a leading byte-order mark. Any other line that does not parse is a problem
//   and is skipped, and so are the value lines of a key line that did not parse.

#include "uRegistryTree.h"

#include <QByteArray>
#include <QString>

#include <vector>

inline const QString RegistryFileHeader = QStringLiteral("Lumoria Registry 1");

struct TRegistryFileProblem {
    int Line = 0; // 1-based; 0 for the file as a whole
    QString Text;
};

struct TRegistryFileContent {
    TRegistryKey Root;
    // The first problems found (at most MaxReportedProblems); ProblemCount counts them all.
    std::vector<TRegistryFileProblem> Problems;
    int ProblemCount = 0;
    bool Damaged() const { return ProblemCount > 0; }
};

constexpr int MaxReportedProblems = 20;

// Reads what it can: a line that does not parse is skipped and reported, the rest survive.
TRegistryFileContent ParseRegistryFile(const QByteArray& bytes);
QByteArray FormatRegistryFile(const TRegistryKey& root);
