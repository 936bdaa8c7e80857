/*
 * Runs the preview window from fade-in to release. Execute takes over the picture and item, builds
 * FShownBitmap, sizes and places the window and starts the show timer; DrawHint composes plate,
 * picture and text in FCanvas and shows it at the current FAlpha. Closing goes through closeEvent,
 * which refuses the first close of a visible window and starts the hide timer; that timer closes
 * again with FFadeFinished set, while CloseNow sets the flag itself and skips the fade. FClosing,
 * FFadeFinished and FReleased mark how far this has gone, and Release comes last.
 */
#include "UnitImHint.h"

#include "UnitHintCeator.h"
#include "Zarvik.Graphics.Utils.h"
#include "uBitmapResample.h"
#include "uDBContext.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDragImages.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uPictureConversion.h"
#include "uSettingsRepository.h"
#include "uSplashWindow.h"
#include "uTextFormats.h"
#include "uThemesUtils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QString FileSizeText = QStringLiteral("File size: %s");
const QString ImageSizeText = QStringLiteral("Image size: %d x %d");
constexpr int FadeStep = 40;
// 255 less one FadeStep, so a step from below the limit cannot pass 255: 214 + 40 = 254.
constexpr int FadeInLimit = 215;
constexpr uint8_t PlateAlpha = 220;
constexpr int PlateRadius = 8;
constexpr int DefaultThumbnailSize = 200;

// A function-local static exists from the first call on, so a menu can be installed at any point
// of the start-up.
std::shared_ptr<IHintItemMenu>& TheHintItemMenu() {
    static std::shared_ptr<IHintItemMenu> menu;
    return menu;
}

TAnimateNextFrame& TheAnimateNextFrame() {
    static TAnimateNextFrame animate;
    return animate;
}

QRect ScreenAt(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    // A point between or beyond the monitors belongs to no screen; the primary one stands in, and
    // without any screen the result is an empty rectangle.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// The thumbnail size of the current collection; the default without one.
int CollectionThumbnailSize() {
    try {
        if (const std::shared_ptr<IDBContext> context = CurrentCollectionContext())
            if (const auto settings = context->SettingsRepository()->Get())
                return settings->ThumbnailSize;
    } catch (const std::exception& e) {
        // A failed settings read only costs the drag image its configured size; the default is
        // used and the drag goes on.
        EventLogException(e);
    }
    return DefaultThumbnailSize;
}

TFont HintFont(const QFont& font, TColor color) {
    TFont result;
    result.Font = font;
    result.Color = color;
    return result;
}

} // namespace

void SetHintItemMenu(std::shared_ptr<IHintItemMenu> menu) {
    TheHintItemMenu() = std::move(menu);
}

std::shared_ptr<IHintItemMenu> HintItemMenu() {
    return TheHintItemMenu();
}

void SetAnimateNextFrame(TAnimateNextFrame animate) {
    TheAnimateNextFrame() = std::move(animate);
}

const TAnimateNextFrame& AnimateNextFrameHook() {
    return TheAnimateNextFrame();
}

TImHint::TImHint() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, moves arrive only while a button is held, and plain hovering would never
    // set FMouseMovedOverWindow.
    setMouseTracking(true);
    auto makeTimer = [this](const QString& name, int interval, void (TImHint::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, handler);
        return timer;
    };
    FTimerShow = makeTimer(TimerShowName, 25, &TImHint::TimerShowTimer);
    FTimerHide = makeTimer(TimerHideName, 25, &TImHint::TimerHideTimer);
    FTimerHintCheck = makeTimer(TimerHintCheckName, 50, &TImHint::TimerHintCheckTimer);
    FImageFrameTimer = makeTimer(ImageFrameTimerName, 100, &TImHint::ImageFrameTimerTimer);
    // FClosing starts out true, so a tick before Execute just stops this timer; Execute starts it
    // again.
    FTimerHintCheck->start();
}

TImHint::~TImHint() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // Covers a window deleted without closing; after Release there is nothing left to remove.
    HintManager().UnregisterHint(this);
}

