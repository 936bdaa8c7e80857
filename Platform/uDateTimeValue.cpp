#include "uDateTimeValue.h"

#include <cmath>

namespace {

const QDate DayZero(1899, 12, 30);

// The days of 0001-01-01 and of the day after 9999-12-31: values between them are dates.
constexpr double FirstDay = -693593.0;
constexpr double EndDay = 2958466.0;

} // namespace

TDateTime EncodeDateTimeValue(const QDate& date, double msecsOfDay) {
    if (!date.isValid())
        return 0.0;
    const auto days = static_cast<double>(DayZero.daysTo(date));
    const double time = msecsOfDay / static_cast<double>(MSecsInDay);
    return days >= 0.0 ? days + time : days - time;
}

std::optional<TDateTimeParts> DecodeDateTimeValue(TDateTime value) {
    // A time on 0001-01-01 lies below its day number, down to the day before.
    if (!std::isfinite(value) || value <= FirstDay - 1.0 || value >= EndDay)
        return std::nullopt;
    const auto msecs = static_cast<qint64>(std::nearbyint(value * static_cast<double>(MSecsInDay)));
    // Days count toward zero, and the time is the rest taken as positive.
    const qint64 days = msecs / MSecsInDay;
    const QDate date = DayZero.addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return TDateTimeParts{date, static_cast<int>(std::abs(msecs % MSecsInDay))};
}

std::optional<qint64> DateTimeValueMSecs(TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    if (!parts)
        return std::nullopt;
    return DayZero.daysTo(parts->Date) * MSecsInDay + parts->MSecsOfDay;
}
