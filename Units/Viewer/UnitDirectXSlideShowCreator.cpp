/*
 * Prepares one slide on a worker thread and delivers it when its turn comes. Start creates the
 * thread, which registers with the manager in its constructor and leaves in its destructor.
 * Execute loads the picture and composes a window-sized frame, or an error frame if that throws,
 * and HandOver then polls the target until the slide is current. The target is called only inside
 * SynchronizeEx, while loading and scaling stay in the worker. The manager guards its thread and
 * id lists with one lock.
 */
#include "UnitDirectXSlideShowCreator.h"

#include "Zarvik.Graphics.Utils.h"
#include "uAnimatedJPEG.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCryptFileFormat.h"
#include "uDevicePaths.h"
#include "uExceptions.h"
#include "uImageLoading.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uSessionPasswords.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

constexpr TColor Black = 0x000000;
constexpr double ShrinkWhileDrawingBelow = 0.4;
constexpr int HandOverPollMs = 10;

std::atomic<int> LiveManagers{0};

// The larger of the two axis ratios: 4000x3000 to 1000x750 gives 0.25. An empty source yields 1.0,
// which avoids dividing by zero and counts as no reduction.
double FitRatio(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (oldWidth <= 0 || oldHeight <= 0)
        return 1.0;
    return std::max(double(newWidth) / oldWidth, double(newHeight) / oldHeight);
}

} // namespace

// Makes the same choice as the unrotated branch of MakeSlideFrame, so the two must change
// together. A picture fitted from 4000 to 1000 wide has ratio 0.25 and gives true; from 2000 to
// 1000 it is 0.5 and gives false.
bool SlideFrameShrinksWhileDrawing(int bitmapWidth, int bitmapHeight, int width, int height) {
    int w = bitmapWidth;
    int h = bitmapHeight;
    ProportionalSize(width, height, w, h);
    return FitRatio(bitmapWidth, bitmapHeight, w, h) < ShrinkWhileDrawingBelow;
}

QImage MakeSlideFrame(QImage& bitmap, int rotation, int width, int height) {
    QImage frame(width, height, QImage::Format_BGR888);
    frame.fill(Qt::black);
    int w = bitmap.width();
    int h = bitmap.height();
    // Only the low three bits select the turn: 1, 2 and 3 mean 90, 180 and 270 degrees, and other
    // values draw upright.
    switch (rotation & 7) {
    case 1:
    case 3: {
        // w and h are measured before the turn, so the window's sides are swapped here and again
        // in the centring. In a 1920x1080 window, a fitted w = 1080 and h = 720 covers 720x1080 on
        // screen, at x = 960 - 360 = 600 and y = 540 - 540 = 0.
        ProportionalSize(height, width, w, h);
        const int x = width / 2 - h / 2;
        const int y = height / 2 - w / 2;
        if ((rotation & 7) == 1)
            Zarvik::DrawRotatedImage90(x, y, w, h, bitmap, frame, Black);
        else
            Zarvik::DrawRotatedImage270(x, y, w, h, bitmap, frame, Black);
        break;
    }
    case 2:
        ProportionalSize(width, height, w, h);
        Zarvik::DrawRotatedImage180(width / 2 - w / 2, height / 2 - h / 2, w, h, bitmap, frame, Black);
        break;
    default: {
        const int oldWidth = w;
        const int oldHeight = h;
        ProportionalSize(width, height, w, h);
        const int x = width / 2 - w / 2;
        const int y = height / 2 - h / 2;
        // Strong reductions are scaled and drawn in one pass; others go through a bilinear copy
        // placed at x, y. With a zero w or h that copy is skipped and the frame stays black.
        if (FitRatio(oldWidth, oldHeight, w, h) < ShrinkWhileDrawingBelow) {
            Zarvik::DrawRotatedImage0(x, y, w, h, bitmap, frame, Black);
        } else if (w > 0 && h > 0) {
            Zarvik::FillAroundRect(x, y, w, h, Black, frame);
            QImage resampled;
            StretchBilinear(w, h, bitmap, resampled);
            DrawImage24At(resampled, frame, x, y);
        }
        break;
    }
    }
    // The routines may enlarge the target for frames reaching past an edge; the frame is the window's.
    if (frame.size() != QSize(width, height))
        frame = frame.copy(0, 0, width, height);
    // Composed in 24 bits for the drawing routines, but returned in the same format as the error
    // frame.
    return frame.convertToFormat(QImage::Format_RGB32);
}

