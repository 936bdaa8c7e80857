#pragma once
// Program versions: version numbers, their text form, and the version block our programs carry
// (Platform/uVersionResource.h). Safe from any thread.

#include <QString>

struct TVersionNumber {
    quint8 Major = 0;
    quint8 Minor = 0;
    quint8 Release = 0;
    qint32 Build = 0;

    friend bool operator==(const TVersionNumber&, const TVersionNumber&) = default;
};

// The text fields of a program's version block, in the block's order.
struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Callers enable the features of current systems on Vista and later: the desktops we run on have them.
constexpr bool IsWindowsVista() {
    return true;
}
// Callers work around Windows 8's own quirks, which never apply here.
constexpr bool IsWindows8() {
    return false;
}

// The file's fixed version "a.b.c.d" (each number taken as 16 bits, then cut to the field's width);
// `version` is left unchanged when the file has no version block or no fixed version.
// Throws Exception with the system's error text when the file cannot be read.
void GetFileVersionNumber(const QString& fileName, TVersionNumber& version);
// All fields empty when the file has no version block; a field the block lacks stays empty.
// Throws Exception with the system's error text when the file cannot be read.
TEXEVersionData GetEXEVersionData(const QString& fileName);

// "major.minor.release.build" in decimal.
QString VersionNumberToString(const TVersionNumber& version);
// Split at "." and at blanks; exactly four parts give the numbers (a part that is no decimal number
// counts 0, each cut to the field's width), any other count gives all zero.
TVersionNumber StringToVersionNumber(const QString& text);
// The running program's version, four numbers.
QString GetProgramVersionString();
// True when a is lower than b (major, minor, release, build in this order).
bool IsOlderVersion(const TVersionNumber& a, const TVersionNumber& b);
