/*
 * Copies, moves and deletes lists of files and folders, turning to the given UI object when a step
 * fails or a name is taken. A copy or move runs through one TTransfer: it prepares the target
 * folder, adds up sizes for the progress display, then brings the entries in one by one. A move
 * tries a rename first and falls back to copying between file systems; a copy is written under a
 * temporary name beside its target, then renamed. Steps report a TStep, where Failed and Cancelled
 * end the whole run. Deleting checks for protected folders first, then uses the trash or removes
 * for good.
 */
#include "uFileOperations.h"

#include "uDirectoryTrees.h"
#include "uLogger.h"
#include "uPlatformFileOperations.h"
#include "uPlatformFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QChar Separator(u'/');
// Copies are written under such names and renamed when complete; the dot keeps them out of file lists.
const QString TemporaryPrefix = QStringLiteral(".lumoria-copy-");
// A folder holding that many copies of one name is not worth looking further.
constexpr int MaxCollisionNumber = 9999;

// The texts below reach the user through AskError, except NoTrashText, which is given as the
// reason in ConfirmDeleteForGood.
const QString NotFoundText = QStringLiteral("The file or folder does not exist.");
const QString InsideSourceText = QStringLiteral("The target folder lies inside the source folder.");
const QString KindMismatchText = QStringLiteral("A file and a folder cannot replace each other.");
const QString SpecialFileText = QStringLiteral("Only files, folders and links can be copied.");
const QString ProtectedText = QStringLiteral("This folder is protected: the root, the home folder and "
                                             "mounted drives are never moved or deleted.");
const QString NoFreeNameText = QStringLiteral("No free name is left for a copy.");
const QString NoTrashText = QStringLiteral("No trash folder could be made.");
const QString TargetNotFolderText = QStringLiteral("The target is not a folder.");

std::atomic<int>& CopyOperationCount() {
    static std::atomic<int> count{0};
    return count;
}

// Holds the count of running copy operations up for the life of one operation.
class TRunningCopy {
public:
    TRunningCopy() { ++CopyOperationCount(); }
    // A copy would lower the count twice for one increment, so copying is ruled out.
    TRunningCopy(const TRunningCopy&) = delete;
    TRunningCopy& operator=(const TRunningCopy&) = delete;
    ~TRunningCopy() { --CopyOperationCount(); }
};

// A relative path would depend on the working folder, and a NUL character would cut the path short
// in a system call. The public calls test every path with this before anything is touched.
bool IsUsablePath(const QString& path) {
    return !path.isEmpty() && !path.contains(QChar(u'\0')) && QDir::isAbsolutePath(path);
}

// The root already ends with the separator, so "/" and "a.jpg" give "/a.jpg" and not "//a.jpg".
QString ChildPath(const QString& folder, const QString& name) {
    return folder == Separator ? folder + name : folder + Separator + name;
}

QString NameOf(const QString& path) {
    return path.section(Separator, -1);
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(Separator);
    // An entry directly below the root has its slash at index 0, so "/a.jpg" gives "/" and not an
    // empty path.
    return slash <= 0 ? QString(Separator) : path.left(slash);
}

// "a.jpg" becomes "a (2).jpg"; a leading dot (".profile") starts no extension.
QString NumberedName(const QString& name, int number) {
    const QString mark = QStringLiteral(" (%1)").arg(number);
    const qsizetype dot = name.lastIndexOf(QChar(u'.'));
    // Only the last dot counts: "a.tar.gz" with number 2 becomes "a.tar (2).gz". A name without a
    // dot, or with only a leading one, gets the mark at its end.
    return dot <= 0 ? name + mark : name.left(dot) + mark + name.mid(dot);
}

bool Exists(const QString& path) {
    return PlatformEntryInfo(path).Kind != TPlatformEntryKind::None;
}

// The real `folder` is `source` or lies inside it, so copying `source` there would never end.
bool IsInside(const QString& folder, const QString& source) {
    // Canonical paths resolve links, so a target reached through a link into the source is noticed
    // too. They are empty for entries that do not exist.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realSource = QFileInfo(source).canonicalFilePath();
    // The added separator keeps "/pics2" from counting as inside "/pics". The root needs its own
    // test, because "/" plus a separator would be "//", which no canonical path starts with.
    return !realSource.isEmpty() &&
           (realFolder == realSource || realFolder.startsWith(realSource + Separator) ||
            realSource == Separator);
}

