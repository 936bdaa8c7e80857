#pragma once
// The placeholder formatter behind most composed messages and SQL texts, and the fraction printer.
// Pure functions: safe from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <variant>

// One argument of FormatEx: an integer, a flag, a floating-point number or a text.
class TFormatArg {
public:
    using TValue = std::variant<qint32, qint64, bool, double, QString>;

    // Integers of up to 32 bits stay 32-bit; wider ones are kept as 64-bit (counts never reach 2^63).
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
        TFormatArg(T value) {
        if constexpr (sizeof(T) < sizeof(qint32) || (std::is_signed_v<T> && sizeof(T) == sizeof(qint32)))
            FValue = static_cast<qint32>(value);
        else
            FValue = static_cast<qint64>(value);
    }
    // A template, so that no pointer turns into a flag unnoticed.
    template <std::same_as<bool> T> TFormatArg(T value) : FValue(value) {}
    template <std::floating_point T> TFormatArg(T value) : FValue(static_cast<double>(value)) {}
    TFormatArg(const QString& value) : FValue(value) {}
    TFormatArg(const char* utf8) : FValue(QString::fromUtf8(utf8)) {}

    const TValue& Value() const { return FValue; }

private:
    TValue FValue;
};

// Replaces "{i}" (i = 0 to 9) by argument i, and "{i:picture}" by a floating-point argument in that
// float-format picture (see uFormatFloat.h) of the current locale. Integers are decimal, flags "1" or
// "0", other floating-point values in the general format of the current locale. A "{" without a
// decimal index (or with -1) is plain text; inserted texts are never scanned again.
// Throws Exception for a longer index ("Invalid format arguments at index 12!") and for an index
// that names no argument.
QString FormatEx(const QString& format, const QList<TFormatArg>& args);
// Replaces each "%s" of the format, left to right, by the next text; "%s" beyond the texts stays as it
// is. Inserted texts are never scanned again.
QString FormatStrings(const QString& format, const QStringList& args);
// The same for "%d" and decimal integers.
QString FormatIntegers(const QString& format, const QList<qint64>& args);

// The signed fraction a/b as "+", "-", whole part and a vulgar fraction: "+1¹⁄₂", "-²⁄₃", "+2(1/12)";
// "" when b is 0. Only n/d with n dividing d is reduced (to 1/(d/n)); glyphs serve fractions in lowest
// terms with both numbers below 10.
QString FractionToUnicodeString(qint32 a, qint32 b);
