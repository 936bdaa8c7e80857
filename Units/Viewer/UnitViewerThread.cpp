/*
 * Loads the requested picture on a worker thread and passes it to the window in synchronized
 * steps. Execute checks the file, finds a password, lets Load decode the graphic and MakeBitmap
 * turn a still one into a bitmap, then goes on to face detection. TResult carries the work between
 * these stages, while FItem holds the record, which the collection's version may replace. Pictures
 * and load errors go through Deliver, which makes a preload wait, and the step itself checks once
 * more that the window still wants this request.
 */
#include "UnitViewerThread.h"

#include "uAnimatedJPEG.h"
#include "uBitmapUtils.h"
#include "uCryptFileFormat.h"
#include "uDevicePaths.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uFileUtils.h"
#include "uImageLoading.h"
#include "uImageViewerThread.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uThreadForm.h"
#include "uViewerTypes.h"

#include <QThread>

#include <atomic>

namespace {

// The pause between two looks at the preload state in Deliver; a cancelled preload notices it
// after about this time.
constexpr int ForwardPollMs = 10;
constexpr TColor FullScreenBackground = 0x000000;

// Atomic because threads are made and destroyed on different threads, and LiveCount may read the
// number at the same time.
std::atomic<int> Live{0};

} // namespace

// Filled by Load and MakeBitmap. Scale is the real width divided by the width of the decoded
// picture, and the hand-over moves either Bitmap or Graphic out to the window.
struct TViewerThread::TResult {
    std::shared_ptr<ILoadImageInfo> Info;
    std::unique_ptr<TGraphic> Graphic;
    QImage Bitmap;
    int PageCount = 0;
    int RealWidth = 0;
    int RealHeight = 0;
    double Scale = 1.0;
    bool Transparent = false;
};

// The full-screen state and the background colour are read once here, so the worker does not ask
// the window or the theme for them later.
TViewerThread::TViewerThread(TThreadForm* owner, IViewerLoadTarget* target,
                             std::shared_ptr<IDBContext> context, const TViewerRequest& request)
    : TDBThread(owner), FTarget(target), FContext(std::move(context)), FRequest(request),
      FFullScreen(target->FullScreenNow()),
      FBackground(target->FullScreenNow() ? FullScreenBackground : Theme().GetPanelColor()) {
    // Thrown before the counter is raised: a constructor that throws gets no destructor call, so
    // LiveCount stays balanced.
    if (!FRequest.Item)
        throw Exception(QStringLiteral("Info is nil!"));
    // A private copy, because ReadItemFromCollection may replace it while others still share the
    // request's item.
    FItem = FRequest.Item->Copy();
    ++Live;
}

TViewerThread::~TViewerThread() {
    --Live;
}

int TViewerThread::LiveCount() {
    return Live.load();
}

void TViewerThread::Start(TThreadForm* owner, IViewerLoadTarget* target, std::shared_ptr<IDBContext> context,
                          const TViewerRequest& request) {
    StartFreeOnTerminate(CreateSuspendedThread<TViewerThread>(owner, target, std::move(context), request));
}

bool TViewerThread::IsCurrent() const {
    return ViewerManager().IsActiveRequest(FRequest.SID);
}

// Used inside the hand-over steps. A preload is compared with the manager's preload ID, a normal
// request with the ID the window is loading now.
bool TViewerThread::IsCurrentOnWindow() const {
    if (FRequest.Forward)
        return IsEqualGUIDs(ViewerManager().ForwardThreadSID(), FRequest.SID);
    return IsEqualGUIDs(FTarget->GetRequestSID(), FRequest.SID);
}

// A normal request runs its step straight away. A preload polls until the window needs it, and
// gives up with false once the thread is terminated, the owner is gone or another preload has
// taken its place.
bool TViewerThread::Deliver(const std::function<void()>& step, bool waitingBitmap) {
    if (!FRequest.Forward)
        return SynchronizeEx(step);
    TViewerManager& manager = ViewerManager();
    while (!Terminated() && IsOwnerAlive() && IsEqualGUIDs(manager.ForwardThreadSID(), FRequest.SID) &&
           manager.ForwardThreadExists()) {
        if (manager.ForwardThreadNeeds())
            return SynchronizeEx(step);
        // Tells the manager that a finished bitmap is waiting; error and animation steps wait
        // without raising this flag.
        if (waitingBitmap)
            manager.SetForwardThreadReady(true);
        QThread::msleep(ForwardPollMs);
    }
    return false;
}