TPlatformFileResult ListNames(const QString& folder, QStringList& names) {
    // Attempt may run this again after a failed listing; clearing first keeps names of the earlier
    // try from appearing twice.
    names.clear();
    const int error = PlatformListDirectory(folder, [&names](const TPlatformListEntry& entry) {
        names.append(entry.Name);
        return true;
    });
    if (error == 0)
        return {};
    return {TPlatformFileStatus::Failed, PlatformErrorText(error)};
}

// Counts the bytes of regular files only; links and special files add 0. A folder that cannot be
// listed raises no error here, as the sum serves only the progress display.
qint64 TreeSize(const QString& path, const TPlatformEntry& entry) {
    if (entry.Kind != TPlatformEntryKind::Directory)
        return entry.Kind == TPlatformEntryKind::File ? entry.Size : 0;
    QStringList names;
    ListNames(path, names);
    qint64 size = 0;
    for (const QString& name : std::as_const(names)) {
        const QString child = ChildPath(path, name);
        size += TreeSize(child, PlatformEntryInfo(child));
    }
    return size;
}

TPlatformFileResult RemoveEntry(const QString& path) {
    // Only a real folder is removed as a tree. Other kinds, symbolic links among them, go as one
    // entry.
    if (PlatformEntryInfo(path).Kind == TPlatformEntryKind::Directory)
        return PlatformDeleteTree(path, {});
    return PlatformDeleteEntry(path);
}

// How one step of an operation went.
enum class TStep {
    Done,
    Skipped, // the user let this entry (or something inside it) go; a moved source then stays
    Failed,
    Cancelled
};

// Asks the user about a failed step; nothing means "try again".
std::optional<TStep> AnswerError(IFileOperationUI& ui, const QString& path, const QString& message) {
    EventLog(QStringLiteral(":FileOperation() ") + path + QStringLiteral(": ") + message);
    switch (ui.AskError(path, message)) {
    case TFileErrorAnswer::Retry:
        return std::nullopt;
    case TFileErrorAnswer::Skip:
        return TStep::Skipped;
    case TFileErrorAnswer::Cancel:
        break;
    }
    return TStep::Failed;
}

// Runs a step until it succeeds or the user lets it go.
template <typename TAction> TStep Attempt(IFileOperationUI& ui, const QString& path, TAction action) {
    // The action may run many times, so it must be repeatable from the start. A Cancelled status
    // is returned without a question, because the user has already decided.
    for (;;) {
        const TPlatformFileResult result = action();
        if (result.Ok())
            return TStep::Done;
        if (result.Status == TPlatformFileStatus::Cancelled)
            return TStep::Cancelled;
        if (const auto answer = AnswerError(ui, path, result.Text))
            return *answer;
    }
}

// Expects only Done or Skipped as `next`, since the callers return at once on the other two. One
// skipped child marks its folder Skipped, and later children that succeed do not undo this.
TStep Worse(TStep current, TStep next) {
    return next == TStep::Skipped && current == TStep::Done ? next : current;
}

// One copy or move of a list of entries into one folder.
class TTransfer {
public:
    TTransfer(IFileOperationUI& ui, bool renameOnCollision, bool move)
        : FUI(ui), FRename(renameOnCollision), FMove(move) {}

    // Works in two passes: all sources are measured before the first one is transferred, so the
    // total stays fixed while progress runs. The first pass may also turn FRename on, which then
    // holds for the entire list: copying "/a/x.jpg" and "/b/y.jpg" into "/a" renames y.jpg as well
    // if that name is taken, without a question.
    TFileOperationResult Run(const QStringList& files, const QString& target) {
        const QString folder = QDir::cleanPath(target);
        if (!PrepareTarget(folder))
            return TFileOperationResult::Failed;
        QStringList sources;
        for (const QString& file : files) {
            const QString source = QDir::cleanPath(file);
            sources.append(source);
            FTotal += TreeSize(source, PlatformEntryInfo(source));
            // The desktop answers a copy onto itself with "same file" and is then asked again with
            // renaming; we find it before anything is written and rename from the start.
            if (!FMove && PlatformSameEntry(source, ChildPath(folder, NameOf(source))))
                FRename = true;
        }
        for (const QString& source : std::as_const(sources)) {
            switch (TransferEntry(source, folder)) {
            case TStep::Failed:
                return TFileOperationResult::Failed;
            case TStep::Cancelled:
                return TFileOperationResult::Cancelled;
            // A skipped entry does not stop the list, nor does it change the final result from
            // Done.
            case TStep::Done:
            case TStep::Skipped:
                break;
            }
        }
        // Brings the display to its end even when skipped files left FDone below the total.
        FUI.Progress(QString(), FTotal, FTotal);
        return TFileOperationResult::Done;
    }

private:
    bool PrepareTarget(const QString& folder) {
        for (;;) {
            // Folders are made only where nothing exists yet. A link to a folder is accepted,
            // because isDir follows links; any other existing entry leads to the question below.
            if (QFileInfo(folder).isDir() || (!Exists(folder) && CreateDirectoryTree(folder)))
                return true;
            // Without a target folder there is nothing to go on with, so Skip ends the operation
            // just as Cancel does; only Retry checks again.
            if (AnswerError(FUI, folder, TargetNotFolderText))
                return false;
        }
    }

