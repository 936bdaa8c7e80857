/*
 * Draws one still picture or animation with zoom, scroll bars, information band and faces. The
 * setters store the decoded picture in FSource, AlignScrollBars fits the bars to it, and Redraw
 * composes everything in FImageBuffer; painting merely copies the finished image. Animation frames
 * take the same path, since the frame timer puts each turned frame into FSource. When a sharper or
 * changed picture is needed, RequestReload asks the viewer, and the answer comes back through a
 * setter. Mouse and face work is passed to FFaceLayer, which calls back through the face methods
 * here.
 */
#include "uImageViewerControl.h"

#include "uImageViewCount.h"

#include "Zarvik.Controls.WebLink.h"
#include "uAnimationHelper.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBForm.h"
#include "uDBManager.h"
#include "uDBPopupMenu.h"
#include "uDevicePaths.h"
#include "uExifInfo.h"
#include "uExplorerManager.h"
#include "uFaceDetection.h"
#include "uFaceLayer.h"
#include "uFormatEx.h"
#include "uImageZoomHelper.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Graphics.Utils.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString SettingsSection = QStringLiteral("Viewer");
const QString DisplayInfoKey = QStringLiteral("DisplayInfo");
const QString BandFontFamily = QStringLiteral("MyriadPro-Regular");
constexpr int SignSize = 32;
constexpr int SignFillPercent = 60;
// How long a picture must stay up before its view is queued.
constexpr int ViewIntervalMs = 1000;
constexpr int TextWidthLimit = 300;
// Below this scale the quicker stretch replaces the bilinear one: 0.3 is drawn fast, 0.4 already
// bilinear.
constexpr double BilinearFrom = 0.4;
constexpr int BandFontPoints = 10;
constexpr uint8_t BandStartStrength = 200;

QSize DesktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The fixed size stands in when the platform reports no screen, so reload requests still carry
    // a usable size.
    return screen ? screen->size() : QSize(1024, 768);
}

QFont BandFont() {
    QFont font = QGuiApplication::font();
    if (!FolderView() && QFontDatabase::families().contains(BandFontFamily))
        font = QFont(BandFontFamily);
    font.setPointSize(BandFontPoints);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

TImageViewerControl::TImageViewerControl(QWidget* parent)
    : TBaseWinControl(parent), FItem(std::make_unique<TMediaItem>()),
      FFaceLayer(std::make_unique<TFaceLayer>(*this, TFaceLayerOptions{.AutoHidePanelItem = true,
                                                                       .RightButtonStopsSelection = true,
                                                                       .ClickOpensMenu = true})) {
    // Tells Qt not to clear the background before painting, which works because the buffer covers
    // the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Faces light up under the mouse without a button held.
    setMouseTracking(true);
    FShowInfo = AppSettings().ReadBool(SettingsSection, DisplayInfoKey, false);

    // The bars come first: drawing the loading sign renders this control, which sends it its resize.
    FHorizontal = new QScrollBar(Qt::Horizontal, this);
    FHorizontal->setObjectName(HorizontalBarName);
    FHorizontal->hide();
    FVertical = new QScrollBar(Qt::Vertical, this);
    FVertical->setObjectName(VerticalBarName);
    FVertical->hide();

    FLoadingSign = new Zarvik::TLoadingSign(this);
    FLoadingSign->setObjectName(LoadingSignName);
    FLoadingSign->resize(SignSize, SignSize);
    FLoadingSign->SetFillPercent(SignFillPercent);
    FLoadingSign->SetActive(true);
    FLoadingSign->SetGetBackGround([this](QObject* sender, int x, int y, int w, int h, QImage& bitmap) {
        SignBackground(sender, x, y, w, h, bitmap);
    });
    FLoadingSign->hide();

    connect(FHorizontal, &QScrollBar::valueChanged, this, &TImageViewerControl::ScrollBarChanged);
    connect(FVertical, &QScrollBar::valueChanged, this, &TImageViewerControl::ScrollBarChanged);

    FFrameTimer.setObjectName(FrameTimerName);
    // The timer is a member and a child at once. Members are destroyed before the QObject base
    // deletes its children, and a destroyed child leaves that list, so it is not deleted twice.
    FFrameTimer.setParent(this);
    connect(&FFrameTimer, &QTimer::timeout, this, &TImageViewerControl::FrameTimerTimer);
    FViewTimer.setObjectName(ViewTimerName);
    FViewTimer.setParent(this);
    // The timer repeats by nature; ViewTimerTimer stops it on the first tick, so one display gives
    // one view.
    FViewTimer.setInterval(ViewIntervalMs);
    connect(&FViewTimer, &QTimer::timeout, this, &TImageViewerControl::ViewTimerTimer);

    FContext = CurrentCollectionContext();
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TImageViewerControl::CollectionChanged));
}

