#include "uCollectionEvents.h"

#include "uThreadBridge.h"

#include <algorithm>

// --- TChangedFields ---

TChangedFields::TChangedFields(std::initializer_list<TChangedField> fields) {
    for (TChangedField field : fields)
        Include(field);
}

TChangedFields& TChangedFields::Include(TChangedField field) {
    // A number cast in from outside the table must not throw out of a raiser.
    if (field < Size)
        FBits.set(field);
    return *this;
}

bool TChangedFields::Contains(TChangedField field) const {
    return field < Size && FBits.test(field);
}

TChangedFields& TChangedFields::operator|=(const TChangedFields& other) {
    FBits |= other.FBits;
    return *this;
}

// --- TDBEventHandler ---

bool TDBEventHandler::SameCode(const TDBEventHandler& other) const {
    if (!FCode || !other.FCode)
        return !FCode && !other.FCode;
    return FCode->Same(*other.FCode);
}

bool TDBEventHandler::Alive() const {
    return !FGuarded || !FGuard.isNull();
}

void TDBEventHandler::Call(QObject* sender, int id, const TChangedFields& params,
                           const TEventValues& value) const {
    if (FCode && Alive())
        FCode->Call(sender, id, params, value);
}

// --- TCollectionEvents ---

struct TCollectionEvents::TEntry {
    DBEventsIDArray Subscription;
    // Owners are windows: one destroyed without unsubscribing is skipped, never called.
    QPointer<QObject> OwnerGuard;
    // Set when the entry leaves the list, so a delivery walking an older copy skips it.
    bool Removed = false;

    bool OwnerGone() const { return Subscription.Owner && OwnerGuard.isNull(); }
    bool Matches(QObject* owner, int id, const TDBEventHandler& event) const {
        return Subscription.Owner == owner && Subscription.ID == id && Subscription.Event.SameCode(event);
    }
};

void TCollectionEvents::Subscribe(QObject* owner, const TDBEventHandler& event) {
    Add(owner, -1, event);
}

void TCollectionEvents::SubscribeToItem(QObject* owner, int id, const TDBEventHandler& event) {
    Add(owner, id, event);
}

void TCollectionEvents::Unsubscribe(QObject* owner, const TDBEventHandler& event) {
    Remove(owner, -1, event);
}

void TCollectionEvents::UnsubscribeFromItem(QObject* owner, int id, const TDBEventHandler& event) {
    Remove(owner, id, event);
}

void TCollectionEvents::Add(QObject* owner, int id, const TDBEventHandler& event) {
    std::lock_guard lock(FLock);
    // Entries of owners that died without unsubscribing go first: a new owner may reuse the address.
    std::erase_if(FList, [](const std::shared_ptr<TEntry>& entry) {
        if (!entry->OwnerGone())
            return false;
        entry->Removed = true;
        return true;
    });
    const bool exists = std::any_of(FList.begin(), FList.end(), [&](const std::shared_ptr<TEntry>& entry) {
        return entry->Matches(owner, id, event);
    });
    if (exists)
        return;
    auto entry = std::make_shared<TEntry>();
    entry->Subscription = DBEventsIDArray{owner, id, event};
    entry->OwnerGuard = owner;
    FList.push_back(std::move(entry));
}

void TCollectionEvents::Remove(QObject* owner, int id, const TDBEventHandler& event) {
    std::lock_guard lock(FLock);
    const auto found = std::find_if(FList.begin(), FList.end(), [&](const std::shared_ptr<TEntry>& entry) {
        return entry->Matches(owner, id, event);
    });
    if (found == FList.end())
        return;
    (*found)->Removed = true;
    FList.erase(found);
}

void TCollectionEvents::DoIDEvent(QObject* sender, int id, const TChangedFields& params,
                                  const TEventValues& value) {
    // Copies now, so the handlers see the values as they were at the call.
    const TChangedFields paramsCopy = params;
    const TEventValues valueCopy = value;
    RunInMainThread([&] { Deliver(sender, id, paramsCopy, valueCopy); });
}

void TCollectionEvents::Deliver(QObject* sender, int id, const TChangedFields& params,
                                const TEventValues& value) {
    // Handlers may subscribe and unsubscribe while the walk runs: it walks a copy, and a subscriber
    // added meanwhile waits for the next event.
    TDBEventsIDArray entries;
    {
        std::lock_guard lock(FLock);
        entries = FList;
    }
    for (const std::shared_ptr<TEntry>& entry : entries) {
        {
            // A subscriber removed by an earlier handler of this delivery may be on its way out.
            std::lock_guard lock(FLock);
            if (entry->Removed)
                continue;
        }
        if (entry->OwnerGone())
            continue;
        const DBEventsIDArray& subscription = entry->Subscription;
        if (subscription.ID != -1 && subscription.ID != id)
            continue;
        if (!subscription.Event.Assigned())
            continue;
        subscription.Event.Call(sender, id, params, value);
    }
}

TCollectionEvents& CollectionEvents() {
    static TCollectionEvents events;
    return events;
}
