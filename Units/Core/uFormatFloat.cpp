/*
 * Turns a double into text by way of a string of decimal digits. ToDecimal gets the digits,
 * RoundDigits shortens them, and the public formatters lay them out with the locale's separators.
 * For a picture, FormatFloat picks a section, ParseSection makes tokens and slot counts of it,
 * RoundForPicture cuts the digits to those slots, and Render walks the tokens. Rounding comes
 * before layout, because it can add an integer digit or leave zero, and either can change the form
 * chosen.
 */
#include "uFormatFloat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int KeptSignificantDigits = 18;
constexpr int PictureGeneralPrecision = 15;
constexpr int MaxFixedIntegerDigits = 18;
constexpr int MaxExponentDigits = 4;
constexpr int MaxSections = 3;
constexpr int NegativeSection = 1;
constexpr int ZeroSection = 2;

// value = 0.Digits x 10^Exponent. Digits carries no leading or trailing zeros and is empty for zero.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    // 1234.5 is held as "12345" with 4, and 0.0625 as "625" with -1.
    int Exponent = 0;

    bool IsZero() const { return Digits.empty(); }
};

void StripTrailingZeros(TDecimal& number) {
    while (!number.Digits.empty() && number.Digits.back() == '0')
        number.Digits.pop_back();
}

// The finite value's first 18 significant digits, correctly rounded from its exact binary value.
TDecimal ToDecimal(double value) {
    TDecimal result;
    result.Negative = std::signbit(value);
    // The sign is already taken, so -0.0 leaves with Negative set and no digits; callers have to
    // ask IsZero before they look at the sign.
    if (value == 0)
        return result;
    // The longest text is 24 characters: one digit, the point, 17 decimals and an exponent such as
    // "e-308".
    char buffer[64];
    const auto converted = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(value),
                                         std::chars_format::scientific, KeptSignificantDigits - 1);
    const std::string_view text(buffer, converted.ptr - buffer); // "d.ddd...e+XX"
    const size_t e = text.find('e');
    result.Digits.assign(1, text[0]);
    result.Digits.append(text.substr(2, e - 2));
    std::string_view exponentText = text.substr(e + 1);
    // from_chars does not accept a leading plus sign.
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // The text has one digit before the point and TDecimal has none, hence one more: 1234.5 comes
    // with e+03 and gets 4.
    result.Exponent = exponent + 1;
    StripTrailingZeros(result);
    return result;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit that follows them.
void RoundDigits(TDecimal& number, int keep) {
    if (keep >= static_cast<int>(number.Digits.size()))
        return;
    // The value is below a tenth of the last kept place, too small to round up: 0.0625 without
    // decimals becomes zero. A keep of 0 goes on, as 0.5 still rounds to 1.
    if (keep < 0) {
        number.Digits.clear();
        return;
    }
    const bool up = number.Digits[keep] >= '5';
    number.Digits.resize(keep);
    if (up) {
        // A nine that takes the carry becomes a trailing zero, which is not stored, so it is
        // dropped. If no digit is left, the value is a power of ten: 99.5 to two digits goes from
        // "99" to "1" with Exponent 3, that is 100.
        while (!number.Digits.empty() && number.Digits.back() == '9')
            number.Digits.pop_back();
        if (number.Digits.empty()) {
            number.Digits.assign(1, '1');
            ++number.Exponent;
        } else {
            ++number.Digits.back();
        }
    }
    // Cutting can bare inner zeros: "1004" to three digits leaves "100", stored as "1".
    StripTrailingZeros(number);
}

// Positions on either side of the stored digits read as zero. That supplies the zeros stripped
// from 1200 and the one after the point in 0.0625, whose first decimal is position -1.
char DigitAt(const TDecimal& number, int position) {
    return position >= 0 && position < static_cast<int>(number.Digits.size()) ? number.Digits[position] : '0';
}

enum class ETokenKind { IntegerDigit, FractionDigit, Point, Exponent, Literal };

struct TToken {
    ETokenKind Kind;
    QString Text; // literal text, or the exponent letter
    bool ExponentPlus = false;
    int ExponentDigits = 0;
};

