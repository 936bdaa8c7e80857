/*
 * Reads typed dates and times with a scanner that moves forward through the text.
 * LooseDateFormatOf derives the field order, separators and half-day marks from a locale's format
 * pictures; ScanDate and ScanTime consume the text by that format. TryLooseStrToDateTime tries a
 * date with an optional time, then starts afresh with a time alone, and accepts either only when
 * the whole text is used up.
 */
#include "uLooseDateParser.h"

#include "uDateUtils.h"

#include <QDate>
#include <QTime>

namespace {

constexpr int MinYear = 1;
constexpr int MaxYear = 9999;
// More digits than this make no part of a date or time, and would overflow the number.
constexpr int MaxNumberDigits = 9;
constexpr int MSecsPerSecond = 1000;

bool IsFieldLetter(QChar c) {
    return c.isLetter();
}

// The field letters of a Qt format picture, with its quoted literal text blanked out, so that a
// letter inside quotes is neither a field nor a separator.
QString WithoutQuotedText(const QString& picture) {
    // Each character, quotes included, yields one character, so "HH 'h' mm" keeps its length and
    // shows only blanks between its fields.
    QString result;
    bool quoted = false;
    for (const QChar c : picture) {
        if (c == u'\'') {
            quoted = !quoted;
            result.append(u' ');
        } else {
            result.append(quoted ? QChar(u' ') : c);
        }
    }
    return result;
}

// The character between the field at `start` and the next field: the first that is not blank, a
// blank when only blanks stand there, `fallback` when the fields touch or no field follows.
QChar SeparatorAfter(const QString& picture, qsizetype start, QChar fallback) {
    // A negative start is what indexOf gives for a field the picture lacks.
    if (start < 0)
        return fallback;
    qsizetype position = start;
    while (position < picture.size() && IsFieldLetter(picture[position]))
        ++position;
    QChar found;
    for (; position < picture.size() && !IsFieldLetter(picture[position]); ++position) {
        if (!picture[position].isSpace())
            return picture[position];
        found = u' ';
    }
    // A blank counts only with a field after it: "H mm" gives a blank, "H " the fallback.
    return position < picture.size() && !found.isNull() ? found : fallback;
}

// Keeps a reference to the text, which must outlive the scanner. A failed Char or Text has at most
// skipped blanks, so another alternative can be tried at the same place; a failed Number or
// Fraction may have consumed digits, and its callers give up.
class TScanner {
public:
    explicit TScanner(const QString& text) : FText(text) {}

    void SkipBlanks() {
        while (FPosition < FText.size() && FText[FPosition].isSpace())
            ++FPosition;
    }
    bool AtEnd() {
        SkipBlanks();
        return FPosition >= FText.size();
    }
    // A separator that is itself a blank needs at least one blank.
    bool Char(QChar c) {
        if (c.isSpace()) {
            const qsizetype start = FPosition;
            SkipBlanks();
            return FPosition > start;
        }
        SkipBlanks();
        if (FPosition < FText.size() && FText[FPosition] == c) {
            ++FPosition;
            return true;
        }
        return false;
    }
    bool Number(int& value, int& digits) {
        SkipBlanks();
        QString run;
        if (!Digits(run))
            return false;
        // Cannot overflow: Digits refuses runs of more than nine digits, and 999999999 fits an
        // int.
        value = run.toInt();
        digits = int(run.size());
        return true;
    }
    // Digits right after a decimal separator, as milliseconds.
    bool Fraction(int& msecs) {
        QString run;
        if (!Digits(run))
            return false;
        // Padded on the right and cut, not rounded: "5" is 500 ms, "05" is 50 and "1239" is 123.
        msecs = run.left(3).leftJustified(3, u'0').toInt();
        return true;
    }
    bool Text(const QString& text) {
        SkipBlanks();
        // An empty mark is refused, since it would match anywhere without consuming anything.
        if (text.isEmpty() || FText.mid(FPosition, text.size()).compare(text, Qt::CaseInsensitive) != 0)
            return false;
        FPosition += text.size();
        return true;
    }

private:
    bool Digits(QString& run) {
        while (FPosition < FText.size() && FText[FPosition] >= u'0' && FText[FPosition] <= u'9')
            run.append(FText[FPosition++]);
        // An overlong run is consumed whole and then refused, so its tail is never taken for
        // another number.
        return !run.isEmpty() && run.size() <= MaxNumberDigits;
    }

