/*
 * Composes the decoded picture onto the canvas the viewer window paints, and keeps zoom, scroll
 * bars, turns, animation and caption in step with it. The free functions at the top do the
 * arithmetic on plain values; the class methods collect the viewer's state, call them and draw.
 * SourceBitmap is the input and ComposedBitmap the output: resizing, scrolling, dragging, turning
 * and animation frames end in RecreateDrawImage, which rebuilds the canvas and asks for a repaint,
 * and Paint copies it to the window. The bars have to be aligned before composing, because their
 * values choose the part of the source that is drawn.
 */
#include "uViewerPicture.h"

#include "SlideShow.h"
#include "uAnimationHelper.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uDevicePaths.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uFileAssociations.h"
#include "uFormatEx.h"
#include "uGraphic.h"
#include "uImageZoomHelper.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"
#include "uRecordFiles.h"
#include "uScreenUpdate.h"
#include "uThemesUtils.h"
#include "uViewerShowModes.h"
#include "uWindowInterfaces.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Graphics.Utils.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// Widest line of the error text before it wraps; a narrower window uses its own width instead.
constexpr int ErrorTextWidth = 300;
// A key that ZoomCursor compares; the cursor itself is drawn in code.
constexpr int ZoomInCursor = 130;
constexpr int ZoomOutCursor = 131;
// The batch window's turn by the file's EXIF; quarter turns of a full one.
constexpr int RotateByExifCode = 4;
constexpr int RotationSteps = 4;

// "%f" of the caption: two decimals.
QString TwoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

// Any id other than ZoomInCursor gets the minus lens. The cursors are function statics, so they
// are made at the first call, when the GUI application that QPixmap needs is already running.
QCursor ZoomCursor(int id) {
    // Our own drawings of the magnifier, made once.
    static const auto make = [](bool in) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(19, 19), QPointF(29, 29));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        // The horizontal stroke is common to both cursors; this one turns the minus into a plus.
        if (in)
            painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        painter.end();
        // The hot spot is the centre of the lens, not the corner of the pixmap, so a click lands
        // on what the lens covers.
        return QCursor(pixmap, 12, 12);
    };
    static const QCursor zoomIn = make(true);
    static const QCursor zoomOut = make(false);
    return id == ZoomInCursor ? zoomIn : zoomOut;
}

} // namespace

// The bound itself already counts as bilinear; just factors strictly below it take the cheaper
// nearest-pixel way.
TViewerResample FitResample(double factor) {
    return factor < ViewerBilinearFrom ? TViewerResample::Nearest : TViewerResample::Bilinear;
}

// Takes the zoom in source pixels, as ViewerSourceZoom returns it, not the percentage of the
// caption. The enlarging test is strict, so a zoom of exactly 1 isn't interpolated.
TViewerResample ZoomResample(double zoomOfSource) {
    if (zoomOfSource > 1)
        return TViewerResample::Interpolate;
    if (zoomOfSource < ViewerBilinearFrom)
        return TViewerResample::AreaAverage;
    return TViewerResample::Bilinear;
}

// Outside zoom mode this is the smaller of the two side ratios: 4000x3000 fitted to 800x600 gives
// 0.2. A real size without area returns sourceZoom, which avoids dividing by zero.
double FitDrawFactor(bool zoomMode, double scale, double sourceZoom, QSize rotatedReal, QSize fitted) {
    if (zoomMode)
        return scale * sourceZoom;
    if (rotatedReal.width() * rotatedReal.height() == 0)
        return sourceZoom;
    return std::min(double(fitted.height()) / rotatedReal.height(),
                    double(fitted.width()) / rotatedReal.width());
}

// Converts a zoom of the real picture into one of the bitmap in memory, which may be a reduced
// copy. With a real width of 4000, a source 1000 wide and zoom 0.5, the picture should show 2000
// pixels wide, so the source is drawn at 2000 / 1000 = 2. A source of full width, or an empty one,
// keeps the zoom as it is.
double ViewerSourceZoom(double zoom, int rotatedRealWidth, int realWidth, int sourceWidth) {
    if (sourceWidth > 0 && sourceWidth < realWidth)
        return rotatedRealWidth * zoom / sourceWidth;
    return zoom;
}

// How many times the picture exceeds the area on its worse side: 4000x3000 in 1000x1000 gives
// max(4, 3) = 4. A picture smaller both ways gives 1, so fitting doesn't enlarge it. The result is
// never below 1, so callers can divide by it.
double ViewerFitRatio(QSize real, QSize area) {
    if (real.width() < area.width() && real.height() < area.height())
        return 1;
    if (area.width() <= 0 || area.height() <= 0)
        return 1;
    return std::max(double(real.width()) / area.width(), double(real.height()) / area.height());
}