struct TPicture {
    std::vector<TToken> Tokens;
    int IntegerSlots = 0;
    int FractionSlots = 0;
    int ForcedIntegerDigits = 0;  // from the first integer "0" to the decimal separator
    int ForcedFractionDigits = 0; // from the decimal separator to the last fraction "0"
    bool Thousands = false;
    bool Scientific = false;
};

// Splits at ";" outside quotes; sections past the third are ignored.
QStringList SplitSections(const QString& picture) {
    // One section exists from the start, so sections[0] is valid even for an empty picture.
    QStringList sections(1);
    QChar quote;
    for (const QChar c : picture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            if (sections.size() == MaxSections)
                break;
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

TPicture ParseSection(const QString& section) {
    TPicture picture;
    bool pointSeen = false;
    int firstIntegerZero = -1;
    auto literal = [&](const QString& text) {
        if (!picture.Tokens.empty() && picture.Tokens.back().Kind == ETokenKind::Literal)
            picture.Tokens.back().Text += text;
        else
            picture.Tokens.push_back({ETokenKind::Literal, text});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'0' || c == u'#') {
            if (pointSeen) {
                ++picture.FractionSlots;
                if (c == u'0')
                    picture.ForcedFractionDigits = picture.FractionSlots;
                picture.Tokens.push_back({ETokenKind::FractionDigit, {}});
            } else {
                if (c == u'0' && firstIntegerZero < 0)
                    firstIntegerZero = picture.IntegerSlots;
                ++picture.IntegerSlots;
                picture.Tokens.push_back({ETokenKind::IntegerDigit, {}});
            }
        } else if (c == u'.') {
            // Only the first one places the separator.
            if (!pointSeen)
                picture.Tokens.push_back({ETokenKind::Point, {}});
            pointSeen = true;
        } else if (c == u',') {
            picture.Thousands = true;
        } else if ((c == u'E' || c == u'e') && !picture.Scientific && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            // Only the first E or e with a sign after it gets here; others are copied as text. The
            // zeros are consumed too, or they would count as digit places.
            TToken token{ETokenKind::Exponent, QString(c)};
            token.ExponentPlus = section[++i] == u'+';
            while (i + 1 < section.size() && section[i + 1] == u'0') {
                ++token.ExponentDigits;
                ++i;
            }
            token.ExponentDigits = std::min(token.ExponentDigits, MaxExponentDigits);
            picture.Tokens.push_back(token);
            picture.Scientific = true;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else {
            literal(QString(c));
        }
    }
    // "#,##0" has four places with the first "0" at index 3, which forces one digit; "0###" forces
    // all four.
    if (firstIntegerZero >= 0)
        picture.ForcedIntegerDigits = picture.IntegerSlots - firstIntegerZero;
    return picture;
}

// Rounds the magnitude as the picture shows it.
TDecimal RoundForPicture(const TPicture& picture, TDecimal number) {
    // The sign travels separately, as Render's minus, because a negative section brings its own
    // marks.
    number.Negative = false;
    // Scientific pictures count significant digits, and at least one, so that a picture without
    // places cannot lose the value. Fixed ones count from the separator: 1234.5 in "0.0" keeps 4 +
    // 1 digits.
    if (picture.Scientific)
        RoundDigits(number, std::max(picture.IntegerSlots + picture.FractionSlots, 1));
    else
        RoundDigits(number, number.Exponent + picture.FractionSlots);
    return number;
}

// Prepares the integer and fraction digits as strings first and then lets the tokens take them in
// order, so literals may stand between digit places. The number must already be rounded for the
// same picture.
QString Render(const TPicture& picture, const TDecimal& number, bool minus, const QLocale& locale) {
    // A scientific picture without any digit place still shows one digit, before the exponent.
    const int mantissaIntegerDigits =
        picture.Scientific ? std::max(picture.IntegerSlots, picture.FractionSlots == 0 ? 1 : 0) : 0;
    QString integerDigits;
    int firstFractionPosition = 0;
    int exponent = 0;
    if (picture.Scientific) {
        for (int k = 0; k < mantissaIntegerDigits; ++k)
            integerDigits += QChar::fromLatin1(DigitAt(number, k));
        // "000.0E+0" rounds 1234.5 to the digits 1235 and shows 123.5E+1: Exponent 4 less three
        // integer places.
        exponent = number.IsZero() ? 0 : number.Exponent - mantissaIntegerDigits;
        firstFractionPosition = mantissaIntegerDigits;
    } else {
        for (int k = 0; k < number.Exponent; ++k)
            integerDigits += QChar::fromLatin1(DigitAt(number, k));
        if (integerDigits.size() < picture.ForcedIntegerDigits)
            integerDigits.prepend(QString(picture.ForcedIntegerDigits - integerDigits.size(), u'0'));
        firstFractionPosition = number.Exponent;
    }
    QString fractionDigits;
    for (int f = 0; f < picture.FractionSlots; ++f)
        fractionDigits += QChar::fromLatin1(DigitAt(number, firstFractionPosition + f));
    // Only zeros in "#" places after the last "0" are left out: 1.5 in "0.0##" has "500" and shows
    // one decimal.
    qsizetype shownFraction = fractionDigits.size();
    while (shownFraction > picture.ForcedFractionDigits && fractionDigits[shownFraction - 1] == u'0')
        --shownFraction;

    const bool grouping = picture.Thousands && !picture.Scientific;
    const QString groupSeparator = locale.groupSeparator();
    const qsizetype n = integerDigits.size();
    QString out = minus ? QStringLiteral("-") : QString();
    bool integerWritten = false;
    auto writeInteger = [&](qsizetype from, qsizetype to) {
        for (qsizetype idx = from; idx < to; ++idx) {
            out += integerDigits[idx];
            // Counting from the right keeps the groups correct however the digits are split over
            // calls: in 1234 the "1" has fromRight 4 and gets the separator after it.
            const qsizetype fromRight = n - idx;
            if (grouping && fromRight > 1 && (fromRight - 1) % 3 == 0)
                out += groupSeparator;
        }
    };
    // Serves pictures without an integer place, such as ".0", where 12.5 would otherwise lose its
    // 12.
    auto writeRemainingInteger = [&] {
        if (!integerWritten)
            writeInteger(0, n);
        integerWritten = true;
    };
    int integerSlot = 0;
    int fractionSlot = 0;
    for (const TToken& token : picture.Tokens) {
        switch (token.Kind) {
        case ETokenKind::IntegerDigit: {
            // The first digit place also takes the digits the picture has no place for.
            const qsizetype excess = std::max<qsizetype>(0, n - picture.IntegerSlots);
            // 12345 in "0-00" has two digits too many; they go first, giving 123-45.
            if (!integerWritten)
                writeInteger(0, excess);
            integerWritten = true;
            // Negative while the number is shorter than the picture: 7 in "###" gives -2, -1 and
            // 0, and only the last one writes.
            const qsizetype idx = n - picture.IntegerSlots + integerSlot++;
            if (idx >= 0)
                writeInteger(idx, idx + 1);
            break;
        }
        case ETokenKind::FractionDigit:
            if (fractionSlot < shownFraction)
                out += fractionDigits[fractionSlot];
            ++fractionSlot;
            break;
        case ETokenKind::Point:
            writeRemainingInteger();
            if (shownFraction > 0)
                out += locale.decimalPoint();
            break;
        case ETokenKind::Exponent: {
            writeRemainingInteger();
            out += token.Text;
            // A negative exponent gets its sign under "E-" and "E+" alike. The picture's zeros are
            // a minimum: 5 under "E+00" gives "E+05", while 123 stays whole.
            if (exponent < 0)
                out += u'-';
            else if (token.ExponentPlus)
                out += u'+';
            const QString digits = QString::number(std::abs(exponent));
            out += QString(std::max<qsizetype>(0, token.ExponentDigits - digits.size()), u'0') + digits;
            break;
        }
        case ETokenKind::Literal:
            out += token.Text;
            break;
        }
    }
    return out;
}

QString NonFiniteText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

} // namespace

QString FormatFloat(const QString& picture, double value, const QLocale& locale) {
    const QStringList sections = SplitSections(picture);
    if (!std::isfinite(value) || sections[0].isEmpty())
        return FormatFloatGeneral(value, PictureGeneralPrecision, locale);
    const TDecimal number = ToDecimal(value);
    // The first section alone decides this, before any rounding, even if the value would be shown
    // through the negative section.
    if (number.Exponent > MaxFixedIntegerDigits && !ParseSection(sections[0]).Scientific)
        return FormatFloatGeneral(value, PictureGeneralPrecision, locale);

    auto sectionOrFirst = [&](int index) {
        return index < sections.size() && !sections[index].isEmpty() ? sections[index] : sections[0];
    };
    // Zero is asked before the sign, so -0.0 takes the zero section.
    const int index = number.IsZero() ? ZeroSection : (number.Negative ? NegativeSection : 0);
    // A negative value shown through the first section needs our own sign.
    bool minus = index == NegativeSection &&
                 (sections.size() <= NegativeSection || sections[NegativeSection].isEmpty());
    TPicture parsed = ParseSection(sectionOrFirst(index));
    TDecimal rounded = RoundForPicture(parsed, number);
    // -0.25 in "0;(0)" starts in the second section, loses its digits there and ends as plain "0"
    // from the first, since no zero section is given.
    if (rounded.IsZero() && index != ZeroSection) {
        parsed = ParseSection(sectionOrFirst(ZeroSection));
        rounded = TDecimal();
        minus = false;
    }
    return Render(parsed, rounded, minus, locale);
}

QString FormatFloatGeneral(double value, int precision, const QLocale& locale) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    precision = std::clamp(precision, 1, KeptSignificantDigits);
    TDecimal number = ToDecimal(value);
    RoundDigits(number, precision);
    if (number.IsZero())
        return QStringLiteral("0");
    const QString digits = QString::fromLatin1(number.Digits.data(), qsizetype(number.Digits.size()));
    QString out = number.Negative ? QStringLiteral("-") : QString();
    // Tested after rounding, as a carry may cross the limit: 999.5 with precision 3 becomes 1000,
    // needs four integer digits and gives "1E3".
    if (number.Exponent > precision || number.Exponent < -3) {
        out += digits[0];
        if (digits.size() > 1)
            out += locale.decimalPoint() + digits.mid(1);
        out += u'E' + QString::number(number.Exponent - 1);
    } else if (number.Exponent <= 0) {
        out += u'0' + locale.decimalPoint() + QString(-number.Exponent, u'0') + digits;
    } else {
        out += digits.left(number.Exponent).leftJustified(number.Exponent, u'0');
        if (digits.size() > number.Exponent)
            out += locale.decimalPoint() + digits.mid(number.Exponent);
    }
    return out;
}