    // Why `source` cannot go into `folder` at all; empty when it can.
    QString Obstacle(const QString& source, const TPlatformEntry& entry, const QString& folder) const {
        // The order matters: the kind must be known before the folder tests, which do not concern
        // files and links. Protection is tested for moves only, so a protected folder can still be
        // copied.
        if (entry.Kind == TPlatformEntryKind::None)
            return NotFoundText;
        if (entry.Kind != TPlatformEntryKind::Directory)
            return QString();
        if (IsInside(folder, source))
            return InsideSourceText;
        if (FMove && IsFolderProtected(source))
            return ProtectedText;
        return QString();
    }

    // Brings one entry into `folder`, settling a taken name first.
    TStep TransferEntry(const QString& source, const QString& folder) {
        // Merge calls this for every child, so cancelling is noticed between the entries of a
        // merged folder too.
        if (FUI.Cancelled())
            return TStep::Cancelled;
        TPlatformEntry entry = PlatformEntryInfo(source);
        for (QString obstacle; !(obstacle = Obstacle(source, entry, folder)).isEmpty();) {
            if (const auto answer = AnswerError(FUI, source, obstacle))
                return *answer;
            // The user may have changed the entry before choosing Retry, and everything below
            // relies on its current kind.
            entry = PlatformEntryInfo(source);
        }
        QString target = ChildPath(folder, NameOf(source));
        // Must come before the collision check, which would otherwise find the source itself as
        // the taken name.
        if (FMove && PlatformSameEntry(source, target))
            return Advance(source, TreeSize(source, entry)); // already where it should go

        bool replace = false;
        const TPlatformEntry existing = PlatformEntryInfo(target);
        if (existing.Kind != TPlatformEntryKind::None) {
            // With renaming on, the UI is never asked, and an existing folder is not merged: the
            // source folder gets a numbered name beside it.
            switch (FRename ? TFileCollisionAnswer::Rename : FUI.AskCollision(source, target)) {
            case TFileCollisionAnswer::Skip:
                return Advance(source, TreeSize(source, entry));
            case TFileCollisionAnswer::Cancel:
                return TStep::Cancelled;
            case TFileCollisionAnswer::Rename:
                target = FreeName(folder, NameOf(source));
                if (target.isEmpty()) {
                    if (const auto answer = AnswerError(FUI, source, NoFreeNameText))
                        return *answer;
                    // After Retry the entry starts over from the top, so the source, the collision
                    // and cancelling are all looked at anew.
                    return TransferEntry(source, folder);
                }
                break;
            case TFileCollisionAnswer::Replace:
                const bool sourceIsFolder = entry.Kind == TPlatformEntryKind::Directory;
                // An existing folder is never replaced as a whole; its contents stay, and only the
                // names that clash are settled one by one.
                if (sourceIsFolder && existing.Kind == TPlatformEntryKind::Directory)
                    return Merge(source, target);
                if (sourceIsFolder || existing.Kind == TPlatformEntryKind::Directory) {
                    if (const auto answer = AnswerError(FUI, source, KindMismatchText))
                        return *answer;
                    return TransferEntry(source, folder);
                }
                replace = true;
                break;
            }
        }
        return FMove ? MoveTo(source, entry, target, replace) : CopyTo(source, entry, target, replace, false);
    }

    QString FreeName(const QString& folder, const QString& name) {
        // Numbering starts at 2, as the entry already there counts as the first: with "a.jpg" and
        // "a (2).jpg" taken, the result is "a (3).jpg". `replace` stays false for a name found
        // here, so the final rename is not asked to overwrite anything.
        for (int number = 2; number <= MaxCollisionNumber; ++number) {
            const QString candidate = ChildPath(folder, NumberedName(name, number));
            if (!Exists(candidate))
                return candidate;
        }
        return QString();
    }