TImageViewerControl::~TImageViewerControl() {
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TImageViewerControl::CollectionChanged));
    // The timers are members: keep them from firing into a half-destroyed control.
    FFrameTimer.stop();
    FViewTimer.stop();
}

void TImageViewerControl::SetOwnerForm(TDBForm* owner) {
    FOwner = owner;
}

bool TImageViewerControl::CanRotate() {
    return FormInterfaces().IsRegistered<IBatchProcessingForm>();
}

void TImageViewerControl::SetStaticImage(const TMediaItem& item, QImage bitmap, int realWidth, int realHeight,
                                         int rotation, double scale, std::shared_ptr<IExifInfo> exif) {
    // Redraw prefers text to the picture, so an old message has to go first.
    FText.clear();
    FItem = item.Copy();
    FExif = std::move(exif);
    FScale = scale;
    FRealWidth = realWidth;
    FRealHeight = realHeight;
    // Ends a running animation, whose next frame would otherwise overwrite FSource.
    FAnimated.reset();
    FFrameTimer.stop();
    FSource = std::move(bitmap);
    // FImageBuffer has this 24-bit format too, and the stretch helpers work between the two
    // images.
    if (!FSource.isNull() && FSource.format() != QImage::Format_BGR888)
        FSource = FSource.convertToFormat(QImage::Format_BGR888);
    // Remembers how large the decode is; resizeEvent compares it with the size the window needs.
    FLoadedSize = FSource.size();
    // An item with a record keeps the rotation stored there; the loader's value is taken just for
    // files without one.
    if (FItem->ID == 0)
        FItem->Rotation = rotation;
    FIsStatic = true;
    FImageAssigned = true;
    if (!FZoomed)
        unsetCursor();
    // From here the order matters: the bars are computed from the new FSource, and StopLoading
    // must precede Redraw, because a zoomed picture is drawn fitted while FLoading is set.
    AlignScrollBars();
    ClearFaces(false, false);
    StopLoading();
    Redraw();
    // Starting a running timer restarts it, so each new picture has to stay for the full interval.
    FViewTimer.start();
}

void TImageViewerControl::SetAnimatedImage(const TMediaItem& item, std::unique_ptr<TGraphic> picture,
                                           int realWidth, int realHeight, int rotation, double scale,
                                           std::shared_ptr<IExifInfo> exif) {
    FText.clear();
    FItem = item.Copy();
    FExif = std::move(exif);
    FScale = scale;
    FRealWidth = realWidth;
    FRealHeight = realHeight;
    if (FItem->ID == 0)
        FItem->Rotation = rotation;
    FAnimated = std::move(picture);
    FLoadedSize = FAnimated ? QSize(FAnimated->Width(), FAnimated->Height()) : QSize();
    FIsStatic = false;
    FImageAssigned = FAnimated != nullptr;
    // Animations always start fitted; un-zoom before aligning, or the bars of the old zoom would stay.
    FZoomed = false;
    unsetCursor();
    AlignScrollBars();
    // No frame has been shown yet. FSource keeps the previous picture until FrameReady delivers
    // the first frame, which is why there is no Redraw here.
    FFrameIndex = -1;
    FHasTransparentFrames = FAnimated && HasTransparentFrame(*FAnimated);
    // A null picture leaves FLoadedSize at -1 x -1; the lower bound of 1 still gives a valid
    // canvas.
    FFrameCanvas =
        QImage(std::max(1, FLoadedSize.width()), std::max(1, FLoadedSize.height()), QImage::Format_BGR888);
    FillBitmapColor(FFrameCanvas, Theme().GetPanelColor());
    // Brings the first frame almost at once, but through the event loop, after this method has
    // finished.
    FFrameTimer.setInterval(1);
    FFrameTimer.start();
    ClearFaces(true, false);
    StopLoading();
    FViewTimer.start();
}

