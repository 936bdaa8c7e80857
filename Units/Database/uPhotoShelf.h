#pragma once
// The photo shelf: a process-wide list of file paths the user collects to work on them later as one set.
// Loaded from the settings on first use and saved by the shutdown step (SavePhotoShelf), never earlier.
// Any thread: every list operation holds the shelf's lock; events are raised on the GUI thread.

#include <QObject>
#include <QStringList>

#include <mutex>

class TPhotoShelf {
public:
    // The index of the entry equal to the path (exactly: paths keep their letter case), or -1.
    int PathInShelf(const QString& path);
    // Counts a use of the shelf; appends the path when it is not there yet. Raises no event.
    void AddToShelf(const QString& path);
    // Counts a use; removes the path's entry; true when there was one. Raises no event.
    bool DeleteFromShelf(const QString& path);
    // Count a use; add (remove) every path not yet (still) there, then raise one "shelf changed" event
    // and one "added" ("removed") event per path changed, each with the sender and ID 0.
    void AddItems(QObject* sender, const QStringList& paths);
    void DeleteItems(QObject* sender, const QStringList& paths);
    // Empties the shelf without an event.
    void Clear();
    int Count();
    // Appends every path in order.
    void GetItems(QStringList& list);

    // The settings value "Shelf" of the section "Settings"; a failure is logged and the list kept.
    void LoadFromSettings();
    void SaveToSettings();

private:
    int IndexOf(const QString& path) const;

    std::mutex FLock;
    QStringList FItems;
};

// The shelf, made and loaded on first use.
TPhotoShelf& PhotoShelf();
// The shutdown step: saves the shelf when it was used; nothing otherwise.
void SavePhotoShelf();

// The saved form: the texts joined by "|", a text with a blank, a control character, a double quote or
// "|" in double quotes with inner ones doubled.
QString ShelfDelimitedText(const QStringList& items);
// Splits the saved form at "|" and at blanks and control characters outside double quotes, removing the
// quoting.
QStringList ParseShelfDelimitedText(const QString& text);
