#pragma once
// The layout of a collection file (schema version 3): making a new file, telling an existing file's
// version, upgrading version 2 to 3 on a worker behind a status window (uCollectionUpgradeUI.h), and
// packing with an optional time-stamped backup. Every routine blocks on the file. Schema statements
// run on forced new exclusive connections; the upgrade runs on the GUI thread (from any other thread
// it is handed there through the bridge).

#include "uDBCompact.h"

#include <QDateTime>

#include <functional>

class TSQLiteQuery;

constexpr int CollectionVersion = 3;

class TDBScheme {
public:
    TDBScheme() = delete;

    // The empty file, its five tables, then the upgrade to version 3 with the default settings row.
    // Raises what the file, settings, image and groups steps raise; false when the upgrade did not
    // run (the program is closing, or there is no GUI thread).
    static bool CreateCollection(const QString& fileName);
    // Packs (with a backup when asked), migrates and packs again on a worker while the status window
    // shows; a version of 0 is read from the file. Returns once the worker has ended: true, or false
    // when it could not run on the GUI thread.
    static bool UpdateCollection(const QString& fileName, int currentVersion, bool makeBackup);

    // The integer "Version" of the settings row; 0 for no row, a value of another type or any failure
    // (logged).
    static int GetCollectionVersion(const QString& fileName);
    // As GetCollectionVersion, but a file that cannot be read at the moment (an I/O error, a lock held
    // too long, a file it may not open) raises its ESQLiteError instead of answering 0.
    static int ReadCollectionVersion(const QString& fileName);
    // Updates the row, or inserts one with the default settings. Raises.
    static void SetCollectionVersion(const QString& fileName, int version);
    static bool NeedsUpdate(const QString& fileName) { return GetCollectionVersion(fileName) == 2; }
    static bool IsValidCollection(const QString& fileName) {
        return GetCollectionVersion(fileName) == CollectionVersion;
    }
    static bool IsCollectionFromNewerVersion(const QString& fileName) {
        return GetCollectionVersion(fileName) > CollectionVersion;
    }

    // A bare collection file (no tables) in place of whatever was there; logged and raised on failure.
    static void CreateDatabaseFile(const QString& fileName);
    // Tables of the creation layout. Settings, image and groups log and raise a failure; objects and
    // object mapping log it and give false.
    static bool ADOCreateSettingsTable(const QString& fileName);
    static bool ADOCreateImageTable(const QString& fileName);
    static bool ADOCreateGroupsTable(const QString& fileName);
    static bool ADOCreateObjectsTable(const QString& fileName);
    static bool ADOCreateObjectMappingTable(const QString& fileName);

    // The 44 counted steps from the version-2 layout, each failure logged and listed in
    // "<file>.errors.log" while the others go on; then the NOT NULL columns are set by one rebuild of
    // the image table, and the version becomes 3. Progress (44, step) after every step, on the
    // calling thread.
    static void MigrateToVersion3(const QString& fileName, const TSimpleCallBackProgressRef& progress);
};

// The word index: an FTS5 table of trigrams over the image table's searched texts (external
// content, the rows are the image table's), kept by triggers of its own. It sits beside the tables,
// which stay as they are, and holds nothing another reader needs.
inline const QString WordIndexTable = QStringLiteral("ImageWords");
inline const QStringList WordIndexColumns = {QStringLiteral("FFileName"), QStringLiteral("Comment"),
                                             QStringLiteral("KeyWords")};
// Makes and fills the index where the file lacks it or any of its triggers; false (logged) when it
// could not, and the file is left as it was.
bool EnsureWordIndex(const QString& fileName);
// Whether the file has the index and its triggers, so that it is current.
bool HasWordIndex(TSQLiteQuery& query);

// The version check of a collection context: true when the user's settings say this program version
// has checked the file already, or once the file is (or has been upgraded to) version 3.
bool CheckVersion(const QString& fileName);

// One step of the upgrade, run on its worker.
class TCollectionUpdateTask {
public:
    explicit TCollectionUpdateTask(const QString& fileName) : FFileName(fileName) {}
    virtual ~TCollectionUpdateTask() = default;
    const QString& FileName() const { return FFileName; }

    // The task's weight in progress units.
    virtual int Estimate() const { return 1; }
    // The status text; its "%" shows the percentage.
    virtual QString GetText() const { return QStringLiteral("Task name"); }
    // Runs the task on the file at `currentVersion`; returns the version it leaves.
    virtual int Execute(const TSimpleCallBackProgressRef& progress, int currentVersion);

private:
    QString FFileName;
};

// Compacts the file, keeping the old one under a time-stamped name when MakeBackup is set.
class TPackCollectionTask : public TCollectionUpdateTask {
public:
    using TCollectionUpdateTask::TCollectionUpdateTask;
    int Estimate() const override { return 100; }
    QString GetText() const override;
    // Raises when the backup was asked for and could not be made, so nothing runs unprotected.
    int Execute(const TSimpleCallBackProgressRef& progress, int currentVersion) override;
    // "<folder>/<name without extension>_yyyy-mm-dd HH-MM-SS.lumoria" at the given local time.
    static QString BackupFileName(const QString& fileName, const QDateTime& time);

    bool MakeBackup = false;
};

class TMigrateToV_003_Task : public TCollectionUpdateTask {
public:
    using TCollectionUpdateTask::TCollectionUpdateTask;
    int Estimate() const override { return 100; }
    QString GetText() const override;
    // Migrates a file below version 3; returns 3, or the version given when it is 3 or more.
    int Execute(const TSimpleCallBackProgressRef& progress, int currentVersion) override;
};

// The clock the backup names are stamped from (local time); tests set their own. An empty one
// restores the system clock. Returns the one set before. Any thread.
using TBackupClock = std::function<QDateTime()>;
TBackupClock SetBackupClock(TBackupClock clock);