    // Puts the contents of the folder `source` into the existing folder `target`, asking about each
    // taken name again.
    TStep Merge(const QString& source, const QString& target) {
        // The names are collected in full before the first transfer, since moving children out
        // changes the folder being read. Each child goes through TransferEntry, so a subfolder
        // that exists on both sides can be merged in turn.
        QStringList names;
        TStep step = Attempt(FUI, source, [&] { return ListNames(source, names); });
        if (step != TStep::Done)
            return step;
        for (const QString& name : std::as_const(names)) {
            const TStep next = TransferEntry(ChildPath(source, name), target);
            if (next == TStep::Failed || next == TStep::Cancelled)
                return next;
            step = Worse(step, next);
        }
        if (FMove && step == TStep::Done)
            return Attempt(FUI, source, [&] { return PlatformDeleteEntry(source); });
        return step;
    }

    TStep MoveTo(const QString& source, const TPlatformEntry& entry, const QString& target, bool replace) {
        for (;;) {
            // Measured before the rename, because afterwards nothing is left at the source path to
            // measure. A retry measures again.
            const qint64 size = TreeSize(source, entry);
            const TPlatformFileResult renamed = PlatformRename(source, target, replace);
            if (renamed.Ok())
                return Advance(source, size);
            // The one failure that is not put to the user: a rename cannot cross file systems, so
            // the loop ends and copying takes over.
            if (renamed.Status == TPlatformFileStatus::CrossDevice)
                break;
            if (const auto answer = AnswerError(FUI, source, renamed.Text))
                return *answer;
        }
        // Another file system: the source goes only once its copy is complete and on the disk.
        const TStep copied = CopyTo(source, entry, target, replace, true);
        // Anything other than a complete copy keeps the source whole, including the files that
        // were copied.
        if (copied != TStep::Done)
            return copied;
        return Attempt(FUI, source, [&] { return RemoveEntry(source); });
    }

    // Copies under a temporary name beside `target` and renames it into place once complete.
    TStep CopyTo(const QString& source, const TPlatformEntry& entry, const QString& target, bool replace,
                 bool syncToDisk) {
        // The temporary sits in the target's own folder, so the closing rename stays within one
        // folder and needs no second copy.
        const QString temporary = TemporaryName(FolderOf(target));
        // Entries of FFinishedFolders from this index on belong to this copy.
        const std::size_t firstFolder = FFinishedFolders.size();
        TStep step = CopyInto(source, entry, temporary, syncToDisk);
        if (step == TStep::Done || step == TStep::Skipped) {
            // Folders get their times last, or the files written into them would change them again.
            for (std::size_t i = FFinishedFolders.size(); i > firstFolder; --i) {
                // Goes backwards through the list, which holds parents before their children, so
                // inner folders are finished first. It must happen before the rename, while the
                // temporary paths in the list are still valid.
                const auto& [from, to] = FFinishedFolders[i - 1];
                PlatformCopyAttributes(from, to);
            }
            const TStep renamed =
                Attempt(FUI, target, [&] { return PlatformRename(temporary, target, replace); });
            step = renamed == TStep::Done ? step : renamed;
        }
        // Dropped whatever the outcome, as these paths mean nothing to the next copy. The check
        // that follows clears away what a failed or cancelled copy left under the temporary name.
        FFinishedFolders.resize(firstFolder);
        if (step == TStep::Failed || step == TStep::Cancelled || Exists(temporary))
            RemoveEntry(temporary);
        return step;
    }

