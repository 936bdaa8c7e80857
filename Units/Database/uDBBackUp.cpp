/*
 * Keeps copies of a collection file in the backup folder, puts a chosen copy back, and packs a
 * collection after trying to copy it. Each backup takes one path: an online copy into a temporary
 * file, a damage check, then renames under a lock, so an unfinished or damaged copy does not
 * displace the newest one. The newest copy bears the collection's own file name and earlier ones
 * add their date, which is how listing and pruning find them. Restoring checks a staged copy
 * first, backs up the present file, then swaps the files while pooled connections are blocked.
 */
#include "uDBBackUp.h"

#include "uAtomicFile.h"
#include "uDBCompact.h"
#include "uDBConnection.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uDamagedCollection.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>

const QString BackUpSettingsSection = QStringLiteral("Options");
const QString BackUpDateTimeName = QStringLiteral("BackUpDateTime");
const QString BackUpDaysName = QStringLiteral("BackUpdays");

namespace {

const QString BackUpFolderName = QStringLiteral("DBBackUp");
const QString BackUpDoneText = QStringLiteral("Backup process successfully ended.");
const QString ErrorText = QStringLiteral("Error");
const QString PackingText = QStringLiteral("Packing collection files...");
const QString PackedText = QStringLiteral("Packing completed...");
const QString PackFailedText = QStringLiteral("The collection file could not be packed");
const QString SystemScope = QStringLiteral("System");
const QString LockFailedText = QStringLiteral("Failed to lock collection file, try again in a few seconds!");

// Must agree with the digits in EarlierCopyPattern, or copies named with it would no longer be
// listed or pruned. The time is written like 14-07-09, without colons, which some file systems
// refuse in names.
const QString StampFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
// The order matters: element 0, the write-ahead log, is the one whose size is tested for unmerged
// content; "-shm" is only the index to that log.
const QStringList CompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};
// 60 * 60 * 1000 = 3,600,000 ms, one hour.
constexpr int RecheckEveryMs = 60 * 60 * 1000;
// With a pause of 100 ms after each failed try, 10,000 ms allow about 100 tries at most, fewer
// when event handling takes up time.
constexpr int RestoreLockWaitMs = 10000;
constexpr int RestoreLockRetryMs = 100;

// One backup at a time renames and prunes the copies of the folder.
std::mutex CopiesLock;

