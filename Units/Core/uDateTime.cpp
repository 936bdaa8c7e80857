/*
 * Converts between TDateTime day counts and Qt's date and time types. Whole values go through the
 * encode and decode pair, while times of day are worked out here from the fraction.
 */
#include "uDateTime.h"

#include <algorithm>
#include <cmath>

TDateTime Now() {
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

// Local wall-clock time, as the stored values are.
TDateTime DateTimeFromQDateTime(const QDateTime& value) {
    if (!value.isValid())
        return 0.0;
    return EncodeDateTimeValue(value.date(), value.time().msecsSinceStartOfDay());
}

QDateTime QDateTimeFromDateTime(TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    if (!parts)
        return {};
    return QDateTime(parts->Date, QTime::fromMSecsSinceStartOfDay(parts->MSecsOfDay), Qt::LocalTime);
}

qint64 MilliSecondsBetween(TDateTime later, TDateTime earlier) {
    const std::optional<qint64> to = DateTimeValueMSecs(later);
    const std::optional<qint64> from = DateTimeValueMSecs(earlier);
    return to && from ? *to - *from : 0;
}

QDate DateOfDateTime(TDateTime value) {
    // Floor comes first, so that rounding to the millisecond cannot carry the last instant of a
    // day into the next date.
    return QDateTimeFromDateTime(std::floor(value)).date();
}

TDateTime DateTimeOfDate(const QDate& date) {
    return std::floor(DateTimeFromQDateTime(QDateTime(date, QTime(0, 0))));
}

QTime TimeOfDateTime(TDateTime value) {
    // Floor keeps the fraction positive: -1.25 gives 0.75, or 18:00. A fraction that rounds up to
    // 86400000 is clamped to 23:59:59.999.
    const qint64 ms = std::llround((value - std::floor(value)) * MSecsPerDay);
    return QTime::fromMSecsSinceStartOfDay(int(std::clamp<qint64>(ms, 0, qint64(MSecsPerDay) - 1)));
}

TDateTime DateTimeOfTime(const QTime& time) {
    return time.msecsSinceStartOfDay() / MSecsPerDay;
}
