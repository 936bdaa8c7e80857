#include "uDateTime.h"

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