QImage MakeSlideErrorFrame(const QString& message, int width, int height) {
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message);
    return frame;
}

// Returns false without a manager or while a thread with this SID is registered. Registration
// happens in the constructor, so the id counts as running before the thread itself starts, and it
// does so until the thread object is destroyed.
bool TDirectXSlideShowCreator::Start(const TDirectXSlideShowCreatorInfo& info, int width, int height) {
    if (!info.Manager || info.Manager->IsIdRunning(info.SID))
        return false;
    StartFreeOnTerminate(CreateSuspendedThread<TDirectXSlideShowCreator>(info, width, height));
    return true;
}

TDirectXSlideShowCreator::TDirectXSlideShowCreator(const TDirectXSlideShowCreatorInfo& info, int width,
                                                   int height)
    : TDirectXSlideShowCreatorCustomThread(info.Form, info.SID), FInfo(info), FWidth(width), FHeight(height) {
    FInfo.Manager->AddThread(this);
}

TDirectXSlideShowCreator::~TDirectXSlideShowCreator() {
    FInfo.Manager->RemoveThread(this);
}

void TDirectXSlideShowCreator::Execute() {
    QImage frame;
    std::unique_ptr<TGraphic> animation;
    try {
        frame = LoadFrame(animation);
    } catch (const std::exception& e) {
        // A damaged or vanished picture in the show: the frame says so, the log once.
        EventLogFileFailure(FInfo.FileName, e);
        frame = MakeSlideErrorFrame(ExceptionMessage(e), FWidth, FHeight);
        // LoadFrame may have handed over the animation before composing the frame failed; an error
        // frame must not go out with it.
        animation.reset();
    }
    HandOver(frame, std::move(animation));
}

// Returns the finished frame and fills animation only for an animated graphic. A missing password
// or graphic gives an error frame as a normal result, without an exception and so without the log
// entry made in Execute.
QImage TDirectXSlideShowCreator::LoadFrame(std::unique_ptr<TGraphic>& animation) {
    const QString& fileName = FInfo.FileName;
    QString password;
    if (!IsDevicePath(fileName) && IsEncryptedFile(fileName)) {
        password = SessionPasswords().FindForFile(fileName);
        // No question during a show: its error frame, and the show goes on.
        if (password.isEmpty())
            return MakeSlideErrorFrame(
                Translate(QStringLiteral("File %s is encrypted")).replace(QStringLiteral("%s"), fileName),
                FWidth, FHeight);
    }
    auto item = TMediaItem::CreateFromFile(fileName);
    item->Rotation = FInfo.Rotation;
    std::shared_ptr<ILoadImageInfo> info;
    std::unique_ptr<TGraphic> graphic;
    if (LoadImageFromPath(*item, 0, password, ilfGraphic | ilfDontUpdateInfo | ilfThrowError, info, FWidth,
                          FHeight, this) &&
        info)
        graphic = info->ExtractGraphic();
    if (!graphic)
        return MakeSlideErrorFrame(
            Translate(QStringLiteral("Can't display file ({0})")).replace(QStringLiteral("{0}"), fileName),
            FWidth, FHeight);
    // For a quarter turn the picture's width will run along the window's height, so a 1920x1080
    // window asks for 1080x1920. Scaling has to precede AssignGraphic, which takes the bitmap from
    // the graphic.
    const int code = FInfo.Rotation & 7;
    if (code == 1 || code == 3)
        JPEGScale(*graphic, FHeight, FWidth);
    else
        JPEGScale(*graphic, FWidth, FHeight);
    if (dynamic_cast<TAnimatedJPEG*>(graphic.get()))
        TProgramStatInfo::StereoImageUsed();
    QImage bitmap;
    AssignGraphic(bitmap, *graphic);
    if (IsAnimatedGraphic(graphic.get()))
        animation = std::move(graphic);
    // Lets a still picture's source go before the frame is composed, so both need not be held at
    // once. For an animation the pointer is already empty.
    graphic.reset();
    return MakeSlideFrame(bitmap, FInfo.Rotation, FWidth, FHeight);
}

