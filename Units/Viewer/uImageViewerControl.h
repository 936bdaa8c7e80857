#pragma once
// The control the preview viewer draws in: a still or animated picture, fitted or zoomed with two
// scroll bars, the information band, a message in place of a picture and a loading sign. Everything
// is rendered into 24-bit buffers of its own; a paint copies the finished buffer in one block. It
// also turns pictures through the batch window, follows collection changes of its item and turns the
// wheel into next/previous requests. GUI thread only.

#include "uFaceDetection.h"
#include "uFaceLayer.h"
#include "uIImageViewer.h"
#include "uImageViewerGeometry.h"

#include "Zarvik.Controls.Base.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class IDBContext;
class QScrollBar;
class TChangedFields;
class TDBForm;
struct TEventValues;
namespace Zarvik {
class TLoadingSign;
}

// The facade's reload: the item at the given size, for the same request.
using TReloadRequest = std::function<void(QObject* sender, const TMediaItem& item, int width, int height)>;

class TImageViewerControl : public Zarvik::TBaseWinControl, public IFaceLayerHost {
    Q_OBJECT
public:
    // Object names the tests share.
    static inline const QString FrameTimerName = QStringLiteral("ImageFrameTimer");
    static inline const QString ViewTimerName = QStringLiteral("ViewTimer");
    static inline const QString HorizontalBarName = QStringLiteral("HorizontalScrollBar");
    static inline const QString VerticalBarName = QStringLiteral("VerticalScrollBar");
    static inline const QString LoadingSignName = QStringLiteral("LoadingSign");

    explicit TImageViewerControl(QWidget* parent);
    ~TImageViewerControl() override;

    void SetOwnerForm(TDBForm* owner);
    void SetFaceResultReceiver(IFaceResultForm* receiver) { FFaceReceiver = receiver; }
    void SetReloadRequest(TReloadRequest request) { FReloadRequest = std::move(request); }

    void SetStaticImage(const TMediaItem& item, QImage bitmap, int realWidth, int realHeight, int rotation,
                        double scale, std::shared_ptr<IExifInfo> exif);
    void SetAnimatedImage(const TMediaItem& item, std::unique_ptr<TGraphic> picture, int realWidth,
                          int realHeight, int rotation, double scale, std::shared_ptr<IExifInfo> exif);
    void LoadingFailed(const QString& error);
    void SetText(const QString& text);
    const QString& Text() const { return FText; }
    void StartLoading();
    void StopLoading();
    bool Loading() const { return FLoading; }

    void ZoomIn();
    void ZoomOut();
    void RotateCW();
    void RotateCCW();
    bool Zoomed() const { return FZoomed; }
    double Zoom() const { return FZoom; }
    double Scale() const { return FScale; }
    QSize RealSize() const { return QSize(FRealWidth, FRealHeight); }
    QSize LoadedSize() const { return FLoadedSize; }
    // Whether the batch window that turns pictures is there.
    static bool CanRotate();