// The temporary copy goes unless it was renamed into place.
class TTemporaryCopy {
public:
    explicit TTemporaryCopy(const QString& path) : FPath(path) {}
    ~TTemporaryCopy() {
        // An empty path means Keep() was called, so there is nothing left to delete. On an early
        // return or an exception the path is still set and the file goes.
        if (!FPath.isEmpty())
            PlatformDeleteFile(FPath);
    }
    // Two objects with one path would each delete it, the first while the other still relies on
    // the file.
    TTemporaryCopy(const TTemporaryCopy&) = delete;
    TTemporaryCopy& operator=(const TTemporaryCopy&) = delete;
    const QString& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

// "<base> (<date time>[ n]).<ext>" of the collection file's name: a copy kept from before.
QRegularExpression EarlierCopyPattern(const QString& collectionFile) {
    const QFileInfo info(collectionFile);
    // The dot belongs to the suffix, so a file without an extension gives an empty suffix and the
    // pattern ends right after the bracket. For "my.photos.db" the base is "my.photos" and the
    // suffix ".db".
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // Base and suffix are escaped, so a dot or bracket in the collection's name matches only
    // itself. Group 1 captures the date and time; the optional number after it is matched but not
    // captured.
    return QRegularExpression(u'^' + QRegularExpression::escape(info.completeBaseName()) +
                              QStringLiteral(R"( \((\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)(?: \d+)?\))") +
                              QRegularExpression::escape(suffix) + u'$');
}

// Finds a free name for a copy made at `made`. The caller holds CopiesLock, so no other backup of
// this program takes the name between this check and the rename.
QString EarlierCopyName(const QString& collectionFile, const QDateTime& made) {
    const QFileInfo info(collectionFile);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString folder = BackUpDirectory() + u'/';
    const QString stamp = made.toString(StampFormat);
    QString name = folder + QStringLiteral("%1 (%2)%3").arg(info.completeBaseName(), stamp, suffix);
    // The first copy of a second has no number, so counting starts at 2: "photos (<stamp>).db",
    // then "photos (<stamp> 2).db". BackUpCopiesOf relies on these rising numbers to order copies
    // of the same second.
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = folder + QStringLiteral("%1 (%2 %3)%4").arg(info.completeBaseName(), stamp).arg(i).arg(suffix);
    return name;
}

void DeleteWithCompanions(const QString& fileName) {
    PlatformDeleteFile(fileName);
    for (const QString& suffix : CompanionSuffixes)
        if (QFileInfo::exists(fileName + suffix))
            PlatformDeleteFile(fileName + suffix);
}

// Under CopiesLock: the newest copy makes way under its date; then the copies beyond the kept number
// go, oldest first.
void KeepEarlierCopy(const QString& collectionFile, const QString& newest) {
    // The first backup of a collection finds no copy to move away.
    if (!QFileInfo::exists(newest))
        return;
    // The stamp is the file's last modification time, so the name tells the age of the copy and
    // not the moment it was moved aside.
    const QString earlier = EarlierCopyName(collectionFile, QFileInfo(newest).lastModified());
    const TPlatformFileResult renamed = PlatformRename(newest, earlier, false);
    // Logged and not raised: the new backup still goes on to take the newest copy's name.
    if (!renamed.Ok())
        EventLog(QStringLiteral(":KeepEarlierCopy() cannot keep \"%1\": %2").arg(newest, renamed.Text));
}

void PruneCopies(const QString& collectionFile) {
    // The list runs newest first, so what lies from index BackUpsKept on is surplus. If three were
    // kept and five existed, indexes 3 and 4 would go.
    const std::vector<TBackUpCopy> copies = BackUpCopiesOf(collectionFile);
    for (std::size_t i = BackUpsKept; i < copies.size(); ++i)
        DeleteWithCompanions(copies[i].FileName);
}

// Blocking: the online copy of the file into the backup folder, under the file's own name. False when
// `proceed` stopped it; raises on failure. Either way the folder keeps what it held.
bool CopyIntoBackUpFolder(const QString& collectionFile, const std::function<bool()>& proceed) {
    // The target is only computed here; nothing touches it until the temporary copy has passed its
    // check.
    const QString target = BackUpFileFor(collectionFile);
    if (target.isEmpty())
        throw Exception(QStringLiteral("The system names no data folder"));
    // The copy holds the whole collection: user-only, like the data folder it lies in.
    if (const QString error = MakePrivateFolders(BackUpDirectory()); !error.isEmpty())
        throw Exception(error);
    // Set on each backup, so a folder that already existed with wider rights is narrowed as well.
    QFile::setPermissions(BackUpDirectory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Made in the backup folder itself, so the later rename stays within one directory and needs
    // no second copying. The object is declared ahead of the steps that can fail, so each
    // exception below also removes the file.
    TTemporaryCopy copy(GetTempFileInDirectory(BackUpDirectory(), QString()));
    {
        // The inner block closes the source connection before the copy is checked.
        TSQLiteOpenOptions openOptions;
        // A backup only reads the collection, and this setting keeps its connection from changing
        // it.
        openOptions.QueryOnly = true;
        TSQLiteConnection source(collectionFile, openOptions);
        // When stopped, the half-made file goes with `copy`, and neither the kept copies nor the
        // stored backup date change.
        if (!source.BackUpTo(copy.Path(), proceed))
            return false;
    }
    // The online copy takes damaged pages over as they are: a copy of a damaged collection would take
    // the place of a good one, and a damaged start would find no good copy to go back to.
    const QString damage = CollectionDamage(copy.Path(), true);
    // Connections from the check go before the rename, together with the side files: those are
    // named after the temporary path and would stay behind as orphans once the main file has its
    // final name.
    RemoveConnectionsForFile(copy.Path(), true);
    for (const QString& suffix : CompanionSuffixes)
        QFile::remove(copy.Path() + suffix);
    // Raised only after the cleanup above, because the destructor of `copy` deletes the main file
    // but not its companions.
    if (!damage.isEmpty())
        throw Exception(QStringLiteral("The collection is damaged, so it is not kept as a backup copy: ") +
                        damage);
    // Narrowed before the rename, so the copy does not appear under its final name with wider
    // rights.
    QFile::setPermissions(copy.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Taken only now, so long copying and checking can overlap in several threads while renaming
    // and pruning stay one at a time.
    const std::lock_guard<std::mutex> lock(CopiesLock);
    // The order is fixed: the old newest copy moves to its dated name, then the new one takes the
    // plain name. In reverse, the rename would replace the old copy before it was kept.
    KeepEarlierCopy(collectionFile, target);
    const TPlatformFileResult renamed = PlatformRename(copy.Path(), target, true);
    if (!renamed.Ok())
        throw Exception(
            QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(copy.Path(), target, renamed.Text));
    // The temporary path no longer belongs to this object; without this call the destructor would
    // still try to delete it.
    copy.Keep();
    // Comes last, so a backup that fails earlier removes no older copy.
    PruneCopies(collectionFile);
    // Stored before anyone hears of it, so whoever is told sees the new date.
    AppSettings().WriteDateTime(BackUpSettingsSection, BackUpDateTimeName, Now());
    return true;
}

// Compares absolute paths, so a relative and a full spelling of one file match. Links are not
// resolved, and an empty name equals nothing, not even another empty one.
bool SameFile(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The pooled connections of the file are closed and refused while it lives.
class TBlockedFile {
public:
    explicit TBlockedFile(const QString& fileName) : FFileName(fileName) {
        // Workers finishing a step may need the GUI thread to let their connections go.
        QElapsedTimer elapsed;
        elapsed.start();
        // Tries at least once. When the time runs out FBlocked stays false without an exception,
        // so the user of the object must ask Blocked() before touching the file.
        for (;;) {
            FBlocked = BlockConnectionsForFile(fileName);
            if (FBlocked || elapsed.elapsed() >= RestoreLockWaitMs)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, RestoreLockRetryMs);
            QThread::msleep(RestoreLockRetryMs);
        }
    }
    ~TBlockedFile() {
        // Lifts only a block that this object obtained.
        if (FBlocked)
            UnblockConnectionsForFile(FFileName);
    }
    TBlockedFile(const TBlockedFile&) = delete;
    TBlockedFile& operator=(const TBlockedFile&) = delete;
    bool Blocked() const { return FBlocked; }

private:
    QString FFileName;
    bool FBlocked = false;
};

} // namespace

QString BackUpDirectory() {
    const QString data = GetAppDataDirectory();
    // Empty when the system names no data folder; an empty result must be caught, or paths built
    // on it would start at the root.
    return data.isEmpty() ? QString() : data + u'/' + BackUpFolderName;
}

QString BackUpFileFor(const QString& collectionFile) {
    const QString folder = BackUpDirectory();
    // Only the file name is taken over: "/a/photos.db" becomes "photos.db" in the backup folder.
    return folder.isEmpty() ? QString() : folder + u'/' + QFileInfo(collectionFile).fileName();
}

bool IsBackUpDue(TDateTime now, TDateTime last, int days) {
    // TDateTime counts days, with the time as the fraction. The comparison is strict: with 7 days,
    // a difference of exactly 7.0 is not yet due and 7.01 is.
    return now - last > days;
}

// True means that a backup thread was started, not that a copy exists; the outcome is known only
// when the thread ends.
bool CheckForBackUp(const QString& collectionFile, TDateTime now) {
    if (collectionFile.isEmpty())
        return false;
    // With no stored date `last` is 0, so the difference is the whole day number of `now`, far
    // beyond any ordinary interval, and the backup is due.
    const TDateTime last = AppSettings().ReadDateTime(BackUpSettingsSection, BackUpDateTimeName, 0);
    const int days = AppSettings().ReadInteger(BackUpSettingsSection, BackUpDaysName, DefaultBackUpDays);
    // The stored time is the last backup of any collection: one of them with no copy at all (opened
    // by a switch since) is due at once.
    if (!IsBackUpDue(now, last, days) && !BackUpCopiesOf(collectionFile).empty())
        return false;
    TBackUpTableThreadOptions options;
    options.FileName = collectionFile;
    BackUpTableInCMD::Start(options);
    return true;
}

void CheckForBackUpOfCurrentCollection() {
    // Remembers the timer between calls, so a repeated call checks again but adds no second timer.
    // The QPointer turns null when the application object deletes its child.
    static QPointer<QTimer> recheck;
    // Captures nothing and asks for the current collection on each run, so the timer follows a
    // switch to another collection.
    const auto check = [] {
        if (ApplicationClosing())
            return;
        const auto context = CurrentCollectionContext();
        // Without an open collection the name is empty, and CheckForBackUp returns false for it.
        CheckForBackUp(context ? context->FileName() : QString(), Now());
    };
    check();
    if (recheck || !QCoreApplication::instance())
        return;
    // The application object owns the timer, so this must run in that object's thread: Qt does not
    // allow a parent from another thread.
    recheck = new QTimer(QCoreApplication::instance());
    recheck->setInterval(RecheckEveryMs);
    QObject::connect(recheck.data(), &QTimer::timeout, recheck.data(), check);
    recheck->start();
}

// Lists the plain-named copy first, then the dated ones from new to old. PruneCopies deletes by
// position in this list, so a change of order changes which copies survive.
std::vector<TBackUpCopy> BackUpCopiesOf(const QString& collectionFile) {
    std::vector<TBackUpCopy> copies;
    const QString folder = BackUpDirectory();
    if (folder.isEmpty() || collectionFile.isEmpty())
        return copies;
    const QFileInfo newest(BackUpFileFor(collectionFile));
    if (newest.isFile())
        copies.push_back({newest.absoluteFilePath(), newest.lastModified(), newest.size()});
    const QRegularExpression pattern = EarlierCopyPattern(collectionFile);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(info.fileName());
        if (!match.hasMatch())
            continue;
        QDateTime made = QDateTime::fromString(match.captured(1), StampFormat);
        // The pattern checks digits, not values: a time such as 14-61-00 matches but is no valid
        // time, and the file's own date stands in.
        if (!made.isValid())
            made = info.lastModified();
        copies.push_back({info.absoluteFilePath(), made, info.size()});
    }
    // The newest copy stays first even when the clock went back.
    // Copies of the same second were numbered in the order they were made.
    std::sort(copies.begin() + (newest.isFile() ? 1 : 0), copies.end(),
              [](const TBackUpCopy& a, const TBackUpCopy& b) {
                  // A later date sorts first.
                  if (a.Made != b.Made)
                      return a.Made > b.Made;
                  // Within one second the longer name has the higher number: "10" comes before
                  // "9", and a numbered copy before the one without a number. Comparing the text
                  // alone would put "9" ahead of "10".
                  if (a.FileName.size() != b.FileName.size())
                      return a.FileName.size() > b.FileName.size();
                  // Names of equal length differ only in digits, so text order is number order and
                  // "3" precedes "2".
                  return a.FileName > b.FileName;
              });
    return copies;
}

QString BackUpCopyDamage(const QString& copyFile) {
    QString damage = CollectionDamage(copyFile, true);
    // The second question is asked only of a file without damage, so a damage text is not
    // overwritten by this one.
    if (damage.isEmpty() && !TDBScheme::IsValidCollection(copyFile))
        damage = QStringLiteral("it holds no collection");
    // Connections are dropped before the log is measured. A missing or zero-length log counts as
    // empty and both side files go; a log with content stays beside the copy.
    RemoveConnectionsForFile(copyFile, true);
    // Our look leaves no log beside the copy.
    if (QFileInfo(copyFile + CompanionSuffixes[0]).size() == 0)
        for (const QString& suffix : CompanionSuffixes)
            QFile::remove(copyFile + suffix);
    return damage;
}

// Runs in the calling thread and returns an empty string on success, otherwise the error text, so
// callers need no handler for its failures.
QString BackUpCollectionNow(const QString& collectionFile) {
    try {
        if (collectionFile.isEmpty() || !FileExistsSafe(collectionFile))
            throw Exception(QStringLiteral("File not found: \"%1\"").arg(collectionFile));
        // A copy stopped by the closing program becomes an exception here, so the caller gets a
        // text and cannot take it for a finished backup.
        if (!CopyIntoBackUpFolder(collectionFile, [] { return !ApplicationClosing(); }))
            throw Exception(QStringLiteral("The program is closing"));
        return QString();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":BackUpCollectionNow() throw exception: ") + ExceptionMessage(e));
        return ExceptionMessage(e);
    }
}

