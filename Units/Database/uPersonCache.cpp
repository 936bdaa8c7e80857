/*
 * Builds the collection on first request and hands out a reference to it until it is cleared; both
 * operations take the lock themselves.
 */
#include "uPersonCache.h"

#include "uPeopleRepository.h"

namespace {

// Only touched under PersonCacheLock().
std::unique_ptr<TPersonCollection>& CachedPersons() {
    static std::unique_ptr<TPersonCollection> persons;
    return persons;
}

} // namespace

std::recursive_mutex& PersonCacheLock() {
    static std::recursive_mutex lock;
    return lock;
}

TPersonCollection& GetPersonCache(IPeopleRepository& repository) {
    const std::lock_guard guard(PersonCacheLock());
    std::unique_ptr<TPersonCollection>& persons = CachedPersons();
    if (!persons) {
        // Owning, so persons passed to its Add are cloned.
        persons = std::make_unique<TPersonCollection>(true);
        repository.LoadPersonList(*persons);
    }
    return *persons;
}

void ClearPersonCache() {
    const std::lock_guard guard(PersonCacheLock());
    // A reference obtained earlier from GetPersonCache is dead after this.
    CachedPersons().reset();
}
