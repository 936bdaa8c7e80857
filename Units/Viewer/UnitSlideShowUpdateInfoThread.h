#pragma once
// Fetches the record of the picture the viewer shows when its item has none yet, or, for a file
// outside the collection, what the file's own EXIF says, and hands it to the viewer. Bound to the
// viewer's state. Frees itself.

#include "uDBContext.h"
#include "uThreadEx.h"

#include <memory>

class TThreadForm;
class IViewerLoadTarget;

class TSlideShowUpdateInfoThread : public TThreadEx {
public:
    TSlideShowUpdateInfoThread(TThreadForm* viewer, IViewerLoadTarget* target, const QString& fileName,
                               std::shared_ptr<IDBContext> context, const TGUID& state);
    static void Start(TThreadForm* viewer, IViewerLoadTarget* target, const QString& fileName,
                      std::shared_ptr<IDBContext> context, const TGUID& state);

    QString GetThreadID() const override { return QStringLiteral("Viewer"); }

protected:
    void Execute() override;

private:
    std::shared_ptr<IDBContext> FContext;
    QString FFileName;
    IViewerLoadTarget* FTarget;
};