bool BackUpBeforeRiskyOperation(const QString& collectionFile) {
    // The error is reduced to a yes or no, and the log line adds which file was left without a
    // copy; whether to go on is the caller's decision.
    const QString error = BackUpCollectionNow(collectionFile);
    if (!error.isEmpty())
        EventLog(QStringLiteral(":BackUpBeforeRiskyOperation() no copy of \"%1\" was made: %2")
                     .arg(collectionFile, error));
    return error.isEmpty();
}

// Returns an empty string on success, otherwise the error text. The checks that can reject the
// chosen copy come before any step that touches the collection file.
QString RestoreCollectionBackUp(const QString& collectionFile, const QString& backUpFile) {
    try {
        if (!FileExistsSafe(backUpFile))
            throw Exception(QStringLiteral("File not found: \"%1\"").arg(backUpFile));
        // The chosen copy is taken first: the backup made next may rename or prune it.
        const QString folder = QFileInfo(collectionFile).absolutePath();
        // Allows a restore when the collection's folder is gone; mkpath also succeeds when the
        // folder exists.
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Cannot make the folder \"%1\"").arg(folder));
        // Staged in the collection's own folder, so putting it in place is a rename within one
        // directory and not a long copy over the live file.
        TTemporaryCopy staged(GetTempFileInDirectory(folder, QString()));
        // QFile::copy refuses an existing target, so a file already standing under the temporary
        // name has to go first.
        PlatformDeleteFile(staged.Path());
        if (!QFile::copy(backUpFile, staged.Path()))
            throw Exception(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(backUpFile, staged.Path()));
        const QString damage = CollectionDamage(staged.Path(), true);
        // Both findings are stored and raised further down, after the connections and side files
        // of the staged copy are cleared away.
        const bool valid = damage.isEmpty() && TDBScheme::IsValidCollection(staged.Path());
        RemoveConnectionsForFile(staged.Path(), true);
        for (const QString& suffix : CompanionSuffixes)
            QFile::remove(staged.Path() + suffix);
        if (!damage.isEmpty())
            throw Exception(QStringLiteral("The backup copy \"%1\" is damaged: %2").arg(backUpFile, damage));
        if (!valid)
            throw Exception(QStringLiteral("\"%1\" is no collection of this program").arg(backUpFile));

        // The collection as it is now is kept; one too damaged to be copied is set aside instead.
        bool setAside = false;
        // When the collection file is missing there is nothing to keep, and the restore goes
        // straight on.
        if (FileExistsSafe(collectionFile)) {
            const QString error = BackUpCollectionNow(collectionFile);
            if (!error.isEmpty()) {
                // Tells two failures apart. A sound collection that could not be copied, for
                // example because the disk is full, ends the restore with the file untouched; a
                // damaged one is marked to be set aside.
                if (CollectionDamage(collectionFile, true).isEmpty())
                    throw Exception(
                        QStringLiteral("No backup copy of the collection as it is could be made: ") + error);
                setAside = true;
            }
        }

        const auto context = CurrentCollectionContext();
        // Settled before the swap and used after it, to decide whether the program must open the
        // collection again.
        const bool current = context && SameFile(context->FileName(), collectionFile);
        // No synchronisation may write the old records into the new file.
        ResetCollectionSync(collectionFile);
        {
            // The inner block ends the blocking before SelectDB below, which has to open the
            // restored file.
            const TBlockedFile block(collectionFile);
            if (!block.Blocked())
                throw Exception(TranslateText(LockFailedText, SystemScope));
            // The old file's rights are read while it still stands at its path. The staged file
            // would otherwise bring its own, which for a backup copy are owner-only.
            TPlatformFileInfo old;
            if (PlatformGetFileInfo(collectionFile, old))
                PlatformSetPermissions(staged.Path(), old.Permissions);
            // An empty result means the damaged file could not be moved, and the restore stops
            // before replacing it.
            if (setAside && SetDamagedCollectionAside(collectionFile).isEmpty())
                throw Exception(QStringLiteral("Cannot set \"%1\" aside").arg(collectionFile));
            // Our connections are closed: a log left now is another program's, and would be played
            // into the restored file.
            if (QFileInfo(collectionFile + CompanionSuffixes[0]).size() > 0)
                throw Exception(QStringLiteral("\"%1\" is open in another program")
                                    .arg(collectionFile + CompanionSuffixes[0]));
            // What is left now is an empty log or its index; both describe the old file and must
            // not be picked up with the new one.
            for (const QString& suffix : CompanionSuffixes)
                QFile::remove(collectionFile + suffix);
            const TPlatformFileResult renamed = PlatformRename(staged.Path(), collectionFile, true);
            if (!renamed.Ok())
                throw Exception(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3")
                                    .arg(staged.Path(), collectionFile, renamed.Text));
            // The staged file has become the collection, so the destructor must no longer delete
            // anything.
            staged.Keep();
        }
        EventLog(QStringLiteral(":RestoreCollectionBackUp() \"%1\" restored from \"%2\"")
                     .arg(collectionFile, backUpFile));
        // Every window reads the restored collection anew; its folders are looked at again.
        if (current)
            DBManagerInstance().SelectDB(nullptr, collectionFile);
        return QString();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":RestoreCollectionBackUp() throw exception: ") + ExceptionMessage(e));
        return ExceptionMessage(e);
    }
}

