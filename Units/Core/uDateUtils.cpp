/*
 * Turns dates into translated or locale text and reads a date back from text by a mask. The naming
 * functions decode the value to a QDate first and answer with an empty string when that fails. The
 * reader walks the upper-cased mask from left to right, cuts it into tokens and lets each token
 * consume characters from a cursor over the upper-cased text, collecting the results in one set of
 * parts. Only after the whole mask is read are the half-day mark applied, the parts checked and
 * the value built.
 */
#include "uDateUtils.h"

#include "uTranslate.h"

#include <QLocale>
#include <cmath>

namespace {

const QString MonthScope = QStringLiteral("Month");
const QString DateScope = QStringLiteral("Date");

// Translation keys: the English names, exactly as the language files hold them.
const QString MonthNames[12] = {
    QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
    QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
    QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
    QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
// QDate::dayOfWeek counts from 1 for Monday to 7 for Sunday and indexes this array less one, so
// the order is fixed.
const QString WeekDayNames[7] = {QStringLiteral("monday"),    QStringLiteral("tuesday"),
                                 QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                 QStringLiteral("friday"),    QStringLiteral("saturday"),
                                 QStringLiteral("sunday")};

constexpr int TwoDigitYearWindow = 50;
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

// Values outside the years 1 to 9999 are no dates.
QDate DateOf(TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    return parts ? parts->Date : QDate();
}

const QString TokenLetters = QStringLiteral("ADHMNPSYZ");
const QStringList MaskTokens = {"DD", "DDD", "DDDD", "MM", "MMM", "MMMM", "YY", "YYY", "YYYY",
                                "HH", "NN",  "SS",   "ZZ", "ZZZ", "AP",   "AM", "AMP", "AMPM"};

enum class THalfDay { None, Morning, Afternoon };

struct TDateParts {
    int Year = 1;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
    THalfDay HalfDay = THalfDay::None;
};

// The upper-cased text, consumed from the front.
class TTextCursor {
public:
    explicit TTextCursor(const QString& text) : FText(text) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    qsizetype Left() const { return FText.size() - FPos; }
    // Peek and Skip both cut the count to what is left, so FPos never passes the end and sliced
    // stays within range. Near the end of the text the view is simply shorter. It points into
    // FText and copies nothing.
    QStringView Peek(qsizetype count) const {
        return QStringView(FText).sliced(FPos, std::min(count, Left()));
    }
    void Skip(qsizetype count) { FPos += std::min(count, Left()); }
    // The next `count` characters as a number (blanks around ignored), 0 when they are none.
    int TakeNumber(qsizetype count) {
        // The characters are consumed even when they are no number: "5." read by DD gives 0 and
        // both characters are gone.
        bool ok = false;
        const int value = Peek(count).trimmed().toInt(&ok);
        Skip(count);
        return ok ? value : 0;
    }

private:
    QString FText;
    qsizetype FPos = 0;
};

// The number (1 based) of the first upper-cased name whose first three letters start the text; 0 when none.
int MatchName(const TTextCursor& text, const QStringList& names, qsizetype& nameLength) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Both sides must already be upper-cased. Three letters are enough, so "SEP" finds
        // "SEPTEMBER"; nameLength is set only on a match and is the length of the full name, not
        // of what the text holds.
        if (text.Peek(3) == QStringView(names[i]).left(3)) {
            nameLength = names[i].size();
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

QStringList LocaleMonthNames(const QLocale& locale) {
    QStringList names;
    for (int month = 1; month <= 12; ++month)
        names << locale.monthName(month, QLocale::LongFormat).toUpper();
    return names;
}

QStringList LocaleDayNames(const QLocale& locale) {
    QStringList names;
    for (int day = 1; day <= 7; ++day)
        names << locale.dayName(day, QLocale::LongFormat).toUpper();
    return names;
}

void ApplyToken(const QString& token, TTextCursor& text, TDateParts& parts) {
    // A text that ends early leaves the remaining parts at their start values.
    if (text.AtEnd())
        return;
    qsizetype nameLength = 0;
    if (token == u"DD") {
        parts.Day = text.TakeNumber(2);
    } else if (token == u"DDD") {
        text.Skip(3);
    } else if (token == u"DDDD") {
        if (MatchName(text, LocaleDayNames(QLocale()), nameLength) > 0)
            text.Skip(nameLength);
    } else if (token == u"MM") {
        parts.Month = text.TakeNumber(2);
    } else if (token == u"MMM" || token == u"MMMM") {
        // An unknown name consumes nothing and leaves the month as it was, so the next token reads
        // from the same place.
        if (const int month = MatchName(text, LocaleMonthNames(QLocale()), nameLength); month > 0) {
            parts.Month = month;
            text.Skip(token == u"MMM" ? 3 : nameLength);
        }
    } else if (token == u"YY") {
        parts.Year = ExpandTwoDigitYear(text.TakeNumber(2));
    } else if (token == u"YYYY") {
        parts.Year = text.TakeNumber(4);
    } else if (token == u"HH") {
        parts.Hour = text.TakeNumber(2);
    } else if (token == u"NN") {
        parts.Minute = text.TakeNumber(2);
    } else if (token == u"SS") {
        parts.Second = text.TakeNumber(2);
    } else if (token == u"ZZ" || token == u"ZZZ") {
        parts.MSec = text.TakeNumber(3);
    } else if (token == u"AP") {
        // Anything but an "A" counts as afternoon, and the character is consumed either way.
        parts.HalfDay = text.Peek(1) == u"A" ? THalfDay::Morning : THalfDay::Afternoon;
        text.Skip(1);
    } else if (token == u"AM" || token == u"AMP" || token == u"AMPM") {
        parts.HalfDay = text.Peek(2) == u"AM" ? THalfDay::Morning : THalfDay::Afternoon;
        text.Skip(2);
    }
    // "YYY" and single letters take nothing.
}

} // namespace

int ExpandTwoDigitYear(int year) {
    // In 2024 the century is 2000, so 49 gives 2049 and 50 gives 1950.
    const int century = QDate::currentDate().year() / 100 * 100;
    return year < TwoDigitYearWindow ? century + year : century - 100 + year;
}

QString MonthToString(int month) {
    if (month < 1 || month > 12)
        return {};
    return TranslateText(MonthNames[month - 1], MonthScope);
}

QString DateMonthToString(TDateTime date, const QString& scope) {
    const QDate day = DateOf(date);
    return day.isValid() ? TranslateText(MonthNames[day.month() - 1], scope) : QString();
}

QString WeekDayToString(TDateTime date) {
    const QDate day = DateOf(date);
    return day.isValid() ? TranslateText(WeekDayNames[day.dayOfWeek() - 1], DateScope) : QString();
}

QString DateToShortDateString(TDateTime date) {
    const QDate day = DateOf(date);
    return day.isValid() ? QLocale().toString(day, QLocale::ShortFormat) : QString();
}

TDateTime StrToDateTimeByMask(const QString& mask, const QString& text) {
    const QString upperMask = mask.toUpper();
    TTextCursor cursor(text.toUpper());
    // Parts that the mask does not name keep their start values too: "HH:NN" with "12:30" gives
    // 0001-01-01 12:30.
    TDateParts parts;
    qsizetype position = 0;
    while (position < upperMask.size()) {
        if (!TokenLetters.contains(upperMask[position])) {
            // The last character of the text is not spent on a separator; it stays for a token
            // that follows.
            if (cursor.Left() > 1)
                cursor.Skip(1);
            ++position;
            continue;
        }
        qsizetype length = 1;
        // The token grows by one letter while the longer piece is still listed, so each
        // intermediate length must be in MaskTokens: without "YYY", a "YYYY" would be read as two
        // "YY".
        while (position + length < upperMask.size() &&
               MaskTokens.contains(upperMask.mid(position, length + 1)))
            ++length;
        ApplyToken(upperMask.mid(position, length), cursor, parts);
        position += length;
    }

    // Applied after the loop because the mark may stand before or after the hour in the mask. With
    // PM, 3 becomes 15 and 12 stays 12; with AM, 12 becomes 0. Other hours, such as 15, are left
    // alone.
    if (parts.HalfDay == THalfDay::Afternoon && parts.Hour >= 1 && parts.Hour <= 11)
        parts.Hour += 12;
    else if (parts.HalfDay == THalfDay::Morning && parts.Hour == 12)
        parts.Hour = 0;

    // QDate accepts years outside 1 to 9999, and YYYY can read "-123" as a number, hence the
    // separate range check.
    if (parts.Year < MinYear || parts.Year > MaxYear || !QDate::isValid(parts.Year, parts.Month, parts.Day) ||
        !QTime::isValid(parts.Hour, parts.Minute, parts.Second, parts.MSec))
        return 0;
    // UTC has no clock changes, so each time of day exists on each date; in local time an hour
    // skipped in spring could be moved. The conversion takes only the date and clock fields, so
    // the zone does not shift the result.
    return DateTimeFromQDateTime(QDateTime(QDate(parts.Year, parts.Month, parts.Day),
                                           QTime(parts.Hour, parts.Minute, parts.Second, parts.MSec),
                                           Qt::UTC));
}
