#pragma once
// How fast a long job goes: the amount of work per second over a sliding window of recent samples,
// and the time the rest of the work will take at that pace. One thread at a time.

#include "uDateTime.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// Milliseconds of a clock that never goes back; only differences count.
using TMillisecondClock = std::function<qint64()>;
// The system's steady clock.
qint64 SteadyMilliseconds();

// One sample: the time since the sample before it and the work done in that time.
struct TSpeedSctimatePeriod {
    quint32 Elapsed;
    qint64 Amount;
};

class TSpeedEstimateCounter {
public:
    // The clock starts now.
    explicit TSpeedEstimateCounter(quint32 windowMs, TMillisecondClock clock = SteadyMilliseconds);

    // Records the work done since the last sample, then forgets the samples that fall out of the
    // window (the new one too when it alone is longer).
    void AddSample(qint64 amount);
    // Work per second over the kept samples, rounded, within the 32-bit range; 0 when they span no time.
    qint64 SpeedPerSecond() const;
    // How long `amount` takes at the present speed, as a date-time of January of year 1 (see
    // QDateTimeFromDateTime): its day of month minus one is the days (30 at most), its time of day
    // the rest, plus 1 ms so that a zero span is still a valid time. 0 when there is no speed or the
    // time would be negative.
    TDateTime RemainingTime(qint64 amount) const;
    // Forgets every sample; the clock starts again.
    void Reset();

private:
    quint32 FWindowMs;
    TMillisecondClock FClock;
    qint64 FLastTick;
    std::vector<TSpeedSctimatePeriod> FPeriods;
};
