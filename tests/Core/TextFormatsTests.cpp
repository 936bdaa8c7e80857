/*
 * Checks how sizes, time spans and counts become text, mostly with tables that put values on both
 * sides of a limit. Interval builds most of the time values given to TimeIntervalInString; the
 * others are a NaN and an estimate from a speed counter whose clock is a local variable. The
 * expected strings hold the exact rounding and unit names, so a change to either shows up here.
 */
#include "uTextFormats.h"

#include "uSpeedEstimate.h"

#include <gtest/gtest.h>

#include <QDate>

#include <limits>
#include <utility>

namespace {

struct TSizeCase {
    qint64 Size;
    const char* Text;
};

TEST(TextFormats, SizeInTextPicksTheUnitAtItsLimits) {
    // A unit is kept up to 999: 999 * 1024 = 1022976 is still Kb, and one byte more is shown as
    // 1022977 / 1048576, rounded to 0.976 Mb.
    const TSizeCase cases[] = {
        {0, "0 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1 Kb"},
        {1536, "1.5 Kb"},
        {1022976, "999 Kb"},
        {1022977, "0.976 Mb"},
        {1047527424, "999 Mb"},
        {qint64(3) * 1024 * 1024 * 1024 / 2, "1.5 Gb"},
        {qint64(1047527424) * 1024, "999 Gb"},
        {qint64(1047527424) * 1024 + 1024, "0.976 Tb"},
        {qint64(2) * 1024 * 1024 * 1024 * 1024, "2 Tb"},
        {-5, "-5 Bytes"},
    };
    for (const TSizeCase& c : cases)
        EXPECT_EQ(SizeInText(c.Size), QString::fromLatin1(c.Text)) << c.Size;
}

// Day 0 is 1 January of year 1, so a span of 2 days is encoded as 3 January. The rest is passed as
// milliseconds of the day.
TDateTime Interval(int days, int hours, int minutes, int seconds, int msecs = 0) {
    return EncodeDateTimeValue(QDate(1, 1, days + 1),
                               ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + msecs);
}

TEST(TextFormats, TimeIntervalInStringGivesTheTwoLargestParts) {
    struct TCase {
        TDateTime Value;
        const char* Text;
    };
    // Seconds go up to the next multiple of five, 6 to 10, and a lone millisecond counts as none.
    // With hours present the seconds are dropped, not rounded: 3:59:59 stays at 59 minutes.
    const TCase cases[] = {
        {Interval(0, 0, 0, 1), "5 seconds"},
        {Interval(0, 0, 0, 5), "5 seconds"},
        {Interval(0, 0, 0, 6), "10 seconds"},
        {Interval(0, 0, 0, 0, 1), "0 seconds"},
        {Interval(1, 2, 0, 0), "1 day, 2 hours"},
        {Interval(30, 0, 0, 0), "30 days, 0 hours"},
        {Interval(0, 1, 0, 0), "1 hour, 0 minutes"},
        {Interval(0, 0, 1, 1), "1 minute, 5 seconds"},
        {Interval(0, 3, 59, 59), "3 hours, 59 minutes"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TimeIntervalInString(c.Value), QString::fromLatin1(c.Text)) << c.Text;
}

TEST(TextFormats, FortyDaysAreCappedAtThirty) {
    // Forty days run into February of year 1.
    EXPECT_EQ(TimeIntervalInString(Interval(40, 0, 0, 0)), QStringLiteral("30 days, 0 hours"));
}

TEST(TextFormats, TimeIntervalInStringStartsUpperCase) {
    // The units are lower case; only a leading Latin letter can be raised, never a digit.
    const QString text = TimeIntervalInString(Interval(2, 0, 0, 0));
    EXPECT_EQ(text, QStringLiteral("2 days, 0 hours"));
    EXPECT_TRUE(text[0].isDigit());
}

TEST(TextFormats, TimeIntervalInStringTakesTheRemainingTimeEstimate) {
    qint64 now = 0;
    // The clock reads the variable by reference, so adding to it moves the time on without
    // waiting.
    TSpeedEstimateCounter counter(100000, [&now] { return now; });
    now += 1000;
    counter.AddSample(100);
    // 100 per second: 9,000 take 90 seconds.
    EXPECT_EQ(TimeIntervalInString(counter.RemainingTime(9000)), QStringLiteral("1 minute, 30 seconds"));
}

TEST(TextFormats, NoDateGivesNoTime) {
    EXPECT_EQ(TimeIntervalInString(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0 seconds"));
}

TEST(TextFormats, FormatCountShortShortensLargeCounts) {
    // Shortening starts above each limit and cuts instead of rounding: 10000 stays whole, 10001
    // gives 10K+, and 12345678 gives 12M+.
    const std::pair<qint32, const char*> cases[] = {
        {0, "0"},           {10000, "10000"},   {10001, "10K+"}, {10000000, "10000K+"},
        {10000001, "10M+"}, {12345678, "12M+"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(FormatCountShort(count), QString::fromLatin1(text)) << count;
}

TEST(TextFormats, FormatSizeNumberNarrowsThePrecisionAsTheValueGrows) {
    // At most three significant digits remain, and trailing zeros are dropped.
    const std::pair<double, const char*> cases[] = {
        {100.6, "101"}, {100, "100"}, {12.34, "12.3"}, {10, "10"}, {1.234, "1.23"}, {0.5, "0.5"}, {0, "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatSizeNumber(value), QString::fromLatin1(text)) << value;
}

} // namespace
