#include "uManagerObjects.h"

#include "uExceptions.h"

namespace {

// Two blanks, kept as the text has always been: a gap where an object name was meant to go.
const QString NullObjectMessage = QStringLiteral("Obj  is null!");

} // namespace

void TManagerObjects::AddObj(const void* obj) {
    // nullptr is never listed, so it is refused before the lock: the exception's stack capture
    // must not run under an innermost lock.
    if (obj == nullptr)
        throw Exception(NullObjectMessage);
    std::lock_guard guard(FLock);
    FObjects.insert(obj);
}

bool TManagerObjects::IsObj(const void* obj) const {
    std::lock_guard guard(FLock);
    return FObjects.contains(obj);
}

void TManagerObjects::RemoveObj(const void* obj) {
    std::lock_guard guard(FLock);
    FObjects.erase(obj);
}

TManagerObjects& GOM() {
    static TManagerObjects registry;
    return registry;
}