// Pure decision for one zoom click: the new zoom, and whether the file must be loaded again to
// show it. Leaving the fitted view with a scale above 1 asks for a reload, with its own lower
// limit ViewerMinReloadZoom; any other step works on the source at hand.
TViewerZoomStep ViewerZoomStep(bool zoomIn, bool zoomMode, double zoom, double scale, QSize real,
                               QSize area) {
    if (!zoomMode && scale > 1) {
        const double base = 1 / ViewerFitRatio(real, area);
        return {true, zoomIn ? std::min(base * ZoomInFactor, ViewerMaxZoom)
                             : std::max(base * ZoomOutFactor, ViewerMinReloadZoom)};
    }
    // The first step out of the fitted view starts from the zoom that fit amounts to, so the
    // picture grows or shrinks from what is on screen: for 4000x3000 in 1000x1000 that is 0.25,
    // then multiplied by the step factor.
    const double base = zoomMode ? zoom : 1 / ViewerFitRatio(real, area);
    return {false, zoomIn ? std::min(base * ZoomInFactor, ViewerMaxZoom)
                          : std::max(base * ZoomOutFactor, ViewerMinZoom)};
}

// The last valid position leaves one whole page visible: with maximum 100 and page 30, 95 becomes
// 70. The outer max has to come last: with maximum 20 and page 50 the limit is -30, and the result
// must still be 0.
int ClampScrollPosition(int position, int maximum, int page) {
    return std::max(0, std::min(position, maximum - page));
}

// The factor is a fraction and the index counts from 1: 0.25 for item 3 of 12 reads "[4000x3000]
// 25.00%   [3/12]". A loading note takes the place of the page text; the two don't appear
// together.
QString ViewerCaption(const QString& view, const QString& name, QSize real, double factor, int index,
                      int count, const QString& pageText, const QString& loadingList) {
    QString caption = QStringLiteral("%1 - %2   [%3x%4] %5%   [%6/%7]")
                          .arg(view, name)
                          .arg(real.width())
                          .arg(real.height())
                          .arg(TwoDecimals(factor * 100))
                          .arg(index)
                          .arg(count);
    if (!loadingList.isEmpty())
        return caption + QStringLiteral(" - ") + loadingList + QStringLiteral("...");
    return caption + pageText;
}

QString ViewerLoadingCaption(const QString& view, const QString& name, int index, int count) {
    return QStringLiteral("%1 - %2   [%3/%4]").arg(view, name).arg(index).arg(count);
}

// The page comes in counted from 0: page 0 of 3 with "Page %d from %d" gives "Page 1 from 3". A
// file with a single page gets no text.
QString ViewerPageText(const QString& pageFormat, int page, int pageCount) {
    if (pageCount < 2)
        return {};
    QString text = pageFormat;
    const qsizetype first = text.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        text.replace(first, 2, QString::number(page + 1));
    // Searching from the start again works because the first placeholder is now digits. A
    // translation that lacks a placeholder just leaves that number out.
    const qsizetype second = text.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        text.replace(second, 2, QString::number(pageCount));
    return text;
}

// For "/p/a.jpg" and the message "cannot read /p/a.jpg" the text is "Can't display file (cannot
// read a.jpg):" with "/p/a.jpg" on the next line. DrawErrorMessage relies on the path being the
// last line and on the colon before it.
QString ViewerErrorText(const QString& cantDisplayWith, const QString& cantDisplay, const QString& message,
                        const QString& fileName) {
    // The full path follows on its own line; the reason names the file by its name only.
    QString reason = message.trimmed();
    // The check matters: replacing an empty string in a QString would insert text between all its
    // characters.
    if (!fileName.isEmpty())
        reason.replace(fileName, QFileInfo(fileName).fileName());
    // Without a reason the plain phrase stands alone, and a reason that already begins with the
    // phrase is used as it is, so the phrase isn't said twice.
    const QString head = reason.isEmpty()                 ? cantDisplay
                         : reason.startsWith(cantDisplay) ? reason
                                                          : FormatEx(cantDisplayWith, {reason});
    return head + QStringLiteral(":") + QLatin1Char('\n') + fileName;
}

TViewerPicture::TViewerPicture(TViewer& viewer) : FViewer(viewer) {
    ImageFrameTimer.setObjectName(ViewerNames::ImageFrameTimer);
    ImageFrameTimer.setInterval(100);
    // The viewer is the context object, so the connection also ends when the viewer is destroyed.
    QObject::connect(&ImageFrameTimer, &QTimer::timeout, &viewer, [this] { FrameTimerTimer(); });
    // One pixel rather than a null image, so there is something valid to paint before the first
    // composition.
    ComposedBitmap = QImage(1, 1, QImage::Format_BGR888);
    SourceBitmap = QImage();
}

TViewerPicture::~TViewerPicture() {
    ImageFrameTimer.stop();
}

// Height left for the picture: a window of 603 with a toolbar of 40 gives 560. A missing toolbar
// counts as 0, and a very low window gives 0 rather than a negative height. The canvas, the zoom
// steps and the scroll bars all use this value, so they agree on the area.
int TViewerPicture::DrawAreaHeight() const {
    const int toolbar = FViewer.FPanes.TbrActions ? FViewer.FPanes.TbrActions->height() : 0;
    return std::max(0, FViewer.height() - toolbar - 3);
}

