#include "uDateTime.h"

#include <cmath>

TDateTime Now() {
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

TDateTime DateTimeFromQDateTime(const QDateTime& value) {
    // Local wall-clock time counted as if it were UTC, as the stored values are.
    const QDateTime wall(value.date(), value.time(), Qt::UTC);
    return UnixEpochDateTime + static_cast<double>(wall.toMSecsSinceEpoch()) / MSecsPerDay;
}

QDateTime QDateTimeFromDateTime(TDateTime value) {
    const auto ms = static_cast<qint64>(std::nearbyint((value - UnixEpochDateTime) * MSecsPerDay));
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

qint64 MilliSecondsBetween(TDateTime later, TDateTime earlier) {
    return static_cast<qint64>(std::nearbyint((later - earlier) * 24.0 * 60.0 * 60.0 * 1000.0));
}