    const QString& FText;
    qsizetype FPosition = 0;
};

bool ScanDate(TScanner& scanner, const TLooseDateFormat& format, TDateTime& date) {
    int numbers[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    if (!scanner.Number(numbers[0], digits[0]) || !scanner.Char(format.DateSeparator) ||
        !scanner.Number(numbers[1], digits[1]))
        return false;
    int year = 0;
    int month = 0;
    int day = 0;
    // Stays at 4 when the year comes from the clock, which keeps that year out of the two-digit
    // expansion below.
    int yearDigits = 4;
    if (scanner.Char(format.DateSeparator)) {
        if (!scanner.Number(numbers[2], digits[2]))
            return false;
        // Some locales close the date with its separator ("2012. 7. 15.").
        scanner.Char(format.DateSeparator);
        switch (format.Order) {
        case TLooseDateFormat::TOrder::DayMonthYear:
            day = numbers[0], month = numbers[1], year = numbers[2], yearDigits = digits[2];
            break;
        case TLooseDateFormat::TOrder::MonthDayYear:
            month = numbers[0], day = numbers[1], year = numbers[2], yearDigits = digits[2];
            break;
        case TLooseDateFormat::TOrder::YearMonthDay:
            year = numbers[0], month = numbers[1], day = numbers[2], yearDigits = digits[0];
            break;
        }
    } else {
        year = QDate::currentDate().year();
        // Without a year, the other two orders both put the month first: "7/15" is 15 July in
        // either.
        if (format.Order == TLooseDateFormat::TOrder::DayMonthYear)
            day = numbers[0], month = numbers[1];
        else
            month = numbers[0], day = numbers[1];
    }
    // The digits typed decide, not the value: "12" is expanded, while "0012" stays the year 12.
    if (yearDigits <= 2)
        year = ExpandTwoDigitYear(year);
    if (year < MinYear || year > MaxYear || !QDate::isValid(year, month, day))
        return false;
    date = EncodeDateTimeValue(QDate(year, month, day), 0);
    return true;
}

enum class THalfDay { None, Morning, Afternoon };

// Tries the locale's marks and then the English ones, so "PM" is understood in every locale. The
// match is by prefix: in "AMx" the mark is consumed and the "x" is left for the caller's AtEnd to
// reject.
THalfDay ScanHalfDay(TScanner& scanner, const TLooseDateFormat& format) {
    if (scanner.Text(format.AmText) || scanner.Text(QStringLiteral("AM")))
        return THalfDay::Morning;
    if (scanner.Text(format.PmText) || scanner.Text(QStringLiteral("PM")))
        return THalfDay::Afternoon;
    return THalfDay::None;
}

// Hours alone, hours and minutes, or with seconds and their fraction: what the short format
// shows does not limit what is read.
bool ScanTime(TScanner& scanner, const TLooseDateFormat& format, TDateTime& time) {
    // Some locales write the mark before the hour; it is looked for again after the numbers only
    // when none was found here.
    THalfDay halfDay = ScanHalfDay(scanner, format);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msecs = 0;
    int digits = 0;
    if (!scanner.Number(hour, digits))
        return false;
    if (scanner.Char(format.TimeSeparator)) {
        if (!scanner.Number(minute, digits))
            return false;
        if (scanner.Char(format.TimeSeparator)) {
            if (!scanner.Number(second, digits))
                return false;
            // When both separators are the same character no fraction is read, as it could not be
            // told from a further time field.
            if (format.DecimalSeparator != format.TimeSeparator && scanner.Char(format.DecimalSeparator) &&
                !scanner.Fraction(msecs))
                return false;
        }
    }
    if (halfDay == THalfDay::None)
        halfDay = ScanHalfDay(scanner, format);
    if (halfDay != THalfDay::None) {
        if (hour > 12)
            return false;
        // The remainder makes 12 the zero hour of its half: 12 AM is 0, 12 PM is 12 and 3 PM is
        // 15.
        hour = hour % 12 + (halfDay == THalfDay::Afternoon ? 12 : 0);
    }
    if (!QTime::isValid(hour, minute, second, msecs))
        return false;
    // Milliseconds since midnight as a part of the day: 18:00 gives 0.75.
    time = QTime(hour, minute, second, msecs).msecsSinceStartOfDay() / MSecsPerDay;
    return true;
}

} // namespace

TLooseDateFormat LooseDateFormatOf(const QLocale& locale) {
    TLooseDateFormat format;
    const QString datePicture = WithoutQuotedText(locale.dateFormat(QLocale::ShortFormat));
    for (const QChar c : datePicture) {
        // The first field letter settles the order: "yyyy-MM-dd" gives YearMonthDay with "-",
        // "d.M.yy" DayMonthYear with ".".
        if (c == u'd' || c == u'M' || c == u'y') {
            format.Order = c == u'd'   ? TLooseDateFormat::TOrder::DayMonthYear
                           : c == u'y' ? TLooseDateFormat::TOrder::YearMonthDay
                                       : TLooseDateFormat::TOrder::MonthDayYear;
            format.DateSeparator = SeparatorAfter(datePicture, datePicture.indexOf(c), format.DateSeparator);
            break;
        }
    }
    const QString timePicture = WithoutQuotedText(locale.timeFormat(QLocale::ShortFormat));
    // The picture has "H" for a 24-hour clock and "h" for a 12-hour one, so either may be missing.
    qsizetype hour = timePicture.indexOf(u'H');
    if (hour < 0)
        hour = timePicture.indexOf(u'h');
    format.TimeSeparator = SeparatorAfter(timePicture, hour, format.TimeSeparator);
    const QString decimal = locale.decimalPoint();
    // The format holds a single character; a longer decimal point leaves the default in place.
    if (decimal.size() == 1)
        format.DecimalSeparator = decimal[0];
    if (!locale.amText().isEmpty())
        format.AmText = locale.amText();
    if (!locale.pmText().isEmpty())
        format.PmText = locale.pmText();
    return format;
}

bool TryLooseStrToDateTime(const QString& text, TLooseDateTime& value, const TLooseDateFormat& format) {
    TLooseDateTime result;
    TScanner dateFirst(text);
    // The date goes first, which matters when both separators are ".": with the day first, "10.12"
    // is 10 December, but "10.30" has no valid month and is then read as half past ten.
    if (ScanDate(dateFirst, format, result.Date) &&
        (dateFirst.AtEnd() || (ScanTime(dateFirst, format, result.Time) && dateFirst.AtEnd()))) {
        value = result;
        return true;
    }
    // The failed attempt may have filled in the date already, which must not leak into a time
    // alone.
    result = TLooseDateTime();
    TScanner timeOnly(text);
    if (ScanTime(timeOnly, format, result.Time) && timeOnly.AtEnd()) {
        value = result;
        return true;
    }
    return false;
}

bool TryLooseStrToDateTime(const QString& text, TLooseDateTime& value) {
    // The format is derived anew on each call, so a changed default locale takes effect at once;
    // for many texts, derive it once and use the other overload.
    return TryLooseStrToDateTime(text, value, LooseDateFormatOf(QLocale()));
}