void TImHint::FormCreate() {
    QFont hintFont = font();
    // Set before Execute measures the title and lines, since the window's size follows from this
    // font.
    hintFont.setPointSize(8);
    setFont(hintFont);
    HintManager().RegisterHint(this);
    // Escape anywhere in the program closes the preview.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TImHint::ApplicationStateChanged);
}

bool TImHint::Execute(TDBForm* owner, std::unique_ptr<TGraphic> picture, THintCheckFunction check,
                      const QPoint& screenPoint, std::unique_ptr<TMediaItem> item, int fullHeight,
                      int fullWidth) {
    // Taken over before the tests, so a refused picture is freed with the window. The tests run
    // left to right: the check sees the item only once it is known to exist.
    FPicture = std::move(picture);
    if (!owner || !item || !FPicture || FPicture->Empty() || !GOM().IsObj(owner) ||
        (check && !check(*item))) {
        Release();
        return false;
    }
    FImageFrameTimer->stop();
    FTimerShow->stop();
    FTimerHide->stop();
    FTimerHintCheck->start();
    FDragAllowed = true;
    FItem = std::move(item);
    FOwner = owner;
    FCheck = std::move(check);
    FFullWidth = fullWidth;
    FFullHeight = fullHeight;

    const bool animated = IsAnimatedGraphic(FPicture.get());
    const QSize size = HintPictureSize(FPicture->Width(), FPicture->Height(), animated, FItem->Rotation);
    const TColor panel = Theme().GetPanelColor();
    // The frame buffer keeps the picture's own unrotated size; FShownBitmap has the size shown in
    // the window.
    FFrameBuffer = QImage(FPicture->Width(), FPicture->Height(), QImage::Format_BGR888);
    FillBitmapColor(FFrameBuffer, panel);
    if (animated) {
        // -1 means no frame drawn yet, which lets the direct call below pass the closing guard in
        // ImageFrameTimerTimer.
        FFrameIndex = -1;
        FShownBitmap = QImage(size, QImage::Format_BGR888);
        FImageFrameTimer->setInterval(1);
        FImageFrameTimer->start();
        ImageFrameTimerTimer();
    } else {
        QImage still;
        AssignGraphic(still, *FPicture);
        if (still.size() != size) {
            QImage shrunk(size, still.format());
            DoResize(size.width(), size.height(), still, shrunk);
            still = std::move(shrunk);
        }
        FShownBitmap = std::move(still);
    }

    const int clientWidth = HintClientWidth(size.width());
    const QFontMetrics metrics(font());
    // The title wraps at clientWidth - 10, the width DrawHint also uses as right - 5. For a client
    // 200 wide both give 190; if they differed, the reserved height would no longer fit the drawn
    // title.
    const QRect titleRect(5, size.height() + 20, clientWidth - 10, 205 - size.height() - 20);
    const int titleHeight =
        metrics.boundingRect(QRect(0, 0, titleRect.width(), 100000), Qt::TextWordWrap, HintTitle(*FItem))
            .height();
    const int lineHeight = metrics.boundingRect(QStringLiteral("Iy")).height();
    const QSize client(clientWidth, HintClientHeight(size.height(), titleHeight, lineHeight));

    const QRect ownerMonitor = owner->screen() ? owner->screen()->geometry() : QRect();
    const QPoint position = HintWindowPosition(screenPoint, client, ScreenAt(screenPoint), ownerMonitor);

    FAlpha = 0;
    FTimerShow->start();
    FClosing = false;
    // DrawHint makes its canvas from width() and height(), so the new size must be set first.
    resize(client);
    move(position);
    DrawHintAttributes(FShownBitmap, size.width(), size.height(), *FItem);
    DrawHint();
    // A stored thumbnail's preview takes the focus; a file's leaves it where it is.
    const bool activate = FItem->IsInMemoryImage();
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    if (activate)
        activateWindow();
    return true;
}

void TImHint::DrawHintAttributes(QImage& bitmap, int width, int height, const TMediaItem& item) {
    for (const THintMark& mark : HintMarks(width, height, item)) {
        TIconEx* icon = Icons().IconsExByIndex(mark.IconIndex);
        // A mark without a usable icon is left out and the others are still drawn.
        if (!icon || icon->Icon().Empty())
            continue;
        if (mark.Grey)
            icon->GetGrayIcon().DoDraw(mark.X, mark.Y, bitmap);
        else
            icon->Icon().DoDraw(mark.X, mark.Y, bitmap);
    }
}