// Takes off the bottom panel instead of the toolbar. Mapping uses it as the client height when
// points are converted.
int TViewerPicture::FitAreaHeight() const {
    const int bottom = FViewer.FPanes.BottomImage ? FViewer.FPanes.BottomImage->height() : 0;
    return std::max(0, FViewer.height() - bottom);
}

// The overlay wins as soon as it has pixels. The result refers to a member, so it is good just
// until that image is replaced.
const QImage& TViewerPicture::CurrentDrawBitmap() const {
    return OverlayBitmap.isNull() || OverlayBitmap.size().isEmpty() ? ComposedBitmap : OverlayBitmap;
}

// Rebuilds the canvas from nothing on each call: blank background, then either an error text or
// the picture, then caption, ShownZoom and face overlay. Full screen takes its own path and hands
// the result to the show modes without touching the window's caption here.
void TViewerPicture::RecreateDrawImage() {
    if (FViewer.TViewerForm::FullScreenNow()) {
        RecreateFullScreenImage();
        FViewer.ShowModes().FullScreenImageComposed(ComposedBitmap);
        return;
    }
    const TColor windowColor = Theme().GetWindowColor();
    const int clientWidth = FViewer.width();
    const int areaHeight = DrawAreaHeight();
    // At least one pixel each way: a QImage without area is null and a painter can't draw on it.
    ComposedBitmap = QImage(std::max(1, clientWidth), std::max(1, areaHeight), QImage::Format_BGR888);
    FillBitmapColor(ComposedBitmap, windowColor);
    // The old overlay belongs to the previous canvas; if it were kept, CurrentDrawBitmap would go
    // on returning it instead of the new one.
    OverlayBitmap = QImage();
    TMediaItem* item = FViewer.GetItem();
    if (SourceBitmap.isNull() || SourceBitmap.width() == 0 || SourceBitmap.height() == 0) {
        const bool encrypted = item && item->Encrypted;
        DrawErrorMessage(
            FViewer.FCurrentlyLoadedFile,
            FViewer.L(encrypted ? QStringLiteral("Image is encrypted") : QStringLiteral("Image is empty")));
        FViewer.update();
        return;
    }
    const int rotation = item ? item->Rotation : 0;
    const QSize rotatedReal = RotatedSize(FViewer.FRealWidth, FViewer.FRealHeight, rotation);
    const QRect fitted = FittedRect(rotatedReal, ComposedBitmap.size());
    const QRect visible = VisibleImageRect();
    // From here on the zoom is in source pixels, because the scroll positions below select a
    // rectangle of SourceBitmap, which may be smaller than the real picture.
    const double m = ViewerSourceZoom(Zoom, rotatedReal.width(), FViewer.FRealWidth, SourceBitmap.width());
    const int hpos = FViewer.FPanes.SbHorisontal->value();
    const int vpos = FViewer.FPanes.SbVertical->value();
    const QRect source = ZoomSourceRect(hpos, vpos, visible.size(), m);

    double factor = 0;
    bool computed = false;
    // In this branch computed stays false. The caption step is then skipped and can't overwrite
    // the title set by DrawErrorMessage, and ShownZoom becomes 0.
    if (!FViewer.FImageExists && !FViewer.FLoading) {
        DrawErrorMessage(FViewer.FCurrentlyLoadedFile, FViewer.L(QStringLiteral("Loading image...")));
    } else if (!ZoomMode || FViewer.FWaiting) {
        factor = FitDrawFactor(ZoomMode, FViewer.FScale, m, rotatedReal, fitted.size());
        computed = true;
        DrawFitted(fitted, factor);
    } else {
        factor = FViewer.FScale * Zoom;
        computed = true;
        DrawZoomed(visible, source, m);
    }
    if (!FViewer.FWaiting && FViewer.FRealWidth * FViewer.FRealHeight != 0 && computed)
        UpdateCaption(true, ZoomMode ? FViewer.FScale * Zoom : factor);
    ShownZoom = computed ? (ZoomMode ? FViewer.FScale * Zoom : factor) : 0;
    // Done after the picture is drawn. While FLoading is set the overlay stays dropped, so the
    // bare canvas is shown.
    if (!FViewer.FLoading) {
        BeginScreenUpdate(&FViewer);
        FViewer.RebuildFaceOverlay();
        EndScreenUpdate(&FViewer, true);
    }
    FViewer.update();
}

QSize TViewerPicture::ShownRealSize() const {
    const TMediaItem* item = FViewer.GetItem();
    return RotatedSize(FViewer.FRealWidth, FViewer.FRealHeight, item ? item->Rotation : 0);
}