void TImageViewerControl::FrameTimerTimer() {
    if (!FImageAssigned || FIsStatic || !FAnimated)
        return;
    AnimateNextFrame(
        *FAnimated, FFrameCanvas, FFrameIndex, [this] { FrameReady(); }, FFrameTimer,
        Theme().GetPanelColor());
}

void TImageViewerControl::FrameReady() {
    // The low bits are the turn; 8 marks a turn read from the EXIF.
    const int code = FItem->Rotation & 7;
    // A rotation of 9 gives 9 & 7 = 1, a single quarter turn. Codes 4 to 7 are no plain turn, and
    // such a frame is not shown.
    if (code > 3)
        return;
    // A copy is turned because the next frame is built on FFrameCanvas, which has to stay
    // unturned.
    QImage turned = FFrameCanvas.copy();
    ApplyRotate(turned, code);
    FSource = std::move(turned);
    Redraw();
}

void TImageViewerControl::ViewTimerTimer() {
    FViewTimer.stop();
    // Items without a record have nothing to count on, and without a collection context there is
    // nowhere to write the view.
    if (FItem && FItem->ID != 0 && FContext)
        ImageViewCounter().AddView(FContext, FItem->ID);
}

void TImageViewerControl::LoadingFailed(const QString& error) {
    unsetCursor();
    FRealWidth = 0;
    FRealHeight = 0;
    FExif.reset();
    FItem->Rotation = 0;
    // FSource still holds the earlier pixels; this flag keeps Redraw and FaceSourceBitmap from
    // using them.
    FImageAssigned = false;
    FLoadingSign->hide();
    AlignScrollBars();
    ClearFaces(true, true);
    const QString name = QFileInfo(FItem->FileName).fileName();
    const QString scope = QStringLiteral("Errors");
    const QString message =
        error.isEmpty()
            ? FormatEx(TranslateText(QStringLiteral("Error loading image: {0}"), scope), {name})
            : FormatEx(TranslateText(QStringLiteral("Error loading image: {0}, {1}"), scope), {name, error});
    // Stores the message, hides the sign, clears the faces and redraws, so it comes once the item
    // and the flags are settled.
    SetText(message);
    update();
}

void TImageViewerControl::SetText(const QString& text) {
    FText = text;
    StopLoading();
    ClearFaces(true, true);
    Redraw();
}

void TImageViewerControl::SetFaceDetectionControls(QWidget* link, QWidget* sign, QWidget* toolbar) {
    // The filter leaves the old link before the new one is stored, so events of a link no longer
    // in use do not reach the face layer. A null link simply ends the watching.
    if (FFaceLink)
        FFaceLink->removeEventFilter(this);
    FFaceLink = link;
    if (link)
        link->installEventFilter(this);
    FFaceToolbar = toolbar;
    FFaceLayer->SetControls(dynamic_cast<Zarvik::TWebLink*>(link), sign);
}

void TImageViewerControl::UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) {
    FFaceLayer->UpdateFaces(fileName, faces);
}

bool TImageViewerControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FFaceLink.data())
        FFaceLayer->LinkEvent(event);
    // The face layer just observes the link's events; they still go their normal way.
    return TBaseWinControl::eventFilter(watched, event);
}

void TImageViewerControl::mousePressEvent(QMouseEvent* event) {
    TBaseWinControl::mousePressEvent(event);
    FPressPoint = event->position().toPoint();
    // Marks a possible click. It is withdrawn when the face layer takes the press or the pointer
    // moves too far before the release.
    FPressed = event->button() == Qt::LeftButton;
    if (FFaceLayer->MouseDown(event->button(), FPressPoint))
        FPressed = false;
}

