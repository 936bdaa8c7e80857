/*
 * Keeps the visited paths as one list with a position in it, and loads pictures for stretches of
 * that list on a worker thread. Steps back and forward move the position and leave the entries
 * alone; only Add cuts the list. Each change of position ends in Changed, while the Get methods
 * and UpdateLastFileForCurrentState raise nothing. The arrays from GetBackHistory and
 * GetForwardHistory can feed TLoadPathList, which hands back the resolved items together with the
 * paths.
 */
#include "uExplorerHistory.h"

#include "uExceptions.h"
#include "uMediaItem.h"

namespace {

constexpr int HistoryIconSize = 16;

} // namespace

void TStringsHistoryW::Add(const TExplorerPath& path, const QString& focusedItem) {
    TExplorerPath value = path;
    value.FocusedItem = focusedItem;
    // With five entries and the position at 2, entries 3 and 4 are dropped and the new one lands
    // at index 3.
    if (FPosition + 1 < Count())
        FItems.erase(FItems.begin() + (FPosition + 1), FItems.end());
    FItems.push_back(std::move(value));
    FPosition = Count() - 1;
    Changed();
}

bool TStringsHistoryW::CanBack() const {
    return FPosition > 0;
}

bool TStringsHistoryW::CanForward() const {
    return FPosition != -1 && FPosition != Count() - 1 && Count() > 1;
}

TExplorerPath TStringsHistoryW::DoBack() {
    if (FItems.empty())
        return ExplorerPath(QString(), EXPLORER_ITEM_FOLDER);
    // Read before the position moves, because GetBackPath looks one entry behind the current one.
    const TExplorerPath result = GetBackPath();
    if (FPosition > 0)
        --FPosition;
    Changed();
    return result;
}

TExplorerPath TStringsHistoryW::DoForward() {
    if (FItems.empty())
        return ExplorerPath(QString(), EXPLORER_ITEM_FOLDER);
    const TExplorerPath result = GetForwardPath();
    if (FPosition != Count() - 1 && Count() != 1)
        ++FPosition;
    Changed();
    return result;
}

TExplorerPath TStringsHistoryW::GetBackPath() const {
    if (FItems.empty())
        return ExplorerPath(QString(), EXPLORER_ITEM_FOLDER);
    return FItems[size_t(FPosition > 0 ? FPosition - 1 : 0)];
}

TExplorerPath TStringsHistoryW::GetForwardPath() const {
    if (FItems.empty())
        return ExplorerPath(QString(), EXPLORER_ITEM_FOLDER);
    if (FPosition == Count() - 1 || Count() == 1)
        return FItems.back();
    return FItems[size_t(FPosition + 1)];
}

TArExplorerPath TStringsHistoryW::GetBackHistory() const {
    TArExplorerPath result;
    for (int i = 0; i < FPosition; ++i) {
        result.push_back(FItems[size_t(i)]);
        // The index counts from the start of the whole history, so it can be given to SetPosition
        // as it is.
        result.back().Tag = i;
    }
    return result;
}

TArExplorerPath TStringsHistoryW::GetForwardHistory() const {
    TArExplorerPath result;
    if (FPosition < 0)
        return result;
    for (int i = FPosition + 1; i < Count(); ++i) {
        result.push_back(FItems[size_t(i)]);
        // With four entries and the position at 1, the result holds two entries tagged 2 and 3.
        result.back().Tag = i;
    }
    return result;
}

TExplorerPath TStringsHistoryW::GetCurrentPath() const {
    if (FPosition < 0)
        return ExplorerPath(QString(), EXPLORER_ITEM_FOLDER);
    return FItems[size_t(FPosition)];
}

const TExplorerPath& TStringsHistoryW::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("History index %1 out of range").arg(index));
    return FItems[size_t(index)];
}

void TStringsHistoryW::UpdateLastFileForCurrentState(const QString& fileName) {
    if (FPosition >= 0)
        FItems[size_t(FPosition)].FocusedItem = fileName;
}

void TStringsHistoryW::SetPosition(int index) {
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("History index out of range"));
    FPosition = index;
    Changed();
}

void TStringsHistoryW::Changed() {
    if (FOnChange)
        FOnChange(this);
}

void TLoadPathList::Start(IThreadStateOwner* owner, TArExplorerPath paths, TDeliver deliver) {
    TThreadPtr<TLoadPathList> thread(new TLoadPathList(owner, owner ? owner->GetStateID() : GetEmptyGUID(),
                                                       std::move(paths), std::move(deliver)));
    // Registered while the pointer is still held here: the next call takes it over, and the thread
    // then frees itself.
    thread->RegisterWithForm();
    StartFreeOnTerminate(std::move(thread));
}

TLoadPathList::TLoadPathList(IThreadStateOwner* owner, const TGUID& state, TArExplorerPath paths,
                             TDeliver deliver)
    : TThreadEx(owner, state), FPaths(std::move(paths)), FDeliver(std::move(deliver)) {}

void TLoadPathList::Execute() {
    Zarvik::TPathItemCollection items;
    for (size_t index = 0; index < FPaths.size(); ++index) {
        // Checked before each path, so a terminated worker stops between two items and delivers
        // nothing.
        if (IsTerminated())
            return;
        std::unique_ptr<Zarvik::TPathItem> item =
            Zarvik::PathProviderManager().CreatePathItem(FPaths[index].Path);
        if (!item)
            continue;
        item->LoadImage(Zarvik::PATH_LOAD_FOR_IMAGE_LIST, HistoryIconSize);
        // Skipped paths break the order: the item names its entry.
        item->SetTag(int(index));
        items.Add(std::move(item));
    }
    // The lambda refers to the local items, which works because the worker waits here until the
    // call is over.
    SynchronizeEx([this, &items] {
        if (FDeliver)
            FDeliver(FPaths, items);
    });
}
