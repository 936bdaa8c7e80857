#pragma once
// What the collection scenarios check beyond the shared support: the collection's quiet state, the
// user's own name and the records of a file.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uUpdaterStorage.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QString>

#include <pwd.h>
#include <unistd.h>

namespace Scenario {

// The name the system knows the user by, as the collection's title shows it.
inline QString LoginName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The collection is quiet once no synchronisation runs and no task waits for a while on end: a task
// being executed has left the queue, so one look is not enough.
inline bool WaitForCollectionToSettle(int timeoutMs = 60000) {
    const auto quiet = [] {
        const TUpdaterStorage* store = ExistingUpdaterStorage();
        return RunningUpdaterRuns() == 0 && (!store || store->TaskCount() == 0);
    };
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!WaitFor(quiet, int(deadline.remainingTime())))
            return false;
        bool stayed = true;
        for (int i = 0; i < 10 && stayed; ++i) {
            Pause(100);
            stayed = quiet();
        }
        if (stayed)
            return true;
    }
    return false;
}

// The Attr values of a file's records, in ID order.
inline QList<qlonglong> AttrsOf(const TCollectionFile& collection, const QString& fileName) {
    QList<qlonglong> attrs;
    for (const auto& row : collection.Rows(
             QStringLiteral("SELECT Attr FROM ImageTable WHERE FFileName = ? ORDER BY ID"), {fileName}))
        attrs << row.front().toLongLong();
    return attrs;
}

// Clicks the picture, waits as a user does before the right click (the window takes the picked item as
// the menu's item a moment after the click), and chooses the entry of its item menu.
inline std::shared_ptr<TMenuChoice> ChooseForPicture(TExplorer& explorer, const QString& name,
                                                     const QString& captionPath) {
    explorer.Select(name);
    Pause(1000);
    return explorer.ChooseFromItemMenu(name, captionPath);
}

// The number of pictures the window's collection panel shows; -1 while it shows none.
inline int ShownCollectionCount(TExplorerForm& window) {
    const auto* label = window.findChild<QLabel*>(QStringLiteral("LbCount"));
    bool ok = false;
    const int count = label && label->isVisible() ? label->text().toInt(&ok) : -1;
    return ok ? count : -1;
}

} // namespace Scenario
