/*
 * Collects pairs of value and ID, then packs them so that equal values share an entry and long ID
 * lists are cut into pieces. Equality depends on the value kind, which the caller passes to the
 * packing step.
 */
#include "UnitSQLOptimizing.h"

#include "CmpUnit.h"
#include "UnitLinksSupport.h"
#include "uGroups.h"

bool SameSQLValue(const QString& a, const QString& b, int kind) {
    switch (kind) {
    case svkKeyWords:
        return !WordsDiffer(a, b);
    case svkGroups:
        return TGroups::SameGroupStrings(a, b);
    case svkLinks:
        return LinksTextEqual(a, b, false);
    default:
        return false;
    }
}

void FreeSQLList(TSQLList& list) {
    list.clear();
}

void AddQuery(TSQLList& list, const QString& value, qint32 id) {
    list.append(TOneSQL{value, {id}, false});
}

void PackSQLList(TSQLList& list, int valueKind) {
    for (TOneSQL& entry : list)
        entry.Merged = false;
    // From the end: a receiver is merged further down in its own turn, so equal values gather in the
    // first of them with their IDs in the order added.
    for (qsizetype index = list.size() - 1; index >= 1; --index) {
        // With values A, B, A and IDs 1, 2, 3, entry 2 hands its ID to entry 0, which ends with 1,
        // 3.
        for (qsizetype before = index - 1; before >= 0; --before) {
            if (list[before].Merged || !SameSQLValue(list[before].Value, list[index].Value, valueKind))
                continue;
            list[before].IDs += list[index].IDs;
            list[index].Merged = true;
            break;
        }
    }
    list.removeIf([](const TOneSQL& entry) { return entry.Merged; });
    // The count is taken before splitting, so the appended parts, 16 IDs each, are not visited.
    // 120 IDs become five parts and a remainder of 40.
    const qsizetype packed = list.size();
    for (qsizetype i = 0; i < packed; ++i) {
        while (list[i].IDs.size() > SQLListMaxIDs) {
            TOneSQL part{list[i].Value, {}, false};
            for (int n = 0; n < SQLListSplitIDs; ++n)
                part.IDs.append(list[i].IDs.takeLast());
            list.append(part);
        }
    }
}
