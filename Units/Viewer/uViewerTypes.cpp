/*
 * Guards the request IDs and preload flags with one mutex that each method takes for itself. The
 * mutex is not recursive, so these methods must not call one another, and a read followed by a set
 * is two separate steps between which another thread may act.
 */
#include "uViewerTypes.h"

void TViewerManager::SetActiveRequests(const TGUID& current, const TGUID& forward) {
    std::lock_guard guard(FLock);
    FCurrent = current;
    FForward = forward;
}

bool TViewerManager::IsActiveRequest(const TGUID& id) {
    std::lock_guard guard(FLock);
    // The empty ID means no request and is ruled out first; otherwise it would match whenever
    // either slot is empty.
    return !IsEqualGUIDs(id, GetEmptyGUID()) && (IsEqualGUIDs(id, FCurrent) || IsEqualGUIDs(id, FForward));
}

TGUID TViewerManager::ForwardThreadSID() {
    std::lock_guard guard(FLock);
    return FForward;
}

void TViewerManager::SetForwardThreadSID(const TGUID& id) {
    std::lock_guard guard(FLock);
    // IsActiveRequest tests this same field, so replacing it also makes the former preload
    // inactive.
    FForward = id;
}

bool TViewerManager::ForwardThreadExists() {
    std::lock_guard guard(FLock);
    return FForwardExists;
}

void TViewerManager::SetForwardThreadExists(bool value) {
    std::lock_guard guard(FLock);
    FForwardExists = value;
}

bool TViewerManager::ForwardThreadNeeds() {
    std::lock_guard guard(FLock);
    return FForwardNeeds;
}

void TViewerManager::SetForwardThreadNeeds(bool value) {
    std::lock_guard guard(FLock);
    FForwardNeeds = value;
}

bool TViewerManager::ForwardThreadReady() {
    std::lock_guard guard(FLock);
    return FForwardReady;
}

void TViewerManager::SetForwardThreadReady(bool value) {
    std::lock_guard guard(FLock);
    FForwardReady = value;
}

TViewerManager& ViewerManager() {
    static TViewerManager manager;
    return manager;
}