    // Copies `source` to `newPath`, where nothing exists yet (a temporary name, or inside one).
    TStep CopyInto(const QString& source, const TPlatformEntry& entry, const QString& newPath,
                   bool syncToDisk) {
        switch (entry.Kind) {
        case TPlatformEntryKind::File: {
            // Remembers the count before this file, because `copied` is the running number of
            // bytes within the file.
            const qint64 before = FDone;
            const auto progress = [&](qint64 copied) {
                FDone = before + copied;
                FUI.Progress(source, FDone, FTotal);
                return !FUI.Cancelled();
            };
            const TStep step = Attempt(FUI, source, [&] {
                // Takes back what a failed try had counted. With 100 bytes done before and 40
                // copied when the try fails, the next one starts from 100 again, not 140.
                FDone = before;
                return PlatformCopyFileData(source, newPath, syncToDisk, progress);
            });
            // Adds 0 because the progress callback has already counted the bytes; the call only
            // reports the file as finished.
            return step == TStep::Done ? Advance(source, 0) : step;
        }
        case TPlatformEntryKind::SymLink:
            // The link itself is copied, not what it points to. It adds no bytes, which agrees
            // with TreeSize.
            return Attempt(FUI, source, [&] { return PlatformCopySymLink(source, newPath); });
        case TPlatformEntryKind::Directory:
            return CopyFolder(source, newPath, syncToDisk);
        case TPlatformEntryKind::None:
        case TPlatformEntryKind::Other:
            break;
        }
        const QString message = entry.Kind == TPlatformEntryKind::None ? NotFoundText : SpecialFileText;
        if (const auto answer = AnswerError(FUI, source, message))
            return *answer;
        // Reads the kind afresh after Retry, so an entry that has appeared or been replaced
        // meanwhile is copied as what it is now.
        return CopyInto(source, PlatformEntryInfo(source), newPath, syncToDisk);
    }

    TStep CopyFolder(const QString& source, const QString& newPath, bool syncToDisk) {
        QStringList names;
        // The folder is made and the source listed as two separate attempts, so retrying a failed
        // listing does not try to create a folder that already exists.
        TStep step = Attempt(FUI, newPath, [&] { return PlatformCreateDirectory(newPath); });
        if (step == TStep::Done)
            step = Attempt(FUI, source, [&] { return ListNames(source, names); });
        if (step != TStep::Done)
            return step;
        // Recorded before the children are copied, which puts each parent ahead of its subfolders;
        // CopyTo relies on this order.
        FFinishedFolders.emplace_back(source, newPath);
        for (const QString& name : std::as_const(names)) {
            if (FUI.Cancelled())
                return TStep::Cancelled;
            const QString child = ChildPath(source, name);
            const TStep next =
                CopyInto(child, PlatformEntryInfo(child), ChildPath(newPath, name), syncToDisk);
            // Leaves the half-filled folder in place; CopyTo removes the whole temporary tree.
            if (next == TStep::Failed || next == TStep::Cancelled)
                return next;
            step = Worse(step, next);
        }
        return step;
    }

    QString TemporaryName(const QString& folder) {
        // A random 64-bit number in base 36 rarely meets an existing name; if it does, another is
        // drawn.
        for (;;) {
            const QString name =
                TemporaryPrefix + QString::number(QRandomGenerator::global()->generate64(), 36);
            const QString path = ChildPath(folder, name);
            if (!Exists(path))
                return path;
        }
    }

    // Always gives Done, so a caller can report progress and end its step in one return.
    TStep Advance(const QString& path, qint64 bytes) {
        FDone += bytes;
        FUI.Progress(path, FDone, FTotal);
        return TStep::Done;
    }

    // Not owned: the UI must outlive the transfer. The caller's shared pointer or the static
    // silent UI sees to that.
    IFileOperationUI& FUI;
    // Not const like FMove, because Run may turn it on.
    bool FRename;
    const bool FMove;
    qint64 FTotal = 0;
    qint64 FDone = 0;
    // Folders copied in this run, each with its source, in the order they were made.
    std::vector<std::pair<QString, QString>> FFinishedFolders;
};

bool MoveToTrash(const QString& path, QString& reason) {
    QFile file(path);
    if (!file.moveToTrash()) {
        reason = file.errorString();
        return false;
    }
    // After a successful move QFile holds the entry's new path, which is what the next test looks
    // at.
    const QString trashed = file.fileName();
    if (QDir::isAbsolutePath(trashed))
        return true;
    // Qt 6.4 reports success when it could make no trash folder, having moved the entry into "files"
    // below the working folder; it goes back where it was.
    const QString misplaced = QFileInfo(trashed).absoluteFilePath();
    // Passes false for replacing, so something that has meanwhile taken the old path is not
    // overwritten. If this fails, the log tells where the entry was left.
    const TPlatformFileResult back = PlatformRename(misplaced, path, false);
    EventLog(QStringLiteral(":DeleteFilesShell() no trash folder for ") + path +
             (back.Ok() ? QString()
                        : QStringLiteral(", left at ") + misplaced + QStringLiteral(": ") + back.Text));
    reason = NoTrashText;
    return false;
}