// Each pass has three outcomes: a slide neither current nor next is dropped, the current one is
// delivered, and the next one waits 10 ms and asks again. Termination or a failed SynchronizeEx
// also ends the wait without delivery.
void TDirectXSlideShowCreator::HandOver(const QImage& frame, std::unique_ptr<TGraphic> animation) {
    ISlideShowFrameTarget* target = FInfo.Target;
    const TGUID sid = SID();
    while (!Terminated()) {
        bool wanted = false;
        bool current = false;
        // Both questions are asked in one call, so the show cannot move on between the two
        // answers.
        if (!SynchronizeEx([&] {
                wanted = target->IsCurrentOrNextId(sid);
                current = wanted && target->IsCurrentId(sid);
            }))
            return;
        if (!wanted)
            return;
        if (current)
            break;
        QThread::msleep(HandOverPollMs);
    }
    if (!Terminated())
        SynchronizeEx([&] {
            // The show may have advanced since the loop ended; checking in the same call that
            // delivers keeps a stale frame off the screen.
            if (!target->IsCurrentId(sid))
                return;
            if (animation)
                target->NewAnimatedImage(frame, std::shared_ptr<TGraphic>(std::move(animation)),
                                         FInfo.Rotation);
            else
                target->NewImage(frame);
        });
}

TDirectXSlideShowCreatorManager::TDirectXSlideShowCreatorManager() {
    // The counter is atomic, so LiveCount can be read from another thread without FLock.
    ++LiveManagers;
}

TDirectXSlideShowCreatorManager::~TDirectXSlideShowCreatorManager() {
    --LiveManagers;
}

int TDirectXSlideShowCreatorManager::LiveCount() {
    return LiveManagers.load();
}

// FThreads and FIds run in parallel: the same index belongs to the same thread, and both change
// under the lock. Adding a thread twice does nothing, but two threads with one SID get an entry
// each, so the id stays running until both are gone.
void TDirectXSlideShowCreatorManager::AddThread(TDirectXSlideShowCreatorCustomThread* thread) {
    std::lock_guard guard(FLock);
    if (std::find(FThreads.begin(), FThreads.end(), thread) != FThreads.end())
        return;
    FThreads.push_back(thread);
    FIds << GUIDToString(thread->SID());
}

void TDirectXSlideShowCreatorManager::RemoveThread(TDirectXSlideShowCreatorCustomThread* thread) {
    std::lock_guard guard(FLock);
    const auto it = std::find(FThreads.begin(), FThreads.end(), thread);
    if (it == FThreads.end())
        return;
    // The index comes from the iterator, which erase invalidates, so the id has to go first.
    FIds.removeAt(int(it - FThreads.begin()));
    FThreads.erase(it);
}

int TDirectXSlideShowCreatorManager::ThreadCount() const {
    std::lock_guard guard(FLock);
    return int(FThreads.size());
}

// Ids are compared in the text form AddThread stored, so both sides must use the same conversion.
bool TDirectXSlideShowCreatorManager::IsIdRunning(const TGUID& id) const {
    std::lock_guard guard(FLock);
    return FIds.contains(GUIDToString(id));
}
