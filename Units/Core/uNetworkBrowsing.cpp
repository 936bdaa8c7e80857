#include "uNetworkBrowsing.h"

int FindAllWorkgroups(const QString& parent, QStringList& list) {
    // The enumeration never opens, so nothing is added: callers keep what they had.
    return NetworkBrowsingNoNetwork;
}

int FindAllComputers(const QString& workgroup, QStringList& list) {
    // Clearing comes before the enumeration would open, so a failed browse leaves no stale names.
    list.clear();
    return NetworkBrowsingNoNetwork;
}
