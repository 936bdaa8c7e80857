/*
 * Walks a picture string from left to right and writes a date and time by its letter tokens.
 * FormatDateTime decodes the value once and searches the whole picture for a half-day mark; then
 * each step takes a quoted text, a mark, a letter token or a single character and moves on past
 * it. Two flags steer the tokens: whether hours count to 12, and whether an m follows an hour and
 * so means minutes. HasHalfDayMark and the main loop have to agree on what is quoted and what is a
 * mark, or the hours would not fit the marks written.
 */
#include "uFormatDateTime.h"

#include <QLocale>
#include <QTime>

#include <optional>

namespace {

QString Padded(int value, int width) {
    // The width is a minimum and cuts nothing: 7 with width 2 gives "07", 12 with width 1 gives
    // "12".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// How many times the letter repeats at `at`, letter case ignored.
int RunLength(const QString& picture, qsizetype at) {
    // `at` must lie inside the picture. Mixed case counts as one run, so "MMmm" gives 4.
    const QChar letter = picture.at(at).toLower();
    int count = 0;
    while (at + count < picture.size() && picture.at(at + count).toLower() == letter)
        ++count;
    return count;
}

bool StartsWithAt(const QString& picture, qsizetype at, const QString& token) {
    // Near the end of the picture mid() returns a shorter text, which cannot equal the token, so
    // no bounds check is needed.
    return picture.mid(at, token.size()).compare(token, Qt::CaseInsensitive) == 0;
}

// Whether the picture carries a half-day mark, which makes the hour count 1 to 12.
bool HasHalfDayMark(const QString& picture) {
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = picture.indexOf(c, i + 1);
            // An unclosed quote makes the rest of the picture literal, so no mark can follow. The
            // main loop treats it the same way.
            if (end < 0)
                return false;
            // Lands on the closing quote; the loop's own step then passes it, so it is not taken
            // for an opening one.
            i = end;
        } else if (StartsWithAt(picture, i, QStringLiteral("am/pm")) ||
                   StartsWithAt(picture, i, QStringLiteral("a/p")) ||
                   StartsWithAt(picture, i, QStringLiteral("ampm"))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString FormatDateTime(const QString& picture, TDateTime value) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    if (!parts)
        return QString();
    const QDate date = parts->Date;
    const QTime time = QTime::fromMSecsSinceStartOfDay(parts->MSecsOfDay);
    const QLocale locale;
    // Has to be known before the first token is written, because the mark usually stands after the
    // hour, as in "h:nn am/pm".
    const bool twelveHours = HasHalfDayMark(picture);
    const bool afternoon = time.hour() >= 12;
    QString result;
    bool afterHour = false;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture.at(i);
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = picture.indexOf(c, i + 1);
            // Without a closing quote the text runs to the end of the picture, and `i` then ends
            // the loop.
            const qsizetype stop = end < 0 ? picture.size() : end;
            result += picture.mid(i + 1, stop - i - 1);
            i = stop + 1;
            // Skips the flag update at the bottom, so quoted text between an hour and an m does
            // not stop the m from meaning minutes.
            continue;
        }
        if (lower == u'a') {
            if (StartsWithAt(picture, i, QStringLiteral("am/pm"))) {
                // The mark is cut out of the picture itself, which keeps its letter case: in
                // "AM/PM" offset 0 gives "AM" and offset 3 gives "PM".
                const QString mark = picture.mid(i + (afternoon ? 3 : 0), 2);
                result += mark;
                i += 5;
            } else if (StartsWithAt(picture, i, QStringLiteral("a/p"))) {
                result += picture.at(i + (afternoon ? 2 : 0));
                i += 3;
            } else if (StartsWithAt(picture, i, QStringLiteral("ampm"))) {
                result += afternoon ? locale.pmText() : locale.amText();
                i += 4;
            } else {
                result += c;
                ++i;
            }
            continue;
        }
        const int run = QStringLiteral("dmyhnsz").contains(lower) ? RunLength(picture, i) : 1;
        // A token may use less than its run; the letters left over are read as a new token.
        // "ddddd" gives the long weekday name and then the day number.
        int used = run;
        switch (lower.unicode()) {
        case u'd':
            used = qMin(run, 4);
            if (used == 1 || used == 2)
                result += Padded(date.day(), used);
            else
                result +=
                    locale.dayName(date.dayOfWeek(), used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'm':
            used = qMin(run, 4);
            // In "mm hh:mm" the first mm is the month and the second the minutes. Three or more
            // letters name the month even after an hour.
            if (afterHour && used <= 2)
                result += Padded(time.minute(), used);
            else if (used <= 2)
                result += Padded(date.month(), used);
            else
                result +=
                    locale.monthName(date.month(), used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'y':
            used = run <= 2 ? run : 4;
            // A single y is written with two digits as well: 2005 gives "05".
            result += used <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case u'h': {
            used = qMin(run, 2);
            int hour = time.hour();
            if (twelveHours) {
                // Hours 0 and 12 both leave 0 here and are shown as 12, while 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            result += Padded(hour, used);
            break;
        }
        case u'n':
            used = qMin(run, 2);
            result += Padded(time.minute(), used);
            break;
        case u's':
            used = qMin(run, 2);
            result += Padded(time.second(), used);
            break;
        case u'z':
            // With 7 milliseconds z gives "7" and zzz gives "007".
            used = run >= 3 ? 3 : 1;
            result += Padded(time.msec(), used);
            break;
        default:
            result += c;
            break;
        }
        // "m" names minutes only right after an hour (spaces and separators between them allowed).
        if (lower == u'h')
            afterHour = true;
        else if (QStringLiteral("dmys").contains(lower))
            afterHour = false;
        i += used;
    }
    return result;
}
