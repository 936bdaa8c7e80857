/*
 * Turns a label and a date into a destination folder, and finds the date to use for an item.
 * ImportDestinationFolder puts the root before the result of ImportRelativeFolder, which cleans
 * the label, has ExpandImportPattern fill in the tokens and then cleans each level. The expansion
 * first records where tokens stand in the untouched pattern and builds the text afterwards, so a
 * label that contains "MM" is not expanded again. GetImportItemDate stands apart from this chain
 * and supplies the date that callers pass in.
 */
#include "uImportPicturesUtils.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "uDateUtils.h"
#include "uExifUtils.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uFileAssociations.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uPathUtils.h"
#include "uRawExif.h"
#include "uStringUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Start and Length refer to the original pattern, not to the text being built, so replacements of
// another length do not shift later hits.
struct TTokenHit {
    qsizetype Start;
    qsizetype Length;
    QString Replacement;
};

// An empty label gives an empty string, so "(LABEL)" disappears together with its brackets instead
// of leaving "()".
QString Bracketed(const QString& label, QChar open, QChar close) {
    return label.isEmpty() ? QString() : open + label + close;
}

// Pads but never cuts: 5 at width 2 gives "05", while 123 stays "123".
QString Digits(int value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// The ranges are half open, so neighbours that just touch do not overlap: a hit at 0 of length 4
// leaves position 4 free.
bool Overlaps(const std::vector<TTokenHit>& hits, qsizetype start, qsizetype length) {
    for (const TTokenHit& hit : hits)
        if (start < hit.Start + hit.Length && hit.Start < start + length)
            return true;
    return false;
}

} // namespace

QStringList ImportDefaultPatterns() {
    return {ImportDefaultPattern, QStringLiteral("YYYY\\YY.MM.DD = DDD, D mmmm, YYYY (LABEL)"),
            QStringLiteral("YYYY\\YY.MM.DD (LABEL)"), QStringLiteral("YYYY.MM.DD (LABEL)")};
}

QString ExpandImportPattern(const QString& pattern, const QString& label, TDateTime date) {
    const auto parts = DecodeDateTimeValue(date);
    // A date that cannot be decoded leaves the day invalid, and the numeric tokens then come out
    // as zeros, for example "0000" for YYYY.
    const QDate day = parts ? parts->Date : QDate();
    const int year = day.isValid() ? day.year() : 0;
    const int month = day.isValid() ? day.month() : 0;
    const int dayOfMonth = day.isValid() ? day.day() : 0;
    const QString monthInDate = DateMonthToString(date, QStringLiteral("Date"));
    const QString monthAlone = DateMonthToString(date, QStringLiteral("Month"));
    const QString weekDay = WeekDayToString(date);
    // In the order they are sought: the longer forms claim their text before the shorter ones look.
    const std::vector<std::pair<QString, QString>> tokens = {
        {QStringLiteral("'LABEL'"), Bracketed(label, u'\'', u'\'')},
        {QStringLiteral("[LABEL]"), Bracketed(label, u'[', u']')},
        {QStringLiteral("(LABEL)"), Bracketed(label, u'(', u')')},
        {QStringLiteral("LABEL"), label},
        {QStringLiteral("YYYY"), Digits(year, 4)},
        {QStringLiteral("YY"), Digits(year % 100, 2)},
        {QStringLiteral("mmmm"), monthInDate},
        {QStringLiteral("MMMM"), UpperCaseFirstLetter(monthInDate)},
        {QStringLiteral("mmm"), monthAlone},
        {QStringLiteral("MMM"), UpperCaseFirstLetter(monthAlone)},
        {QStringLiteral("MM"), Digits(month, 2)},
        {QStringLiteral("M"), QString::number(month)},
        {QStringLiteral("DDD"), UpperCaseFirstLetter(weekDay)},
        {QStringLiteral("ddd"), weekDay},
        {QStringLiteral("DD"), Digits(dayOfMonth, 2)},
        {QStringLiteral("D"), QString::number(dayOfMonth)},
    };
    std::vector<TTokenHit> hits;
    for (const auto& [token, replacement] : tokens) {
        qsizetype from = 0;
        while ((from = pattern.indexOf(token, from, Qt::CaseSensitive)) >= 0) {
            // Steps on by one character, since a free match may begin inside the claimed text's
            // neighbourhood. In "YYYY\YY" the token YY is refused at 0, 1 and 2 and then accepted
            // at 5.
            if (Overlaps(hits, from, token.size())) {
                ++from;
                continue;
            }
            hits.push_back({from, token.size(), replacement});
            from += token.size();
        }
    }
    // Hits were gathered token by token; the assembly below copies the text between them and needs
    // them in order of position.
    std::sort(hits.begin(), hits.end(),
              [](const TTokenHit& a, const TTokenHit& b) { return a.Start < b.Start; });
    QString result;
    qsizetype at = 0;
    for (const TTokenHit& hit : hits) {
        result += QStringView(pattern).mid(at, hit.Start - at);
        result += hit.Replacement;
        at = hit.Start + hit.Length;
    }
    result += QStringView(pattern).mid(at);
    return result;
}

