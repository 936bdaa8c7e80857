#pragma once
// Loads one item for the preview viewer off the GUI thread: finds the password of an encrypted file,
// decodes the picture for the preview's size (a JPEG at a reduced scale), reads its EXIF lines, makes
// a still picture a 24-bit bitmap on the panel colour with its colour profile and rotation applied, and
// hands it to the viewer. Drop rule: every delivery carries the request ID the viewer had when the
// thread was made and is applied only while that ID is still the viewer's newest; a stale picture is
// freed. The face step (which follows every pass) is not tied to the request. One pass per request;
// the thread frees itself and its steps do nothing once the owner window is gone.

#include "uColor.h"
#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <functional>
#include <memory>

class IImageViewer;
class TGraphic;
class TMediaItem;
class QImage;

// A still picture as the viewers draw it: 24 bits, a PNG with transparency or a 32-bit bitmap laid on
// the background colour (transparent is then set, for any PNG too). May raise what the conversion
// raises.
QImage ComposeDisplayBitmap(TGraphic& picture, TColor background, bool& transparent);

class TImageViewerThread : public TDBThread {
public:
    // Raises Exception "Info is nil!" without an item. The viewer is not kept alive by the thread.
    TImageViewerThread(QObject* owner, std::weak_ptr<IImageViewer> viewer, const TGUID& requestID,
                       const TMediaItem* item, int width, int height, bool scaleJPEG, int page,
                       bool detectFaces);
    ~TImageViewerThread() override;

    // Starts a self-freeing thread for the request.
    static void Start(QObject* owner, std::weak_ptr<IImageViewer> viewer, const TGUID& requestID,
                      const TMediaItem& item, int width, int height, bool scaleJPEG, int page,
                      bool detectFaces);

    // Tests hold a pass on its worker thread before it delivers (the request ID of the pass).
    using TDeliveryHook = std::function<void(const TGUID& requestID)>;
    static void SetDeliveryHook(TDeliveryHook hook);
    // Threads made and not yet destroyed, of any viewer.
    static int LiveCount();

    QString GetThreadID() const override { return QStringLiteral("TImageViewerThread"); }

protected:
    void Execute() override;

private:
    struct TResult;
    void Load(TResult& result);
    void SetStaticImageSynch(TResult& result);
    void SetAnimatedImageSynch(TResult& result);
    void SetNOImageAsynch(const QString& text);
    void FinishDetectionFaces();
    // Hands the still picture to the face service for the shown file; false when it was not asked.
    bool RequestFaces(TResult& result);
    void HoldForTests() const;
    bool IsCurrent(const std::shared_ptr<IImageViewer>& viewer) const;

    std::weak_ptr<IImageViewer> FViewer;
    TGUID FRequestID;
    std::unique_ptr<TMediaItem> FItem;
    int FWidth;
    int FHeight;
    bool FScaleJPEG;
    int FPage;
    bool FDetectFaces;
    TColor FBackground;
    QString FPassword;
    bool FStaticDelivered = false;
};
