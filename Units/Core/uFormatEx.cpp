/*
 * Fills arguments into text templates and writes fractions with Unicode glyphs. FormatStrings and
 * FormatIntegers share ReplaceMarkers, which hands out the arguments in order and tolerates too
 * few or too many. FormatEx picks arguments by the number in braces, turns each into text with
 * ArgumentText and throws an Exception when a placeholder is malformed or has no argument.
 * FractionToUnicodeString stands apart and works on integers only, except for one floating-point
 * test that decides whether to reduce.
 */
#include "uFormatEx.h"

#include "uExceptions.h"
#include "uFormatFloat.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace {

constexpr auto InvalidFormatArgumentsText = "Invalid format arguments at index ";
constexpr auto MissingFormatArgumentText = "No format argument at index ";
// A placeholder with this index is no request for an argument: "{-1}" stays in the text as it is.
constexpr int NoIndex = -1;
constexpr double DivisibleTolerance = 0.0001;
constexpr char16_t FractionSlash = u'\u2044';
// Indexed by the digit. A table is needed because the superscripts 1, 2 and 3 lie away from the
// others in Unicode; the subscripts are consecutive and are reached by adding to SubscriptZero.
constexpr char16_t SuperscriptDigits[] = {u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3', u'\u2074',
                                          u'\u2075', u'\u2076', u'\u2077', u'\u2078', u'\u2079'};
constexpr char16_t SubscriptZero = u'\u2080';
constexpr qint64 GlyphLimit = 10;

// A decimal number: an optional sign and ASCII digits, within 32 bits.
std::optional<qint32> ParseIndex(QStringView text) {
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    // After the digit check only the range can still fail: 2147483648 does not fit and gives
    // nullopt.
    const qint32 value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

QString ArgumentText(const TFormatArg& arg, const std::optional<QString>& picture) {
    // The picture matters for doubles alone; with any other type it is ignored without an error.
    return std::visit(
        [&](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>)
                return value ? QStringLiteral("1") : QStringLiteral("0");
            else if constexpr (std::is_same_v<T, double>)
                return picture ? FormatFloat(*picture, value) : FormatFloatGeneral(value);
            else if constexpr (std::is_same_v<T, QString>)
                return value;
            else
                return QString::number(value);
        },
        arg.Value());
}

} // namespace

namespace {

// Each marker, left to right, becomes the next text; markers beyond the texts stay.
QString ReplaceMarkers(const QString& format, const QString& marker, const QStringList& args) {
    QString result;
    qsizetype from = 0;
    for (const QString& arg : args) {
        // The search runs over the format and not over the result, so a marker inside an
        // argument's text is never replaced. Arguments left when the markers run out are dropped.
        const qsizetype at = format.indexOf(marker, from);
        if (at < 0)
            break;
        result += format.mid(from, at - from) + arg;
        from = at + marker.size();
    }
    return result + format.mid(from);
}

} // namespace

QString FormatStrings(const QString& format, const QStringList& args) {
    return ReplaceMarkers(format, QStringLiteral("%s"), args);
}

QString FormatIntegers(const QString& format, const QList<qint64>& args) {
    QStringList texts;
    for (const qint64 arg : args)
        texts << QString::number(arg);
    return ReplaceMarkers(format, QStringLiteral("%d"), texts);
}

QString FormatEx(const QString& format, const QList<TFormatArg>& args) {
    QString result = format;
    qsizetype p = 0;
    while (true) {
        const qsizetype open = result.indexOf(u'{', p);
        if (open < 0)
            break;
        const qsizetype close = result.indexOf(u'}', open);
        if (close < 0)
            break;
        const qsizetype colon = result.indexOf(u':', open);
        // A colon behind the closing brace belongs to later text and must not end the index.
        const qsizetype indexEnd = colon >= 0 && colon < close ? colon : close;
        const std::optional<qint32> index =
            ParseIndex(QStringView(result).mid(open + 1, indexEnd - open - 1));
        if (!index || *index == NoIndex) {
            // Braces that hold no index stay as text. The search resumes right behind the opening
            // one, so in "{a{0}" the inner placeholder is still found.
            p = open + 1;
            continue;
        }
        // The index is one character wide: what follows it is a picture or nothing.
        std::optional<QString> picture;
        // For "{0:0.00}" this is ":0.00" and the picture becomes "0.00". For "{10}" it is "0",
        // which throws, so only arguments 0 to 9 can be reached.
        const QString rest = result.mid(open + 2, std::max<qsizetype>(0, close - open - 2));
        if (rest.startsWith(u':'))
            picture = rest.mid(1);
        else if (!rest.isEmpty())
            throw Exception(InvalidFormatArgumentsText + QString::number(*index) + u'!');
        if (*index < 0 || *index >= args.size())
            throw Exception(MissingFormatArgumentText + QString::number(*index) + QStringLiteral(" (") +
                            QString::number(args.size()) + QStringLiteral(" given)!"));
        const QString text = ArgumentText(args[*index], picture);
        result.replace(open, close - open + 1, text);
        // Continues behind the inserted text, so braces inside an argument are not expanded.
        p = open + text.size();
    }
    return result;
}

QString FractionToUnicodeString(qint32 a, qint32 b) {
    if (b == 0)
        return QString();
    // Widened to 64 bits first, because the absolute value of the lowest qint32 does not fit into
    // 32.
    qint64 n = std::llabs(a);
    qint64 d = std::llabs(b);
    const qint64 whole = n / d;
    if (whole > 0)
        n %= d;
    // The divisibility test is the floating-point one the texts were always made with.
    if (n > 0) {
        // Only a numerator that divides the denominator leads to a reduction: 2/4 has quotient 2
        // and becomes 1/2, 4/6 has 1.5 and stays. A quotient that passes merely by the tolerance
        // does no harm, since dividing both by their gcd keeps the value exact.
        const double quotient = static_cast<double>(d) / static_cast<double>(n);
        if (quotient - std::floor(quotient) < DivisibleTolerance) {
            const qint64 divisor = std::gcd(n, d);
            n /= divisor;
            d /= divisor;
        }
    }
    // The sign is always written, and two negative numbers give "+". For -7 and 4 the whole is 1
    // and 3/4 remains, so the text is "-1" followed by the glyphs for 3/4.
    QString result = (a < 0) != (b < 0) && a != 0 ? QStringLiteral("-") : QStringLiteral("+");
    if (whole > 0)
        result += QString::number(whole);
    if (n > 0) {
        // Glyphs only for a fraction in lowest terms: "4/6" stays plain, as the texts always showed it.
        if (n < GlyphLimit && d < GlyphLimit && std::gcd(n, d) == 1) {
            result += QChar(SuperscriptDigits[n]);
            result += QChar(FractionSlash);
            result += QChar(char16_t(SubscriptZero + d));
        } else {
            const QString part = QString::number(n) + u'/' + QString::number(d);
            // The brackets keep the whole part and the numerator apart: 23 and 12 give
            // "+1(11/12)", which would otherwise read "+111/12".
            result += whole > 0 ? u'(' + part + u')' : part;
        }
    }
    return result;
}
