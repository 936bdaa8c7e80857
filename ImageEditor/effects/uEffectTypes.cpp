/*
 * Supplies the whole-range percentage: row 50 of 200 reports 25.
 */
#include "uEffectTypes.h"

bool EffectRowDone(const TEffectProgressCallback& progress, int row, int height) {
    return EffectRowDone(progress, row, [&] { return RoundRatio(int64_t(row) * 100, height); });
}