// The first argument is ignored. While FFolderScanPending is set, the loading note replaces the
// page text and the count is what the list holds at that moment. CurrentIndex counts from 0, hence
// the + 1.
void TViewerPicture::UpdateCaption(bool, double factor) {
    const int count = FViewer.FItems->Count();
    TMediaItem* item = FViewer.GetItem();
    const QString name = item ? QFileInfo(item->FileName).fileName() : QString();
    const QString view = FViewer.L(QStringLiteral("View"));
    if (FViewer.FFolderScanPending) {
        FViewer.setWindowTitle(ViewerCaption(view, name, ShownRealSize(), ShownZoom,
                                             FViewer.CurrentIndex() + 1, count, {},
                                             FViewer.L(QStringLiteral("Loading list of images"))));
        return;
    }
    const QString page =
        ViewerPageText(FViewer.L(QStringLiteral("Page %d from %d")), FViewer.FPage, FViewer.FPageCount);
    FViewer.setWindowTitle(
        ViewerCaption(view, name, ShownRealSize(), factor, FViewer.CurrentIndex() + 1, count, page, {}));
}

// Draws the picture centred on a black canvas of the screen's size and stores the caption in
// FullScreenCaption instead of setting a window title. A null source leaves the canvas black and
// the stored caption unchanged.
void TViewerPicture::RecreateFullScreenImage() {
    const QScreen* screen = FViewer.screen() ? FViewer.screen() : QGuiApplication::primaryScreen();
    const QSize monitor = screen ? screen->size() : QSize(1024, 768);
    ComposedBitmap = QImage(monitor, QImage::Format_BGR888);
    ComposedBitmap.fill(Qt::black);
    if (SourceBitmap.isNull())
        return;
    int w = SourceBitmap.width();
    int h = SourceBitmap.height();
    // w and h go in as the source size and are used below as the fitted size. On a screen 1920
    // wide, a fitted width of 1440 gives left = 960 - 720 = 240.
    ProportionalSize(monitor.width(), monitor.height(), w, h);
    const int left = monitor.width() / 2 - w / 2;
    const int top = monitor.height() / 2 - h / 2;
    if (FViewer.FImageExists) {
        TMediaItem* item = FViewer.GetItem();
        const QSize real = RotatedSize(FViewer.FRealWidth, FViewer.FRealHeight, item ? item->Rotation : 0);
        // Serves the caption and the choice of resampling. The picture is drawn at the fitted w
        // and h even in zoom mode.
        double p = 1.0;
        if (ZoomMode)
            p = FViewer.FScale * Zoom;
        else if (real.width() * real.height() != 0)
            p = std::min(double(h) / real.height(), double(w) / real.width());
        FullScreenCaption = ViewerCaption(
            FViewer.L(QStringLiteral("Full screen")), item ? QFileInfo(item->FileName).fileName() : QString(),
            ShownRealSize(), p, FViewer.CurrentIndex() + 1, FViewer.FItems->Count(),
            ViewerPageText(FViewer.L(QStringLiteral("Page %d from %d")), FViewer.FPage, FViewer.FPageCount),
            {});
        if (FitResample(p) == TViewerResample::Nearest) {
            Zarvik::StretchRectNearest24(left, top, w, h, SourceBitmap.rect(), SourceBitmap, ComposedBitmap);
        } else {
            QImage resized;
            StretchBilinear(w, h, SourceBitmap, resized);
            DrawImage24At(resized, ComposedBitmap, left, top);
        }
    } else {
        // Must run before the next line: it puts the error into the window title, which then
        // becomes the full-screen caption.
        DrawErrorMessage(FViewer.FCurrentlyLoadedFile, QString());
        FullScreenCaption = FViewer.windowTitle();
    }
}

// Has to run before the picture is drawn, since the brush fills the whole area.
void TViewerPicture::DrawTransparentBackground(const QRect& area) {
    if (!FViewer.FTransparentImage)
        return;
    QPainter painter(&ComposedBitmap);
    painter.setPen(Qt::black);
    painter.setBrush(Zarvik::ToQColor(Theme().GetWindowColor()));
    // A one-pixel outline covers one more pixel than the rectangle's width and height. An area at
    // x 10 and 100 wide becomes 9 and 101, with lines at 9 and 110, just outside the picture,
    // which therefore doesn't cover the frame.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
}

void TViewerPicture::DrawFitted(const QRect& fitted, double factor) {
    DrawTransparentBackground(fitted);
    if (fitted.isEmpty())
        return;
    if (FitResample(factor) == TViewerResample::Nearest) {
        Zarvik::StretchRectNearest24(fitted.left(), fitted.top(), fitted.width(), fitted.height(),
                                     SourceBitmap.rect(), SourceBitmap, ComposedBitmap);
        return;
    }
    QImage resized;
    StretchBilinear(fitted.width(), fitted.height(), SourceBitmap, resized);
    DrawImage24At(resized, ComposedBitmap, fitted.left(), fitted.top());
}

// visible is in canvas pixels and source in bitmap pixels; zoom, the ratio between bitmap and
// canvas, picks the way of resampling. An empty rectangle on either side leaves just the
// background.
void TViewerPicture::DrawZoomed(const QRect& visible, const QRect& source, double zoom) {
    DrawTransparentBackground(visible);
    if (visible.isEmpty() || source.isEmpty())
        return;
    switch (ZoomResample(zoom)) {
    case TViewerResample::Interpolate:
        StretchInterpolate(visible.left(), visible.top(), visible.width(), visible.height(), source,
                           SourceBitmap, ComposedBitmap);
        return;
    case TViewerResample::AreaAverage:
        Zarvik::StretchRect24To24(visible.left(), visible.top(), visible.width(), visible.height(), source,
                                  SourceBitmap, ComposedBitmap);
        return;
    default: {
        // StretchBilinear resamples a whole image, so the wanted part is cut out first; the work
        // then depends on the visible part and not on the size of the picture.
        QImage part = SourceBitmap.copy(source);
        QImage resized;
        StretchBilinear(visible.width(), visible.height(), part, resized);
        DrawImage24At(resized, ComposedBitmap, visible.left(), visible.top());
    }
    }
}

