/*
 * Encrypts or decrypts the selected items one after another on a worker thread and keeps the
 * windows informed. Start marks the files as in work before the thread runs; Execute handles each
 * item, and AfterItem takes its mark away and announces the new state. Whatever touches the
 * progress window, the password store or message boxes goes through SynchronizeEx to the GUI
 * thread. The code relies on that call having finished on return, because it reads fields such as
 * FStopped and FBreak straight afterwards. A stop between items releases the marks of the rest.
 */
#include "uCryptingImagesThread.h"

#include "uActionProgress.h"
#include "uCryptCollectionItems.h"
#include "uDirectoryWatcher.h"
#include "uEncryptGraphicImage.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormCollection.h"
#include "uLogger.h"
#include "uProcessedFiles.h"
#include "uSessionPasswords.h"
#include "uWindowInterfaces.h"

#include <QElapsedTimer>

#include <mutex>

namespace {

constexpr qint64 ProgressIntervalMs = 100;
constexpr int ActionModified = 3;

// Guards TickSource, which workers read while another thread may replace it.
std::mutex TickLock;
TCryptTickSource TickSource;

// The timer starts at the first call, so values count from about 0 and only differences between
// them matter.
qint64 SystemTicks() {
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

// The source is copied under the lock and called outside it, so a slow source holds up nobody and
// one that calls SetCryptTickSource does not deadlock.
qint64 Ticks() {
    TCryptTickSource source;
    {
        std::lock_guard guard(TickLock);
        source = TickSource;
    }
    return source ? source() : SystemTicks();
}

} // namespace

TCryptTickSource SetCryptTickSource(TCryptTickSource source) {
    std::lock_guard guard(TickLock);
    return std::exchange(TickSource, std::move(source));
}

void TCryptingImagesThread::Start(QObject* owner, const TCryptImageThreadOptions& options,
                                  std::shared_ptr<IDBContext> context, TFormInterfaces& registry) {
    // Created suspended so that all marks are set before any item is handled. A running worker
    // could remove a file's mark before it was added here, and the file would then stay marked.
    TThreadPtr<TCryptingImagesThread> thread =
        CreateSuspendedThread<TCryptingImagesThread>(owner, options, std::move(context), registry);
    for (int i = 0; i < int(thread->FOptions.IDs.size()); ++i)
        if (thread->Selected(i))
            ProcessedFilesCollection().AddFile(thread->FOptions.Files.value(i));
    // Sent after the marks are in place, so lists that repaint on it already see them.
    CollectionEvents().DoIDEvent(owner, 0, TChangedFields{cfRefreshLists}, TEventValues());
    StartFreeOnTerminate(std::move(thread));
}

TCryptingImagesThread::TCryptingImagesThread(QObject* owner, const TCryptImageThreadOptions& options,
                                             std::shared_ptr<IDBContext> context, TFormInterfaces& registry)
    : TDBThread(owner), FContext(std::move(context)), FOptions(options), FRegistry(registry) {}

TCryptingImagesThread::~TCryptingImagesThread() = default;

QString TCryptingImagesThread::GetThreadID() const {
    return CryptWorkerScope;
}

// An index past the end of the flags counts as not selected, so a short Selected list leaves items
// out instead of reading beyond it.
bool TCryptingImagesThread::Selected(int index) const {
    return index < int(FOptions.Selected.size()) && FOptions.Selected[std::size_t(index)];
}

void TCryptingImagesThread::Execute() {
    try {
        // Counts selected items only, as FPosition does: flags true, false, true give a total of 2
        // and positions 1 and 2, although the loop index reaches 2 by way of 1.
        qint64 count = 0;
        for (int i = 0; i < int(FOptions.IDs.size()); ++i)
            count += Selected(i) ? 1 : 0;
        SynchronizeEx([this, count] { ShowProgress(count); });
        for (int i = 0; i < int(FOptions.IDs.size()); ++i) {
            if (!Selected(i))
                continue;
            FFileName = FOptions.Files.value(i);
            FID = FOptions.IDs[std::size_t(i)];
            // A window gone or a program closing stops the worker as a closed progress does.
            if (!SynchronizeEx([this] { FStopped = !FProgress || FProgress->Closed(); }) || FStopped) {
                // Item i is included because its work has not begun. With five selected items and
                // the progress closed during item 2, that item still passes through AfterItem, and
                // items 3 and 4 are released here.
                ReleaseFrom(i);
                RaiseEvent(0, TChangedFields{cfRefreshLists}, TEventValues());
                break;
            }
            ++FPosition;
            SynchronizeEx([this] {
                if (FProgress)
                    FProgress->SetOperationPosition(FPosition);
            });
            bool encrypted = false;
            // An exception ends this item only: it is logged, AfterItem still removes the mark,
            // and the loop goes on with the next item.
            try {
                if (FOptions.Action == ActionEncryptImages)
                    encrypted = EncryptItem() == CryptResultOk;
                else
                    DecryptItem(encrypted);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
            AfterItem(encrypted);
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // Runs after a normal end, a stop and a logged exception alike. The pointer is dropped on the
    // GUI thread, where it was made and used.
    SynchronizeEx([this] {
        if (!FProgress)
            return;
        FProgress->Release();
        FProgress.reset();
    });
}

void TCryptingImagesThread::ShowProgress(qint64 count) {
    // May yield no progress window. The check before the first item then finds FProgress null and
    // ends the run without touching a file.
    FProgress = CreateActionProgress(false);
    if (!FProgress)
        return;
    FProgress->SetCanClosedByUser(true);
    FProgress->SetOneOperation(false);
    FProgress->SetOperationCount(count);
    FProgress->SetOperationPosition(1);
    FProgress->SetMaxPosCurrentOperation(0);
    FProgress->SetXPosition(0);
    FProgress->DoFormShow();
}

void TCryptingImagesThread::OnFileProgress(const QString&, qint64 total, qint64 done, bool& breakFlag) {
    const qint64 now = Ticks();
    // FLastTick starts at -1, so the first call passes at once. Calls at 0, 40, 99 and 100 ms
    // update at 0 and 100. The tick is kept from one file to the next, so a run of small files is
    // throttled as well.
    if (FLastTick < 0 || now - FLastTick >= ProgressIntervalMs) {
        FLastTick = now;
        SynchronizeEx([this, total, done] {
            if (!FProgress)
                return;
            FProgress->SetMaxPosCurrentOperation(total);
            FProgress->SetXPosition(done);
            FBreak = FProgress->Closed();
        });
    }
    // Set on every call, also on throttled ones, from the last answer read. A closed progress
    // window is therefore noticed at the next update, not at the next chunk.
    breakFlag = FBreak;
}

int TCryptingImagesThread::EncryptItem() {
    const int result = EncryptImageByFileName(
        FContext, Owner(), FFileName,
        [this](const QString& fileName, qint64 total, qint64 done, bool& breakFlag) {
            OnFileProgress(fileName, total, done, breakFlag);
        },
        nullptr, false, FOptions.Options, FOptions.Password, FID);
    // A file that is already encrypted needs no error box; other results than success are shown.
    if (result != CryptResultOk && result != CryptResultAlreadyEncrypted)
        ShowError(result);
    return result;
}

int TCryptingImagesThread::DecryptItem(bool& encrypted) {
    const bool exists = FileExistsSafe(FFileName);
    // Tested before any password is looked up, so the user is not asked about a file that needs
    // none.
    if (!IsEncryptedFile(FFileName)) {
        // Skipped: the item is as it is, a plain file or (without its file) its thumbnail's state.
        encrypted = !exists && FID != 0 && FContext && IsEncryptedBlob(ReadImageThumbnail(*FContext, FID));
        return CryptResultNotEncrypted;
    }
    // The result may be empty when no password is known and none is given. It is passed on as it
    // is, and the result of the decryption decides what is reported.
    const QString password = FindPassword(exists);
    const int result = DecryptImageByFileName(
        FContext, Owner(), FFileName,
        [this](const QString& fileName, qint64 total, qint64 done, bool& breakFlag) {
            OnFileProgress(fileName, total, done, breakFlag);
        },
        nullptr, password, FID);
    if (result != CryptResultOk)
        ShowError(result);
    // After a failure the item is still reported as encrypted, so the lists keep showing its real
    // state.
    encrypted = result != CryptResultOk;
    return result;
}

QString TCryptingImagesThread::FindPassword(bool fileExists) {
    // Read before the switch to the GUI thread, so the database access does not hold up the
    // windows. It is needed only when the file is missing and a record exists.
    const QByteArray thumbnail =
        !fileExists && FID != 0 && FContext ? ReadImageThumbnail(*FContext, FID) : QByteArray();
    QString password;
    // The lambda writes to a local by reference, which works because the call waits for it. If it
    // cannot run, the password stays empty.
    SynchronizeEx([&] {
        password = fileExists ? SessionPasswords().FindForFile(FFileName)
                              : SessionPasswords().FindForBlobStream(thumbnail);
        // Known passwords come first; the request window opens only for an existing file, as it is
        // given the file name.
        if (password.isEmpty() && fileExists)
            password = RequestPasswordForm(FRegistry)->ForImage(FFileName);
    });
    return password;
}

void TCryptingImagesThread::ShowError(int result) {
    SynchronizeEx([this, result] { ShowCryptResultError(Owner(), result); });
}

void TCryptingImagesThread::AfterItem(bool encrypted) {
    // The mark goes before the refresh event; in the other order the lists would repaint with the
    // file still shown as in work.
    ProcessedFilesCollection().RemoveFile(FFileName);
    RaiseEvent(0, TChangedFields{cfRefreshLists}, TEventValues());
    TEventValues values;
    values.ID = FID;
    values.IsEncrypted = encrypted;
    // A file outside the collection has ID 0, which names no record, so its event carries the file
    // name and cfName for the receivers to match on.
    if (FID != 0) {
        RaiseEvent(FID, TChangedFields{cfEncryption}, values);
    } else {
        values.FileName = FFileName;
        RaiseEvent(0, TChangedFields{cfName, cfEncryption}, values);
    }
    const QString fileName = FFileName;
    SynchronizeEx([this, fileName] { BroadcastFileChanged(fileName); });
}

void TCryptingImagesThread::ReleaseFrom(int first) {
    // Uses the same selection test as Start, so exactly the marks set there are removed from this
    // index on.
    for (int i = first; i < int(FOptions.IDs.size()); ++i)
        if (Selected(i))
            ProcessedFilesCollection().RemoveFile(FOptions.Files.value(i));
}

// The lists must lose their busy marks also when the window is gone: then the bus is told without
// a sender.
void TCryptingImagesThread::RaiseEvent(int id, const TChangedFields& fields, const TEventValues& values) {
    // Owner() is read inside the lambda only; the fallback passes nullptr in its place.
    if (!SynchronizeEx([&] { CollectionEvents().DoIDEvent(Owner(), id, fields, values); }))
        CollectionEvents().DoIDEvent(nullptr, id, fields, values);
}

void TCryptingImagesThread::BroadcastFileChanged(const QString& fileName) {
    // Old and new name are the same, because the file changed its content and not its name.
    const TInfoCallBackDirectoryChangedArray changes{{ActionModified, fileName, fileName}};
    TFormCollection& forms = TFormCollection::Instance();
    // A window may close while it handles the notice: walk a copy.
    std::vector<QPointer<TDBForm>> open;
    for (int i = 0; i < forms.Count(); ++i)
        open.emplace_back(forms.GetFormByIndex(i));
    // A QPointer turns null when its window is destroyed, and dynamic_cast of null gives null, so
    // closed windows are passed over together with those that watch no folders.
    for (const QPointer<TDBForm>& form : open)
        if (auto* watcher = dynamic_cast<IDirectoryWatcher*>(form.data()))
            watcher->DirectoryChanged(nullptr, GetBroadcastStateGUID(), 0, changes);
}