// The thread frees itself at its end, so no pointer is handed out; cancelling and reporting go
// through the options.
void BackUpTableInCMD::Start(const TBackUpTableThreadOptions& options) {
    StartFreeOnTerminate(CreateSuspendedThread<BackUpTableInCMD>(options));
}

BackUpTableInCMD::BackUpTableInCMD(const TBackUpTableThreadOptions& options)
    : TDBThread(options.Owner), FOptions(options) {}

void BackUpTableInCMD::Execute() {
    QString text;
    int infoType = CmdLineDone;
    try {
        const auto cancel = FOptions.Cancel;
        const bool done = CopyIntoBackUpFolder(FOptions.FileName, [this, cancel] {
            // Three things stop the copy: the thread being terminated, the program closing, or the
            // caller's flag. A null flag counts as not cancelled.
            return !Terminated() && !ApplicationClosing() && !(cancel && cancel->load());
        });
        // A stop is neither success nor error: it is logged, and WriteLineProc is not called.
        if (!done) {
            EventLog(QStringLiteral(":BackUpTableInCMD::Execute() stopped: ") + FOptions.FileName);
            return;
        }
        text = Translate(BackUpDoneText);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":BackUpTableInCMD::Execute() throw exception: ") + ExceptionMessage(e));
        text = Translate(ErrorText) + QStringLiteral(": ") + ExceptionMessage(e);
        // Text and type change together, so the receiver can tell a failure without reading the
        // translated text.
        infoType = CmdLineError;
    }
    if (FOptions.WriteLineProc)
        SynchronizeEx([&] { FOptions.WriteLineProc(this, text, infoType); });
}

