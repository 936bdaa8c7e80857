/*
 * Converts between dates, texts and TDateTime, a floating-point day count whose zero is
 * 1899-12-30. Masks and short dates follow the default locale, while month and weekday names for
 * display come from the translation language. Both are shared by the whole process, so the tests
 * set them through scoped objects that undo the change. Input that makes no date is expected to
 * give 0 when read and an empty text when written.
 */
#include "TextTestSupport.h"
#include "uDateUtils.h"
#include "uLanguage.h"
#include "uTranslate.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TDateTime At(QDate date, QTime time = QTime(0, 0)) {
    // UTC has no clock changes, so each date and time built here exists on any machine.
    return DateTimeFromQDateTime(QDateTime(date, time, Qt::UTC));
}

// Fixed, so that month names and the order of the short date do not depend on the machine.
QLocale EnglishLocale() {
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

int ThisCentury() {
    // Integer division drops the last two digits: 2012 / 100 * 100 is 2000.
    return QDate::currentDate().year() / 100 * 100;
}

TEST(DateUtils, MaskReadsDatesAndTimes) {
    const TScopedDefaultLocale english(EnglishLocale());
    const int century = ThisCentury();
    // Parts the text does not give keep their start values, midnight of January 1 in year 1.
    // Two-digit years below 50 fall in this century, 50 in the last one: with the century at 2000,
    // 49 is 2049 and 50 is 1950. On the half-day clock 12:30 AM is 0:30 and 12:30 PM stays 12:30.
    const struct {
        const char* Name;
        QString Mask;
        QString Text;
        QDate Date; // invalid: the text makes no date, so the result is 0
        QTime Time;
    } cases[] = {
        {"full date", "YYYY.MM.DD", "2012.05.07", QDate(2012, 5, 7), QTime(0, 0)},
        {"mask in lower case", "yyyy.mm.dd", "2012.05.07", QDate(2012, 5, 7), QTime(0, 0)},
        {"two-digit year below the window", "DD/MM/YY", "01/02/12", QDate(century + 12, 2, 1), QTime(0, 0)},
        {"two-digit year just below the window", "DD/MM/YY", "01/02/49", QDate(century + 49, 2, 1),
         QTime(0, 0)},
        {"two-digit year at the window", "DD/MM/YY", "01/02/50", QDate(century - 50, 2, 1), QTime(0, 0)},
        {"no year gives year 1", "DD.MM", "07.05", QDate(1, 5, 7), QTime(0, 0)},
        {"noon PM", "HH:NN AMPM", "12:30 PM", QDate(1, 1, 1), QTime(12, 30)},
        {"midnight AM", "HH:NN AMPM", "12:30 AM", QDate(1, 1, 1), QTime(0, 30)},
        {"afternoon PM", "HH:NN AMPM", "03:30 PM", QDate(1, 1, 1), QTime(15, 30)},
        {"morning AM", "HH:NN AMPM", "03:30 am", QDate(1, 1, 1), QTime(3, 30)},
        {"one-letter half-day mark", "HH:NN AP", "03:30 P", QDate(1, 1, 1), QTime(15, 30)},
        {"24-hour clock untouched", "HH:NN", "15:30", QDate(1, 1, 1), QTime(15, 30)},
        {"seconds and milliseconds", "YYYY-MM-DD HH:NN:SS.ZZZ", "2012-05-07 13:45:10.250", QDate(2012, 5, 7),
         QTime(13, 45, 10, 250)},
        {"blanks around a number", "DD.MM.YYYY", " 7.05.2012", QDate(2012, 5, 7), QTime(0, 0)},
        {"text ends before the day", "YYYY.MM.DD", "2012.05", QDate(2012, 5, 1), QTime(0, 0)},
        {"text ends before the time", "YYYY.MM.DD HH:NN", "2012.05.07", QDate(2012, 5, 7), QTime(0, 0)},
        {"empty text", "YYYY.MM.DD", "", QDate(1, 1, 1), QTime(0, 0)},
        {"abbreviated month name", "DD MMM YYYY", "07 May 2012", QDate(2012, 5, 7), QTime(0, 0)},
        {"month name by its first letters", "DD MMM YYYY", "07 sep 2012", QDate(2012, 9, 7), QTime(0, 0)},
        {"full month name", "DD MMMM YYYY", "07 September 2012", QDate(2012, 9, 7), QTime(0, 0)},
        {"weekday name skipped", "DDDD, DD.MM.YYYY", "Wednesday, 09.05.2012", QDate(2012, 5, 9), QTime(0, 0)},
        {"short weekday skipped", "DDD DD.MM.YYYY", "Wed 09.05.2012", QDate(2012, 5, 9), QTime(0, 0)},
        {"no such day", "YYYY.MM.DD", "2012.02.30", QDate(), QTime()},
        {"no such month", "YYYY.MM.DD", "2012.13.01", QDate(), QTime()},
        {"no such hour", "HH:NN", "24:00", QDate(), QTime()},
        {"letters for numbers", "YYYY.MM.DD", "abcd.ef.gh", QDate(), QTime()},
        {"unknown month name", "DD MMM YYYY", "07 Foo 2012", QDate(), QTime()},
        {"year 0", "YYYY.MM.DD", "0000.01.01", QDate(), QTime()},
        {"negative day", "DD.MM.YYYY", "-1.05.2012", QDate(), QTime()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Zero is also midnight of 1899-12-30, so no row expects that date: it could not be told
        // from a text that makes none.
        const TDateTime expected = test.Date.isValid() ? At(test.Date, test.Time) : 0.0;
        EXPECT_DOUBLE_EQ(StrToDateTimeByMask(test.Mask, test.Text), expected);
    }
}

TEST(DateUtils, MaskReadsNamesOfTheDefaultLocale) {
    const TScopedDefaultLocale german(GermanLocale());
    EXPECT_DOUBLE_EQ(StrToDateTimeByMask("DD MMMM YYYY", "07 März 2012"), At(QDate(2012, 3, 7)));
    EXPECT_DOUBLE_EQ(StrToDateTimeByMask("DDDD DD.MM.YYYY", "Mittwoch 09.05.2012"), At(QDate(2012, 5, 9)));
    // The English name is no German one, so the month stays at its start value and the year is lost.
    EXPECT_DOUBLE_EQ(StrToDateTimeByMask("DD MMMM YYYY", "07 March 2012"), 0.0);
}

TEST(DateUtils, ShortDateFollowsTheDefaultLocale) {
    // One minute before midnight: rounding to the nearest day would print the 8th.
    const TDateTime date = At(QDate(2012, 5, 7), QTime(23, 59));
    {
        const TScopedDefaultLocale english(EnglishLocale());
        EXPECT_EQ(DateToShortDateString(date), "5/7/12");
    }
    {
        const TScopedDefaultLocale german(GermanLocale());
        EXPECT_EQ(DateToShortDateString(date), "07.05.12");
    }
}

// A language of our own for the length of a test; the manager made with it is freed afterwards, so
// other tests meet the usual one.
class TTestLanguage {
public:
    explicit TTestLanguage(const QString& xml) {
        // The loader is called when a manager is next made, so it holds its own copy of the XML.
        FSaved = SetLanguageLoader([xml](std::unique_ptr<TLanguage>& language, QString& code) {
            language = TLanguage::CreateFromXML(xml);
            code = language->Code();
        });
        // A manager already made would go on answering in its old language; once it is freed, the
        // next one is made with the loader above.
        FreeTranslateManager();
    }
    ~TTestLanguage() {
        FreeTranslateManager();
        SetLanguageLoader(FSaved);
    }
    // A copy would put the saved loader back a second time.
    TTestLanguage(const TTestLanguage&) = delete;
    TTestLanguage& operator=(const TTestLanguage&) = delete;

private:
    TLanguageLoader FSaved;
};

// "may" differs by scope: alone it is the nominative, inside a date another form.
const QString NamesLanguage = R"(<language name="Test" code="TS">
  <scope name="Month">
    <item name="january" value="Jänner"/>
    <item name="may" value="Mai"/>
    <item name="december" value="Dezember"/>
  </scope>
  <scope name="Date">
    <item name="may" value="Maies"/>
    <item name="monday" value="Montag"/>
    <item name="sunday" value="Sonntag"/>
  </scope>
</language>)";

// A name with no entry comes back as its English key, as february does, and a month outside 1 to
// 12 gives an empty text.
TEST(DateUtils, MonthNamesAreTranslatedInTheirScope) {
    const TTestLanguage language(NamesLanguage);
    const struct {
        int Month;
        QString Name;
    } cases[] = {
        {1, "Jänner"}, {5, "Mai"}, {12, "Dezember"}, {2, "february"}, {0, ""}, {13, ""}, {-1, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Month);
        EXPECT_EQ(MonthToString(test.Month), test.Name);
    }

    const TDateTime may = At(QDate(2012, 5, 7), QTime(18, 0));
    EXPECT_EQ(DateMonthToString(may, "Month"), "Mai");
    EXPECT_EQ(DateMonthToString(may, "Date"), "Maies");
    // The stored value here is -1.0, one day before zero.
    EXPECT_EQ(DateMonthToString(At(QDate(1899, 12, 29)), "Month"), "Dezember");
}

TEST(DateUtils, WeekDayNamesStartOnMonday) {
    const TTestLanguage language(NamesLanguage);
    const struct {
        const char* Name;
        // The last row holds -1.5: dropping the fraction gives day -1, Friday the 29th, where
        // rounding down would give -2, a Thursday.
        TDateTime Date;
        QString WeekDay;
    } cases[] = {
        {"Monday", At(QDate(2012, 5, 7)), "Montag"},
        {"Monday late evening", At(QDate(2012, 5, 7), QTime(23, 59, 59)), "Montag"},
        {"Sunday", At(QDate(2012, 5, 13)), "Sonntag"},
        {"untranslated Wednesday", At(QDate(2012, 5, 9)), "wednesday"},
        {"before the day count starts", At(QDate(1899, 12, 29), QTime(12, 0)), "friday"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(WeekDayToString(test.Date), test.WeekDay);
    }
}

// Before 1899-12-30 the days count down while the time of day still counts up: the conversions and the
// formatters read the stored values that way, and -0.75 (as old data may hold it) is 1899-12-30 18:00.
TEST(DateUtils, ConversionsAndFormattersReadDatesBefore1900) {
    const TScopedDefaultLocale english(EnglishLocale());
    const struct {
        const char* Name;
        // The sign belongs to the whole days alone: -18095.75 is 18095 days before zero and then
        // three quarters of a day forward, 18:00.
        TDateTime Value;
        QDateTime Moment;
        const char* ShortDate;
        const char* WeekDay;
        bool Encodes; // DateTimeFromQDateTime gives this value for the moment
    } cases[] = {
        {"06:00 on the day before the zero date", -1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
         "12/29/99", "friday", true},
        {"-0.75 from old data", -0.75, QDateTime(QDate(1899, 12, 30), QTime(18, 0)), "12/30/99", "saturday",
         false},
        {"the zero date", 0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "12/30/99", "saturday", true},
        {"noon of the zero date", 0.5, QDateTime(QDate(1899, 12, 30), QTime(12, 0)), "12/30/99", "saturday",
         true},
        {"1850-06-15 18:00", -18095.75, QDateTime(QDate(1850, 6, 15), QTime(18, 0)), "6/15/50", "saturday",
         true},
    };
    const TTestLanguage language(NamesLanguage);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(QDateTimeFromDateTime(c.Value), c.Moment);
        // Times on the zero date are written as positive fractions, as noon is with 0.5, so -0.75
        // can be read but is not what its moment converts to.
        if (c.Encodes) {
            EXPECT_EQ(DateTimeFromQDateTime(c.Moment), c.Value);
        }
        EXPECT_EQ(DateToShortDateString(c.Value), c.ShortDate);
        EXPECT_EQ(WeekDayToString(c.Value), c.WeekDay);
        // The rows fall in December or June, and the test language has no june, so that key comes
        // back as it is.
        EXPECT_EQ(DateMonthToString(c.Value, "Month"), c.Moment.date().month() == 12 ? "Dezember" : "june");
    }
    // A day apart on either side of the zero date.
    EXPECT_EQ(MilliSecondsBetween(0.25, -1.25), 86400000);
    // Plain subtraction would give a day and a half in both lines. As moments, 0.25 and -1.25 are
    // 06:00 on neighbouring days, 86400000 ms apart, while 0.75 and -0.75 are the same 18:00.
    EXPECT_EQ(MilliSecondsBetween(0.75, -0.75), 0);
}

TEST(DateUtils, ValuesThatAreNoDatesGiveNoText) {
    const TTestLanguage language(NamesLanguage);
    // NaN compares false with everything, so a test for too small or too large does not catch it.
    // Infinity and 1e300 fit no integer day number and must be refused before a conversion to one.
    // The last two values lie one day outside the range checked at the end.
    const TDateTime cases[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 1e300, -693594.0, 2958466.0};
    for (const TDateTime value : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(DateMonthToString(value, "Date"), "");
        EXPECT_EQ(WeekDayToString(value), "");
        EXPECT_EQ(DateToShortDateString(value), "");
    }
    // The first and the last day that are dates.
    EXPECT_EQ(DateMonthToString(-693593.0, "Month"), "Jänner");
    // Noon of the last day is still a date, so the upper limit applies to the whole days and not
    // to the fraction.
    EXPECT_EQ(DateMonthToString(2958465.5, "Month"), "Dezember");
}

} // namespace
