#pragma once
// A list of signed 64-bit values that answers which value it holds most often. Dates are kept as the
// eight bytes of their double, integers sign-extended, flags as 0 or 1. Not shared between threads.

#include "uDateTime.h"

#include <QList>

// One distinct value and how often it occurs, in order of first appearance.
struct TCompareItem {
    qint64 Value = 0;
    qint32 Count = 0;
};
using TCompareArray = QList<TCompareItem>;

class TList64 : public QList<qint64> {
public:
    void AddDateTime(TDateTime value);
    void AddInteger(qint32 value);
    void AddBoolean(bool value);

    // The value held most often, bit for bit; on a tie the one added first; 0 for an empty list.
    qint64 MaxStatInt64() const;
    // The winner's bytes read back as a date.
    TDateTime MaxStatDateTime() const;
    // The winner's low 32 bits.
    qint32 MaxStatInteger() const;
    bool MaxStatBoolean() const;
};
