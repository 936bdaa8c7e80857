#pragma once
// The two maintenance jobs on a collection file: the backup, a copy into "<data folder>/DBBackUp"
// under the file's own name made with SQLite's online backup, and packing (compaction). Each runs on
// a worker thread that frees itself and reports through callbacks run on the GUI thread (only while
// its owner window lives). The silent backup is started every few days by CheckForBackUp, and a copy
// is also made before every compact, repair and restore.
//
// The backup goes into a temporary file renamed over the newest copy, so a failed or stopped backup
// keeps the last good copy and "BackUpDateTime"; it stops between steps when the program closes or
// the cancel flag is set. The copy it replaces stays as "<name> (<date time>).<ext>", so a restore
// can go back further than the last copy; the oldest go once BackUpsKept copies are there.

#include "uDBThread.h"
#include "uDateTime.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What a line of the commands window is (its icon and caption); -1 is no line but the caption of
// the next one.
constexpr int CmdLinePendingCaption = -1, CmdLineDone = 1, CmdLineError = 2, CmdLineWarning = 3,
              CmdLinePlus = 4, CmdLineCollection = 6, CmdLineAdminTools = 7;

// GUI thread; the sender is the job's thread.
using TCmdNotifyEvent = std::function<void(QObject* sender)>;
using TCmdWriteLineEvent = std::function<void(QObject* sender, const QString& text, int infoType)>;

struct TBackUpTableThreadOptions {
    QObject* Owner = nullptr; // none for the silent backup
    QString FileName;
    TCmdNotifyEvent OnEnd;
    TCmdWriteLineEvent WriteLineProc;   // replaces the newest line
    TCmdWriteLineEvent WriteLnLineProc; // adds a line; carried, not called by the backup
    // Any thread sets it to stop the copy between two steps.
    std::shared_ptr<std::atomic<bool>> Cancel;
};

struct TPackingTableThreadOptions {
    QObject* Owner = nullptr;
    QString FileName;
    TCmdNotifyEvent OnEnd;
    TCmdWriteLineEvent WriteLineProc;
};

// Settings of the silent backup, section "Options".
extern const QString BackUpSettingsSection; // "Options"
extern const QString BackUpDateTimeName;    // "BackUpDateTime", the last successful backup
extern const QString BackUpDaysName;        // "BackUpdays"
constexpr int DefaultBackUpDays = 7;
// Copies of one collection the backup folder keeps, the newest one included.
constexpr int BackUpsKept = 5;

// "<data folder>/DBBackUp"; "" when the system names no data folder.
QString BackUpDirectory();
// Where the copy of that collection file goes.
QString BackUpFileFor(const QString& collectionFile);
// Due when more than `days` (fractions count) have passed since `last`.
bool IsBackUpDue(TDateTime now, TDateTime last, int days);
// GUI thread: starts the silent backup of the file when it is due at `now`, or when the file has no
// copy yet; true when started.
bool CheckForBackUp(const QString& collectionFile, TDateTime now);
// GUI thread: CheckForBackUp on the current collection now, and again every hour while the program
// runs, so a program left open for days still backs up on time.
void CheckForBackUpOfCurrentCollection();

// One copy of a collection in the backup folder.
struct TBackUpCopy {
    QString FileName;
    QDateTime Made; // local time
    qint64 Size = 0;
};
// The copies of that collection, newest first.
std::vector<TBackUpCopy> BackUpCopiesOf(const QString& collectionFile);

// Any thread, blocking: what is wrong with a copy in the backup folder (damaged, or no collection);
// "" for a good one.
QString BackUpCopyDamage(const QString& copyFile);

// Any thread, blocking: a copy of the collection as it is now goes into the backup folder (the copy
// before it kept under its date, the oldest beyond BackUpsKept deleted) and "BackUpDateTime" is
// stored. "" when done, else why not (a damaged collection is never copied); the folder is then as
// it was.
QString BackUpCollectionNow(const QString& collectionFile);
// Any thread, blocking: the copy made before a compact or a repair of the file; a failure is logged
// (the operation itself keeps the file whole when it fails). True when the copy was made.
bool BackUpBeforeRiskyOperation(const QString& collectionFile);

// GUI thread: puts the backup copy in the collection file's place. The collection as it is goes into
// the backup folder first (a damaged one that cannot be copied is set aside beside itself instead).
// The open collection is opened again afterwards, and the folders of the restored one are looked at
// again. "" when done, else why not: the collection file is then as it was.
QString RestoreCollectionBackUp(const QString& collectionFile, const QString& backUpFile);

class BackUpTableInCMD : public TDBThread {
public:
    // Starts at once; frees itself when done.
    static void Start(const TBackUpTableThreadOptions& options);
    explicit BackUpTableInCMD(const TBackUpTableThreadOptions& options);
    QString GetThreadID() const override { return QStringLiteral("BackUp"); }

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    TBackUpTableThreadOptions FOptions;
};

class PackingTable : public TDBThread {
public:
    // Starts at once; frees itself when done.
    static void Start(const TPackingTableThreadOptions& options);
    explicit PackingTable(const TPackingTableThreadOptions& options);
    QString GetThreadID() const override { return QStringLiteral("CMD"); }

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    void WriteLine(const QString& text, int infoType);
    TPackingTableThreadOptions FOptions;
};
