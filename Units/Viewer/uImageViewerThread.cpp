/*
 * Runs one preview request from construction to delivery. Execute settles the password and calls
 * Load, which fills a TResult on the worker's stack and ends in a still picture, an animated one
 * or a failure text. Each of these reaches the viewer inside a synchronized lambda that locks the
 * weak pointer and checks the request ID there, not earlier on the worker. FStaticDelivered links
 * the two halves: the face step asks for detection only after a still picture was accepted,
 * otherwise it reports detection as finished. The live count and the test hook are shared by all
 * threads of this class.
 */
#include "uImageViewerThread.h"

#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uCryptFileFormat.h"
#include "uDBManager.h"
#include "uDevicePaths.h"
#include "uExifInfo.h"
#include "uExifInfoHook.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uIImageViewer.h"
#include "uImageLoading.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uTimeTraces.h"

#include <atomic>
#include <mutex>

namespace {

// The picture, its EXIF, colour profile and rotation; bit 512 as the viewer threads pass it.
constexpr TImageLoadFlags PreviewLoadFlags = ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | 512;

std::atomic<int> Live{0};
std::mutex HookLock;
// Built on first use. The returned reference may be touched only while HookLock is held, as both
// SetDeliveryHook and HoldForTests do.
TImageViewerThread::TDeliveryHook& Hook() {
    static TImageViewerThread::TDeliveryHook hook;
    return hook;
}

std::shared_ptr<IExifInfo> ReadExifInfo(ILoadImageInfo& info) {
    return LoadExifInfo(info.GetExifData(), info.GetRAWExif());
}

} // namespace

// The flag is written only in the two branches that set it to true, so the caller has to pass it
// in as false. Whatever the branch leaves in the bitmap, the last conversion brings it to 24 bits.
QImage ComposeDisplayBitmap(TGraphic& picture, TColor background, bool& transparent) {
    QImage bitmap;
    if (auto* png = dynamic_cast<TPNGImage*>(&picture)) {
        transparent = true;
        // A PNG without transparency needs no background, so it is assigned like other graphics,
        // though the flag is already set.
        if (png->TransparencyMode() != TPNGTransparencyMode::ptmNone)
            LoadPNGImageWithBackground(*png, bitmap, background);
        else
            AssignGraphic(bitmap, *png);
    } else if (auto* plain = dynamic_cast<TBitmap*>(&picture);
               plain && plain->PixelFormat() == TPixelFormat::pf32bit) {
        transparent = true;
        Bitmap32To24OnColor(plain->Image(), bitmap, background);
    } else {
        AssignGraphic(bitmap, picture);
    }
    return bitmap.convertToFormat(QImage::Format_BGR888);
}

// Everything one pass produces. Delivering a still picture moves out only Bitmap, so Picture is
// still there for the face step; delivering an animated one moves out Picture itself.
struct TImageViewerThread::TResult {
    std::shared_ptr<ILoadImageInfo> Info;
    std::unique_ptr<TGraphic> Picture;
    QImage Bitmap;
    std::shared_ptr<IExifInfo> Exif;
    int RealWidth = 0;
    int RealHeight = 0;
    double Scale = 0;
    bool HasTransparency = false;
};

// The panel colour is read here, on the thread that makes the object, so the worker composes on a
// fixed colour even if the theme changes meanwhile.
TImageViewerThread::TImageViewerThread(QObject* owner, std::weak_ptr<IImageViewer> viewer,
                                       const TGUID& requestID, const TMediaItem* item, int width, int height,
                                       bool scaleJPEG, int page, bool detectFaces)
    : TDBThread(owner), FViewer(std::move(viewer)), FRequestID(requestID), FWidth(width), FHeight(height),
      FScaleJPEG(scaleJPEG), FPage(page), FDetectFaces(detectFaces), FBackground(Theme().GetPanelColor()) {
    if (!item)
        throw Exception(QStringLiteral("Info is nil!"));
    FItem = item->Copy();
    // Counted last: a constructor that throws never runs the destructor, so counting before the
    // nil check would leave the count one too high.
    ++Live;
}

TImageViewerThread::~TImageViewerThread() {
    --Live;
}

int TImageViewerThread::LiveCount() {
    return Live.load();
}

void TImageViewerThread::Start(QObject* owner, std::weak_ptr<IImageViewer> viewer, const TGUID& requestID,
                               const TMediaItem& item, int width, int height, bool scaleJPEG, int page,
                               bool detectFaces) {
    StartFreeOnTerminate(CreateSuspendedThread<TImageViewerThread>(
        owner, std::move(viewer), requestID, &item, width, height, scaleJPEG, page, detectFaces));
}

void TImageViewerThread::SetDeliveryHook(TDeliveryHook hook) {
    std::lock_guard guard(HookLock);
    Hook() = std::move(hook);
}

void TImageViewerThread::Execute() {
    const QString& fileName = FItem->FileName;
    // Camera and phone files are read through the device layer: no signature test there.
    if (!IsDevicePath(fileName) && IsEncryptedFile(fileName)) {
        FPassword = SessionPasswords().FindForFile(fileName);
        if (FPassword.isEmpty()) {
            SetNOImageAsynch(QString());
            return;
        }
    }
    TResult result;
    // The inner handler logs the failure and shows its message. The outer one catches what is not
    // a std::exception, and anything thrown by the handler itself, so that the face step below is
    // still reached.
    try {
        try {
            Load(result);
        } catch (const std::exception& e) {
            EventLogFileFailure(fileName, e);
            SetNOImageAsynch(ExceptionMessage(e));
        }
    } catch (...) {
        SetNOImageAsynch(QString());
    }
    if (!FStaticDelivered || !RequestFaces(result))
        FinishDetectionFaces();
}