void TImHint::DrawHint() {
    if (!FItem)
        return;
    const QString title = HintTitle(*FItem);
    const QString fileSize = FormatStrings(L(FileSizeText), {SizeInText(FItem->FileSize)});
    const QString imageSize = FormatIntegers(L(ImageSizeText), {FFullWidth, FFullHeight});

    // The whole canvas is rebuilt on each call, so a fade step differs only in the FAlpha passed
    // at the end.
    FCanvas = QImage(width(), height(), QImage::Format_ARGB32);
    FCanvas.fill(Qt::transparent);
    const TDatabaseTheme& theme = Theme();
    DrawRoundRectTransparent(FCanvas, FCanvas.rect(), theme.GetGradientFromColor(),
                             theme.GetGradientToColor(), theme.GetHighlightColor(), PlateRadius, PlateAlpha);
    // The text colour of the plate: the style's, or the window text colour without one.
    const TFont textFont = HintFont(font(), theme.GetGradientTextColor());

    QImage shadowed;
    DrawShadowToImage(shadowed, FShownBitmap);
    DrawImage32To32Blend(FCanvas, shadowed, 5, 5);

    const int right = width() - 5;
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.boundingRect(QStringLiteral("Iy")).height();
    // Five pixels above the picture and five below it. With a shadowed picture 120 high the title
    // starts at 130; a title 26 high puts the file size at 161, and a line height of 12 puts the
    // image size at 178.
    int top = shadowed.height() + 10;
    const int titleHeight =
        metrics.boundingRect(QRect(0, 0, right - 5, 100000), Qt::TextWordWrap, title).height();
    DrawText32Bit(FCanvas, title, textFont, QRect(5, top, right - 5, titleHeight),
                  DT_WORDBREAK | DT_NOPREFIX);
    top += titleHeight + 5;
    DrawText32Bit(FCanvas, fileSize, textFont, QRect(5, top, right - 5, lineHeight), DT_NOPREFIX);
    top += lineHeight + 5;
    DrawText32Bit(FCanvas, imageSize, textFont, QRect(5, top, right - 5, lineHeight), DT_NOPREFIX);

    // The drawing above works on plain ARGB; a layered window takes premultiplied colours, hence
    // the conversion.
    RenderToLayeredWindow(this, FCanvas.convertToFormat(QImage::Format_ARGB32_Premultiplied), FAlpha, true);
}

void TImHint::TimerShowTimer() {
    // The values run 40, 80, 120, 160, 200, 240 and then 255, so the fade-in takes seven ticks of
    // 25 ms.
    if (FAlpha < FadeInLimit) {
        FAlpha += FadeStep;
    } else {
        FAlpha = 255;
        FTimerShow->stop();
    }
    DrawHint();
}

void TImHint::TimerHideTimer() {
    // Both timers change FAlpha, so the fade-in must not run against the fade-out.
    FTimerShow->stop();
    // From 255 the values run 215, 175, 135, 95, 55, 15 and then 0, the clamp catching the last
    // step.
    FAlpha = std::max(0, FAlpha - FadeStep);
    if (FAlpha > 0) {
        DrawHint();
        return;
    }
    if (FPopupActive) {
        // The item menu still runs on this window; the close waits for it.
        DrawHint();
        // FTimerHide keeps running on this path, so a later tick finishes the close once the menu
        // has returned.
        hide();
        return;
    }
    FTimerHide->stop();
    // Must be set before close(): FClosing is already true, and closeEvent would otherwise ignore
    // the call as a repeat.
    FFadeFinished = true;
    DrawHint();
    close();
}

void TImHint::TimerHintCheckTimer() {
    if (FClosing) {
        FTimerHintCheck->stop();
        return;
    }
    // The mouse must have been over the window once; otherwise a preview opened beside the cursor
    // would fade out on the first tick.
    if (FMouseMovedOverWindow && CursorOutside()) {
        FMouseMovedOverWindow = false;
        StartFadeOut();
    }
}

