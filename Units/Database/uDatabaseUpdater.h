#pragma once
// The updater thread: the one consumer of the task store, owned by it. Each pass takes up to four
// add tasks (added as one batch), then one update, one removal, one folder removal and one
// attribute task, reporting each through the store's status text; it sleeps 100 ms only after a pass
// that found nothing. A task that raises is logged and the loop goes on. Once ApplicationClosing is
// set it ends after its current task and saves the store's error list.

#include "uDBThread.h"
#include "uDatabaseTasks.h"

class TUpdaterStorage;

class TDatabaseUpdater : public TDBThread {
public:
    // Not started; the store starts it and outlives it.
    explicit TDatabaseUpdater(TUpdaterStorage& storage);

protected:
    void Execute() override;

private:
    // One pass of the loop; false when nothing was taken.
    bool RunPass();
    bool RunSingle(TDatabaseTaskKind kind, const QString& status);
    void Report(const QString& status, const QString& fileName);

    TUpdaterStorage& FStorage;
};