void TImageViewerControl::mouseMoveEvent(QMouseEvent* event) {
    TBaseWinControl::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    // Small jitter is tolerated: a move of 1 and 1 adds up to 2 and stays a click, 2 and 1 adds up
    // to 3 and does not.
    if ((point - FPressPoint).manhattanLength() > 2)
        FPressed = false;
    FFaceLayer->MouseMove(point);
}

void TImageViewerControl::mouseReleaseEvent(QMouseEvent* event) {
    TBaseWinControl::mouseReleaseEvent(event);
    const bool click = FPressed && event->button() == Qt::LeftButton;
    FPressed = false;
    // The face layer gets the release first; when it uses it, for example to end a drag of its
    // own, no click follows.
    if (FFaceLayer->MouseUp(event->position().toPoint()))
        return;
    if (click)
        FFaceLayer->Click(event->position().toPoint());
}

const QImage& TImageViewerControl::FaceSourceBitmap() const {
    // Static, because the method returns a reference that must outlive the call.
    static const QImage none;
    return FImageAssigned ? FSource : none;
}

void TImageViewerControl::SetFaceCursor(bool cross) {
    if (cross)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

// Gives the toolbar's left edge in the coordinates of the link's parent, or nothing without a
// toolbar. With a shared parent, or no link, x() is already the answer. Otherwise both are
// measured from their window: a toolbar at 300 and a link parent at 50 give 250.
std::optional<int> TImageViewerControl::FaceToolbarLeft() const {
    if (!FFaceToolbar)
        return std::nullopt;
    QWidget* linkParent = FFaceLink ? FFaceLink->parentWidget() : nullptr;
    if (!linkParent || FFaceToolbar->parentWidget() == linkParent)
        return FFaceToolbar->x();
    return FFaceToolbar->mapTo(FFaceToolbar->window(), QPoint(0, 0)).x() -
           linkParent->mapTo(linkParent->window(), QPoint(0, 0)).x();
}

TDBForm* TImageViewerControl::FaceOwner() {
    return FOwner;
}

IExplorerForm* TImageViewerControl::FaceExplorer() {
    return dynamic_cast<IExplorerForm*>(FOwner.data());
}

// Faces are searched by the loader, so a new search means a new load. Over a message there is no
// picture to search.
void TImageViewerControl::ReloadFaces() {
    if (!FText.isEmpty())
        return;
    const QSize desktop = DesktopSize();
    RequestReload(desktop.width(), desktop.height());
}

void TImageViewerControl::FacesChanged(const QString& fileName, const TFaceDetectionResult* faces) {
    if (FFaceReceiver)
        FFaceReceiver->UpdateFaces(fileName, faces);
}

void TImageViewerControl::FaceSelectionStopped() {
    if (OnStopPersonSelection)
        OnStopPersonSelection(this);
}

void TImageViewerControl::StartLoading() {
    // A picture being replaced before its display time is up does not count as viewed.
    FViewTimer.stop();
    FLoading = true;
    FLoadingSign->RefreshBuffer();
    FLoadingSign->show();
    FLoadingSign->raise();
}

void TImageViewerControl::StopLoading() {
    FLoading = false;
    FLoadingSign->hide();
}

void TImageViewerControl::RequestReload(int width, int height) {
    if (FReloadRequest)
        FReloadRequest(this, *FItem, width, height);
}

void TImageViewerControl::ZoomIn() {
    ZoomBy(true);
}

void TImageViewerControl::ZoomOut() {
    ZoomBy(false);
}

// FScale above 1 means FSource is a reduced decode. The first step then just switches to zoomed
// mode and asks for the full size; FZoom stays as it is, and the setter draws the result. Later
// steps change the factor.
void TImageViewerControl::ZoomBy(bool zoomIn) {
    if (!FZoomed && FScale > 1) {
        // A reduced decode first becomes the full picture, shown at the current factor when it comes.
        FZoomed = true;
        // Set at request time, so resizeEvent already treats the full decode as loaded.
        FLoadedSize = QSize(FRealWidth, FRealHeight);
        RequestReload(FRealWidth, FRealHeight);
        return;
    }
    // NextZoom has to see whether the picture was zoomed before this step, so FZoomed is set
    // afterwards.
    FZoom = NextZoom(zoomIn, FZoomed, FZoom, QSize(FRealWidth, FRealHeight), size());
    FZoomed = true;
    AlignScrollBars();
    Redraw();
}

void TImageViewerControl::RotateCW() {
    Rotate(1);
}

void TImageViewerControl::RotateCCW() {
    // Codes count clockwise quarter turns, so three of them, 270 degrees, equal one turn to the
    // left.
    Rotate(3);
}

// The batch window turns the file from a list holding one selected copy of the item. After success
// the pixels in memory are turned to match, which spares a reload. On refusal or an exception the
// picture stays as it was.
void TImageViewerControl::Rotate(int code) {
    if (!CanRotate() || FSource.isNull())
        return;
    TMediaItemCollection items;
    std::unique_ptr<TMediaItem> copy = FItem->Copy();
    copy->Selected = true;
    items.Add(std::move(copy));
    items.SetCurrentIndex(0);
    // Listed first: the change event of the turn may come back before the window returns.
    FRotatedFiles.append(FItem->FileName);
    try {
        // Kept as it is by the user's choice: nothing to show turned.
        const auto window = BatchProcessingForm();
        if (window && !window->RotateImages(FOwner, items, true, code)) {
            // The entry must not stay behind, or a later change of this file would be mistaken for
            // the echo of this turn and ignored.
            FRotatedFiles.removeOne(FItem->FileName);
            return;
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        FRotatedFiles.removeOne(FItem->FileName);
        return;
    }
    // A quarter turn either way exchanges the sides: 3000 x 2000 becomes 2000 x 3000.
    std::swap(FRealWidth, FRealHeight);
    if (code == 1)
        Rotate90(FSource);
    else
        Rotate270(FSource);
    // Face positions have to follow the pixels by the same code before the overlay is drawn again.
    FFaceLayer->RotateFaces(code);
    AlignScrollBars();
    Redraw();
}

void TImageViewerControl::SetShowInfo(bool value) {
    FShowInfo = value;
    AppSettings().WriteBool(SettingsSection, DisplayInfoKey, value);
    Redraw();
}

void TImageViewerControl::UpdateItemInfo(const TMediaItem& item) {
    if (!FItem) {
        FItem = item.Copy();
        return;
    }
    FItem->Assign(item);
    // The pixels to draw are in FSource, so the image that came with the item is not kept.
    FItem->Image.reset();
}

// Depends on the size of FSource, the client size, FZoom and FZoomed. Call it after changing them
// and before Redraw, which reads the bar positions.
void TImageViewerControl::AlignScrollBars() {
    TImageZoomHelper::AlignScrollBars(FHorizontal, FVertical, nullptr, FSource.size(), size(), FZoom,
                                      FZoomed);
}

// Keeps the position from running past the last full page: with a maximum of 1000 and a page of
// 300, a position of 800 is set back to 700. The blocker prevents that correction from calling
// this slot again.
void TImageViewerControl::ScrollBarChanged() {
    for (QScrollBar* bar : {FHorizontal, FVertical}) {
        const TScrollBarState state = TImageZoomHelper::ReadBar(bar);
        if (state.Position > state.Maximum - state.PageSize) {
            const QSignalBlocker block(bar);
            bar->setValue(state.Maximum - state.PageSize);
        }
    }
    Redraw();
}

void TImageViewerControl::SignBackground(QObject*, int x, int y, int width, int height, QImage& bitmap) {
    // Before the first Redraw there is no buffer to cut from, and the sign's bitmap is left
    // untouched.
    if (FImageBuffer.isNull())
        return;
    bitmap = FImageBuffer.copy(x, y, width, height);
}

// Rebuilds the buffer from the current state: background, then a message or the picture, then band
// and faces. The early exits schedule the repaint themselves; DrawFaces is reached just for a
// complete picture.
void TImageViewerControl::Redraw() {
    const QSize client = size();
    if (client.isEmpty())
        return;
    // The buffer is reused until the client size changes.
    if (FImageBuffer.size() != client)
        FImageBuffer = QImage(client, QImage::Format_BGR888);
    DoPaintBackground(FImageBuffer);

    if (!FText.isEmpty()) {
        DrawCenteredText(FText, QString());
        update();
        return;
    }
    const QString cantDisplay = TranslateText(QStringLiteral("Can't display file"), QStringLiteral("Viewer"));
    if (FSource.width() == 0 || FSource.height() == 0 || !FImageAssigned) {
        DrawCenteredText(cantDisplay + QLatin1Char(':'), FItem->FileName);
        update();
        return;
    }
    const QSize shown = RotatedSize(FRealWidth, FRealHeight, FItem->Rotation);
    // Without a known real size there is nothing to scale by, so the plain background is shown.
    if (shown.isEmpty()) {
        update();
        return;
    }
    const QRect fitted = FittedRect(shown, client);
    const QRect visible =
        TImageZoomHelper::GetVisibleImageRect(FHorizontal, FVertical, FZoom, client, FSource.size());
    // Needs both widths because FSource can be a reduced decode of the real picture.
    const double effective = EffectiveZoom(FZoom, shown.width(), FSource.width());
    // While a load is running even a zoomed picture is drawn fitted, until the setter clears
    // FLoading.
    if (FZoomed && !FLoading)
        DrawZoomed(visible, effective);
    else
        DrawFitted(fitted, effective);
    DrawInfoBand();
    // The face overlay is rebuilt over the finished picture.
    DrawFaces();
}

void TImageViewerControl::DrawTransparencyFrame(const QRect& area) {
    if (!FHasTransparentFrames)
        return;
    QPainter painter(&FImageBuffer);
    painter.setPen(Qt::black);
    painter.setBrush(Zarvik::ToQColor(Theme().GetPanelColor()));
    // The outline lies one pixel outside the area, so the picture drawn next leaves it visible.
    // For an area from 10 to 109 the lines fall on 9 and 110.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
}

void TImageViewerControl::DrawZoomed(const QRect& visible, double effective) {
    DrawTransparencyFrame(visible);
    // The bar positions choose which part of FSource fills the visible area.
    const QRect source = ZoomSourceRect(FHorizontal->value(), FVertical->value(), visible.size(), effective);
    // The factor picks the method: 2.0 enlarges with interpolation, 0.5 shrinks bilinearly, 0.3
    // takes the quick stretch.
    if (effective > 1.0) {
        StretchInterpolate(visible.left(), visible.top(), visible.width(), visible.height(), source, FSource,
                           FImageBuffer);
    } else if (effective >= BilinearFrom) {
        // StretchBilinear takes a whole image, so the visible part is cut out first and the rest
        // costs no time.
        QImage part = FSource.copy(source);
        QImage resized;
        StretchBilinear(visible.width(), visible.height(), part, resized);
        DrawImage24At(resized, FImageBuffer, visible.left(), visible.top());
    } else {
        Zarvik::StretchRect24To24(visible.left(), visible.top(), visible.width(), visible.height(), source,
                                  FSource, FImageBuffer);
    }
}

void TImageViewerControl::DrawFitted(const QRect& fitted, double effective) {
    DrawTransparencyFrame(fitted);
    // This value just chooses between the quick and the bilinear stretch below; the drawn size is
    // that of the fitted rectangle in both cases.
    double scale = effective;
    if (FZoomed)
        scale = FScale * effective;
    else if (FRealWidth != 0 && FRealHeight != 0)
        scale =
            FittedDrawScale(fitted.size(), RotatedSize(FRealWidth, FRealHeight, FItem->Rotation), effective);
    if (fitted.isEmpty())
        return;
    if (scale < BilinearFrom) {
        StretchFastAt(fitted.left(), fitted.top(), fitted.width(), fitted.height(), FSource, FImageBuffer);
    } else {
        QImage resized;
        StretchBilinear(fitted.width(), fitted.height(), FSource, resized);
        DrawImage24At(resized, FImageBuffer, fitted.left(), fitted.top());
    }
}

void TImageViewerControl::DrawCenteredText(const QString& first, const QString& second) {
    const QString text = second.isEmpty() ? first : first + QLatin1Char('\n') + second;
    QPainter painter(&FImageBuffer);
    painter.setFont(font());
    painter.setPen(Zarvik::ToQColor(Theme().GetPanelFontColor()));
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // Long messages wrap at 300 pixels, or earlier in a narrower control. The generous height
    // passed to the measurement leaves the line count free.
    const int limit = std::min(width(), TextWidthLimit);
    const QRect measured = painter.boundingRect(QRect(0, 0, limit, 100000), flags, text);
    // Centres the measured block: text of 200 x 40 in a control of 800 x 600 starts at 300, 280.
    const QRect place(width() / 2 - measured.width() / 2, height() / 2 - measured.height() / 2,
                      measured.width(), measured.height());
    painter.drawText(place, flags, text);
}

void TImageViewerControl::DrawInfoBand() {
    if (!FShowInfo)
        return;
    const QStringList lines = InfoBandLines(*FItem, FExif.get());
    // Measured in the previous band's font, as the band was sized before.
    const QFontMetrics metrics(FBandFont);
    int lineHeight = 0;
    for (const QString& line : lines)
        lineHeight = std::max(lineHeight, metrics.boundingRect(line).height());
    lineHeight += 2;
    // The 6 pixels are 3 above and 3 below the lines. Three lines with 14 pixels of text take 16
    // each, so 54 are asked for; NextBandHeight decides using the previous height.
    FInfoHeight = NextBandHeight(FInfoHeight, int(lines.size()) * lineHeight + 6, FExif != nullptr);
    FBandFont = BandFont();

    // The band hangs on the lower edge and covers the picture, which is why Redraw draws it
    // afterwards.
    const int top = FImageBuffer.height() - FInfoHeight;
    FillGradientTransparentRect(FImageBuffer, Theme().GetListViewColor(), 0, top, FImageBuffer.width(),
                                FInfoHeight, BandStartStrength, 0);
    QPainter painter(&FImageBuffer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(FBandFont);
    painter.setPen(Zarvik::ToQColor(Theme().GetPanelFontColor()));
    const QFontMetrics bandMetrics(FBandFont);
    // drawText expects the baseline, so the ascent is added to the top of each line.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(5, top + 3 + i * lineHeight + bandMetrics.ascent(), lines[i]);
}

bool TImageViewerControl::PaintToDC(QPainter& painter) {
    // The overlay already contains the picture with the faces over it, so one image is enough.
    // False means that nothing has been composed yet.
    const QImage& picture = FFaceOverlay.isNull() ? FImageBuffer : FFaceOverlay;
    if (picture.isNull())
        return false;
    painter.drawImage(0, 0, picture);
    return true;
}

void TImageViewerControl::resizeEvent(QResizeEvent* event) {
    TBaseWinControl::resizeEvent(event);
    int fitWidth = FRealWidth;
    int fitHeight = FRealHeight;
    ProportionalSize(width(), height(), fitWidth, fitHeight);
    // Compares the size the picture would take in the window with the decode at hand. A 6000 x
    // 4000 picture in a window of 1200 x 800 needs 1200 x 800; a decode of 900 x 600 is too small.
    if ((FLoadedSize.width() < fitWidth || FLoadedSize.height() < fitHeight) && FText.isEmpty()) {
        // A larger window deserves a sharper decode.
        const QSize desktop = DesktopSize();
        // Set before the answer arrives, so the further resize events of a window being dragged do
        // not each start a load.
        FLoadedSize = desktop;
        RequestReload(desktop.width(), desktop.height());
    }
    // During a load the bars are left alone; the setter that receives the result aligns them.
    if (!FLoading)
        AlignScrollBars();
    FLoadingSign->move(width() / 2 - FLoadingSign->width() / 2, height() / 2 - FLoadingSign->height() / 2);
    Redraw();
}

void TImageViewerControl::wheelEvent(QWheelEvent* event) {
    const QWidget* host = FOwner ? static_cast<QWidget*>(FOwner.data()) : window();
    // An ignored event goes on to the parent widget, so wheel turns over an inactive window do not
    // change the picture.
    if (!host->isActiveWindow()) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->angleDelta().y() < 0) {
        if (OnNextImage)
            OnNextImage(this);
    } else if (OnPreviousImage) {
        OnPreviousImage(this);
    }
}

void TImageViewerControl::mouseDoubleClickEvent(QMouseEvent* event) {
    TBaseWinControl::mouseDoubleClickEvent(event);
    if (OnImageDblClick)
        OnImageDblClick(this);
}

// The collection item menu for the shown picture, at the pointer; nothing over a message text.
void TImageViewerControl::contextMenuEvent(QContextMenuEvent* event) {
    if (!FItem || !FText.isEmpty() || !IsGraphicFile(FItem->FileName))
        return;
    // The menu works on a separate list with a copy of the item, selected and current, so that its
    // commands find their target there.
    TMediaItemCollection items;
    std::unique_ptr<TMediaItem> copy = FItem->Copy();
    copy->Selected = true;
    items.Add(std::move(copy));
    items.SetCurrentIndex(0);
    DBPopupMenu().Execute(FOwner ? static_cast<QWidget*>(FOwner.data()) : window(), event->globalPos().x(),
                          event->globalPos().y(), items);
}

// Gathers the whole view state in one value, so both coordinate conversions work from the same
// snapshot.
TViewMapping TImageViewerControl::Mapping() const {
    TViewMapping view;
    view.Zoomed = FZoomed;
    view.Zoom = FZoom;
    // isHidden reports an explicit hide, whereas isVisible would also be false while the window
    // itself is not shown.
    view.HorizontalVisible = !FHorizontal->isHidden();
    view.HorizontalPosition = FHorizontal->value();
    view.VerticalVisible = !FVertical->isHidden();
    view.VerticalPosition = FVertical->value();
    view.Source = FSource.size();
    view.Client = size();
    view.Visible =
        TImageZoomHelper::GetVisibleImageRect(FHorizontal, FVertical, FZoom, size(), FSource.size());
    view.Displayed = FFaceOverlay.isNull() ? FImageBuffer.size() : FFaceOverlay.size();
    return view;
}

QPoint TImageViewerControl::ScreenToImage(QPoint point) const {
    // The leading colons select the free function; the member of the same name hides it here.
    return ::ScreenToImage(Mapping(), point);
}

QPoint TImageViewerControl::ImageToScreen(QPoint point) const {
    return ::ImageToScreen(Mapping(), point);
}

void TImageViewerControl::CollectionChanged(QObject*, int id, const TChangedFields& params,
                                            const TEventValues& value) {
    if (params.Contains(cfCollection)) {
        // Views queued from now on belong to the new collection; the shown item is left as it is.
        FContext = CurrentCollectionContext();
        return;
    }
    // The shown file has just got a record. Taking over its ID lets later change events match and
    // its views be counted.
    if (params.Contains(cfAdded) && value.FileName == FItem->FileName) {
        FItem->ID = id != 0 ? id : value.ID;
        FItem->Date = value.Date;
        FItem->Time = value.Time;
        FItem->IsDate = true;
        FItem->IsTime = value.IsTime;
        FItem->Rating = value.Rating;
        FItem->Rotation = value.Rotation;
        FItem->Comment = value.Comment;
        FItem->KeyWords = value.KeyWords;
        FItem->Links = value.Links;
        FItem->Groups = value.Groups;
        FItem->Encrypted = value.IsEncrypted;
        FItem->InfoLoaded = true;
        return;
    }
    // One event uses up one entry, so two quick turns of the same file, listed twice, absorb two
    // events.
    if (params.ContainsAny({cfName, cfRotation, cfImage}) && FRotatedFiles.contains(value.FileName)) {
        // Our own rotation coming back: the picture is turned already.
        FRotatedFiles.removeOne(value.FileName);
        return;
    }
    // Events of no record (ID 0) are not about the shown item, even when it is outside the collection.
    if (id == 0 || id != FItem->ID)
        return;
    // Stored before the reload, because the request passes this item to the loader.
    if (params.Contains(cfRotation))
        FItem->Rotation = value.Rotation;
    // A changed rotation reloads even over a message; a changed image does so just while a picture
    // is shown.
    if (params.Contains(cfRotation) || (params.Contains(cfImage) && FText.isEmpty())) {
        const QSize desktop = DesktopSize();
        RequestReload(desktop.width(), desktop.height());
    }
}
