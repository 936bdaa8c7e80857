/*
 * Checks a parser that turns typed dates and times into a day number and a fraction of a day.
 * Small helpers build the expected values from Qt's own dates and times, and the formats to read
 * with. A format comes from a locale, from a helper or, where the call passes none, from the
 * default locale. A text is either read as a whole or refused as a whole.
 */
#include "TextTestSupport.h"
#include "uLooseDateParser.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace {

using TOrder = TLooseDateFormat::TOrder;

// Counts days from 30 December 1899, which is day 0, so 15 July 2012 is 41105. Rows with a time
// alone therefore expect the date 0.
TDateTime Day(int year, int month, int day) {
    return TDateTime(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// Gives the part of the day that has passed since midnight, so 12:00 is 0.5.
TDateTime Clock(int hour, int minute, int second = 0, int msecs = 0) {
    return QTime(hour, minute, second, msecs).msecsSinceStartOfDay() / MSecsPerDay;
}

TLooseDateFormat Format(TOrder order, QChar dateSeparator, QChar timeSeparator = u':') {
    // Fields not set here keep the struct's defaults, and the rows with "PM" and "33.25" have to
    // read with those.
    TLooseDateFormat format;
    format.Order = order;
    format.DateSeparator = dateSeparator;
    format.TimeSeparator = timeSeparator;
    return format;
}

TEST(LooseDateParser, FormatComesFromTheLocalesShortFormats) {
    const struct {
        const char* Name;
        QLocale Locale;
        TOrder Order;
        QChar DateSeparator;
        QChar TimeSeparator;
        QChar DecimalSeparator;
    } cases[] = {
        {"English", QLocale(QLocale::English, QLocale::UnitedStates), TOrder::MonthDayYear, u'/', u':', u'.'},
        {"German", QLocale(QLocale::German, QLocale::Germany), TOrder::DayMonthYear, u'.', u':', u','},
        {"Swedish", QLocale(QLocale::Swedish, QLocale::Sweden), TOrder::YearMonthDay, u'-', u':', u','},
        {"Finnish", QLocale(QLocale::Finnish, QLocale::Finland), TOrder::DayMonthYear, u'.', u'.', u','},
    };
    // The Finnish row has the same character between the parts of a date and of a time, so the
    // separator alone can't tell the two apart.
    for (const auto& c : cases) {
        const TLooseDateFormat format = LooseDateFormatOf(c.Locale);
        EXPECT_EQ(format.Order, c.Order) << c.Name;
        EXPECT_EQ(format.DateSeparator, c.DateSeparator) << c.Name;
        EXPECT_EQ(format.TimeSeparator, c.TimeSeparator) << c.Name;
        EXPECT_EQ(format.DecimalSeparator, c.DecimalSeparator) << c.Name;
        EXPECT_EQ(format.AmText, c.Locale.amText()) << c.Name;
    }
}

TEST(LooseDateParser, ReadsDatesAndTimesLoosely) {
    const TLooseDateFormat us = Format(TOrder::MonthDayYear, u'/');
    const TLooseDateFormat german = Format(TOrder::DayMonthYear, u'.');
    const TLooseDateFormat iso = Format(TOrder::YearMonthDay, u'-');
    // Integer division drops the last two digits, so 2024 gives 2000. The rows with two-digit
    // years then expect 12 to become 2012 and 75 to become 1975.
    const int century = QDate::currentDate().year() / 100 * 100;
    const struct {
        const char* Name;
        TLooseDateFormat Format;
        QString Text;
        TDateTime Date;
        // Afternoon hours gain 12, so 2:05 PM is 14:05, but the hour 12 is special: 12:00 am is 0
        // and 12:30 PM stays 12:30.
        TDateTime Time;
    } cases[] = {
        {"date", us, "7/15/2012", Day(2012, 7, 15), 0},
        {"day first", german, "15.07.2012", Day(2012, 7, 15), 0},
        {"year first", iso, "2012-07-15", Day(2012, 7, 15), 0},
        {"blanks around the parts", us, "  7 / 15 / 2012  ", Day(2012, 7, 15), 0},
        {"closing separator", german, "15.7.2012.", Day(2012, 7, 15), 0},
        {"two-digit year below the window", us, "7/15/12", Day(century + 12, 7, 15), 0},
        {"two-digit year from the window", us, "7/15/75", Day(century - 100 + 75, 7, 15), 0},
        {"two numbers: this year", german, "15.7", Day(QDate::currentDate().year(), 7, 15), 0},
        {"seconds although the short format has none", us, "7/15/2012 14:05:33", Day(2012, 7, 15),
         Clock(14, 5, 33)},
        {"hours and minutes", german, "15.07.2012 14:05", Day(2012, 7, 15), Clock(14, 5)},
        {"fraction of a second", iso, "2012-07-15 14:05:33.25", Day(2012, 7, 15), Clock(14, 5, 33, 250)},
        {"afternoon", us, "7/15/2012 2:05 PM", Day(2012, 7, 15), Clock(14, 5)},
        {"midnight", us, "12:00 am", 0, 0},
        {"noon", us, "12:30 PM", 0, Clock(12, 30)},
        {"time alone", us, "14:05:33", 0, Clock(14, 5, 33)},
        {"time separator of the locale", Format(TOrder::DayMonthYear, u'.', u'.'), "15.7.2012 14.05",
         Day(2012, 7, 15), Clock(14, 5)},
    };
    for (const auto& c : cases) {
        TLooseDateTime value;
        // Stops the test on a refusal, as there would be no result worth comparing.
        ASSERT_TRUE(TryLooseStrToDateTime(c.Text, value, c.Format)) << c.Name;
        EXPECT_EQ(value.Date, c.Date) << c.Name;
        // Fractions may differ in their last bits depending on how they were calculated, while
        // whole days compare exactly.
        EXPECT_DOUBLE_EQ(value.Time, c.Time) << c.Name;
    }
}

TEST(LooseDateParser, RefusesWhatMakesNoDateOrTime) {
    const TLooseDateFormat us = Format(TOrder::MonthDayYear, u'/');
    const struct {
        const char* Name;
        QString Text;
    } cases[] = {
        {"empty", ""},
        {"EXIF text", "2012:07:15 14:05:33"},
        {"EXIF date", "2012:07:15"},
        {"no such day", "2/30/2012"},
        {"month 13", "13/1/2012"},
        {"hour 24", "24:00"},
        {"afternoon past 12", "13:00 PM"},
        {"minute 60", "7/15/2012 10:60"},
        {"text after the time", "7/15/2012 10:05 x"},
        {"missing minute", "10:"},
        {"too many digits", "7/15/1234567890"},
        {"letters", "today"},
    };
    for (const auto& c : cases) {
        // Starting from 1 instead of 0 shows that a refusal leaves the result untouched rather
        // than clearing it.
        TLooseDateTime value{1, 1};
        EXPECT_FALSE(TryLooseStrToDateTime(c.Text, value, us)) << c.Name;
        EXPECT_EQ(value.Date, 1) << c.Name;
        EXPECT_EQ(value.Time, 1) << c.Name;
    }
}

TEST(LooseDateParser, UsesTheDefaultLocaleWithoutAFormat) {
    // A named object, so it lives to the end of the test and both calls below run under the German
    // locale.
    const TScopedDefaultLocale german(GermanLocale());
    TLooseDateTime value;
    ASSERT_TRUE(TryLooseStrToDateTime(QStringLiteral("15.07.2012 14:05:33"), value));
    EXPECT_EQ(value.Date, Day(2012, 7, 15));
    EXPECT_DOUBLE_EQ(value.Time, Clock(14, 5, 33));
    // The same text reads well with a month-first "/" format, so its refusal shows that the
    // default locale is really used.
    EXPECT_FALSE(TryLooseStrToDateTime(QStringLiteral("7/15/2012"), value));
}

} // namespace