// Deletes one entry; false in `declined` when it could go neither to the trash nor, by the user's word,
// for good.
TStep DeleteEntry(IFileOperationUI& ui, const QString& path, bool toTrash, bool& declined) {
    // Retry leads back to both checks, so the entry is deleted only after a pass that found it
    // present and not protected.
    for (;;) {
        QString message;
        if (IsFolderProtected(path))
            message = ProtectedText;
        else if (!Exists(path))
            message = NotFoundText;
        if (!message.isEmpty()) {
            if (const auto answer = AnswerError(ui, path, message))
                return *answer;
            continue;
        }
        if (toTrash) {
            QString reason;
            if (MoveToTrash(path, reason))
                return TStep::Done;
            if (!ui.ConfirmDeleteForGood(path, reason)) {
                EventLog(QStringLiteral(":DeleteFilesShell() kept ") + path + QStringLiteral(": ") + reason);
                // Set here and never cleared, so a single refusal marks the caller's whole run.
                declined = true;
                return TStep::Skipped;
            }
        }
        // Reached either when no trash was wanted or when the user agreed to delete for good after
        // the trash had failed.
        return Attempt(ui, path, [&] { return RemoveEntry(path); });
    }
}

TFileOperationResult DeleteEntries(IFileOperationUI& ui, const QStringList& files, bool toTrash) {
    // One unusable path fails the call before anything is deleted. An empty list passes and ends
    // as Done.
    if (!std::all_of(files.begin(), files.end(), IsUsablePath))
        return TFileOperationResult::Failed;
    bool declined = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (ui.Cancelled())
            return TFileOperationResult::Cancelled;
        // Resolves ".." and trailing separators first, so that protection is tested on the real
        // name: "/media/card/.." is checked as "/media".
        const QString path = QDir::cleanPath(files[i]);
        ui.Progress(path, i, files.size());
        switch (DeleteEntry(ui, path, toTrash, declined)) {
        case TStep::Failed:
            return TFileOperationResult::Failed;
        case TStep::Cancelled:
            return TFileOperationResult::Cancelled;
        case TStep::Done:
        case TStep::Skipped:
            break;
        }
    }
    ui.Progress(QString(), files.size(), files.size());
    // The other entries are still deleted when one is declined: with three files and one refusal,
    // two are gone and the result is Failed. Entries skipped after an error do not count as
    // declined.
    return declined ? TFileOperationResult::Failed : TFileOperationResult::Done;
}

// One object can serve all threads, because the silent UI has no state.
IFileOperationUI& SilentUI() {
    static TSilentFileOperationUI silent;
    return silent;
}

// Returns a plain reference, so the caller's shared pointer must stay alive until the operation
// ends. `silent` wins over a given UI, and a null one also means silence.
IFileOperationUI& Choose(const std::shared_ptr<IFileOperationUI>& ui, bool silent) {
    return silent || !ui ? SilentUI() : *ui;
}

} // namespace

TFileOperationResult CopyFilesShell(const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                    const QString& target, bool renameOnCollision, bool move) {
    // Made before the checks, so every way out of the function, an exception included, lowers the
    // count again.
    const TRunningCopy running;
    if (!IsUsablePath(target) || !std::all_of(files.begin(), files.end(), IsUsablePath))
        return TFileOperationResult::Failed;
    TTransfer transfer(Choose(ui, false), renameOnCollision, move);
    return transfer.Run(files, target);
}

// The value of this moment; operations on other threads may start or end right after.
int RunningCopyOperations() {
    return CopyOperationCount().load();
}

TFileOperationResult DeleteFilesShell(const std::shared_ptr<IFileOperationUI>& ui, const QStringList& files,
                                      bool toTrash) {
    IFileOperationUI& chosen = Choose(ui, false);
    // Tested before the question, so the user is never asked to confirm deleting nothing.
    if (files.isEmpty())
        return TFileOperationResult::Done;
    if (!chosen.ConfirmDelete(files, toTrash))
        return TFileOperationResult::Cancelled;
    return DeleteEntries(chosen, files, toTrash);
}

// Leaves out only the first confirmation. Unless `silent` is set, the UI is still asked about
// errors and about entries the trash will not take.
TFileOperationResult DeleteFilesShellNoConfirm(const std::shared_ptr<IFileOperationUI>& ui,
                                               const QStringList& files, bool toTrash, bool silent) {
    return DeleteEntries(Choose(ui, silent), files, toTrash);
}

TFileOperationResult DeleteFileShell(const std::shared_ptr<IFileOperationUI>& ui, const QString& file,
                                     bool toTrash, bool silent) {
    return DeleteFilesShellNoConfirm(ui, QStringList{file}, toTrash, silent);
}