QString ImportRelativeFolder(const QString& pattern, const QString& label, TDateTime date) {
    // The label is cleaned before it enters the pattern, so a slash typed in it cannot open
    // another folder level.
    const QString expanded = ExpandImportPattern(pattern, TPath::SanitizeFileName(label), date);
    QStringList levels;
    for (const QString& part : expanded.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
        // Trimmed again because cleaning may leave blanks at the ends. With no label, "YY.MM.DD
        // (LABEL)" for 3 May 2024 expands to "24.05.03 ", and the level becomes "24.05.03".
        const QString level = TPath::SanitizeFileName(part.trimmed()).trimmed();
        if (!level.isEmpty() && level != u"." && level != u"..")
            levels.append(level);
    }
    return levels.join(u'/');
}

QString ImportDestinationFolder(const QString& root, const QString& pattern, const QString& label,
                                TDateTime date) {
    const QString relative = ImportRelativeFolder(pattern, label, date);
    const QString base = WithoutTrailingSlash(root);
    // An empty base stands for the file system root: it gives "/" when there are no levels and
    // "/2024" for the single level "2024".
    if (relative.isEmpty())
        return base.isEmpty() ? QStringLiteral("/") : base;
    return base + u'/' + relative;
}

// A null item fails both casts and gives ImportNoDate.
TDateTime GetImportItemDate(Zarvik::TPathItem* item) {
    if (auto* device = dynamic_cast<TPortableFSItem*>(item)) {
        const auto deviceItem = device->GetItem();
        return deviceItem ? deviceItem->GetItemDate() : ImportNoDate;
    }
    auto* file = dynamic_cast<Zarvik::TFileItem*>(item);
    if (!file)
        return ImportNoDate;
    // The returned size is dropped; the call is made for its effect on the item before the time
    // stamp is read.
    if (!file->SizeKnown())
        file->GetFileSize();
    TDateTime result = file->TimeStamp();
    const QString fileName = file->GetPath();
    if (!IsGraphicFile(fileName))
        return result;
    // One damaged picture must not end a scan or an import: it keeps its file date.
    try {
        if (TFileAssociations::Instance().IsRAWImageFile(fileName)) {
            TRAWExif raw;
            raw.LoadFromFile(fileName);
            if (raw.IsEXIF())
                result = std::trunc(raw.GetDateTime());
        } else {
            TExifData exif;
            if (LoadExifFromFile(exif, fileName, true) && !exif.Empty()) {
                const TDateTime exifDate = GetExifDateTime(exif);
                const auto parts = DecodeDateTimeValue(exifDate);
                // Truncation drops the time of day, so 45415.75, 18:00 on 3 May 2024, becomes
                // 45415. A rejected date leaves the file's own time stamp, time included.
                if (exifDate > 0 && parts && parts->Date.year() > 1900)
                    result = std::trunc(exifDate);
            }
        }
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("Import: the date of \"%1\" could not be read: %2")
                     .arg(fileName, QString::fromUtf8(e.what())));
    }
    return result;
}
