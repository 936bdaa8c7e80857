/*
 * Words sizes, remaining times and counts for display by picking a unit from the magnitude and
 * then formatting the scaled number. Sizes and intervals are put together from a number and a
 * separately translated unit, so each unit word is a translation key. The functions share no
 * state, and each tests its limits in a fixed order, where a branch relies on the ones before it
 * having failed.
 */
#include "uTextFormats.h"

#include "uFormatFloat.h"
#include "uTranslate.h"

#include <cmath>

QString FormatSizeNumber(double value) {
    // The comparisons are strict, so exactly 100 still takes the one-decimal pattern. In the
    // default rounding mode nearbyint takes halves to the even neighbour: 102.5 gives 102.
    if (value > 100)
        return QString::number(static_cast<qint64>(std::nearbyint(value)));
    if (value > 10)
        return FormatFloat(QStringLiteral("##.#"), value);
    return FormatFloat(QStringLiteral("0.##"), value);
}

namespace {

QString SizeWithUnit(double value, const char* unit) {
    return FormatFloatGeneral(value, 3) + QLatin1Char(' ') +
           TranslateText(QString::fromLatin1(unit), QString());
}

} // namespace

QString SizeInText(qint64 size) {
    constexpr qint64 KiloByte = 1024;
    constexpr qint64 MegaByte = KiloByte * 1024;
    constexpr qint64 GigaByte = MegaByte * 1024;
    constexpr qint64 TeraByte = GigaByte * 1024;
    // Units change above 999, not at 1024, as 1000 to 1023 would need a fourth digit: 1000 * 1024
    // bytes shows as 0.977 Mb.
    constexpr qint64 KiloLimit = 999 * KiloByte;
    constexpr qint64 MegaLimit = 999 * MegaByte;
    if (size <= KiloByte)
        return QString::number(size) + QLatin1Char(' ') + TranslateText(QStringLiteral("Bytes"), QString());
    if (size <= KiloLimit)
        return SizeWithUnit(static_cast<double>(size) / KiloByte, "Kb");
    if (size <= MegaLimit)
        return SizeWithUnit(static_cast<double>(size) / MegaByte, "Mb");
    // With the size divided by 1024, MegaLimit serves as the limit of 999 gigabytes.
    if (size / KiloByte <= MegaLimit)
        return SizeWithUnit(static_cast<double>(size) / GigaByte, "Gb");
    return SizeWithUnit(static_cast<double>(size) / TeraByte, "Tb");
}

namespace {

QString IntervalPart(qint64 number, const char* singular, const char* plural) {
    const QString unit = QString::fromLatin1(number == 1 ? singular : plural);
    return QString::number(number) + QLatin1Char(' ') + TranslateText(unit, QStringLiteral("Global"));
}

} // namespace

QString TimeIntervalInString(TDateTime interval) {
    qint64 days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // A value that is no date at all counts as no time left.
    if (const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(interval)) {
        const QDate& date = parts->Date;
        days = (date.day() - 1) + qint64(date.year() - 1) * 4380 + (date.month() - 1) * 30;
        days = std::min<qint64>(days, 30);
        // A time of 02:05:07 is 7507 seconds and splits into 2, 5 and 7.
        const int secondsOfDay = parts->MSecsOfDay / 1000;
        hours = secondsOfDay / 3600;
        minutes = secondsOfDay % 3600 / 60;
        seconds = secondsOfDay % 60;
    }
    // Integer division does the rounding up: 1 gives 5 and 6 gives 10, while 0 and 5 stay.
    seconds = (seconds + 4) / 5 * 5;

    const QString dayPart = IntervalPart(days, "day", "days");
    const QString hourPart = IntervalPart(hours, "hour", "hours");
    const QString minutePart = IntervalPart(minutes, "minute", "minutes");
    const QString secondPart = IntervalPart(seconds, "second", "seconds");
    const QString separator = QStringLiteral(", ");
    QString result;
    // The largest non-zero part leads and the next smaller one follows even when it is 0, as in "2
    // hours, 0 minutes". Seconds stand alone when nothing larger is left.
    if (days != 0)
        result = dayPart + separator + hourPart;
    else if (hours != 0)
        result = hourPart + separator + minutePart;
    else if (minutes != 0)
        result = minutePart + separator + secondPart;
    else
        result = secondPart;
    if (!result.isEmpty() && result[0] >= QLatin1Char('a') && result[0] <= QLatin1Char('z'))
        result[0] = result[0].toUpper();
    return result;
}

QString FormatCountShort(qint32 count) {
    // The division drops the remainder, which the "+" stands for: 12900000 gives "12M+".
    if (count > 10000000)
        return QString::number(count / 1000000) + QStringLiteral("M+");
    if (count > 10000)
        return QString::number(count / 1000) + QStringLiteral("K+");
    return QString::number(count);
}