    bool ShowInfo() const { return FShowInfo; }
    // Also stored as the setting.
    void SetShowInfo(bool value);
    // The status link (a web link), its busy sign and the toolbar the two must keep clear of.
    void SetFaceDetectionControls(QWidget* link, QWidget* sign, QWidget* toolbar);
    // The detection result for a file: ignored unless it is the shown file; a selected face stays
    // selected as the new face covering more than 80 % of it.
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces);
    void FinishDetectingFaces() { FFaceLayer->FinishDetectingFaces(); }
    void UpdateFaceDetectionStatus() { FFaceLayer->UpdateStatus(); }
    void UpdateFaceDetectionControls() { FFaceLayer->UpdateControls(); }
    TFaceLayer& FaceLayer() const { return *FFaceLayer; }
    const TFaceDetectionResult& Faces() const { return FFaceLayer->Faces(); }
    bool FacesDetected() const { return FFaceLayer->FacesDetected(); }
    // The face the user last hovered, clicked or drew; null for none.
    const TFaceDetectionResultItem* SelectedFace() const { return FFaceLayer->SelectedFace(); }
    void SelectFace(int index) { FFaceLayer->SelectFace(index); }
    // Every face while Shift is down or the mouse is over the status link, else the hovered one.
    void DrawFaces() { FFaceLayer->DrawFaces(); }
    bool ShowAllFaces() const { return FFaceLayer->ShowAllFaces(); }

    // Face areas may be drawn.
    void SetAllowFaceEditing(bool value) { FFaceLayer->SetAllowFaceEditing(value); }
    bool AllowFaceEditing() const { return FFaceLayer->AllowFaceEditing(); }

    // What the face layer draws on.
    QWidget* FaceWidget() override { return this; }
    QPoint FaceScreenToImage(QPoint client) const override { return ScreenToImage(client); }
    QPoint FaceImageToScreen(QPoint bitmap) const override { return ImageToScreen(bitmap); }
    const QImage& FaceSourceBitmap() const override;
    const QImage& FaceComposedImage() const override { return FImageBuffer; }
    void SetFaceOverlay(QImage overlay) override { FFaceOverlay = std::move(overlay); }
    void RepaintFaces() override { update(); }
    void SetFaceCursor(bool cross) override;
    TMediaItem* FaceItem() override { return FItem.get(); }
    bool FaceStillImage() const override { return FIsStatic && FImageAssigned; }
    bool FaceMessageShown() const override { return !FText.isEmpty(); }
    TDBForm* FaceOwner() override;
    std::optional<int> FaceToolbarLeft() const override;
    IExplorerForm* FaceExplorer() override;
    void ReloadFaces() override;
    void FacesChanged(const QString& fileName, const TFaceDetectionResult* faces) override;
    void FaceSelectionStopped() override;

    // The current item takes over the item's fields (not its thumbnail).
    void UpdateItemInfo(const TMediaItem& item);
    const TMediaItem& Item() const { return *FItem; }
    void Redraw();
    QPoint ScreenToImage(QPoint point) const;
    QPoint ImageToScreen(QPoint point) const;
    const QImage& GetDisplayBitmap() const { return FSource; }
    bool GetIsAnimatedImage() const { return FAnimated != nullptr; }
    // What the last paint copied.
    const QImage& Buffer() const { return FImageBuffer; }
    int InfoBandHeight() const { return FInfoHeight; }

    TImageViewerNotify OnNextImage;
    TImageViewerNotify OnPreviousImage;
    TImageViewerNotify OnImageDblClick;
    TImageViewerNotify OnStopPersonSelection;

protected:
    bool PaintToDC(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TViewMapping Mapping() const;
    void ZoomBy(bool zoomIn);
    void AlignScrollBars();
    void ScrollBarChanged();
    void FrameTimerTimer();
    void ViewTimerTimer();
    void FrameReady();
    void Rotate(int code);
    void RequestReload(int width, int height);
    // The faces belong to the picture; detection of a still one follows, of anything else it is over.
    // A failed load or a message text tells the receiver that no faces are shown.
    void ClearFaces(bool detectionOver, bool report) { FFaceLayer->ClearFaces(detectionOver, report); }
    void DrawCenteredText(const QString& first, const QString& second);
    void DrawZoomed(const QRect& visible, double effectiveZoom);
    void DrawFitted(const QRect& fitted, double effectiveZoom);
    void DrawTransparencyFrame(const QRect& area);
    void DrawInfoBand();
    void SignBackground(QObject* sender, int x, int y, int width, int height, QImage& bitmap);
    void CollectionChanged(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);

    std::shared_ptr<IDBContext> FContext;
    IFaceResultForm* FFaceReceiver = nullptr;
    QPointer<TDBForm> FOwner;
    std::shared_ptr<IExifInfo> FExif;
    bool FShowInfo = false;
    int FInfoHeight = 0;
    QFont FBandFont;
    Zarvik::TLoadingSign* FLoadingSign = nullptr;
    QScrollBar* FHorizontal = nullptr;
    QScrollBar* FVertical = nullptr;
    std::unique_ptr<TMediaItem> FItem;
    TReloadRequest FReloadRequest;
    QTimer FFrameTimer;
    QStringList FRotatedFiles;
    QTimer FViewTimer;
    int FFrameIndex = -1;
    QImage FImageBuffer;
    QImage FFaceOverlay;
    QImage FSource;
    std::unique_ptr<TGraphic> FAnimated;
    QImage FFrameCanvas;
    bool FLoading = false;
    bool FImageAssigned = false;
    bool FIsStatic = false;
    bool FHasTransparentFrames = false;
    int FRealWidth = 0;
    int FRealHeight = 0;
    bool FZoomed = false;
    double FZoom = 1.0;
    double FScale = 1.0;
    QSize FLoadedSize{0, 0};
    QString FText;
    std::unique_ptr<TFaceLayer> FFaceLayer;
    QPointer<QWidget> FFaceLink;
    QPointer<QWidget> FFaceToolbar;
    // A press and release at one place is a click.
    QPoint FPressPoint;
    bool FPressed = false;
};