void TImHint::ImageFrameTimerTimer() {
    if (FReleased || !FPicture || !FItem)
        return;
    // Execute draws the first frame before the window is shown, closing flag still set.
    if (FClosing && FFrameIndex >= 0)
        return;
    const TColor panel = Theme().GetPanelColor();
    if (const TAnimateNextFrame& animate = AnimateNextFrameHook()) {
        // The frame-ready callback is empty because the code below paints the new frame as soon as
        // the stepper returns.
        animate(
            *FPicture, FFrameBuffer, FFrameIndex, [] {}, *FImageFrameTimer, panel);
    } else {
        // Without the viewer's frame stepper the first frame stays.
        if (FFrameIndex < 0) {
            AssignGraphicWithBackground(*FPicture, FFrameBuffer, panel);
            FFrameIndex = 0;
        }
        FImageFrameTimer->stop();
    }
    FillBitmapColor(FShownBitmap, panel);
    const int w = FShownBitmap.width();
    const int h = FShownBitmap.height();
    // Only the low three bits select the turn. For 90 and 270 degrees the sides are passed
    // swapped, because FShownBitmap already has the turned shape: shown at 150 x 200, the frame is
    // drawn as 200 x 150. Other values draw it unturned.
    switch (FItem->Rotation & 7) {
    case 1:
        Zarvik::DrawRotatedImage90(0, 0, h, w, FFrameBuffer, FShownBitmap, panel);
        break;
    case 2:
        Zarvik::DrawRotatedImage180(0, 0, w, h, FFrameBuffer, FShownBitmap, panel);
        break;
    case 3:
        Zarvik::DrawRotatedImage270(0, 0, h, w, FFrameBuffer, FShownBitmap, panel);
        break;
    default:
        Zarvik::DrawRotatedImage0(0, 0, w, h, FFrameBuffer, FShownBitmap, panel);
        break;
    }
    // The fill above wiped the marks, so they are drawn again for each frame.
    DrawHintAttributes(FShownBitmap, w, h, *FItem);
    // On the first call, from Execute, the window is still hidden and not yet sized; Execute
    // paints it afterwards.
    if (isVisible())
        DrawHint();
}

void TImHint::StartFadeOut() {
    // The fade comes from closeEvent, which refuses this close while FAlpha is above 0. A window
    // still at alpha 0 closes at once.
    close();
}

void TImHint::CloseNow() {
    if (FReleased)
        return;
    FTimerShow->stop();
    FTimerHide->stop();
    FAlpha = 0;
    // With this set closeEvent skips its fade branch, even when a fade-out is already running.
    FFadeFinished = true;
    close();
}

void TImHint::Release() {
    if (FReleased)
        return;
    // Set first, so later calls return early and closeEvent accepts at once.
    FReleased = true;
    FTimerShow->stop();
    FTimerHide->stop();
    FTimerHintCheck->stop();
    FImageFrameTimer->stop();
    HintManager().UnregisterHint(this);
    hide();
    // Release often runs inside the window's own event or timer handlers, so the object must live
    // until control is back in the event loop.
    deleteLater();
}

bool TImHint::CursorOutside() const {
    return !QRect(pos(), size()).contains(QCursor::pos());
}

void TImHint::ApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && !FClosing)
        StartFadeOut();
}

// FPopupActive keeps the window alive when its own item menu takes the activation.
bool TImHint::event(QEvent* event) {
    // The preview that took the focus goes as soon as it loses it.
    if (event->type() == QEvent::WindowDeactivate && !FClosing && !FPopupActive)
        CloseNow();
    return TDBForm::event(event);
}

