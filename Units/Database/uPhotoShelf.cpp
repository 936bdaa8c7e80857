/*
 * Keeps an ordered list of paths under a mutex, announces bulk changes, and stores the list as one
 * delimited settings string. PhotoShelf publishes the shelf in MadeShelf, which lets
 * SavePhotoShelf see whether one exists without making it. Settings access and events happen
 * outside the lock. The formatter and the parser form a pair, so a change to the quoting in one
 * needs the matching change in the other.
 */
#include "uPhotoShelf.h"

#include "uCollectionEvents.h"
#include "uLogger.h"
#include "uProgramStatistics.h"
#include "uSettings.h"

#include <atomic>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString ShelfValue = QStringLiteral("Shelf");
constexpr QChar Delimiter = u'|';
constexpr QChar Quote = u'"';

std::atomic<TPhotoShelf*> MadeShelf{nullptr};

// NUL is left out on purpose: the parser reads NUL past the end of the text, and its
// blank-skipping loops stop on it.
bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

// The parser ends a bare text at a blank or a delimiter, so "my file.jpg" needs quotes while
// "a.jpg" does not.
bool NeedsQuotes(const QString& text) {
    for (QChar c : text)
        if (c.unicode() <= u' ' || c == Quote || c == Delimiter)
            return true;
    return false;
}

void RaiseShelfEvents(QObject* sender, TChangedField element, const QStringList& paths) {
    // Raised even when paths is empty, so a call that changed nothing still announces the shelf
    // once.
    CollectionEvents().DoIDEvent(sender, 0, {cfShelf}, TEventValues());
    for (const QString& path : paths) {
        TEventValues values;
        values.FileName = path;
        CollectionEvents().DoIDEvent(sender, 0, {element}, values);
    }
}

} // namespace

QString ShelfDelimitedText(const QStringList& items) {
    // Joined plainly, a single empty text would look the same as an empty list, which parses to no
    // items.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& item : items) {
        if (!NeedsQuotes(item)) {
            parts.append(item);
            continue;
        }
        QString quoted = item;
        // The text a "b" is saved as "a ""b""".
        quoted.replace(Quote, QStringLiteral("\"\""));
        parts.append(Quote + quoted + Quote);
    }
    return parts.join(Delimiter);
}

// For example a|"b c"| gives three items: a, then b c, then an empty one for the trailing
// delimiter.
QStringList ParseShelfDelimitedText(const QString& text) {
    QStringList result;
    const qsizetype size = text.size();
    qsizetype i = 0;
    // A NUL ends the text, as it ended the original string.
    const auto at = [&](qsizetype index) { return index < size ? text.at(index) : QChar(); };
    while (IsBlank(at(i)))
        ++i;
    while (i < size && !at(i).isNull()) {
        QString item;
        if (at(i) == Quote) {
            ++i;
            while (i < size && !at(i).isNull()) {
                if (at(i) == Quote) {
                    // A quote followed by another stands for one quote character: the first is
                    // skipped and the second appended below. A quote on its own closes the item;
                    // if none comes, the item runs to the end of the text.
                    if (at(i + 1) != Quote) {
                        ++i;
                        break;
                    }
                    ++i;
                }
                item += at(i);
                ++i;
            }
        } else {
            const qsizetype start = i;
            // Stops at once on a delimiter, which is how a||b gets its empty middle item. An
            // unquoted a b gives two items, as no delimiter is required after a blank.
            while (i < size && at(i).unicode() > u' ' && at(i) != Delimiter)
                ++i;
            item = text.mid(start, i - start);
        }
        result.append(item);
        while (IsBlank(at(i)))
            ++i;
        if (at(i) == Delimiter) {
            // The outer loop ends with the text, so the empty item after a final delimiter has to
            // be added here.
            if (i + 1 >= size || at(i + 1).isNull())
                result.append(QString());
            do
                ++i;
            while (IsBlank(at(i)));
        }
    }
    return result;
}

// The caller holds FLock. The mutex is not re-entrant, so members that already hold it must use
// this and not PathInShelf.
int TPhotoShelf::IndexOf(const QString& path) const {
    return int(FItems.indexOf(path));
}

int TPhotoShelf::PathInShelf(const QString& path) {
    std::lock_guard guard(FLock);
    return IndexOf(path);
}

void TPhotoShelf::AddToShelf(const QString& path) {
    TProgramStatInfo::ShelfUsed();
    std::lock_guard guard(FLock);
    if (IndexOf(path) < 0)
        FItems.append(path);
}

bool TPhotoShelf::DeleteFromShelf(const QString& path) {
    TProgramStatInfo::ShelfUsed();
    std::lock_guard guard(FLock);
    const int index = IndexOf(path);
    if (index < 0)
        return false;
    FItems.removeAt(index);
    return true;
}

void TPhotoShelf::AddItems(QObject* sender, const QStringList& paths) {
    TProgramStatInfo::ShelfUsed();
    QStringList added;
    {
        std::lock_guard guard(FLock);
        // Each path is checked against the list as it grows, so one given twice is added and
        // announced once.
        for (const QString& path : paths)
            if (IndexOf(path) < 0) {
                FItems.append(path);
                added.append(path);
            }
    }
    // Raised without the lock: a handler may read the shelf.
    RaiseShelfEvents(sender, cfShelfAdded, added);
}

void TPhotoShelf::DeleteItems(QObject* sender, const QStringList& paths) {
    TProgramStatInfo::ShelfUsed();
    QStringList removed;
    {
        std::lock_guard guard(FLock);
        for (const QString& path : paths) {
            // Looked up afresh for each path, since a removal shifts the later indexes.
            const int index = IndexOf(path);
            if (index >= 0) {
                FItems.removeAt(index);
                removed.append(path);
            }
        }
    }
    RaiseShelfEvents(sender, cfShelfRemoved, removed);
}

void TPhotoShelf::Clear() {
    std::lock_guard guard(FLock);
    FItems.clear();
}

int TPhotoShelf::Count() {
    std::lock_guard guard(FLock);
    return int(FItems.size());
}

void TPhotoShelf::GetItems(QStringList& list) {
    std::lock_guard guard(FLock);
    list.append(FItems);
}

void TPhotoShelf::LoadFromSettings() {
    try {
        const QStringList items =
            ParseShelfDelimitedText(AppSettings().ReadString(SettingsSection, ShelfValue));
        // Taken after reading and parsing, so no other thread waits on the settings.
        std::lock_guard guard(FLock);
        FItems = items;
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void TPhotoShelf::SaveToSettings() {
    try {
        QString text;
        {
            std::lock_guard guard(FLock);
            // Builds a consistent snapshot under the lock; the write below works on that text.
            text = ShelfDelimitedText(FItems);
        }
        AppSettings().WriteString(SettingsSection, ShelfValue, text);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

TPhotoShelf& PhotoShelf() {
    // Made once even if several threads ask together. It is never deleted, so it stays usable
    // while other statics are destroyed at exit.
    static TPhotoShelf* const shelf = [] {
        auto* made = new TPhotoShelf();
        made->LoadFromSettings();
        // Published after loading, so a save cannot replace the stored list with one not yet
        // filled.
        MadeShelf.store(made);
        return made;
    }();
    return *shelf;
}

void SavePhotoShelf() {
    if (TPhotoShelf* shelf = MadeShelf.load())
        shelf->SaveToSettings();
}