// Shows the error twice, in the title and in the middle of the canvas, so ComposedBitmap must
// already have its size. FErrorText, when set, goes before the caller's message. Without a file
// name nothing is drawn and the title stays.
void TViewerPicture::DrawErrorMessage(const QString& fileName, const QString& message) {
    if (fileName.isEmpty())
        return;
    const QString text =
        ViewerErrorText(FViewer.L(QStringLiteral("Can't display file ({0})")),
                        FViewer.L(QStringLiteral("Can't display file")),
                        FViewer.FErrorText.isEmpty() ? message : FViewer.FErrorText, fileName);
    // A title bar has one line: the file and its place in the list, then what went wrong.
    QString head = text.left(text.lastIndexOf(u'\n'));
    // Removes the colon that led to the path in the full text, since the path isn't part of the
    // title.
    if (head.endsWith(u':'))
        head.chop(1);
    head.replace(u'\r', u' ').replace(u'\n', u' ');
    FViewer.setWindowTitle(ViewerLoadingCaption(FViewer.L(QStringLiteral("View")),
                                                QFileInfo(fileName).fileName(), FViewer.CurrentIndex() + 1,
                                                FViewer.FItems->Count()) +
                           QStringLiteral(" - ") + head);
    QPainter painter(&ComposedBitmap);
    painter.setFont(FViewer.font());
    // Full screen has a black canvas, where the theme's text colour might not be readable.
    painter.setPen(FViewer.TViewerForm::FullScreenNow() ? QColor(Qt::white)
                                                        : Zarvik::ToQColor(Theme().GetWindowTextColor()));
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    const int width = std::min(FViewer.width(), ErrorTextWidth);
    // The very tall rectangle just lets the text wrap freely; the height measured here is then
    // used to centre it.
    const QRect measured = painter.boundingRect(QRect(0, 0, width, 100000), flags, text);
    const QRect place(ComposedBitmap.width() / 2 - width / 2,
                      ComposedBitmap.height() / 2 - measured.height() / 2, width, measured.height());
    painter.drawText(place, flags, text);
}

// Lays out the panes and composes again; the zoom methods also call it to apply a new Zoom. The
// bars are aligned first, because RecreateDrawImage reads their values. During creation and
// closing it does nothing.
void TViewerPicture::FormResize() {
    if (FViewer.FCreating || FViewer.FClosing)
        return;
    TViewerPanes& panes = FViewer.FPanes;
    ComposedBitmap =
        QImage(std::max(1, FViewer.width()), std::max(1, DrawAreaHeight()), QImage::Format_BGR888);
    if (!FViewer.FWaiting)
        AlignScrollBars(false);
    const int toolbarHeight = panes.TbrActions->sizeHint().height();
    panes.BottomImage->setGeometry(0, FViewer.height() - toolbarHeight, FViewer.width(), toolbarHeight);
    // Limited to the window's width, so the left edge can't go negative: a toolbar wanting 1300 in
    // a window of 1000 gets 1000 and starts at 0.
    const int toolbarWidth = std::min(panes.TbrActions->sizeHint().width(), FViewer.width());
    panes.TbrActions->setGeometry(FViewer.width() / 2 - toolbarWidth / 2, 0, toolbarWidth, toolbarHeight);
    panes.BottomImage->show();
    panes.LsLoading->move(FViewer.width() / 2 - panes.LsLoading->width() / 2,
                          FViewer.height() / 2 - panes.LsLoading->height() / 2);
    RecreateDrawImage();
    FViewer.FFaceLayer->UpdateControls();
}

// In full screen and slide show this window paints nothing. Otherwise the strip is filled first
// and the canvas goes over it.
void TViewerPicture::Paint(QPainter& painter) {
    if (FViewer.TViewerForm::FullScreenNow() || FViewer.SlideShowNow())
        return;
    const QRect strip = EraseStrip();
    if (!strip.isEmpty())
        painter.fillRect(strip, Zarvik::ToQColor(Theme().GetWindowColor()));
    painter.drawImage(0, 0, CurrentDrawBitmap());
}

// The part below the canvas, which drawing the canvas would leave with old pixels. A visible
// horizontal bar moves the start up to its own top: window 600, canvas 557 and bar at 540 give a
// strip from 540, 60 high.
QRect TViewerPicture::EraseStrip() const {
    int top = CurrentDrawBitmap().isNull() ? FViewer.height() : CurrentDrawBitmap().height();
    if (FViewer.FPanes.SbHorisontal && FViewer.FPanes.SbHorisontal->isVisible())
        top = std::min(top, FViewer.FPanes.SbHorisontal->y());
    return QRect(0, top, FViewer.width(), std::max(0, FViewer.height() - top));
}

