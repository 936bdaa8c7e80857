/*
 * Turns a FreeImage metadata tag into a fraction in lowest terms. The constructor and SetValue
 * both end in Normalize, so the readers can rely on a positive denominator or on 0/0, and each of
 * them tests for the latter before dividing.
 */
#include "uFIRational.h"

#include <FreeImage.h>

#include <cstdlib>
#include <cstring>

namespace {

// Euclid's algorithm for values of zero or more: 10 and 200 go to 200 and 10, then to 10 and 0,
// giving 10. With one zero the other number comes back, so 0/5 reduces to 0/1; two zeros give 0,
// which the caller must not divide by.
qint64 GreatestCommonDivisor(qint64 a, qint64 b) {
    while (b != 0) {
        const qint64 rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

} // namespace

TFIRational::TFIRational(FITAG* tag) {
    if (tag == nullptr)
        return;
    const FREE_IMAGE_MDTYPE type = FreeImage_GetTagType(tag);
    if (type != FIDT_RATIONAL && type != FIDT_SRATIONAL)
        return;
    const void* value = FreeImage_GetTagValue(tag);
    qint32 parts[2];
    // The length is checked before eight bytes are copied; leaving early keeps the members at 0/0.
    if (value == nullptr || FreeImage_GetTagLength(tag) < sizeof(parts))
        return;
    std::memcpy(parts, value, sizeof(parts));
    SetValue(parts[0], parts[1]);
}

void TFIRational::SetValue(qint32 numerator, qint32 denominator) {
    if (denominator <= 0) {
        FNumerator = 0;
        FDenominator = 0;
    } else {
        FNumerator = numerator;
        FDenominator = denominator;
    }
    Normalize();
}

void TFIRational::Normalize() {
    // Wide arithmetic: the absolute value of the least 32-bit number does not fit in 32 bits.
    qint64 numerator = FNumerator;
    qint64 denominator = FDenominator;
    if (numerator != 1 && denominator != 1) {
        const qint64 divisor = GreatestCommonDivisor(std::llabs(numerator), std::llabs(denominator));
        if (divisor > 1) {
            numerator /= divisor;
            denominator /= divisor;
        }
    }
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    FNumerator = static_cast<qint32>(numerator);
    FDenominator = static_cast<qint32>(denominator);
}

bool TFIRational::IsInteger() const {
    return FDenominator == 1 || (FDenominator != 0 && FNumerator % FDenominator == 0) ||
           (FNumerator == 0 && FDenominator == 0);
}

qint32 TFIRational::IntValue() const {
    // -7/2 gives -3.
    return FDenominator < 1 ? 0 : FNumerator / FDenominator;
}

double TFIRational::AsDouble() const {
    return FDenominator <= 0 ? 0.0 : double(FNumerator) / double(FDenominator);
}

QString TFIRational::ToString() const {
    if (IsInteger())
        return QString::number(IntValue());
    return QString::number(FNumerator) + u'/' + QString::number(FDenominator);
}