void TViewerThread::Execute() {
    const QString fileName = FItem->FileName;
    // A device path names no ordinary file, so the existence test is skipped for it.
    if (!IsDevicePath(fileName) && !IsFile(fileName)) {
        SetNOImageSynch(
            Translate(QStringLiteral("File %s not found!")).replace(QStringLiteral("%s"), fileName));
        return;
    }
    GetPassword();
    if (FEncrypted && FPassword.isEmpty()) {
        SetNOImageSynch(
            Translate(QStringLiteral("File %s is encrypted")).replace(QStringLiteral("%s"), fileName));
        return;
    }
    TResult result;
    try {
        // The inner handler reports a standard exception with its message. The outer one catches
        // other exceptions, and also one thrown while the inner handler was reporting, and shows
        // an error without text.
        try {
            if (Load(result))
                MakeBitmap(result);
        } catch (const std::exception& e) {
            EventLogFileFailure(fileName, e);
            result.Bitmap = QImage();
            SetNOImageSynch(ExceptionMessage(e));
        }
    } catch (...) {
        SetNOImageSynch(QString());
    }
    // Runs after a failed load too: FStaticDelivered is then false and the window is told that
    // detection has finished.
    DetectFaces(result);
}

void TViewerThread::GetPassword() {
    FPassword.clear();
    const QString& fileName = FItem->FileName;
    if (IsDevicePath(fileName) || !IsEncryptedFile(fileName))
        return;
    FEncrypted = true;
    FPassword = SessionPasswords().FindForFile(fileName);
    // Never a question in full screen; a preload asks only once the user reaches the file.
    if (!FPassword.isEmpty() || FFullScreen)
        return;
    // The empty step serves as a wait: it returns true once the window needs the preload, and
    // false means that nobody will see the question.
    if (FRequest.Forward && !Deliver([] {}))
        return;
    // Checked after the wait, as the user may have moved on and a password question would then
    // concern a picture no longer wanted.
    if (IsCurrent())
        FPassword = RequestImagePassword(fileName, this);
}

bool TViewerThread::Load(TResult& result) {
    TImageLoadFlags flags = ilfGraphic | ilfICCProfile | ilfEXIF;
    if (FRequest.FullImage)
        flags |= ilfFullRAW;
    // Called during reading; setting cancel stops the load of a picture that is no longer current.
    const TLoadImageProgress progress = [this](QObject*, bool& cancel, qint64, qint64) {
        if (!IsCurrent())
            cancel = true;
    };
    try {
        if (!LoadImageFromPath(*FItem, FRequest.Page, FPassword, flags, result.Info, FRequest.Target.width(),
                               FRequest.Target.height(), this, progress) ||
            !result.Info) {
            // No reason to give: the window says it cannot display the file, once.
            SetNOImageSynch(QString());
            return false;
        }
    } catch (const std::exception& e) {
        EventLogFileFailure(FItem->FileName, e);
        SetNOImageSynch(ExceptionMessage(e));
        return false;
    }
    result.PageCount = result.Info->GetImageTotalPages();
    result.Graphic = result.Info->ExtractGraphic();
    if (!result.Graphic) {
        SetNOImageSynch(QString());
        return false;
    }
    if (!IsCurrent())
        return false;
    // Has to come before MakeBitmap, which turns the picture by the rotation of the record read
    // here.
    if (!FItem->InfoLoaded)
        ReadItemFromCollection();
    TGraphic& graphic = *result.Graphic;
    // The real size is taken before JPEGScale, which may reduce the graphic. A 4000 pixel wide
    // picture reduced to 1000 gets a Scale of 4.
    result.RealWidth = graphic.Width();
    result.RealHeight = graphic.Height();
    if (!FRequest.FullImage)
        JPEGScale(graphic, FRequest.Target.width(), FRequest.Target.height());
    if (dynamic_cast<TAnimatedJPEG*>(&graphic))
        TProgramStatInfo::StereoImageUsed();
    result.Scale = 1.0;
    if (graphic.Width() != 0)
        result.Scale = double(result.RealWidth) / graphic.Width();
    if (!IsCurrent())
        return false;
    // An animated graphic goes to the window whole. False then tells Execute to skip MakeBitmap,
    // since the graphic has been given away.
    if (IsAnimatedGraphic(&graphic)) {
        SetAnimatedImageSynch(result);
        return false;
    }
    return true;
}

void TViewerThread::ReadItemFromCollection() {
    if (!FContext)
        return;
    // By exact path: a name pattern would let "_" in one name match another file's record.
    try {
        auto item = TMediaItem::CreateFromFile(FItem->FileName);
        if (FContext->MediaRepository()->ReadItemInfo(*item, false)) {
            FItem = std::move(item);
            FItemFromCollection = true;
        }
    } catch (const std::exception& e) {
        // The picture is still shown, without its record.
        EventLogException(e);
    }
}

