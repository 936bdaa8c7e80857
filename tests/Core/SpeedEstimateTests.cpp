/*
 * Checks a counter that turns amounts of work into a speed per second and a remaining time. The
 * tests take their counters from the fixture, so a counter reads FNow as its clock, and they move
 * that clock with Advance before adding a sample. A sample spans the time since the previous one,
 * or since the counter was made or reset. No real time has to pass, which keeps the expected
 * numbers exact.
 */
#include "uSpeedEstimate.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <limits>

namespace {

// A counter on a clock that moves only when the test says.
class SpeedEstimate : public testing::Test {
protected:
    // The lambda captures the fixture and reads FNow at each call, so a counter must not outlive
    // its test.
    TSpeedEstimateCounter MakeCounter(quint32 windowMs) {
        return TSpeedEstimateCounter(windowMs, [this] { return FNow; });
    }
    void Advance(qint64 ms) { FNow += ms; }

    qint64 FNow = 1000000;
};

struct TSpan {
    int Days;
    QTime Time;
};

// Day 1 means no full days, hence the minus one. The day alone tells the span only while year and
// month are both 1.
TSpan Decode(TDateTime value) {
    const QDateTime at = QDateTimeFromDateTime(value);
    EXPECT_EQ(at.date().year(), 1);
    EXPECT_EQ(at.date().month(), 1);
    return {at.date().day() - 1, at.time()};
}

} // namespace

TEST_F(SpeedEstimate, CountsWorkPerSecondOverTheWindow) {
    auto counter = MakeCounter(60000);
    EXPECT_EQ(counter.SpeedPerSecond(), 0) << "no sample spans no time";
    for (int i = 0; i < 10; ++i) {
        Advance(500);
        counter.AddSample(100);
    }
    EXPECT_EQ(counter.SpeedPerSecond(), 200);

    // Only the last 2000 ms count: 4 samples of 500 ms, the newest faster.
    auto windowed = MakeCounter(2000);
    for (int i = 0; i < 6; ++i) {
        Advance(500);
        windowed.AddSample(100);
    }
    Advance(500);
    windowed.AddSample(500);
    EXPECT_EQ(windowed.SpeedPerSecond(), (100 * 3 + 500) / 2);

    // 1 unit in 3 s is 0.333 per second: rounded to 0.
    auto slow = MakeCounter(60000);
    Advance(3000);
    slow.AddSample(1);
    EXPECT_EQ(slow.SpeedPerSecond(), 0);
}

TEST_F(SpeedEstimate, DropsASampleLongerThanTheWindowAndCapsTheSpeed) {
    auto counter = MakeCounter(60000);
    Advance(70000);
    counter.AddSample(1000);
    EXPECT_EQ(counter.SpeedPerSecond(), 0);
    EXPECT_EQ(counter.RemainingTime(1000), 0.0);

    // The dropped sample still moves the start of the next one: this one spans 1 ms, not 70001 ms,
    // and so fits the window.
    Advance(1);
    counter.AddSample(std::numeric_limits<qint64>::max());
    EXPECT_EQ(counter.SpeedPerSecond(), 2147483647);
    Advance(1);
    counter.AddSample(std::numeric_limits<qint64>::max());
    EXPECT_EQ(counter.SpeedPerSecond(), 2147483647) << "the sum of the amounts must not overflow";
}

TEST_F(SpeedEstimate, ResetForgetsTheSamplesAndRestartsTheClock) {
    auto counter = MakeCounter(60000);
    Advance(1000);
    counter.AddSample(50);
    Advance(5000);
    counter.Reset();
    EXPECT_EQ(counter.SpeedPerSecond(), 0);
    Advance(1000);
    // Had the clock not restarted, 10 units over 6 s would round to 2.
    counter.AddSample(10);
    EXPECT_EQ(counter.SpeedPerSecond(), 10) << "the 5 s before the reset do not count";
}

TEST_F(SpeedEstimate, RemainingTimeIsADayOfJanuaryOfYearOne) {
    auto counter = MakeCounter(60000);
    Advance(1000);
    counter.AddSample(2); // 2 per second
    // At 2 per second an amount of 250 gives 125 s, or 00:02:05. An estimate carries an extra 1
    // ms, so zero seconds left differs from 0.0, the answer without an estimate. Days stop at 30
    // to stay within January while the time of day is kept. Seconds stop at 2147483647, which is
    // 24855 days and 03:14:07.
    const qint64 day = 86400;
    const struct {
        const char* Name;
        qint64 Amount;
        int Days;
        QTime Time;
    } cases[] = {
        {"nothing left", 0, 0, QTime(0, 0, 0, 1)},
        {"one second rounds to even", 1, 0, QTime(0, 0, 0, 1)},
        {"minutes and seconds", 2 * 125, 0, QTime(0, 2, 5, 1)},
        {"days and time", 2 * (2 * day + 3 * 3600 + 4 * 60 + 5), 2, QTime(3, 4, 5, 1)},
        {"above 31 days", 2 * (40 * day + 5 * 3600 + 6 * 60 + 7), 30, QTime(5, 6, 7, 1)},
        {"beyond the 32-bit seconds", std::numeric_limits<qint64>::max(), 30, QTime(3, 14, 7, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSpan span = Decode(counter.RemainingTime(c.Amount));
        EXPECT_EQ(span.Days, c.Days);
        EXPECT_EQ(span.Time, c.Time);
    }
    EXPECT_EQ(counter.RemainingTime(-10), 0.0) << "a negative time";

    Advance(1000);
    // The sum is 2 - 4 = -2 over 2 s. With a negative speed only a negative amount gives a
    // positive time: -10 / -1 = 10 s.
    counter.AddSample(-4); // the speed is now -1 per second
    EXPECT_EQ(counter.SpeedPerSecond(), -1);
    EXPECT_EQ(counter.RemainingTime(10), 0.0);
    EXPECT_EQ(Decode(counter.RemainingTime(-10)).Time, QTime(0, 0, 10, 1));
}