void TImHint::closeEvent(QCloseEvent* event) {
    if (FReleased) {
        event->accept();
        return;
    }
    if (!FFadeFinished) {
        // The first close of a visible window is turned into a fade-out; further closes during the
        // fade are ignored. At alpha 0 there is nothing to fade and the close goes through.
        event->ignore();
        if (FClosing)
            return;
        FTimerHintCheck->stop();
        FClosing = true;
        if (FAlpha > 0) {
            FTimerShow->stop();
            FTimerHide->start();
            return;
        }
        FFadeFinished = true;
    }
    FClosing = true;
    HintManager().UnregisterHint(this);
    // The owner may have gone during the fade. Only one that stays on top is given the activation
    // back.
    if (!FOwner.isNull() && GOM().IsObj(FOwner.data()) &&
        FOwner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        FOwner->activateWindow();
    // The pixels are freed here because the window itself is deleted only later.
    FShownBitmap = QImage();
    FFrameBuffer = QImage();
    FImageFrameTimer->stop();
    TDBForm::closeEvent(event);
    Release();
}

bool TImHint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !FClosing && !FReleased &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        CloseNow();
    // Escape is not swallowed here; the base class decides whether it travels on.
    return TDBForm::eventFilter(watched, event);
}

void TImHint::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The application filter may have handled this same key already; CloseNow then returns on
        // FReleased.
        CloseNow();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TImHint::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        FPressPoint = event->position().toPoint();
    }
    TDBForm::mousePressEvent(event);
}

void TImHint::mouseMoveEvent(QMouseEvent* event) {
    // Arms the cursor check in TimerHintCheckTimer.
    FMouseMovedOverWindow = true;
    if (FPressed && FDragAllowed && event->buttons().testFlag(Qt::LeftButton) &&
        (event->position().toPoint() - FPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag, so a later button release does not count as a click and close
        // the preview.
        FPressed = false;
        StartDrag();
        return;
    }
    TDBForm::mouseMoveEvent(event);
}

void TImHint::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = FPressed && event->button() == Qt::LeftButton;
    FPressed = false;
    if (click) {
        StartFadeOut();
        return;
    }
    TDBForm::mouseReleaseEvent(event);
}

void TImHint::StartDrag() {
    // A stored image has no file to hand over.
    if (!FItem || FItem->IsInMemoryImage())
        return;
    // The drag runs its own event loop, in which the window can close and be deleted.
    QPointer<TImHint> self(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(FItem->FileName)});
    int width = FShownBitmap.width();
    int height = FShownBitmap.height();
    const int thumbnail = CollectionThumbnailSize();
    ProportionalSize(thumbnail, thumbnail, width, height);
    // A very narrow picture can scale to a side of 0, and a QImage needs at least one pixel each
    // way.
    QImage small(std::max(width, 1), std::max(height, 1), FShownBitmap.format());
    DoResize(width, height, FShownBitmap, small);
    QImage dragImage;
    CreateDragImage(small, dragImage, HintFont(font(), Theme().GetGradientTextColor()),
                    QFileInfo(FItem->FileName).fileName());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!dragImage.isNull())
        drag->setPixmap(QPixmap::fromImage(dragImage));
    // Copy is the only action offered, so a drop target is not invited to move the file.
    drag->exec(Qt::CopyAction);
    if (self)
        FTimerHintCheck->start();
}

void TImHint::contextMenuEvent(QContextMenuEvent* event) {
    const std::shared_ptr<IHintItemMenu> menu = HintItemMenu();
    if (!menu || !FItem)
        return;
    QPointer<TImHint> self(this);
    // The cursor will leave the window for the menu, which this timer would take as a reason to
    // close.
    FTimerHintCheck->stop();
    TMediaItemCollection items;
    // The menu gets a copy, so the window's own item stays unselected and the menu's data does not
    // depend on the window.
    std::unique_ptr<TMediaItem> copy = FItem->Copy();
    copy->Selected = true;
    items.Add(std::move(copy));
    FPopupActive = true;
    menu->Execute(items, event->globalPos());
    // The window may have been deleted while the menu was open, so no member may be touched before
    // this test.
    if (!self)
        return;
    // Cleared before the fade-out, which could not finish in TimerHideTimer otherwise.
    FPopupActive = false;
    if (!FClosing)
        StartFadeOut();
    // The window is on its way out, so a mouse move during the fade must not start a drag.
    FDragAllowed = false;
}

void TImHint::leaveEvent(QEvent* event) {
    // A leave event can arrive with the cursor still inside the bounds, so the position decides.
    // While the item menu is open this may start the fade, and TimerHideTimer holds back the final
    // close.
    if (CursorOutside() && !FClosing)
        StartFadeOut();
    TDBForm::leaveEvent(event);
}
