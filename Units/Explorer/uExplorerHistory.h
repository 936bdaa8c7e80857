#pragma once
// The back/forward history of one explorer window (GUI thread only), and the worker that turns a
// stretch of it into path items with small pictures for the back and forward drop-downs.

#include "Zarvik.PathProviders.h"
#include "uExplorerTypes.h"
#include "uThreadEx.h"

#include <functional>

class TStringsHistoryW {
public:
    using TChangeEvent = std::function<void(TStringsHistoryW* sender)>;

    // The value stored is the path with its FocusedItem replaced by `focusedItem`. Anything after the
    // position is dropped first; the position moves to the new entry.
    void Add(const TExplorerPath& path, const QString& focusedItem);
    bool CanBack() const;
    bool CanForward() const;
    // An empty history gives an empty path of type 0 and no event. At position 0 entry 0 comes back
    // and OnChange is still raised.
    TExplorerPath DoBack();
    // At the last entry (or with one entry) the last one comes back without moving; OnChange follows
    // in both non-empty cases.
    TExplorerPath DoForward();
    // What a step would give, without moving and without event.
    TExplorerPath GetBackPath() const;
    TExplorerPath GetForwardPath() const;
    // The entries before (oldest first) or after the position, each with Tag := its index.
    TArExplorerPath GetBackHistory() const;
    TArExplorerPath GetForwardHistory() const;
    // An empty path of type 0 for an empty history.
    TExplorerPath GetCurrentPath() const;
    // Raises EInvalidOperation for an index out of range.
    const TExplorerPath& GetItem(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    // -1 while empty.
    int Position() const { return FPosition; }
    void SetOnChange(TChangeEvent event) { FOnChange = std::move(event); }
    // A jump to the entry (a choice in a drop-down); raises EInvalidOperation out of range. OnChange follows.
    void SetPosition(int index);
    // The current entry remembers the file; nothing for an empty history.
    void UpdateLastFileForCurrentState(const QString& fileName);

private:
    void Changed();

    std::vector<TExplorerPath> FItems;
    int FPosition = -1;
    TChangeEvent FOnChange;
};

// Resolves paths to items with 16-pixel pictures on its own thread and hands them, inside one
// synchronised call that runs only while its window shows the state it was made for, to `deliver`.
// Paths no provider accepts are skipped; the path array is passed whole, and each item's Tag is the
// index of its path in it. Frees itself when done; the
// items are freed after the call in every case.
class TLoadPathList : public TThreadEx {
public:
    // GUI thread: runs in the window's menu, with the paths asked for and the items made of them.
    using TDeliver = std::function<void(const TArExplorerPath& paths, Zarvik::TPathItemCollection& items)>;

    // GUI thread: made for the window's current state, registered with it and started.
    static void Start(IThreadStateOwner* owner, TArExplorerPath paths, TDeliver deliver);
    // Not started; Start is the way in.
    TLoadPathList(IThreadStateOwner* owner, const TGUID& state, TArExplorerPath paths, TDeliver deliver);

protected:
    void Execute() override;

private:
    TArExplorerPath FPaths;
    TDeliver FDeliver;
};
