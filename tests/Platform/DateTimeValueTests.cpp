/*
 * Checks the conversion between dates with times and floating-point day numbers that count from
 * 1899-12-30. A table is decoded row by row and, where the form is the one the encoder writes,
 * encoded back. Further tests check the distance between moments and the limits of the valid
 * years.
 */
#include "uDateTimeValue.h"

#include <QTime>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Before the zero date the whole part and the fraction are read apart: -1.25 is one day back, then
// 06:00. Rounding to milliseconds happens on the signed value first, so -1.999999999999 becomes
// -2, midnight of 12-28.
struct TValueCase {
    const char* Name;
    double Value;
    QDate Date;
    QTime Time;
    bool Encodes; // the pair writes this value for the date and time (old data may hold other forms)
};

// Days before 1899-12-30 count down while the time of day still counts up.
const TValueCase ValueCases[] = {
    {"the zero date", 0.0, QDate(1899, 12, 30), QTime(0, 0), true},
    {"noon of the zero date", 0.5, QDate(1899, 12, 30), QTime(12, 0), true},
    {"the day before, 06:00", -1.25, QDate(1899, 12, 29), QTime(6, 0), true},
    {"the day before, midnight", -1.0, QDate(1899, 12, 29), QTime(0, 0), true},
    {"-0.75 from old data", -0.75, QDate(1899, 12, 30), QTime(18, 0), false},
    {"1850-06-15 18:00", -18095.75, QDate(1850, 6, 15), QTime(18, 0), true},
    {"0001-01-01 12:00", -693593.5, QDate(1, 1, 1), QTime(12, 0), true},
    {"2014-03-12 18:28:48", 41710.77, QDate(2014, 3, 12), QTime(18, 28, 48), true},
    {"a time that rounds up to midnight", 0.999999999999, QDate(1899, 12, 31), QTime(0, 0), false},
    {"the same before the zero date", -1.999999999999, QDate(1899, 12, 28), QTime(0, 0), false},
    {"9999-12-31 23:59:59.999", 2958465.0 + 86399999.0 / 86400000.0, QDate(9999, 12, 31),
     QTime(23, 59, 59, 999), true},
};

TEST(DateTimeValue, TableOfValuesBeforeAndAfterTheZeroDate) {
    for (const TValueCase& c : ValueCases) {
        const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(c.Value);
        ASSERT_TRUE(parts) << c.Name;
        EXPECT_EQ(parts->Date, c.Date) << c.Name;
        EXPECT_EQ(parts->MSecsOfDay, c.Time.msecsSinceStartOfDay()) << c.Name;
        // -0.75 and 0.75 both mean 18:00 on the zero date, and the encoder writes the positive
        // form, so such rows are decoded only.
        if (c.Encodes) {
            EXPECT_EQ(EncodeDateTimeValue(c.Date, c.Time.msecsSinceStartOfDay()), c.Value) << c.Name;
        }
    }
}

// The straight line of moments: a day apart is a day apart on either side of the zero date.
TEST(DateTimeValue, MomentsLieOnOneLine) {
    // -1.25 lies at -1 + 0.25 = -0.75 days, exactly one day before 0.25, though the plain values
    // differ by 1.5.
    EXPECT_EQ(DateTimeValueMSecs(0.25).value() - DateTimeValueMSecs(-1.25).value(), MSecsInDay);
    EXPECT_EQ(DateTimeValueMSecs(-0.75), DateTimeValueMSecs(0.75));
    EXPECT_EQ(DateTimeValueMSecs(-2.5).value(), -2 * MSecsInDay + MSecsInDay / 2);
}

TEST(DateTimeValue, ValuesOutsideTheYearsAreNoDates) {
    // -693594 is the day before 0001-01-01 and 2958466 the day after 9999-12-31, the nearest whole
    // values outside the range.
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            -693594.0,
                            2958466.0,
                            1e300,
                            -1e300};
    for (const double value : cases) {
        EXPECT_FALSE(DecodeDateTimeValue(value)) << value;
        EXPECT_FALSE(DateTimeValueMSecs(value)) << value;
    }
    // An invalid date gives 0 and the time passed with it is dropped.
    EXPECT_EQ(EncodeDateTimeValue(QDate(), 1000.0), 0.0);
}

} // namespace
