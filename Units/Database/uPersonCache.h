#pragma once
// The process-wide cache of a collection's persons: one owning collection of copies, made and filled
// on first use, freed when the current collection switches. Every read or change of it holds its
// lock, which is re-entrant. Never raise a collection event or show a window while holding it: the
// GUI thread may be waiting for it.

#include "uPersons.h"

#include <mutex>

class IPeopleRepository;

std::recursive_mutex& PersonCacheLock();
// The cached persons; made and filled by the repository's LoadPersonList when there are none yet.
// The caller holds PersonCacheLock() for as long as it uses them.
TPersonCollection& GetPersonCache(IPeopleRepository& repository);
// Takes the lock and frees the cached persons, so the next use loads them again.
void ClearPersonCache();
