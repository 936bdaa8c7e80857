/*
 * Keeps the steps in a vector with a current index: Add cuts the tail and appends, Undo and Redo
 * just move the index. The index is -1 exactly while the list is empty.
 */
#include "ImageHistoryUnit.h"

void TBitmapHistory::Add(const QImage& image, const QString& action) {
    // With 5 steps and position 2, steps 3 and 4 go.
    if (FPosition != Count() - 1)
        FItems.erase(FItems.begin() + (FPosition + 1), FItems.end());
    // Shared, not copied: a picture detaches before any write, so the step keeps what it was given.
    FItems.push_back({image, action});
    FPosition = Count() - 1;
    Fire(THistoryAction::Add);
}

QImage TBitmapHistory::Undo() {
    if (FItems.empty())
        return {};
    if (FPosition > 0)
        --FPosition;
    // Fires even when the position stayed at 0.
    Fire(THistoryAction::Undo);
    return FItems[FPosition].Image;
}

QImage TBitmapHistory::Redo() {
    if (FItems.empty())
        return {};
    if (FPosition != Count() - 1 && Count() > 1)
        ++FPosition;
    Fire(THistoryAction::Redo);
    return FItems[FPosition].Image;
}

void TBitmapHistory::Clear() {
    FPosition = -1;
    FItems.clear();
}

void TBitmapHistory::Fire(THistoryAction action) {
    if (FOnHistoryChange)
        FOnHistoryChange(this, action);
}
