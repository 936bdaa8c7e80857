/*
 * Pastes the clipboard's file list into a folder from a worker thread. The constructor takes the
 * files and the drop effect into members, and Execute later works from those alone. Execute has
 * two routes: a device path gets each file uploaded in turn, and any other path goes to the shell
 * copy, which also does moves. A failure on either route leaves Execute as an exception that names
 * the target.
 */
#include "uExplorerPastePIDLsThread.h"

#include "uClipboardFiles.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uExceptions.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString ThreadID = QStringLiteral("TExplorerPastePIDLsThread");
const QString FailedText = QStringLiteral("Pasting into %1 failed");
const QString NoFolderText = QStringLiteral(":TExplorerPastePIDLsThread() no device folder %1");

// Each file as a new file of the device folder; folders are not taken. False when one could not go.
bool UploadToDevice(const QString& target, const QStringList& files) {
    // The lookups chain through null: no manager gives no device, and no device gives no folder,
    // so the single test below covers all three.
    const auto manager = CreateDeviceManagerInstance();
    const auto device = manager ? manager->GetDeviceByName(ExtractDeviceName(target)) : nullptr;
    const auto folder = device ? device->GetItemByPath(ExtractDeviceItemPath(target)) : nullptr;
    if (!folder || (folder->GetItemType() != TPortableItemType::Storage &&
                    folder->GetItemType() != TPortableItemType::Folder)) {
        EventLog(NoFolderText.arg(target));
        // A missing device folder is only logged; false is kept for files that did not go, so
        // Execute raises nothing here.
        return true;
    }
    bool all = true;
    for (const QString& fileName : files) {
        QFile file(fileName);
        // The tests stop at the first that fails, so a folder is refused before it is opened, and
        // Upload runs only with an open file. readAll holds the whole file in memory for the call.
        if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly) ||
            !device->Upload(folder->GetItemKey(), QFileInfo(fileName).fileName(), file.readAll())) {
            EventLog(QStringLiteral(":TExplorerPastePIDLsThread() %1 did not go to %2 (%3)")
                         .arg(fileName, target)
                         .arg(device->GetErrorCode()));
            // The loop goes on after a failure: when the second of three files fails, the first
            // and third are still uploaded and the result is false.
            all = false;
        }
    }
    return all;
}

} // namespace

TExplorerPastePIDLsThread::TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath)
    : TExplorerPastePIDLsThread(owner, targetPath, CreateFileOperationWindowUI(owner)) {}

TExplorerPastePIDLsThread::TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath,
                                                     std::shared_ptr<IFileOperationUI> ui)
    : TDBThread(owner), FTargetPath(targetPath), FUI(std::move(ui)) {
    // Start creates the thread suspended, so both members are filled before Execute can read them.
    GetClipboardFileList(FDropEffect, FFiles);
}

TExplorerPastePIDLsThread::~TExplorerPastePIDLsThread() = default;

TExplorerPastePIDLsThread* TExplorerPastePIDLsThread::Start(QWidget* owner, const QString& targetPath) {
    return StartFreeOnTerminate(CreateSuspendedThread<TExplorerPastePIDLsThread>(owner, targetPath));
}

QString TExplorerPastePIDLsThread::GetThreadID() const {
    return ThreadID;
}

void TExplorerPastePIDLsThread::Execute() {
    if (FFiles.isEmpty())
        return;
    // A camera's folder gets copies; what was cut stays where it is.
    if (IsDevicePath(FTargetPath)) {
        if (!UploadToDevice(FTargetPath, FFiles))
            throw Exception(FailedText.arg(FTargetPath));
        return;
    }
    // Any effect other than the exact move value, the initial 0 included, makes a copy and leaves
    // the sources in place.
    const bool move = FDropEffect == ClipboardDropEffectMove;
    if (CopyFilesShell(FUI, FFiles, FTargetPath, false, move) == TFileOperationResult::Failed)
        throw Exception(FailedText.arg(FTargetPath));
}