// Cuts the piece of the shown canvas that lies behind the loading sign, or gives plain window
// colour when there is no canvas. During creation the caller's bitmap is left as it was.
void TViewerPicture::LoadingSignBackground(int x, int y, int width, int height, QImage& bitmap) const {
    if (FViewer.FCreating)
        return;
    const QImage& current = CurrentDrawBitmap();
    if (!current.isNull() && !current.size().isEmpty()) {
        bitmap = current.copy(x, y, width, height);
        return;
    }
    bitmap = QImage(std::max(1, width), std::max(1, height), QImage::Format_BGR888);
    FillBitmapColor(bitmap, Theme().GetWindowColor());
}

void TViewerPicture::ZoomStep(bool zoomIn) {
    TViewerPanes& panes = FViewer.FPanes;
    panes.TbRealSize->setChecked(false);
    panes.TbFitToWindow->setChecked(false);
    FViewer.setCursor(ZoomCursor(zoomIn ? ZoomInCursor : ZoomOutCursor));
    const QSize area(FViewer.width(), DrawAreaHeight());
    const TViewerZoomStep step = ViewerZoomStep(zoomIn, ZoomMode, Zoom, FViewer.FScale,
                                                QSize(FViewer.FRealWidth, FViewer.FRealHeight), area);
    // Set after the step is computed: ViewerZoomStep needs the old mode to know that it starts
    // from the fitted view.
    ZoomMode = true;
    // On a reload the new zoom goes to the loader as an argument; Zoom itself isn't changed here
    // and nothing is composed yet.
    if (step.Reload) {
        FViewer.LoadImage_(&FViewer, true, step.Zoom, true);
        DisableUntilReloaded();
        return;
    }
    Zoom = step.Zoom;
    FormResize();
}

void TViewerPicture::ZoomIn() {
    ZoomStep(true);
}

void TViewerPicture::ZoomOut() {
    ZoomStep(false);
}

// Resets Zoom as well as the mode, then goes through FormResize so that the bars are realigned
// before the picture is composed.
void TViewerPicture::FitToWindow() {
    FViewer.unsetCursor();
    FViewer.FPanes.TbZoomOut->setChecked(false);
    FViewer.FPanes.TbZoomIn->setChecked(false);
    ZoomMode = false;
    Zoom = 1.0;
    FormResize();
}

void TViewerPicture::RealSize() {
    TViewerPanes& panes = FViewer.FPanes;
    FViewer.unsetCursor();
    panes.TbZoomOut->setChecked(false);
    panes.TbZoomIn->setChecked(false);
    // The source at hand is enough when the picture is already zoomed or the scale isn't above 1;
    // otherwise the file is loaded again at zoom 1.
    if (ZoomMode || FViewer.FScale <= 1) {
        Zoom = 1.0;
        ZoomMode = true;
        FormResize();
        return;
    }
    ZoomMode = true;
    Zoom = 1.0;
    // Puts the bars in the middle of a neutral range until the reload. Signals are blocked so no
    // scroll handler runs on these interim values, and the maximum is set before the value,
    // because Qt cuts a value to the current range.
    for (QScrollBar* bar : {panes.SbHorisontal, panes.SbVertical}) {
        const QSignalBlocker block(bar);
        bar->setPageStep(0);
        bar->setMaximum(100);
        bar->setValue(50);
    }
    FViewer.LoadImage_(&FViewer, true, 1.0, true);
    DisableUntilReloaded();
}

void TViewerPicture::DisableUntilReloaded() {
    // After the request: starting it enables the rotate buttons of an ordinary load.
    TViewerPanes& panes = FViewer.FPanes;
    // Until the new picture arrives, the one in memory doesn't match the zoom asked for, so
    // further zooming, turning or a slide show must wait.
    for (QAction* button : {panes.TbFitToWindow, panes.TbRealSize, panes.TbSlideShow, panes.TbZoomOut,
                            panes.TbZoomIn, panes.TbRotateCCW, panes.TbRotateCW})
        button->setEnabled(false);
}

// Qt lets a bar reach its maximum, but the last position used here is maximum less one page, so
// both bars are pulled back before composing. Signals are blocked during the correction, or
// setValue would report another change from inside this one.
void TViewerPicture::ScrollChanged() {
    for (QScrollBar* bar : {FViewer.FPanes.SbHorisontal, FViewer.FPanes.SbVertical}) {
        const TScrollBarState state = TImageZoomHelper::ReadBar(bar);
        const int clamped = ClampScrollPosition(state.Position, state.Maximum, state.PageSize);
        if (clamped != state.Position) {
            const QSignalBlocker block(bar);
            bar->setValue(clamped);
        }
    }
    RecreateDrawImage();
}

