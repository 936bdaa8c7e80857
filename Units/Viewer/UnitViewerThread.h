#pragma once
// Loads one picture for the viewer window at the size of its screen and hands it over: a 24-bit
// bitmap of a still picture (on black in full screen, else on the panel colour), or the animated
// graphic itself, with the record read from the collection when the window has none yet; then asks
// for the picture's faces. A preload of the next picture waits with its result until the window
// needs it (ViewerManager's preload state) and is dropped when the window moves elsewhere. A request
// that is no longer current delivers nothing and stops its file reading between chunks. One thread
// per request, freeing itself; its steps run only while the owner window lives.

#include "uColor.h"
#include "uDBContext.h"
#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QSize>

#include <functional>
#include <memory>

class TGraphic;
class TMediaItem;
class TThreadForm;
class IViewerLoadTarget;

struct TViewerRequest {
    std::shared_ptr<const TMediaItem> Item; // the thread loads its own copy
    int Page = 0;
    double Zoom = 1.0;
    bool FullImage = false; // no JPEG reduction and a full camera-RAW decode
    QSize Target;           // the viewer's screen
    TGUID SID;
    bool Forward = false; // a preload of the next picture
};

class TViewerThread : public TDBThread {
public:
    // The owner form is the window; target is the same window's loading side.
    TViewerThread(TThreadForm* owner, IViewerLoadTarget* target, std::shared_ptr<IDBContext> context,
                  const TViewerRequest& request);
    ~TViewerThread() override;

    // Starts a self-freeing thread for the request.
    static void Start(TThreadForm* owner, IViewerLoadTarget* target, std::shared_ptr<IDBContext> context,
                      const TViewerRequest& request);
    // Threads made and not yet destroyed.
    static int LiveCount();

    QString GetThreadID() const override { return QStringLiteral("Viewer"); }

protected:
    void Execute() override;

private:
    struct TResult;
    void GetPassword();
    bool Load(TResult& result);
    void ReadItemFromCollection();
    void MakeBitmap(TResult& result);
    bool IsCurrent() const;
    bool IsCurrentOnWindow() const;
    // The forward hand-over: a normal request runs the step at once, a preload once it is needed.
    // False when the step did not run.
    bool Deliver(const std::function<void()>& step, bool waitingBitmap = false);
    void SetStaticImageSynch(TResult& result);
    void SetAnimatedImageSynch(TResult& result);
    void SetNOImageSynch(const QString& text);
    void SetRecordAndSize(TResult& result);
    void DetectFaces(TResult& result);

    IViewerLoadTarget* FTarget;
    std::shared_ptr<IDBContext> FContext;
    TViewerRequest FRequest;
    std::unique_ptr<TMediaItem> FItem;
    bool FEncrypted = false;
    QString FPassword;
    bool FItemFromCollection = false;
    bool FFullScreen = false;
    bool FStaticDelivered = false;
    TColor FBackground;
};