void BackUpTableInCMD::DoTerminate() {
    // OnEnd is sent from here and not from Execute, so the early return after a stop does not
    // bypass it.
    if (FOptions.OnEnd)
        SynchronizeEx([&] { FOptions.OnEnd(this); });
}

void PackingTable::Start(const TPackingTableThreadOptions& options) {
    StartFreeOnTerminate(CreateSuspendedThread<PackingTable>(options));
}

PackingTable::PackingTable(const TPackingTableThreadOptions& options)
    : TDBThread(options.Owner), FOptions(options) {}

void PackingTable::WriteLine(const QString& text, int infoType) {
    // Without a WriteLineProc the messages are dropped and packing goes on silently.
    if (FOptions.WriteLineProc)
        SynchronizeEx([&] { FOptions.WriteLineProc(this, text, infoType); });
}

void PackingTable::Execute() {
    WriteLine(Translate(PackingText), CmdLineDone);
    // Made before compaction rewrites the file, so there is a copy to go back to. A failed copy is
    // logged and does not stop the packing.
    BackUpBeforeRiskyOperation(FOptions.FileName);
    // Compaction logs its own failure; saying "completed" then would report a failure as success.
    if (CompactCollectionFile(FOptions.FileName, nullptr))
        WriteLine(Translate(PackedText), CmdLineDone);
    else
        WriteLine(Translate(ErrorText) + QStringLiteral(": ") + Translate(PackFailedText), CmdLineError);
}

void PackingTable::DoTerminate() {
    if (FOptions.OnEnd)
        SynchronizeEx([&] { FOptions.OnEnd(this); });
}
