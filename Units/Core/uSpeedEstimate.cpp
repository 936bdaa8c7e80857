#include "uSpeedEstimate.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr double MaxSpeed = std::numeric_limits<qint32>::max();
constexpr double MinSpeed = std::numeric_limits<qint32>::min();
constexpr double MaxRemainingSeconds = std::numeric_limits<qint32>::max();
constexpr qint64 SecondsPerDay = 86400;
constexpr qint64 MaxRemainingDays = 30;

} // namespace

qint64 SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TSpeedEstimateCounter::TSpeedEstimateCounter(quint32 windowMs, TMillisecondClock clock)
    : FWindowMs(windowMs), FClock(std::move(clock)), FLastTick(FClock()) {}

void TSpeedEstimateCounter::AddSample(qint64 amount) {
    const qint64 now = FClock();
    // A clock that went back counts no time; a gap beyond 32 bits counts the most they hold.
    const quint64 elapsed = now > FLastTick ? static_cast<quint64>(now) - static_cast<quint64>(FLastTick) : 0;
    FPeriods.push_back(
        {static_cast<quint32>(std::min<quint64>(elapsed, std::numeric_limits<quint32>::max())), amount});
    FLastTick = now;

    quint64 sum = 0;
    for (auto period = FPeriods.rbegin(); period != FPeriods.rend(); ++period) {
        sum += period->Elapsed;
        if (sum > FWindowMs) {
            // The sum only grows from here, so every older sample is out of the window too.
            FPeriods.erase(FPeriods.begin(), period.base());
            break;
        }
    }
}

qint64 TSpeedEstimateCounter::SpeedPerSecond() const {
    quint64 elapsed = 0;
    // Summed as doubles: 64-bit amounts could overflow an integer sum, and the result is capped far
    // below where doubles lose whole units.
    double amount = 0;
    for (const TSpeedSctimatePeriod& period : FPeriods) {
        elapsed += period.Elapsed;
        amount += static_cast<double>(period.Amount);
    }
    if (elapsed == 0)
        return 0;
    const double speed = amount / (static_cast<double>(elapsed) / 1000.0);
    return static_cast<qint64>(std::nearbyint(std::clamp(speed, MinSpeed, MaxSpeed)));
}

TDateTime TSpeedEstimateCounter::RemainingTime(qint64 amount) const {
    const qint64 speed = SpeedPerSecond();
    if (speed == 0)
        return 0;
    const double quotient = static_cast<double>(amount) / static_cast<double>(speed);
    if (quotient < 0)
        return 0;
    const auto seconds = static_cast<qint64>(std::nearbyint(std::min(quotient, MaxRemainingSeconds)));
    const auto days = static_cast<int>(std::min(seconds / SecondsPerDay, MaxRemainingDays));
    const QTime time(static_cast<int>(seconds % SecondsPerDay / 3600), static_cast<int>(seconds % 3600 / 60),
                     static_cast<int>(seconds % 60), 1);
    return DateTimeFromQDateTime(QDateTime(QDate(1, 1, days + 1), time, Qt::UTC));
}

void TSpeedEstimateCounter::Reset() {
    FPeriods.clear();
    FLastTick = FClock();
}