bool TImageViewerThread::RequestFaces(TResult& result) {
    if (!FDetectFaces ||
        !AppSettings().ReadBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true) ||
        !FaceDetectionManager().GetIsActive() ||
        !CanDetectFacesOnImage(FItem->FileName, result.Picture.get()))
        return false;
    // Stays false unless the lambda gets as far as the request, so a vanished or stale viewer
    // makes Execute report the detection as finished.
    bool requested = false;
    SynchronizeEx([this, &result, &requested] {
        const std::shared_ptr<IImageViewer> viewer = FViewer.lock();
        // The cast gives null both for an expired viewer and for one that does not take face
        // results, so a single test covers the two.
        auto* caller = dynamic_cast<IFaceResultForm*>(viewer.get());
        // Only the shown picture's faces are asked for: a stale pass never replaces its request.
        if (!caller || !IsCurrent(viewer))
            return;
        FaceDetectionDataManager().RequestFaceDetection(caller, DBManagerInstance().DBContext(), *FItem,
                                                        result.Picture);
        requested = true;
    });
    return requested;
}

void TImageViewerThread::Load(TResult& result) {
    if (!LoadImageFromPath(*FItem, FPage, FPassword, PreviewLoadFlags, result.Info, FWidth, FHeight, this) ||
        !result.Info) {
        SetNOImageAsynch(QString());
        return;
    }
    result.Picture = result.Info->ExtractGraphic();
    if (!result.Picture) {
        SetNOImageAsynch(QString());
        return;
    }
    TW::Current().Start(QStringLiteral("Start EXIF reading"));
    result.Exif = ReadExifInfo(*result.Info);
    TW::Current().Start(QStringLiteral("End EXIF reading"));

    // Taken before JPEGScale, which may reduce the picture: these are the sizes the viewer is told
    // and the numerator of Scale.
    result.RealWidth = result.Picture->Width();
    result.RealHeight = result.Picture->Height();
    if (FScaleJPEG)
        JPEGScale(*result.Picture, FWidth, FHeight);
    if (dynamic_cast<TAnimatedJPEG*>(result.Picture.get()))
        TProgramStatInfo::StereoImageUsed();

    // An animated picture goes to the viewer as a graphic, without background, colour profile or
    // rotation applied here; the rotation code is passed along instead.
    if (IsAnimatedGraphic(result.Picture.get())) {
        result.Scale = 1.0;
        SetAnimatedImageSynch(result);
        return;
    }

    // A failed conversion is reported here with its message and ends the pass, without the log
    // entry that Execute's handler would add.
    try {
        result.Bitmap = ComposeDisplayBitmap(*result.Picture, FBackground, result.HasTransparency);
    } catch (const std::exception& e) {
        SetNOImageAsynch(ExceptionMessage(e));
        return;
    }
    // The decoded width against the real one: 4 for a JPEG read at a quarter, the sensor's width
    // against the embedded preview for a camera RAW.
    result.Scale = result.Bitmap.width() > 0 ? double(result.RealWidth) / result.Bitmap.width() : 1.0;
    result.Info->TryUpdateICCProfile(result.Bitmap);
    // Must follow the Scale computation, because a sideways turn swaps the bitmap's sides. A 4000
    // x 3000 picture decoded to 1000 x 750 has scale 4; measured after the turn it would be 4000 /
    // 750, about 5.33.
    ApplyRotate(result.Bitmap, FItem->Rotation);
    SetStaticImageSynch(result);
}

// The hook is copied under the lock and called outside it, so a hook that blocks its pass does not
// also block SetDeliveryHook or the other passes.
void TImageViewerThread::HoldForTests() const {
    TDeliveryHook hook;
    {
        std::lock_guard guard(HookLock);
        hook = Hook();
    }
    if (hook)
        hook(FRequestID);
}

bool TImageViewerThread::IsCurrent(const std::shared_ptr<IImageViewer>& viewer) const {
    return viewer && viewer->GetActiveRequestID() == FRequestID;
}

void TImageViewerThread::SetStaticImageSynch(TResult& result) {
    HoldForTests();
    // The lambda works on the caller's result by reference and sets FStaticDelivered, which
    // Execute reads next, so the call has to be over before this method returns.
    SynchronizeEx([this, &result] {
        const std::shared_ptr<IImageViewer> viewer = FViewer.lock();
        if (!IsCurrent(viewer))
            return;
        viewer->SetStaticImage(std::move(result.Bitmap), result.RealWidth, result.RealHeight, FItem->Rotation,
                               result.Scale, result.Exif);
        FStaticDelivered = true;
    });
    // Frees the pixels of a refused picture now instead of holding them through the face step.
    result.Bitmap = QImage();
}

void TImageViewerThread::SetAnimatedImageSynch(TResult& result) {
    HoldForTests();
    SynchronizeEx([this, &result] {
        const std::shared_ptr<IImageViewer> viewer = FViewer.lock();
        if (!IsCurrent(viewer))
            return;
        viewer->SetAnimatedImage(std::move(result.Picture), result.RealWidth, result.RealHeight,
                                 FItem->Rotation, result.Scale, result.Exif);
    });
}

void TImageViewerThread::SetNOImageAsynch(const QString& text) {
    SynchronizeProc([this, text] {
        const std::shared_ptr<IImageViewer> viewer = FViewer.lock();
        if (IsCurrent(viewer))
            viewer->FailedToLoadImage(text);
    });
}

void TImageViewerThread::FinishDetectionFaces() {
    SynchronizeProc([this] {
        if (const std::shared_ptr<IImageViewer> viewer = FViewer.lock())
            viewer->FinishDetectingFaces();
    });
}
