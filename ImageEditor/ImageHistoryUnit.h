#pragma once
// The editor's undo and redo list: every step holds the picture as it was after the step (shared with
// whoever still holds it; QImage copies on write), with the action string that made it. No limit on steps or
// memory: a step goes only when Add after an undo discards it, or on Clear. Pure; used by one thread (the GUI
// thread) at a time.

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// The change event's flag: one of them per change.
enum class THistoryAction { Redo = 1, Undo = 2, Add = 4 };

struct TBitmapHistoryItem {
    QImage Image;
    QString Action; // may be empty
};

class TBitmapHistory {
public:
    using TChangeEvent = std::function<void(TBitmapHistory* sender, THistoryAction action)>;

    // Drops every step after the current one, appends the picture, makes it current and fires Add.
    void Add(const QImage& image, const QString& action);
    // One step back (at the first step it stays) and fires Undo; the new current step's picture.
    // A null picture, and no event, for an empty history.
    QImage Undo();
    // One step forward (at the last it stays) and fires Redo; null and no event when empty.
    QImage Redo();
    bool CanUndo() const { return FPosition != -1 && FPosition > 0; }
    bool CanRedo() const { return FPosition != -1 && FPosition != Count() - 1 && Count() > 1; }
    // Fires nothing.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // -1 when empty.
    int Position() const { return FPosition; }
    const TBitmapHistoryItem& Items(int index) const { return FItems.at(index); }
    const QImage& Images(int index) const { return FItems.at(index).Image; }
    const QString& Actions(int index) const { return FItems.at(index).Action; }
    void SetOnHistoryChange(TChangeEvent event) { FOnHistoryChange = std::move(event); }

private:
    void Fire(THistoryAction action);

    std::vector<TBitmapHistoryItem> FItems;
    int FPosition = -1;
    TChangeEvent FOnHistoryChange;
};
