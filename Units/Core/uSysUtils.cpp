/*
 * Turns numbers and texts into their stored or hexadecimal form and back, expands environment
 * references in paths, and asks for the keyboard state and the login name. The parsers report no
 * error: input that does not fit yields a fallback, such as the caller's default, 0 or a zero
 * character. No state is kept between calls, but path expansion reads the process environment and
 * the key tests depend on a QGuiApplication.
 */
#include "uSysUtils.h"

#include "uFormatFloat.h"
#include "uSystemInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <charconv>

namespace {

constexpr int InvariantPrecision = 12;
constexpr int InvariantDigits = 9;
constexpr qsizetype ExpandedPathLimit = 1024;
constexpr int MinHexDigits = 2;
constexpr quint64 MaxHexValue = 0xFFFFFFFF;

int HexDigitValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits with an optional "." (at least one digit), optional exponent: nothing else.
bool IsInvariantNumber(QStringView text) {
    // `i` is the read position; every piece is optional except one digit, and only reaching the
    // end counts as success. "1.", ".5" and "-2e+3" pass; ".", "1e" and "1 2" fail.
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == u'.')
        ++i;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return false;
    }
    return i == n;
}

bool IsNameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsNameChar(QChar c) {
    return IsNameStart(c) || IsDigit(c);
}

bool IsModifierDown(Qt::KeyboardModifier modifier) {
    // The cast is null without an application object and also for a plain QCoreApplication, which
    // has no window system to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
}

} // namespace

qint32 HexToIntDef(const QString& text, qint32 defaultValue) {
    QStringView digits(text);
    if (digits.startsWith(u'$'))
        digits = digits.mid(1);
    else if (digits.startsWith(u"0x", Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty())
        return defaultValue;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return defaultValue;
        value = value * 16 + quint64(digit);
        // Tested after each digit, so the value is at most 0xFFFFFFFF before the next
        // multiplication and the 64-bit sum cannot wrap, however long the text. Leading zeros do
        // no harm.
        if (value > MaxHexValue)
            return defaultValue;
    }
    // The 32 bits are read as signed: "80000000" gives -2147483648.
    return qint32(quint32(value));
}

QString StringToHexString(const QString& text) {
    QString result;
    for (const QChar c : text)
        result += QString::number(c.unicode(), 16).toUpper().rightJustified(MinHexDigits, u'0');
    return result;
}

QString HexStringToString(const QString& text) {
    QString result;
    // Stops when fewer than two digits remain: "414" gives just "A".
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        result += QChar(char16_t(high < 0 || low < 0 ? 0 : high * 16 + low));
    }
    return result;
}

QString FloatToStrPrecision(double value, int precision) {
    return FormatFloatGeneral(value, precision);
}

QString FloatToStrInvariant(double value) {
    return FormatFloatFixed(value, InvariantPrecision, InvariantDigits, QLocale::c());
}

double StrToFloatInvariant(const QString& text) {
    const QString trimmed = text.trimmed();
    // from_chars alone would also take "inf" and "nan"; this test keeps them out. What passes is
    // ASCII, so toLatin1 loses nothing.
    if (!IsInvariantNumber(trimmed))
        return 0;
    QByteArray latin = trimmed.toLatin1();
    // from_chars does not accept a leading "+".
    if (latin.startsWith('+'))
        latin.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // A number beyond the range of double, such as "1e999", comes back as an error and gives 0.
    return error == std::errc() && end == latin.constData() + latin.size() ? value : 0;
}

QString ExpandEnvironmentPath(const QString& text) {
    QString result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] != u'$') {
            result += text[i++];
            continue;
        }
        const bool braced = i + 1 < n && text[i + 1] == u'{';
        // For "${HOME}/x" the name runs from 2 up to 6, the closing brace is found at 6 and the
        // reference ends at 7.
        const qsizetype nameStart = i + (braced ? 2 : 1);
        qsizetype nameEnd = nameStart;
        // A character that cannot start a name leaves the name empty: of "$5" only the "$" is
        // copied, and reading goes on at the "5".
        if (nameEnd < n && IsNameStart(text[nameEnd]))
            while (nameEnd < n && IsNameChar(text[nameEnd]))
                ++nameEnd;
        const bool closed = !braced || (nameEnd < n && text[nameEnd] == u'}');
        const QString name = text.mid(nameStart, nameEnd - nameStart);
        const qsizetype referenceEnd = nameEnd + (braced && closed ? 1 : 0);
        if (name.isEmpty() || !closed || !qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            // Left as written, like the other platform's unknown %NAME%.
            result += text.mid(i, referenceEnd - i);
            i = referenceEnd;
            continue;
        }
        // The value goes straight into the result and is not scanned again, so a "$" inside it
        // stays.
        result += qEnvironmentVariable(name.toLocal8Bit().constData());
        i = referenceEnd;
    }
    // The cut comes first, so blanks it leaves at the end are trimmed too.
    return result.left(ExpandedPathLimit).trimmed();
}

bool IsAltKeyDown() {
    return IsModifierDown(Qt::AltModifier);
}
bool IsCtrlKeyDown() {
    return IsModifierDown(Qt::ControlModifier);
}
bool IsShiftKeyDown() {
    return IsModifierDown(Qt::ShiftModifier);
}

QString GetWindowsUserName() {
    return GetLoginUserName().trimmed();
}