void TViewerThread::MakeBitmap(TResult& result) {
    TGraphic& graphic = *result.Graphic;
    try {
        result.Bitmap = ComposeDisplayBitmap(graphic, FBackground, result.Transparent);
    } catch (const std::exception& e) {
        SetNOImageSynch(ExceptionMessage(e));
        return;
    }
    // The decoded width against the real one: 4 for a JPEG read at a quarter, a camera RAW's sensor
    // width against the preview it actually decoded.
    if (result.Bitmap.width() > 0)
        result.Scale = double(result.RealWidth) / result.Bitmap.width();
    if (IsCurrent())
        result.Info->TryUpdateICCProfile(result.Bitmap);
    // Turning comes after Scale is computed, because a quarter turn swaps width and height and the
    // two widths would no longer match.
    if (IsCurrent())
        ApplyRotate(result.Bitmap, FItem->Rotation);
    if (!IsCurrent()) {
        result.Bitmap = QImage();
        return;
    }
    // Set in advance; SetStaticImageSynch takes it back when the step did not run, and DetectFaces
    // relies on it.
    FStaticDelivered = true;
    SetStaticImageSynch(result);
}

// Runs inside a hand-over step. A record read from the collection replaces the window's; otherwise
// the rotation is copied over for an item without a collection ID.
void TViewerThread::SetRecordAndSize(TResult& result) {
    FTarget->SetRealSize(result.RealWidth, result.RealHeight, result.Scale);
    if (FItemFromCollection)
        FTarget->UpdateInfo(FRequest.SID, *FItem);
    else if (FTarget->Item().ID == 0)
        FTarget->Item().Rotation = FItem->Rotation;
}

void TViewerThread::SetStaticImageSynch(TResult& result) {
    const bool delivered = Deliver(
        [this, &result] {
            if (!IsCurrentOnWindow())
                return;
            FTarget->Item().Encrypted = FEncrypted;
            SetRecordAndSize(result);
            // The item gets the real size, not that of the reduced bitmap being shown.
            FTarget->Item().Width = result.RealWidth;
            FTarget->Item().Height = result.RealHeight;
            FTarget->SetFullImageState(FRequest.FullImage, result.PageCount, FRequest.Page, FRequest.Zoom);
            FTarget->ShowStaticImage(std::move(result.Bitmap), result.Transparent);
        },
        true);
    if (!delivered)
        FStaticDelivered = false;
    // Not taken by the window: freed here.
    result.Bitmap = QImage();
}

// The graphic moves to the window, which is told of one page, number 0, as the animation is not
// paged.
void TViewerThread::SetAnimatedImageSynch(TResult& result) {
    Deliver([this, &result] {
        if (!IsCurrentOnWindow())
            return;
        SetRecordAndSize(result);
        FTarget->SetFullImageState(FRequest.FullImage, 1, 0, FRequest.Zoom);
        FTarget->ShowAnimatedImage(std::move(result.Graphic));
    });
}

// Clears the size and rotation of the window's item before showing the error, so that nothing from
// the previous picture applies to it. An empty text means that no reason is known.
void TViewerThread::SetNOImageSynch(const QString& text) {
    Deliver([this, text] {
        if (!IsCurrentOnWindow())
            return;
        FTarget->SetRealSize(0, 0, 1.0);
        FTarget->Item().Encrypted = FEncrypted;
        if (FItemFromCollection)
            FTarget->UpdateInfo(FRequest.SID, *FItem);
        FTarget->Item().Rotation = 0;
        FTarget->SetImageExists(false);
        FTarget->SetFullImageState(FRequest.FullImage, 1, 0, FRequest.Zoom);
        FTarget->ShowLoadError(FItem->FileName, text);
    });
}

void TViewerThread::DetectFaces(TResult& result) {
    if (FStaticDelivered &&
        AppSettings().ReadBool(QStringLiteral("FaceDetection"), QStringLiteral("Enabled"), true) &&
        FaceDetectionManager().GetIsActive() &&
        CanDetectFacesOnImage(FItem->FileName, result.Graphic.get())) {
        // Stays null when the step does not run or the window has no face form; control then falls
        // through to FinishDetectingFaces.
        IFaceResultForm* caller = nullptr;
        SynchronizeEx([this, &caller] {
            FTarget->UpdateFaceDetectionState();
            caller = FTarget->FaceResultForm();
        });
        if (caller) {
            FaceDetectionDataManager().RequestFaceDetection(caller, FContext, *FItem, result.Graphic);
            return;
        }
    }
    SynchronizeProc([this] { FTarget->FinishDetectingFaces(); });
}
