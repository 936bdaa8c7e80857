/*
 * Runs the show as a cycle of timers and requests. Start paints the viewer's current picture, asks
 * for its neighbour and starts the delay timer. A delay tick moves the viewer on, a frame handed
 * to NewImage starts a fade, and the end of the fade asks for the neighbour again and restarts the
 * delay unless the show is paused. Requests carry FCurrentSID or FNextSID; stepping either moves
 * the next identifier up or replaces both, which leaves older requests unmatched. FormCreate has
 * to run before Start, as PrepareImage does nothing without FManager.
 */
#include "uSlideShowWindow.h"

#include "uAnimationHelper.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uGUIDUtils.h"
#include "uGraphic.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uSettings.h"
#include "uSlideShowBlend.h"
#include "uViewerPicture.h"

#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <numbers>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString SlideDelayKey = QStringLiteral("SlideShow_SlideDelay");
const QString SlideStepsKey = QStringLiteral("SlideShow_SlideSteps");
constexpr double HalfPi = std::numbers::pi / 2;
// The phase sums steps of pi/2 / n; the last one must still count as reaching pi/2.
constexpr double PhaseSlack = 1e-9;

// C++ gives % the sign of its left operand, so the count is added before a second %: place -1 of 5
// becomes 4, and place 5 becomes 0. An empty list gives 0 instead of a division by zero.
int Wrapped(int position, int count) {
    if (count <= 0)
        return 0;
    return ((position % count) + count) % count;
}

} // namespace

// A phase of pi/2 means that no fade is under way. The timers repeat, so a handler that wants a
// single tick has to stop its timer itself.
TDirectShowForm::TDirectShowForm() : FPhase(HalfPi) {
    setWindowTitle(L(QStringLiteral("Slide show")));
    FDelayTimer.setSingleShot(false);
    FFadeTimer.setInterval(FadeTimerMs);
    connect(&FDelayTimer, &QTimer::timeout, this, [this] { DelayTimerTimer(); });
    connect(&FFadeTimer, &QTimer::timeout, this, [this] { FadeTimerTimer(); });
    FAnimationTimer.setSingleShot(false);
    connect(&FAnimationTimer, &QTimer::timeout, this, [this] { AnimationTimerTimer(); });
}

TDirectShowForm::~TDirectShowForm() {
    FDelayTimer.stop();
    FFadeTimer.stop();
    StopAnimation();
    // Threads still waiting see the window gone and deliver nothing; the last one frees the coordinator.
    FManager.reset();
}

void TDirectShowForm::FormCreate() {
    NewIds();
    FBackward = false;
    FPaused = false;
    FAlpha = 0;
    FPhase = HalfPi;
    // The delay is read once, here, while the number of fade steps is read at each fade. The
    // default of 40 gives 40 × 50 = 2000 ms.
    FDelayTimer.setInterval(SlideShowBlend::SlideDelayMs(
        AppSettings().ReadInteger(OptionsSection, SlideDelayKey, DefaultSlideDelay)));
    Show();
    FManager = std::make_shared<TDirectXSlideShowCreatorManager>();
    CreatePanel();
    if (Panel())
        Panel()->SetPosition(this);
}

void TDirectShowForm::Show() {
    showFullScreen();
}

// Right after showFullScreen the widget may still report its former size, so in full screen the
// screen's size counts. Requests, animation frames and captions measure with this too, which keeps
// them in step.
QSize TDirectShowForm::FrameSize() const {
    if (isFullScreen() && screen())
        return screen()->geometry().size();
    return size();
}

// The first picture appears without a fade, from the image the viewer already holds. Without a
// viewer or an image the frame stays black.
void TDirectShowForm::Start() {
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    QImage bitmap = viewer ? viewer->GetCurrentImage() : QImage();
    ShowMouse();
    RestartTimer(&MouseTimer(), 0);
    const QSize size = FrameSize();
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    if (!bitmap.isNull()) {
        // A larger picture is shrunk, a smaller one keeps its size: 800 × 600 on a 1920 × 1080
        // screen is drawn at (560, 240).
        if (bitmap.width() > size.width() || bitmap.height() > size.height()) {
            int w = bitmap.width();
            int h = bitmap.height();
            ProportionalSize(size.width(), size.height(), w, h);
            QImage shrunk;
            DoResize(w, h, bitmap, shrunk);
            bitmap = shrunk;
        }
        QPainter painter(&frame);
        painter.drawImage((size.width() - bitmap.width()) / 2, (size.height() - bitmap.height()) / 2, bitmap);
    }
    // With one picture on both sides the blend shows it still, and the first real fade starts from
    // it, because NewImage moves FIncoming to FOutgoing.
    FOutgoing = frame;
    FIncoming = frame;
    if (viewer)
        ShowCaptionOf(viewer->GetCurrentIndex());
    BlendAndPaint(0);
    // The viewer's picture is one frame of an animation: its file is made again, to play.
    if (const TMediaItem* item = viewer ? viewer->GetImageByIndex(viewer->GetCurrentIndex()) : nullptr;
        item && IsAnimatedGraphicFile(item->FileName))
        PrepareImage(TPrepareKind::Now);
    PrepareImage(FBackward ? TPrepareKind::Backward : TPrepareKind::Forward);
    FDelayFirst = true;
    FDelayTimer.start();
}

