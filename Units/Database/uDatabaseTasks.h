#pragma once
// The tasks of the updater: one change each that should reach the collection without anybody
// waiting. A task belongs to the collection context it was made with and names one file (a folder
// for TRemoveDirectoryTask). Made on any thread; executed on the updater thread alone, blocking on
// the file and the collection; announcements go to the GUI thread through the bridge.

#include "uDBContext.h"
#include "uMediaItem.h"

#include <QString>

#include <memory>
#include <vector>

// Where executing tasks files the paths that failed to be added (the task store's error list).
class IUpdaterErrorList {
public:
    virtual ~IUpdaterErrorList() = default;
    virtual void AddErrorFile(const QString& fileName) = 0;
    virtual void RemoveErrorFile(const QString& fileName) = 0;
};

// The exact class of a task: the store takes tasks by it and never mixes kinds.
enum class TDatabaseTaskKind { Add, Update, Remove, RemoveDirectory, UpdateAttribute };

class TDatabaseTask {
public:
    TDatabaseTask(std::shared_ptr<IDBContext> context, const QString& fileName);
    virtual ~TDatabaseTask() = default;
    TDatabaseTask(const TDatabaseTask&) = delete;
    TDatabaseTask& operator=(const TDatabaseTask&) = delete;

    virtual TDatabaseTaskKind Kind() const = 0;
    // Blocking. False while anyone has the file open for writing (a copy still running). Where the
    // system cannot say, a file last written at least 2 s ago counts as ready.
    virtual bool IsReady() const;
    virtual bool FileStillExists() const;
    // Updater thread. Raises what the collection raises where the kind does not log it.
    virtual void Execute(IUpdaterErrorList& errors) = 0;

    const std::shared_ptr<IDBContext>& Context() const { return FContext; }
    const QString& FileName() const { return FFileName; }

private:
    std::shared_ptr<IDBContext> FContext;
    QString FFileName;
};

using TDatabaseTaskList = std::vector<std::unique_ptr<TDatabaseTask>>;

// A new file for the collection; executed four at a time (ExecuteBatch).
class TAddTask : public TDatabaseTask {
public:
    // Keeps a copy of the item; nullptr raises Exception "Can't create task for null task!".
    TAddTask(std::shared_ptr<IDBContext> context, const TMediaItem* item);
    // An item made from the file with Include set.
    TAddTask(std::shared_ptr<IDBContext> context, const QString& fileName);

    TDatabaseTaskKind Kind() const override { return TDatabaseTaskKind::Add; }
    // A batch of one.
    void Execute(IUpdaterErrorList& errors) override;
    // Adds the files of the batch with one same-picture lookup in the collection of the first task:
    // a new picture is added, one whose record lost its file (or is missing or deleted) takes that
    // record over, one recorded under its own name keeps it, any other is added as a duplicate. Each
    // added file is announced (cfName, cfFullRecord with its thumbnail); a file that cannot be
    // loaded or written goes to the error list. Raises only what the lookup's preparation raises.
    static void ExecuteBatch(const std::vector<TAddTask*>& tasks, IUpdaterErrorList& errors);

    const TMediaItem& Item() const { return *FItem; }

private:
    std::unique_ptr<TMediaItem> FItem;
};

// Re-reads the file into its record; ID 0 looks the record up by the file's name.
class TUpdateTask : public TDatabaseTask {
public:
    TUpdateTask(std::shared_ptr<IDBContext> context, const QString& fileName, qint32 id);
    TDatabaseTaskKind Kind() const override { return TDatabaseTaskKind::Update; }
    void Execute(IUpdaterErrorList& errors) override;
    qint32 ID() const { return FID; }

private:
    qint32 FID;
};

// Marks the file's record deleted; the file is gone already, so it is always ready. A file found
// under the name again when it runs keeps its record, refreshed.
class TRemoveTask : public TDatabaseTask {
public:
    TRemoveTask(std::shared_ptr<IDBContext> context, const QString& fileName);
    TDatabaseTaskKind Kind() const override { return TDatabaseTaskKind::Remove; }
    bool IsReady() const override { return true; }
    bool FileStillExists() const override { return true; }
    void Execute(IUpdaterErrorList& errors) override;
};

// Marks deleted the records of the files directly in the folder.
class TRemoveDirectoryTask : public TDatabaseTask {
public:
    TRemoveDirectoryTask(std::shared_ptr<IDBContext> context, const QString& folder);
    TDatabaseTaskKind Kind() const override { return TDatabaseTaskKind::RemoveDirectory; }
    bool IsReady() const override { return true; }
    bool FileStillExists() const override { return true; }
    void Execute(IUpdaterErrorList& errors) override;
};

// Stores Attr in the item's record (by its ID). It concerns the record, not the file: a file marked
// missing is gone by then, so the task is always ready and never dropped as vanished.
class TUpdateAttributeTask : public TDatabaseTask {
public:
    // Keeps a copy of the item.
    TUpdateAttributeTask(std::shared_ptr<IDBContext> context, const TMediaItem& item, qint32 attr);
    TDatabaseTaskKind Kind() const override { return TDatabaseTaskKind::UpdateAttribute; }
    bool IsReady() const override { return true; }
    bool FileStillExists() const override { return true; }
    void Execute(IUpdaterErrorList& errors) override;
    const TMediaItem& Item() const { return *FItem; }
    qint32 Attr() const { return FAttr; }

private:
    std::unique_ptr<TMediaItem> FItem;
    qint32 FAttr;
};
