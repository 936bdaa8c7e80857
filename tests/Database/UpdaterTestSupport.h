#pragma once
// What the tests of the updater's task store and thread share: a collection with pictures made by
// the test, a second process holding a file open for writing, and the files queued tasks name.

#include "RecordTestSupport.h"
#include "WaitSupport.h"
#include "uCollectionManager.h"
#include "uSettings.h"
#include "uUpdaterStorage.h"

#include <QProcess>

// Another process that keeps the file open for writing until it is stopped.
class TFileWriterProcess {
public:
    explicit TFileWriterProcess(const QString& path) {
        FProcess.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; echo ready; exec sleep 60"),
                        QStringLiteral("sh"), path});
        Ready = FProcess.waitForReadyRead(HangTimeoutMs) && FProcess.readLine().startsWith("ready");
    }
    ~TFileWriterProcess() { Stop(); }
    void Stop() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(HangTimeoutMs);
        }
    }
    bool Ready = false;

private:
    QProcess FProcess;
};

class TUpdaterTest : public TRecordFileTest {
protected:
    // The files of the queued tasks of a kind in queue order, taken out of the store.
    static QStringList Take(TUpdaterStorage& storage, TDatabaseTaskKind kind, int count = 100) {
        QStringList files;
        for (const auto& task : storage.TakeTasks(kind, count))
            files.append(task->FileName());
        return files;
    }
    // The files of the list that are not in the store's error list.
    static QStringList WithoutErrorFiles(TUpdaterStorage& storage, QStringList files) {
        QList<qint64> sizes(files.size(), 0);
        storage.SkipErrorFiles(files, sizes);
        return files;
    }
    std::unique_ptr<TRemoveTask> Remove(const QString& path) {
        return std::make_unique<TRemoveTask>(FContext, path);
    }
    std::unique_ptr<TAddTask> Add(const QString& path) { return std::make_unique<TAddTask>(FContext, path); }
};