// Takes a finished frame and fades to it. The caption comes from the list place noted under
// FCurrentSID when the frame was asked for. If a fade is still running, a new one starts with the
// former incoming frame as the outgoing one.
void TDirectShowForm::NewImage(const QImage& frame) {
    StopAnimation();
    ++FFramesTaken;
    for (const auto& [sid, position] : FPreparedPositions)
        if (IsEqualGUIDs(sid, FCurrentSID))
            ShowCaptionOf(position);
    FOutgoing = FIncoming;
    FIncoming = frame.convertToFormat(QImage::Format_RGB32);
    // Blend needs both frames in one size, so after a change of size the fade starts from black.
    if (FOutgoing.size() != FIncoming.size()) {
        FOutgoing = QImage(FIncoming.size(), QImage::Format_RGB32);
        FOutgoing.fill(Qt::black);
    }
    BeginFade();
}

// NewImage has to come first: it calls StopAnimation, which would drop a graphic stored before it.
// The first frame fades in like a still picture while the animation starts to run.
void TDirectShowForm::NewAnimatedImage(const QImage& frame, std::shared_ptr<TGraphic> graphic, int rotation) {
    NewImage(frame);
    if (!graphic)
        return;
    FAnimation = std::move(graphic);
    FAnimationRotation = rotation;
    FAnimationFrameIndex = -1;
    // A graphic that reports a width or height of 0 still gets a canvas of one pixel that way,
    // since a QImage without area is null.
    FAnimationFrame =
        QImage(std::max(1, FAnimation->Width()), std::max(1, FAnimation->Height()), QImage::Format_BGR888);
    FAnimationFrame.fill(Qt::black);
    FAnimationTimer.setInterval(1);
    FAnimationTimer.start();
}

void TDirectShowForm::StopAnimation() {
    FAnimationTimer.stop();
    FAnimation.reset();
}