// Adds the delta to the bar positions, within the same limits as ScrollChanged; a hidden bar stays
// put. With signals blocked, both axes move first and the picture is composed once.
void TViewerPicture::DragBy(QPoint delta) {
    const auto move = [](QScrollBar* bar, int by) {
        if (bar->isHidden())
            return;
        const TScrollBarState state = TImageZoomHelper::ReadBar(bar);
        const QSignalBlocker block(bar);
        bar->setValue(ClampScrollPosition(state.Position + by, state.Maximum, state.PageSize));
    };
    move(FViewer.FPanes.SbHorisontal, delta.x());
    move(FViewer.FPanes.SbVertical, delta.y());
    RecreateDrawImage();
}

// With reset both positions go to 0 first; otherwise they are the starting point for the new
// range. Signals stay blocked throughout, so nothing is composed from bars that are only half
// adjusted. The caller composes afterwards.
void TViewerPicture::AlignScrollBars(bool reset) {
    TViewerPanes& panes = FViewer.FPanes;
    if (reset)
        for (QScrollBar* bar : {panes.SbHorisontal, panes.SbVertical}) {
            const QSignalBlocker block(bar);
            bar->setValue(0);
        }
    const QSignalBlocker blockH(panes.SbHorisontal);
    const QSignalBlocker blockV(panes.SbVertical);
    TImageZoomHelper::AlignScrollBars(panes.SbHorisontal, panes.SbVertical, panes.Panel1, SourceBitmap.size(),
                                      QSize(FViewer.width(), DrawAreaHeight()), Zoom, ZoomMode);
}

// Uses the same area, zoom and source size as AlignScrollBars, so the rectangle matches the bars
// once they are aligned.
QRect TViewerPicture::VisibleImageRect() const {
    return TImageZoomHelper::GetVisibleImageRect(FViewer.FPanes.SbHorisontal, FViewer.FPanes.SbVertical, Zoom,
                                                 QSize(FViewer.width(), DrawAreaHeight()),
                                                 SourceBitmap.size());
}

// Taken afresh for each conversion, so it follows the current zoom and scroll state. isHidden is
// asked instead of isVisible because it doesn't depend on whether the window itself is on screen.
TViewMapping TViewerPicture::Mapping() const {
    TViewMapping view;
    view.Zoomed = ZoomMode;
    view.Zoom = Zoom;
    view.HorizontalVisible = !FViewer.FPanes.SbHorisontal->isHidden();
    view.HorizontalPosition = FViewer.FPanes.SbHorisontal->value();
    view.VerticalVisible = !FViewer.FPanes.SbVertical->isHidden();
    view.VerticalPosition = FViewer.FPanes.SbVertical->value();
    view.Visible = VisibleImageRect();
    view.Source = SourceBitmap.size();
    view.Displayed = CurrentDrawBitmap().size();
    view.Client = QSize(FViewer.width(), FitAreaHeight());
    return view;
}

QPoint TViewerPicture::WindowToImagePoint(QPoint point) const {
    return ::ScreenToImage(Mapping(), point);
}

QPoint TViewerPicture::ImageToWindowPoint(QPoint point) const {
    return ::ImageToScreen(Mapping(), point);
}

// Turning is carried out by the batch window, so without a registered one there is nothing to do
// it.
bool TViewerPicture::CanRotate() {
    return FormInterfaces().IsRegistered<IBatchProcessingForm>();
}

