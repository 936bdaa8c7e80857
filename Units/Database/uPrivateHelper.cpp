/*
 * Answers from memory whether a folder may hold private pictures, using a set that a background
 * thread reads. StartLoading stores the current context and starts the loader, which takes a
 * generation and context from BeginPass, queries without the lock and hands the result to EndPass.
 * EndPass publishes it, or sends the loader round again if Reset has raised the generation. FLock
 * guards this shared state; loader threads are made and freed outside it.
 */
#include "uPrivateHelper.h"

#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uDBThreadManager.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uNeighbourServices.h"
#include "uRuntime.h"

#include <utility>

namespace {

const QString PrivateFoldersSQL =
    QStringLiteral("SELECT DISTINCT FolderCRC from $DB$ WHERE Access = :Access");
const QString AccessParam = QStringLiteral("Access");
constexpr int AccessPrivate = 1;

} // namespace

// Owned by its helper; reads the set for it until no Reset has overtaken the pass.
class TPrivateHelperThread : public TDBThread {
public:
    explicit TPrivateHelperThread(TPrivateHelper& helper) : TDBThread(nullptr), FHelper(helper) {}

protected:
    void Execute() override {
        for (;;) {
            // The pass shares ownership of the context, which therefore survives the query even if
            // StartLoading stores another.
            const TPrivateHelper::TLoadPass pass = FHelper.BeginPass();
            const std::optional<QSet<qint32>> folders = ReadPrivateFolders(pass.Context.get());
            if (FHelper.EndPass(pass.Generation, folders, Stopping()))
                return;
        }
    }

private:
    bool Stopping() const { return Terminated() || ApplicationClosing(); }

    // An empty set means a finished load that found no private folders; nullopt means no result,
    // and folders keep answering true.
    std::optional<QSet<qint32>> ReadPrivateFolders(IDBContext* context) {
        if (!context || Stopping())
            return std::nullopt;
        try {
            TCollectionQuery query = context->NewQuery(cmRead);
            SetSQL(*query, PrivateFoldersSQL);
            query->SetParamByName(AccessParam, AccessPrivate);
            SetReadOnlyLock(*query);
            OpenDataSet(*query);
            QSet<qint32> folders;
            for (; !query->Eof(); query->Next()) {
                if (Stopping())
                    return std::nullopt;
                folders.insert(query->Fields(0).AsInteger());
            }
            return folders;
        } catch (const std::exception& e) {
            EventLog(QStringLiteral(":TPrivateHelperThread::Execute() throw exception: ") +
                     ExceptionMessage(e));
            return std::nullopt;
        }
    }

    TPrivateHelper& FHelper;
};

TPrivateHelper& TPrivateHelper::Instance() {
    static TPrivateHelper helper;
    return helper;
}

TPrivateHelper::TPrivateHelper() {
    // The registries a loader thread's destructor reaches must outlive the process's helper, which
    // frees its thread at exit: made first, they are destroyed after it.
    DBThreadManager();
    GOM();
    FileAssociations();
}

TPrivateHelper::~TPrivateHelper() {
    TThreadPtr<TPrivateHelperThread> thread;
    {
        const std::lock_guard guard(FLock);
        // Moved out under the lock but freed after it is released: a loader still running needs
        // the lock in EndPass to finish.
        thread = std::move(FThread);
    }
}

bool TPrivateHelper::FolderIsPrivate(const QString& folder) {
    const qint32 crc = FolderPathCRC(folder, false);
    const std::lock_guard guard(FLock);
    // Folders that share a checksum share the answer.
    return !FLoaded || FFolderCRCs.contains(crc);
}

void TPrivateHelper::StartLoading() {
    std::shared_ptr<IDBContext> context = DBManagerInstance().DBContext();
    {
        const std::lock_guard guard(FLock);
        // Stored even while a load is running, so a later pass of that loader picks it up.
        FContext = std::move(context);
        if (FLoading || ApplicationClosing())
            return;
    }
    // Made outside the lock: making a thread takes the thread registries' locks.
    TThreadPtr<TPrivateHelperThread> thread = CreateSuspendedThread<TPrivateHelperThread>(*this);
    TThreadPtr<TPrivateHelperThread> previous;
    {
        const std::lock_guard guard(FLock);
        // Checked again because another caller may have started a load while the lock was free;
        // the unused thread is then freed on return.
        if (FLoading || ApplicationClosing())
            return;
        FLoading = true;
        previous = std::exchange(FThread, std::move(thread));
        FThread->start();
    }
    // The previous loader has ended its load; it is freed here, outside the lock, as it returns.
}

void TPrivateHelper::Reset() {
    {
        const std::lock_guard guard(FLock);
        FLoaded = false;
        FFolderCRCs.clear();
        ++FGeneration;
    }
    StartLoading();
}

TPrivateHelper::TLoadPass TPrivateHelper::BeginPass() {
    const std::lock_guard guard(FLock);
    // Read under one lock, so a Reset cannot fall between the two values.
    return {FGeneration, FContext};
}

bool TPrivateHelper::EndPass(quint64 generation, const std::optional<QSet<qint32>>& folders, bool stopping) {
    const std::lock_guard guard(FLock);
    const bool current = generation == FGeneration;
    // If a pass began at generation 3 and a Reset made it 4, the loader must go again, unless it
    // is stopping: then it ends and its result is dropped.
    if (!current && !stopping)
        return false;
    if (current && folders) {
        FFolderCRCs = *folders;
        FLoaded = true;
    }
    // Cleared under the same lock as the decision to end, so StartLoading never mistakes a
    // finished loader for a running one.
    FLoading = false;
    return true;
}
