/*
 * Reads, parses, formats and compares four-part version numbers. File queries pass through
 * ReadOrThrow, which turns a read error into an exception, and then pick fields by key. Two
 * parsers feed FromParts: ParseFixedVersion is strict and rejects the whole text on one bad part,
 * while StringToVersionNumber is lenient and counts a bad part as 0.
 */
#include "uVersionUtils.h"

#include "uExceptions.h"
#include "uVersionResource.h"

#include <QStringList>
#include <optional>
#include <tuple>

#ifndef LUMORIA_VERSION
#error "The build gives Core the project version as LUMORIA_VERSION."
#endif

namespace {

constexpr auto FixedFileVersionKey = "FixedFileVersion";
constexpr qsizetype VersionParts = 4;
constexpr quint32 WordMask = 0xFFFF;

// The first three numbers keep their low 8 bits, so 300 becomes 44; build keeps all 32.
TVersionNumber FromParts(quint32 major, quint32 minor, quint32 release, quint32 build) {
    return TVersionNumber{quint8(major), quint8(minor), quint8(release), qint32(build)};
}

// One to four dotted decimal numbers, the missing ones 0; each taken as one 16-bit word.
std::optional<TVersionNumber> ParseFixedVersion(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() > VersionParts)
        return std::nullopt;
    quint32 words[VersionParts] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Digits are checked by hand because toULongLong also accepts a sign and surrounding
        // blanks. An empty part, as in "1..2", fails too.
        bool ok = !parts[i].isEmpty();
        for (const QChar c : parts[i])
            ok = ok && c >= u'0' && c <= u'9';
        // The conversion can still clear `ok` when the digits exceed 64 bits.
        const quint64 value = ok ? parts[i].toULongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
        // Keeps the low 16 bits: 70000 becomes 4464.
        words[i] = quint32(value & WordMask);
    }
    return FromParts(words[0], words[1], words[2], words[3]);
}

// Items as the delimited-text rule of the original settings makes them: split at the delimiter, blanks
// (characters up to the space) also end an item and are skipped around delimiters, and a delimiter at
// the very end adds an empty item.
QStringList SplitDelimited(const QString& text, QChar delimiter) {
    QStringList items;
    auto isBlank = [](QChar c) { return c.unicode() <= u' '; };
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        const qsizetype start = p;
        while (p < n && !isBlank(text[p]) && text[p] != delimiter)
            ++p;
        items.append(text.mid(start, p - start));
        while (p < n && isBlank(text[p]))
            ++p;
        if (p < n && text[p] == delimiter) {
            // Without this the loop would end at the final delimiter and the empty last item would
            // be lost.
            if (p + 1 == n)
                items.append(QString());
            do
                ++p;
            while (p < n && isBlank(text[p]));
        }
    }
    return items;
}

TVersionResource ReadOrThrow(const QString& fileName) {
    TVersionResource resource = ReadVersionResource(fileName);
    if (!resource.Error.isEmpty())
        throw Exception(QStringLiteral("Cannot read the version information of \"%1\": %2")
                            .arg(fileName, resource.Error));
    return resource;
}

} // namespace

void GetFileVersionNumber(const QString& fileName, TVersionNumber& version) {
    const TVersionResource resource = ReadOrThrow(fileName);
    const auto fixed = resource.Fields.constFind(QString::fromLatin1(FixedFileVersionKey));
    if (fixed == resource.Fields.cend())
        return;
    // Text that does not parse also leaves `version` as the caller set it.
    if (const std::optional<TVersionNumber> parsed = ParseFixedVersion(*fixed))
        version = *parsed;
}

TEXEVersionData GetEXEVersionData(const QString& fileName) {
    const TVersionResource resource = ReadOrThrow(fileName);
    auto field = [&](const char* key) { return resource.Fields.value(QString::fromLatin1(key)); };
    // The values are matched to the struct's members by position, so this order must follow the
    // declaration of TEXEVersionData.
    return TEXEVersionData{field("CompanyName"),      field("FileDescription"), field("FileVersion"),
                           field("InternalName"),     field("LegalCopyright"),  field("LegalTrademarks"),
                           field("OriginalFileName"), field("ProductName"),     field("ProductVersion"),
                           field("Comments"),         field("PrivateBuild"),    field("SpecialBuild")};
}

QString VersionNumberToString(const TVersionNumber& version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.Major)
        .arg(version.Minor)
        .arg(version.Release)
        .arg(version.Build);
}

TVersionNumber StringToVersionNumber(const QString& text) {
    const QStringList parts = SplitDelimited(text, u'.');
    // "1.2.3" has three parts and gives all zero, but "1.2.3." has an empty fourth and gives
    // 1.2.3.0.
    if (parts.size() != VersionParts)
        return TVersionNumber();
    quint32 numbers[VersionParts] = {};
    for (qsizetype i = 0; i < VersionParts; ++i) {
        bool ok = false;
        // Signs are accepted here and build is not cut to 16 bits: "1.2.3.70000" keeps 70000. A
        // number beyond 32 bits counts 0.
        const qint32 value = parts[i].toInt(&ok);
        numbers[i] = ok ? quint32(value) : 0;
    }
    return FromParts(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString GetProgramVersionString() {
    return VersionNumberToString(
        ParseFixedVersion(QStringLiteral(LUMORIA_VERSION)).value_or(TVersionNumber()));
}

bool IsOlderVersion(const TVersionNumber& a, const TVersionNumber& b) {
    return std::tie(a.Major, a.Minor, a.Release, a.Build) < std::tie(b.Major, b.Minor, b.Release, b.Build);
}
