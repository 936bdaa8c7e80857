#pragma once
// The rational value of a FreeImage metadata tag, kept reduced. A zero or negative denominator is
// stored as 0/0, which reads as 0 and prints as 0: nothing here divides by zero.

#include <QString>
#include <QtGlobal>

struct FITAG;

class TFIRational {
public:
    TFIRational() = default;
    // The first value of a RATIONAL or SRATIONAL tag (unsigned numbers read as signed ones); 0/0 for
    // any other type and for a value shorter than one rational.
    explicit TFIRational(FITAG* tag);

    qint32 Numerator() const { return FNumerator; }
    qint32 Denominator() const { return FDenominator; }

    // Stores and reduces.
    void SetValue(qint32 numerator, qint32 denominator);
    // Divides both by their greatest common divisor, unless one of them is 1; a negative denominator
    // then passes its sign to the numerator.
    void Normalize();

    bool IsInteger() const;
    // Truncated towards zero; 0 below a denominator of 1.
    qint32 IntValue() const;
    double AsDouble() const;
    // "10" for whole values, else "1/200".
    QString ToString() const;

private:
    qint32 FNumerator = 0;
    qint32 FDenominator = 0;
};
