#include "uExplorerPastePIDLsThread.h"

#include "uClipboardFiles.h"
#include "uDevicePaths.h"
#include "uExceptions.h"
#include "uFileOperationWindow.h"
#include "uFileOperations.h"
#include "uLogger.h"

#include <QWidget>

namespace {

const QString ThreadID = QStringLiteral("TExplorerPastePIDLsThread");
const QString DeviceTargetText =
    QStringLiteral(":TExplorerPastePIDLsThread() pasting into a camera or phone is not supported: %1");
const QString FailedText = QStringLiteral("Pasting into %1 failed");

} // namespace

TExplorerPastePIDLsThread::TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath)
    : TExplorerPastePIDLsThread(owner, targetPath, CreateFileOperationWindowUI(owner)) {}

TExplorerPastePIDLsThread::TExplorerPastePIDLsThread(QWidget* owner, const QString& targetPath,
                                                     std::shared_ptr<IFileOperationUI> ui)
    : TDBThread(owner), FTargetPath(targetPath), FUI(std::move(ui)) {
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
    if (IsDevicePath(FTargetPath)) {
        EventLog(DeviceTargetText.arg(FTargetPath));
        return;
    }
    if (FFiles.isEmpty())
        return;
    const bool move = FDropEffect == ClipboardDropEffectMove;
    if (CopyFilesShell(FUI, FFiles, FTargetPath, false, move) == TFileOperationResult::Failed)
        throw Exception(FailedText.arg(FTargetPath));
}
