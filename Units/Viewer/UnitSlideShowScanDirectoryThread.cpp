/*
 * Scans the folder of the viewer's file on a worker thread, so that a long listing does not hold
 * up the window, and passes the result over in one synchronized step. Start creates the thread
 * suspended and frees it when it ends.
 */
#include "UnitSlideShowScanDirectoryThread.h"

#include "uFileAssociations.h"
#include "uMediaItem.h"
#include "uNeighbourServices.h"
#include "uRecordFiles.h"
#include "uThreadForm.h"
#include "uViewerTypes.h"

TSlideShowScanDirectoryThread::TSlideShowScanDirectoryThread(std::shared_ptr<IDBContext> context,
                                                             const QString& fileName, const TGUID& state,
                                                             TThreadForm* viewer, IViewerLoadTarget* target)
    : TThreadEx(viewer, state), FContext(std::move(context)), FFileName(fileName), FViewer(viewer),
      FTarget(target) {}

void TSlideShowScanDirectoryThread::Start(std::shared_ptr<IDBContext> context, const QString& fileName,
                                          const TGUID& state, TThreadForm* viewer,
                                          IViewerLoadTarget* target) {
    StartFreeOnTerminate(CreateSuspendedThread<TSlideShowScanDirectoryThread>(std::move(context), fileName,
                                                                              state, viewer, target));
}

void TSlideShowScanDirectoryThread::Execute() {
    TMediaItemCollection list;
    // Without the association service the scan gets an empty extension list; the pointer is tested
    // before use.
    const auto associations = FileAssociations();
    const QString extensions = associations ? associations->GetExtensionList() : QString();
    int index = 0;
    GetFolderFileList(FContext, FFileName, extensions, index, list);
    // The step refers to the local list, so it has to finish before Execute returns. The pending
    // flag falls before the list is taken.
    SynchronizeEx([this, &list] {
        FTarget->SetFolderScanPending(false);
        FTarget->TakeFolderList(FViewer, list, FFileName);
    });
}
