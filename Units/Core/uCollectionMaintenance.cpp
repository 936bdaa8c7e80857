/*
 * Holds the process's one maintenance object behind a mutex. The getter hands out a shared
 * reference, so a replaced object lives on until its last caller lets go.
 */
#include "uCollectionMaintenance.h"

#include <mutex>

namespace {

struct TMaintenanceHolder {
    std::mutex Lock;
    std::shared_ptr<ICollectionMaintenance> Maintenance;
};

TMaintenanceHolder& Holder() {
    // Constructed on first use, so it is ready even during static initialisation.
    static TMaintenanceHolder holder;
    return holder;
}

} // namespace

void SetCollectionMaintenance(std::shared_ptr<ICollectionMaintenance> maintenance) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    holder.Maintenance = std::move(maintenance);
}

std::shared_ptr<ICollectionMaintenance> CollectionMaintenance() {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    return holder.Maintenance;
}
