#pragma once
// The registry of live objects. Windows and threads list themselves while they live, so that code
// holding a reference it did not make can ask whether the object is still there. Objects are known
// by address only (never owned): list and ask with the same pointer (a Qt object's own address).
// Safe from any thread; its lock is innermost: nothing else is taken or called while it is held.

#include <mutex>
#include <unordered_set>

class TManagerObjects {
public:
    // Lists the object; listing it twice keeps one entry. Raises Exception "Obj  is null!" for
    // nullptr.
    void AddObj(const void* obj);
    // Whether the object is listed at this moment; only the GUI thread, where windows die, may rely
    // on it staying alive afterwards. False for nullptr.
    bool IsObj(const void* obj) const;
    // Nothing when it is not listed.
    void RemoveObj(const void* obj);

private:
    mutable std::mutex FLock;
    std::unordered_set<const void*> FObjects;
};

// The process's registry, made on first use.
TManagerObjects& GOM();