// Tells the user the reason itself, so the caller just stops on false. The first two checks look
// at the viewer's state for the shown picture; the one that examines the file comes last and is
// skipped for device paths.
bool TViewerPicture::MayRotate(const TMediaItem& item) {
    // Written again, an animation would keep one frame, a file of pages one page, and a cut JPEG its
    // guessed rows as real.
    if (FViewer.FImageExists && !FViewer.FStaticImage) {
        MessageBoxDB(
            &FViewer,
            FViewer.L(QStringLiteral("This picture is animated: turning it would keep only one of its "
                                     "frames, so it was not rotated.")),
            FViewer.L(QStringLiteral("Rotate image")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (FViewer.FPageCount > 1) {
        MessageBoxDB(
            &FViewer,
            FViewer.L(QStringLiteral("This file holds several pages: turning it would keep only one of "
                                     "them, so it was not rotated.")),
            FViewer.L(QStringLiteral("Rotate image")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (!IsDevicePath(item.FileName) && IsDamagedJPEGFile(item.FileName)) {
        MessageBoxDB(
            &FViewer,
            FViewer.LF(QStringLiteral("The file \"{0}\" is damaged: part of the picture could not be "
                                      "read. Turning it would write the file again and make the "
                                      "unread part final, so it was not rotated."),
                       {QFileInfo(item.FileName).fileName()}),
            FViewer.L(QStringLiteral("Rotate image")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    return true;
}

// Turns the current item through the batch window, then brings the viewer's own state in line
// without loading the file again: real size, item rotation, SourceBitmap and faces. Nothing of the
// shown picture changes before the batch window has accepted the job.
void TViewerPicture::Rotate(int code) {
    TMediaItem* item = FViewer.GetItem();
    if (!item || !CanRotate() || !MayRotate(*item))
        return;
    const int shown = item->Rotation & 3;
    int target = 0;
    if (code == RotateByExifCode) {
        // The batch window's own rule: a collection turn first, else the file's tag.
        if (item->ID > 0 && (item->Rotation & 7) != 0) {
            target = item->Rotation & 7;
        } else {
            try {
                TExifData exif;
                if (LoadExifFromFile(exif, item->FileName, true))
                    target = ExifOrientationToRotation(exif.Orientation()) & 7;
            } catch (const std::exception&) {
                // An unreadable EXIF turns nothing.
                return;
            }
        }
        // 0 means there is nothing to turn, and values above 3 aren't plain quarter turns.
        if (target < 1 || target > 3)
            return;
    } else {
        target = CombineRotations(shown, code);
    }
    // The batch window gets a one-item list that owns a selected copy, so the selection mark
    // doesn't touch the viewer's item.
    TMediaItemCollection items;
    std::unique_ptr<TMediaItem> copy = item->Copy();
    copy->Selected = true;
    items.Add(std::move(copy));
    items.SetCurrentIndex(0);
    // Listed first: the turn's change event may come back before the batch window returns.
    RotatedFiles.append(item->FileName);
    try {
        // Kept as it is by the user's choice: nothing to show turned.
        const auto window = BatchProcessingForm();
        // A refusal or an exception takes the file off RotatedFiles again, as no turn will follow.
        if (window && !window->RotateImages(&FViewer, items, true, code)) {
            RotatedFiles.removeOne(item->FileName);
            return;
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        RotatedFiles.removeOne(item->FileName);
        return;
    }
    // A format the program writes gets turned pixels and no collection turn; any other keeps its
    // pixels and the collection turns it.
    const bool written =
        TFileAssociations::Instance().IsConvertableExt(u'.' + QFileInfo(item->FileName).suffix());
    // With turned pixels and no item rotation left, an odd quarter turn has to swap the stored
    // sides. In the other case they stay, since RotatedSize applies the item's rotation to them.
    if (written && (target & 1))
        std::swap(FViewer.FRealWidth, FViewer.FRealHeight);
    item->Rotation = written ? 0 : target;
    FViewer.FShownRotation = item->Rotation & 7;
    // What is shown turns from its own turn to the new one.
    const int turn = (target - shown + RotationSteps) % RotationSteps;
    // Just the difference is applied, because the bitmap already carries the shown turn: from 3 to
    // 1 is (1 - 3 + 4) % 4 = 2. Adding a full turn keeps the remainder from being negative.
    ApplyRotate(SourceBitmap, turn);
    if (turn != 0)
        FViewer.RotateFaces(turn);
    if (ZoomMode)
        FitToWindow();
    AlignScrollBars(true);
    RecreateDrawImage();
}

void TViewerPicture::RotateByExif() {
    Rotate(RotateByExifCode);
}

// Starts an animation over: no frame shown yet and a blank canvas of the animation's size, one
// pixel when there is no animation. The background matches what full screen or the window puts
// around the picture.
void TViewerPicture::PrepareFrameBitmap() {
    FrameIndex = -1;
    const QSize size = AnimatedGraphic ? QSize(AnimatedGraphic->Width(), AnimatedGraphic->Height()) : QSize();
    FrameBitmap = QImage(std::max(1, size.width()), std::max(1, size.height()), QImage::Format_BGR888);
    if (FViewer.TViewerForm::FullScreenNow())
        FrameBitmap.fill(Qt::black);
    else
        FillBitmapColor(FrameBitmap, Theme().GetWindowColor());
}

void TViewerPicture::StartAnimation() {
    // Nearly no delay, so the first frame comes at once instead of after the interval set in the
    // constructor.
    ImageFrameTimer.setInterval(1);
    ImageFrameTimer.start();
}

void TViewerPicture::StopAnimation() {
    ImageFrameTimer.stop();
}

// One tick composes one frame. The timer is stopped meanwhile and handed to AnimateNextFrame;
// FrameReady is the callback that puts the frame on screen.
void TViewerPicture::FrameTimerTimer() {
    if (!FViewer.FImageExists || FViewer.FStaticImage || !AnimatedGraphic)
        return;
    ImageFrameTimer.stop();
    try {
        AnimateNextFrame(
            *AnimatedGraphic, FrameBitmap, FrameIndex, [this] { FrameReady(); }, ImageFrameTimer,
            Theme().GetWindowColor());
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // Keeps the animation going when the timer was left stopped, also after an exception. The
    // graphic is checked again because the callback has run in between.
    if (AnimatedGraphic && !ImageFrameTimer.isActive())
        ImageFrameTimer.start();
}

void TViewerPicture::FrameReady() {
    TMediaItem* item = FViewer.GetItem();
    if (!item)
        return;
    // The turn is applied to a copy: FrameBitmap is passed in again for the next frame and must
    // stay unturned, or the rotation would add up from frame to frame.
    QImage turned = FrameBitmap.copy();
    ApplyRotate(turned, item->Rotation & 7);
    SourceBitmap = std::move(turned);
    RecreateDrawImage();
}
