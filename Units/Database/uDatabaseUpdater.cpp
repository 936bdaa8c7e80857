/*
 * Works through the task store on a thread of the lowest priority. Execute repeats RunPass until
 * the program closes or the thread is terminated; RunPass takes tasks kind by kind, runs them
 * against the store and then reports a file name as status text. The store is the only state
 * shared with other threads, and a pass holds the tasks it took until they are done.
 */
#include "uDatabaseUpdater.h"

#include "uFormatEx.h"
#include "uLogger.h"
#include "uRuntime.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"

namespace {

const QString StatusScope = QStringLiteral("System");
const QString AddingStatus = QStringLiteral("Adding file \"{0}\"");
const QString UpdatingStatus = QStringLiteral("Updating item \"{0}\"");
const QString DeletingFileStatus = QStringLiteral("Deleting file \"{0}\"");
const QString DeletingDirectoryStatus = QStringLiteral("Deleting directory \"{0}\"");
const QString AttributesStatus = QStringLiteral("Updating attributes for \"{0}\"");

constexpr int AddBatchSize = 4;
constexpr unsigned long IdleSleepMs = 100;

} // namespace

TDatabaseUpdater::TDatabaseUpdater(TUpdaterStorage& storage) : TDBThread(nullptr), FStorage(storage) {}

void TDatabaseUpdater::Execute() {
    setPriority(QThread::LowestPriority);
    while (!ApplicationClosing() && !Terminated()) {
        bool idle = true;
        try {
            idle = !RunPass();
        } catch (const std::exception& e) {
            EventLogException(e);
            // A pass that raised counts as work, so the next one starts without the sleep. Tasks
            // already taken are freed with the failed pass.
            idle = false;
        }
        if (idle && !ApplicationClosing() && !Terminated())
            msleep(IdleSleepMs);
    }
    if (ApplicationClosing())
        FStorage.SaveErrors();
}

bool TDatabaseUpdater::RunPass() {
    bool worked = false;
    {
        TDatabaseTaskList batch = FStorage.TakeTasks(TDatabaseTaskKind::Add, AddBatchSize);
        if (!batch.empty()) {
            worked = true;
            std::vector<TAddTask*> tasks;
            // The cast relies on TakeTasks handing out nothing but TAddTask objects for the Add
            // kind. The pointers are borrowed: batch keeps owning the tasks.
            for (const auto& task : batch)
                tasks.push_back(static_cast<TAddTask*>(task.get()));
            TAddTask::ExecuteBatch(tasks, FStorage);
            Report(AddingStatus, batch.front()->FileName());
        }
    }
    if (ApplicationClosing())
        return worked;
    // RunSingle stands left of the || so that it runs even when worked is already true.
    worked = RunSingle(TDatabaseTaskKind::Update, UpdatingStatus) || worked;
    if (ApplicationClosing())
        return worked;
    worked = RunSingle(TDatabaseTaskKind::Remove, DeletingFileStatus) || worked;
    worked = RunSingle(TDatabaseTaskKind::RemoveDirectory, DeletingDirectoryStatus) || worked;
    worked = RunSingle(TDatabaseTaskKind::UpdateAttribute, AttributesStatus) || worked;
    return worked;
}

bool TDatabaseUpdater::RunSingle(TDatabaseTaskKind kind, const QString& status) {
    TDatabaseTaskList taken = FStorage.TakeTasks(kind, 1);
    if (taken.empty())
        return false;
    taken.front()->Execute(FStorage);
    Report(status, taken.front()->FileName());
    return true;
}

void TDatabaseUpdater::Report(const QString& status, const QString& fileName) {
    // The pattern is translated before the name goes in, as the lookup needs the fixed text.
    FStorage.NotifyTask(FormatEx(TranslateText(status, StatusScope), {fileName}));
}