// The timer stands still while a frame is drawn, so no tick comes due during the work.
void TDirectShowForm::AnimationTimerTimer() {
    if (!FAnimation)
        return;
    FAnimationTimer.stop();
    try {
        AnimateNextFrame(
            *FAnimation, FAnimationFrame, FAnimationFrameIndex, [this] { AnimationFrameReady(); },
            FAnimationTimer, 0x000000);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // Reached after a logged exception too, so one bad frame does not end the animation. A timer
    // that AnimateNextFrame has started is left as it is.
    if (FAnimation && !FAnimationTimer.isActive())
        FAnimationTimer.start();
}

void TDirectShowForm::AnimationFrameReady() {
    // A deep copy, so that fitting and turning the slide frame leaves the canvas as the next
    // animation frame expects it.
    QImage bitmap = FAnimationFrame.copy();
    const QSize size = FrameSize();
    FIncoming = MakeSlideFrame(bitmap, FAnimationRotation, size.width(), size.height());
    if (FOutgoing.size() != FIncoming.size()) {
        FOutgoing = QImage(FIncoming.size(), QImage::Format_RGB32);
        FOutgoing.fill(Qt::black);
    }
    // A fade under way blends the new frame at its next step.
    if (!FFadeTimer.isActive())
        BlendAndPaint(255);
}

void TDirectShowForm::ListChanged() {
    // What was made for the old neighbour of the shown picture is dropped, and the new one is made.
    FNextSID = GetGUID();
    // During a fade nothing is asked for here: FadeTimerTimer does it when the fade ends, under
    // the new FNextSID. FCurrentSID is kept, so a frame due for the current picture still matches.
    if (!FFadeTimer.isActive())
        PrepareImage(FBackward ? TPrepareKind::Backward : TPrepareKind::Forward);
}

// The delay timer rests during the fade, so the full delay counts from the fade's end.
void TDirectShowForm::BeginFade() {
    BlendAndPaint(0);
    FDelayTimer.stop();
    FFadeTimer.start();
    FPhase = 0;
    FAlpha = 0;
    FFadeSteps = SlideShowBlend::SlideSteps(
        AppSettings().ReadInteger(OptionsSection, SlideStepsKey, DefaultSlideSteps));
}

void TDirectShowForm::BlendAndPaint(uint8_t alpha) {
    SlideShowBlend::Blend(FOutgoing, FIncoming, alpha, FDisplay);
    update();
}

// Each tick adds one step of phase. With 25 steps, tick 25 reaches pi/2 and paints alpha 255; tick
// 26 passes it and ends the fade, about 260 ms after the start. In a hidden window the phase
// stands still while the timer runs on, so the fade resumes once the window is visible. FFadeSteps
// is at least 1 through its clamp.
void TDirectShowForm::FadeTimerTimer() {
    if (!isVisible())
        return;
    FPhase += HalfPi / FFadeSteps;
    FAlpha = SlideShowBlend::FadeAlpha(FPhase);
    // Without the slack, a sum that rounding pushed just above pi/2 would end the fade before the
    // incoming frame was painted in full.
    if (FPhase <= HalfPi + PhaseSlack) {
        BlendAndPaint(FAlpha);
        return;
    }
    FFadeTimer.stop();
    PrepareImage(FBackward ? TPrepareKind::Backward : TPrepareKind::Forward);
    if (!FPaused)
        FDelayTimer.start();
}

void TDirectShowForm::DelayTimerTimer() {
    FDelayTimer.stop();
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    if (!viewer)
        return;
    // The first tick steps the index itself and makes the neighbour that Start asked for the
    // current picture. It requests nothing further, as the end of the coming fade does that.
    if (FDelayFirst) {
        FDelayFirst = false;
        viewer->SetCurrentIndex(Wrapped(viewer->GetCurrentIndex() + 1, viewer->GetImagesCount()));
        RotateIds();
        return;
    }
    viewer->NextImage();
}

// Replacing both identifiers disowns every frame still being made, which is what a change of
// direction needs.
void TDirectShowForm::NewIds() {
    FCurrentSID = GetGUID();
    FNextSID = GetGUID();
}

// The frame asked for as the next one becomes the current one without being made again.
void TDirectShowForm::RotateIds() {
    FCurrentSID = FNextSID;
    FNextSID = GetGUID();
}

bool TDirectShowForm::IsCurrentOrNextId(const TGUID& id) const {
    return IsEqualGUIDs(id, FCurrentSID) || IsEqualGUIDs(id, FNextSID);
}

bool TDirectShowForm::IsCurrentId(const TGUID& id) const {
    return IsEqualGUIDs(id, FCurrentSID);
}

// Now asks for the picture at the viewer's index under FCurrentSID; the other kinds ask for a
// neighbour under FNextSID. The ends of the list join, so in a list of one picture the neighbour
// is the picture itself.
void TDirectShowForm::PrepareImage(TPrepareKind kind) {
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    if (!viewer || !FManager)
        return;
    const int count = viewer->GetImagesCount();
    if (count <= 0)
        return;
    int position = viewer->GetCurrentIndex();
    if (kind == TPrepareKind::Forward)
        position = Wrapped(position + 1, count);
    else if (kind == TPrepareKind::Backward)
        position = Wrapped(position - 1, count);
    const TMediaItem* item = viewer->GetImageByIndex(position);
    if (!item)
        return;
    TDirectXSlideShowCreatorInfo info;
    info.FileName = item->FileName;
    info.Rotation = item->Rotation;
    info.SID = kind == TPrepareKind::Now ? FCurrentSID : FNextSID;
    constexpr std::size_t KeptPositions = 4;
    // Entries are in order of request, so the oldest goes first. NewImage looks up the caption's
    // place here.
    if (FPreparedPositions.size() >= KeptPositions)
        FPreparedPositions.erase(FPreparedPositions.begin());
    FPreparedPositions.emplace_back(info.SID, position);
    info.Manager = FManager;
    info.Form = this;
    info.Target = this;
    const QSize size = FrameSize();
    TDirectXSlideShowCreator::Start(info, size.width(), size.height());
}

void TDirectShowForm::ShowCaptionOf(int position) {
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    const TMediaItem* item = viewer ? viewer->GetImageByIndex(position) : nullptr;
    if (!item)
        return;
    const QString view = L(QStringLiteral("Slide show"));
    const QString name = QFileInfo(item->FileName).fileName();
    const int count = viewer->GetImagesCount();
    // Rotations 1 and 3 swap the sides. A 4000 × 3000 picture so turned measures 3000 × 4000, and
    // on a 1920 × 1080 screen its factor is min(1, 0.64, 0.27) = 0.27.
    const bool across = (item->Rotation & 7) == 1 || (item->Rotation & 7) == 3;
    const QSize real = across ? QSize(item->Height, item->Width) : QSize(item->Width, item->Height);
    // Without known dimensions there is no factor to compute, and the division below would be by
    // zero.
    if (real.isEmpty()) {
        setWindowTitle(ViewerLoadingCaption(view, name, position + 1, count));
        return;
    }
    // Frames shrink a picture to the screen, never enlarge it.
    const QSize frame = FrameSize();
    const double factor =
        std::min({1.0, double(frame.width()) / real.width(), double(frame.height()) / real.height()});
    setWindowTitle(
        ViewerCaption(view, name, QSize(item->Width, item->Height), factor, position + 1, count, {}, {}));
}

// Going forward, the next picture has been asked for already, so the identifiers move up and the
// one after it is requested. After going backward, FNextSID belongs to the picture on the other
// side, so both identifiers are renewed and the new current picture is requested itself.
void TDirectShowForm::Next() {
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    if (!viewer)
        return;
    viewer->SetCurrentIndex(Wrapped(viewer->GetCurrentIndex() + 1, viewer->GetImagesCount()));
    if (FBackward) {
        NewIds();
        FBackward = false;
        PrepareImage(TPrepareKind::Now);
    } else {
        // Has to precede PrepareImage, which files its request under the FNextSID it finds.
        RotateIds();
        PrepareImage(TPrepareKind::Forward);
    }
}

// The mirror of Next: here the prepared neighbour is of use when the show was already going
// backward.
void TDirectShowForm::Previous() {
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    if (!viewer)
        return;
    viewer->SetCurrentIndex(Wrapped(viewer->GetCurrentIndex() - 1, viewer->GetImagesCount()));
    if (FBackward) {
        RotateIds();
        PrepareImage(TPrepareKind::Backward);
    } else {
        NewIds();
        FBackward = true;
        PrepareImage(TPrepareKind::Now);
    }
}

// A fade under way still runs to its end; FPaused then keeps FadeTimerTimer from restarting the
// delay.
void TDirectShowForm::Pause() {
    FDelayTimer.stop();
    FPaused = true;
    if (Panel())
        Panel()->ShowPaused();
}

// Steps at once instead of waiting out a delay. The delay timer is started again by the end of the
// fade, which finds FPaused cleared.
void TDirectShowForm::Play() {
    Next();
    FPaused = false;
    if (Panel())
        Panel()->ShowPlaying();
}

void TDirectShowForm::DisableNavigation() {
    if (Panel())
        Panel()->SetButtonsEnabled(false);
}

void TDirectShowForm::EnableNavigation() {
    if (Panel())
        Panel()->SetButtonsEnabled(true);
}

void TDirectShowForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FDisplay.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, FDisplay);
}

// The show is paused before the step, so the delay timer does not move on from the picture the
// user chose. False leaves the key to the caller.
bool TDirectShowForm::KeyDown(IViewerForm& viewer, int key) {
    switch (key) {
    case Qt::Key_Left:
        viewer.PauseShow();
        viewer.PreviousImage();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Space:
        viewer.PauseShow();
        viewer.NextImage();
        return true;
    case Qt::Key_Escape:
        viewer.ExitView();
        return true;
    default:
        return false;
    }
}

void TDirectShowForm::Wheel(IViewerForm& viewer, int delta) {
    viewer.PauseShow();
    if (delta > 0)
        viewer.PreviousImage();
    else
        viewer.NextImage();
}

void TDirectShowForm::Click(IViewerForm& viewer) {
    viewer.PauseShow();
    viewer.NextImage();
}

bool TDirectShowForm::PointerMayHide() {
    // A pointer on another monitor stays; hiding it here also gives the window the keys.
    if (!frameGeometry().contains(QCursor::pos()))
        return false;
    setFocus();
    return true;
}
