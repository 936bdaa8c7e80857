#pragma once
// Lists the pictures of the folder of the file the viewer shows, by name, private ones left out,
// filled from their records, and hands the list to the viewer. Bound to the viewer's state: a
// listing for a state the viewer has left is not applied. Frees itself.

#include "uDBContext.h"
#include "uThreadEx.h"

#include <memory>

class TThreadForm;
class IViewerLoadTarget;

class TSlideShowScanDirectoryThread : public TThreadEx {
public:
    TSlideShowScanDirectoryThread(std::shared_ptr<IDBContext> context, const QString& fileName,
                                  const TGUID& state, TThreadForm* viewer, IViewerLoadTarget* target);
    static void Start(std::shared_ptr<IDBContext> context, const QString& fileName, const TGUID& state,
                      TThreadForm* viewer, IViewerLoadTarget* target);

    QString GetThreadID() const override { return QStringLiteral("Viewer"); }

protected:
    void Execute() override;

private:
    std::shared_ptr<IDBContext> FContext;
    QString FFileName;
    TThreadForm* FViewer;
    IViewerLoadTarget* FTarget;
};