QString FormatFloatFixed(double value, int precision, int digits, const QLocale& locale) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    precision = std::clamp(precision, 1, KeptSignificantDigits);
    digits = std::clamp(digits, 0, KeptSignificantDigits);
    TDecimal number = ToDecimal(value);
    // One rounding to the tighter of the two limits: 12.75 with precision 3 and two decimals keeps
    // min(3, 4) digits, becomes 12.8 and prints as 12.80.
    RoundDigits(number, std::min(precision, number.Exponent + digits));
    // A carry can bring a value here: 99.5 with precision 2 and no decimals becomes 100. The
    // general format starts again from the unrounded value and gives "1E2".
    if (number.Exponent > precision)
        return FormatFloatGeneral(value, precision, locale);
    QString out = number.Negative && !number.IsZero() ? QStringLiteral("-") : QString();
    if (number.IsZero() || number.Exponent <= 0) {
        out += u'0';
    } else {
        for (int k = 0; k < number.Exponent; ++k)
            out += QChar::fromLatin1(DigitAt(number, k));
    }
    if (digits > 0) {
        out += locale.decimalPoint();
        for (int f = 0; f < digits; ++f)
            out += QChar::fromLatin1(number.IsZero() ? '0' : DigitAt(number, number.Exponent + f));
    }
    return out;
}
