/*
 * Packs dates, integers and flags into 64-bit values, counts the distinct ones and unpacks the
 * winner.
 */
#include "uList64.h"

#include <algorithm>
#include <bit>

void TList64::AddDateTime(TDateTime value) {
    append(std::bit_cast<qint64>(value));
}

void TList64::AddInteger(qint32 value) {
    append(value);
}

void TList64::AddBoolean(bool value) {
    append(value ? 1 : 0);
}

qint64 TList64::MaxStatInt64() const {
    if (isEmpty())
        return 0;
    TCompareArray stats;
    // Each value is searched for linearly, so the cost grows with the length times the distinct
    // values.
    for (qint64 value : *this) {
        auto found = std::find_if(stats.begin(), stats.end(),
                                  [value](const TCompareItem& item) { return item.Value == value; });
        if (found != stats.end())
            ++found->Count;
        else
            stats.append(TCompareItem{value, 1});
    }
    const TCompareItem* best = &stats.front();
    // Strictly greater keeps the earlier item on a tie: 5, 7, 7, 5 gives 5.
    for (const TCompareItem& item : stats)
        if (item.Count > best->Count)
            best = &item;
    return best->Value;
}

TDateTime TList64::MaxStatDateTime() const {
    return std::bit_cast<TDateTime>(MaxStatInt64());
}

qint32 TList64::MaxStatInteger() const {
    return static_cast<qint32>(MaxStatInt64());
}

bool TList64::MaxStatBoolean() const {
    return MaxStatInt64() != 0;
}
