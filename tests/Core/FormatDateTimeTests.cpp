/*
 * Compares formatted dates and filled %s and %d markers with literal expected text. The date rows
 * mostly build their values from calendar parts and are formatted under a fixed English locale.
 * The marker tests need no locale and pin down what happens when markers and arguments differ in
 * number.
 */
#include "TextTestSupport.h"
#include "uFormatDateTime.h"
#include "uFormatEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The time of day is passed as milliseconds since midnight: 15:04:09.021 is 54249 seconds, so
// 54249021.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0) {
    return EncodeDateTimeValue(QDate(year, month, day), ((hour * 60 + minute) * 60 + second) * 1000.0 + msec);
}

TEST(FormatDateTime, WritesThePicture) {
    // Day names, month names and half-day marks follow the default locale, so it stays pinned
    // until the test ends.
    const TScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const TDateTime afternoon = At(2012, 5, 7, 15, 4, 9, 21);
    // The token mm is a month within a date but minutes after an hour: yyyy.mm gives 2012.05,
    // hh:mm gives 15:04.
    const struct {
        const char* Name;
        QString Picture;
        TDateTime Value;
        QString Expected;
    } cases[] = {
        {"stored search date", "yyyy.mm.dd", At(1900, 1, 1), "1900.01.01"},
        {"upper case tokens", "YYYY.MM.DD", afternoon, "2012.05.07"},
        {"unpadded day and month", "d.m.yy", afternoon, "7.5.12"},
        {"minutes after an hour", "hh:mm:ss", afternoon, "15:04:09"},
        {"n for minutes, milliseconds", "h:nn:ss.zzz", afternoon, "15:04:09.021"},
        {"half-day mark in its case", "hh:nn am/pm", afternoon, "03:04 pm"},
        {"half-day mark upper case", "h AM/PM", At(2012, 5, 7, 0, 30), "12 AM"},
        {"single letter mark", "h a/p", afternoon, "3 p"},
        {"names", "dddd d mmmm yyyy, ddd mmm", afternoon, "Monday 7 May 2012, Mon May"},
        {"quoted text is copied", "yyyy 'mm' \"dd\"", afternoon, "2012 mm dd"},
        {"before the zero date", "yyyy.mm.dd hh:nn", At(1899, 12, 29, 6), "1899.12.29 06:00"},
        {"year 100", "yyyy.mm.dd", -657434, "0100.01.01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Picture, c.Value), c.Expected) << c.Name;
}

TEST(FormatDateTime, NoDateGivesNothing) {
    // -700000 lies before -657434, the first day of year 100, and 3000000 lies past year 9999.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -700000.0, 3000000.0})
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), value), QString()) << value;
}

TEST(FormatStrings, FillsEachMarkerInTurn) {
    // The inserted %s must stay as text, so filling resumes behind each inserted argument.
    EXPECT_EQ(FormatStrings(QStringLiteral("a %s b %s"), {QStringLiteral("1"), QStringLiteral("%s")}),
              QStringLiteral("a 1 b %s"));
    // A marker left without an argument is kept, and a surplus argument is ignored.
    EXPECT_EQ(FormatStrings(QStringLiteral("%s and %s"), {QStringLiteral("x")}), QStringLiteral("x and %s"));
    EXPECT_EQ(FormatStrings(QStringLiteral("none"), {QStringLiteral("x")}), QStringLiteral("none"));
}

TEST(FormatIntegers, FillsEachDecimalMarkerInTurn) {
    EXPECT_EQ(FormatIntegers(QStringLiteral("%dx%d pixels"), {215, 215}), QStringLiteral("215x215 pixels"));
    EXPECT_EQ(FormatIntegers(QStringLiteral("%d of %d"), {-3}), QStringLiteral("-3 of %d"));
    // %s is no marker here and uses up no argument, so 7 goes to %d.
    EXPECT_EQ(FormatIntegers(QStringLiteral("%s %d"), {7}), QStringLiteral("%s 7"));
}

} // namespace
