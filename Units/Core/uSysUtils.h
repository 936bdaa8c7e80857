#pragma once
// Small conversions and questions to the system: hexadecimal texts, numbers in the stored (invariant)
// form, environment paths, keyboard state, the user's name, and the IIF choices.
// Safe from any thread unless noted.

#include "uDateTime.h"

#include <QString>

// Hexadecimal text, optionally after "$" or "0x" (any case), of at most 32 bits ("FFFFFFFF" is -1);
// `defaultValue` for any other text.
qint32 HexToIntDef(const QString& text, qint32 defaultValue);
// Each UTF-16 code as upper-case hexadecimal of at least two digits: "A€" gives "4120AC".
QString StringToHexString(const QString& text);
// Each pair of hexadecimal digits from the start as one character code; an invalid pair gives code 0
// and an odd last digit is dropped.
QString HexStringToString(const QString& text);

// General format with `precision` significant digits, current locale.
QString FloatToStrPrecision(double value, int precision);
// The form numbers are stored in: fixed, 12 significant digits, 9 decimals, "." as separator.
QString FloatToStrInvariant(double value);
// A number written with "." (sign, digits, exponent, blanks around); 0 for any other text.
double StrToFloatInvariant(const QString& text);

// Replaces $NAME and ${NAME} by the variable's value. A reference to an unset variable, or a malformed
// one, stays as written. The result is cut at 1024 characters, then trimmed.
QString ExpandEnvironmentPath(const QString& text);

// The key is held down at this moment; false when the program has no GUI application. GUI thread.
bool IsAltKeyDown();
bool IsCtrlKeyDown();
bool IsShiftKeyDown();

// The login name of the user this process runs for, trimmed; "" when the system does not know it.
QString GetWindowsUserName();

// `whenTrue` when the flag is set, else `whenFalse`; both are evaluated before the call.
inline qint32 IIF(bool flag, qint32 whenTrue, qint32 whenFalse) {
    return flag ? whenTrue : whenFalse;
}
inline bool IIFBoolean(bool flag, bool whenTrue, bool whenFalse) {
    return flag ? whenTrue : whenFalse;
}
inline QString IIFString(bool flag, const QString& whenTrue, const QString& whenFalse) {
    return flag ? whenTrue : whenFalse;
}
inline TDateTime IIFDateTime(bool flag, TDateTime whenTrue, TDateTime whenFalse) {
    return flag ? whenTrue : whenFalse;
}
inline double IIFDouble(bool flag, double whenTrue, double whenFalse) {
    return flag ? whenTrue : whenFalse;
}
