#pragma once
// The program's single picture window. It keeps a list of items with a current one, loads the
// current item on a loading thread reduced to its screen, preloads the next one after every still
// picture, and shows what arrives. Every request carries its own ID, kept current in ViewerManager,
// so a thread whose request was replaced (or whose window closed) delivers nothing; the form state
// drops folder listings and record reads of a list the window has left. The picture part
// (uViewerPicture) draws and zooms, the collection part (uViewerCollectionSync) follows collection
// changes. GUI thread only.

#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uFaceLayer.h"
#include "uViewerTypes.h"
#include "uWindowInterfaces.h"

#include <QTimer>

#include <memory>

class IDBContext;
class IMediaRepository;
class IPeopleRepository;
class ISettingsRepository;
class QAction;
class QScrollBar;
class QToolBar;
class TMediaItemCollection;
class TViewerCollectionSync;
class TViewerCommands;
class TViewerFolderWatch;
class TViewerInput;
class TViewerMenus;
class TViewerPicture;
class TViewerShowModes;
namespace Zarvik {
class TLoadingSign;
class TSaveWindowPos;
class TWebLink;
} // namespace Zarvik

// Object names of the window's controls, shared with the tests.
namespace ViewerNames {
inline const QString TbrActions = QStringLiteral("TbrActions");
inline const QString BottomImage = QStringLiteral("BottomImage");
inline const QString SbHorisontal = QStringLiteral("SbHorisontal");
inline const QString SbVertical = QStringLiteral("SbVertical");
inline const QString Panel1 = QStringLiteral("Panel1");
inline const QString LsLoading = QStringLiteral("LsLoading");
inline const QString TbBack = QStringLiteral("TbBack");
inline const QString TbForward = QStringLiteral("TbForward");
inline const QString TbFitToWindow = QStringLiteral("TbFitToWindow");
inline const QString TbRealSize = QStringLiteral("TbRealSize");
inline const QString TbSlideShow = QStringLiteral("TbSlideShow");
inline const QString TbFullScreen = QStringLiteral("TbFullScreen");
inline const QString TbZoomOut = QStringLiteral("TbZoomOut");
inline const QString TbZoomIn = QStringLiteral("TbZoomIn");
inline const QString TbPageNumber = QStringLiteral("TbPageNumber");
inline const QString TbRotateCCW = QStringLiteral("TbRotateCCW");
inline const QString TbRotateCW = QStringLiteral("TbRotateCW");
inline const QString TbDelete = QStringLiteral("TbDelete");
inline const QString TbPrint = QStringLiteral("TbPrint");
inline const QString TbEncrypt = QStringLiteral("TbEncrypt");
inline const QString TbRating = QStringLiteral("TbRating");
inline const QString TbExplore = QStringLiteral("TbExplore");
inline const QString TbConvert = QStringLiteral("TbConvert");
inline const QString TbEditImage = QStringLiteral("TbEditImage");
inline const QString TbInfo = QStringLiteral("TbInfo");
inline const QString ImageFrameTimer = QStringLiteral("ImageFrameTimer");
inline const QString SlideTimer = QStringLiteral("SlideTimer");
inline const QString TmrViewCount = QStringLiteral("TmrViewCount");
inline const QString FaceLink = QStringLiteral("WlFaceCount");
inline const QString FaceSign = QStringLiteral("LsDetectingFaces");
} // namespace ViewerNames

// The window's controls.
struct TViewerPanes {
    QWidget* BottomImage = nullptr;
    QToolBar* TbrActions = nullptr;
    QScrollBar* SbHorisontal = nullptr;
    QScrollBar* SbVertical = nullptr;
    QWidget* Panel1 = nullptr;
    Zarvik::TLoadingSign* LsLoading = nullptr;
    QAction* TbBack = nullptr;
    QAction* TbForward = nullptr;
    QAction* TbFitToWindow = nullptr;
    QAction* TbRealSize = nullptr;
    QAction* TbSlideShow = nullptr;
    QAction* TbFullScreen = nullptr;
    QAction* TbZoomOut = nullptr;
    QAction* TbZoomIn = nullptr;
    QAction* TbPageNumber = nullptr;
    QAction* PageSeparator = nullptr;
    QAction* TbRotateCCW = nullptr;
    QAction* TbRotateCW = nullptr;
    QAction* TbDelete = nullptr;
    QAction* TbPrint = nullptr;
    QAction* TbEncrypt = nullptr;
    QAction* TbRating = nullptr;
    QAction* TbExplore = nullptr;
    QAction* TbConvert = nullptr;
    QAction* TbEditImage = nullptr;
    QAction* TbInfo = nullptr;
    Zarvik::TWebLink* FaceLink = nullptr; // the face status link on the bottom panel
    Zarvik::TLoadingSign* FaceSign = nullptr;
};

class TViewer : public TViewerForm,
                public ICurrentImageSource,
                public IFaceResultForm,
                public IImageSource,
                public IViewerForm,
                public IViewerLoadTarget,
                public IFaceLayerHost {
    Q_OBJECT
public:
    static inline const QString FormID = QStringLiteral("Viewer");
    // The window-position key under the program's settings root.
    static inline const QString PositionKey = QStringLiteral("Software\\Lumoria\\SlideShow");

    TViewer();
    ~TViewer() override;
    QString GetFormID() const override { return FormID; }

    // IViewerForm.
    bool ShowImage(QObject* sender, const QString& fileName) override;
    bool ShowImages(QObject* sender, const TMediaItemCollection& items) override;
    bool ShowImageInDirectory(const QString& fileName, bool showPrivate) override;
    void ExecuteDirectoryWithFileOnThread(const QString& fileName) override;
    bool NextImage() override;
    bool PreviousImage() override;
    bool FirstImage() override;
    bool LastImage() override;
    bool PauseShow() override;
    bool PlayPause() override;
    bool ExitView() override;
    QImage GetCurrentImage() override;
    void DrawTo(QPainter& painter, int x, int y) override;
    bool ShowPopupAt(int x, int y) override;
    bool StartSlideShow() override;
    int GetImagesCount() override;
    bool GetIsFullScreenNow() override { return TViewerForm::FullScreenNow(); }
    bool GetIsSlideShowNow() override { return SlideShowNow(); }
    int GetCurrentIndex() override { return CurrentIndex(); }
    void SetCurrentIndex(int value) override { SetCurrentIndexValue(value); }
    TMediaItem* GetImageByIndex(int index) override;
    void UpdateImageInfo(const TMediaItem& info) override;

    // ICurrentImageSource, IImageSource, IFaceResultForm.
    QString GetCurrentImageFileName() override;
    bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) override;
    QObject* GetObject() override { return this; }
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) override;

    // IViewerLoadTarget: what the loading threads deliver.
    TGUID GetRequestSID() const override { return FRequestSID; }
    bool FullScreenNow() const override { return TViewerForm::FullScreenNow(); }
    TMediaItem& Item() override;
    void SetRealSize(int width, int height, double scale) override;
    void SetImageExists(bool value) override { FImageExists = value; }
    void UpdateInfo(const TGUID& requestID, const TMediaItem& item) override;
    void SetFullImageState(bool fullImage, int pageCount, int page, double zoom) override;
    void ShowStaticImage(QImage bitmap, bool transparent) override;
    void ShowAnimatedImage(std::unique_ptr<TGraphic> graphic) override;
    void ShowLoadError(const QString& fileName, const QString& text) override;
    void UpdateFaceDetectionState() override;
    void FinishDetectingFaces() override;
    IFaceResultForm* FaceResultForm() override { return this; }
    void SetFolderScanPending(bool value) override { FFolderScanPending = value; }
    void ExecuteW(QObject* sender, const TMediaItemCollection& list, const QString& fileName) override;
    void TakeFolderList(QObject* sender, TMediaItemCollection& list, const QString& fileName) override;
    void UpdateInfoFromRecord(const QString& fileName, const TMediaItem& record) override;
    void SetItemInfo(const TMediaItem& item) override;

    // IFaceLayerHost: the face layer lies over the composed picture.
    QWidget* FaceWidget() override { return this; }
    QPoint FaceScreenToImage(QPoint client) const override;
    QPoint FaceImageToScreen(QPoint bitmap) const override;
    const QImage& FaceSourceBitmap() const override;
    const QImage& FaceComposedImage() const override;
    void SetFaceOverlay(QImage overlay) override;
    void RepaintFaces() override { update(); }
    void SetFaceCursor(bool cross) override;
    TMediaItem* FaceItem() override { return GetItem(); }
    bool FaceStillImage() const override { return FImageExists && FStaticImage; }
    bool FaceMessageShown() const override { return !FImageExists; }
    TDBForm* FaceOwner() override { return this; }
    std::optional<int> FaceToolbarLeft() const override;
    IExplorerForm* FaceExplorer() override { return nullptr; }
    void ReloadFaces() override { ReloadCurrent(); }
    void FacesChanged(const QString&, const TFaceDetectionResult*) override {}
    void FaceSelectionStopped() override {}
    TFaceLayer& FaceLayer() { return *FFaceLayer; }

    TMediaItem* GetItem() override;
    const TMediaItemCollection& Items() const { return *FItems; }

    // The list of the files with item `index` current, shown as ShowImages does.
    void ShowFolder(const QStringList& files, int index);
    // Files dropped on the window: each with its record when the collection has one.
    void LoadListImages(const QStringList& files);
    // Item `index` read again from the collection.
    void UpdateRecord(int index);
    void ReloadCurrent();
    // Another program wrote the list picture's file again: the shown one is loaded anew, a preload made
    // of its old content is dropped.
    void PictureFileChanged(const QString& fileName);
    // The current picture, encrypted since it was shown, leaves the window unless its password is
    // known; true when it left.
    bool DropPictureWhenLocked();
    void Next_(QObject* sender);
    void Previous_(QObject* sender);
    // Shows the list's picture at the index; nothing when it is the shown one or not in the list.
    void ShowAt(QObject* sender, int index);
    void NextImageClick();
    void PreviousImageClick();
    // Requests the current item; false when the preload already loads it.
    bool LoadImage_(QObject* sender, bool fullImage, double zoom, bool useZoom);
    void StartForwardThread();
    void DropShownPicture();

    // State the tests and the parts read.
    bool ImageExists() const { return FImageExists; }
    bool StaticImage() const { return FStaticImage; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool value);
    bool Waiting() const { return FWaiting; }
    const QString& ErrorText() const { return FErrorText; }
    const QString& CurrentlyLoadedFile() const { return FCurrentlyLoadedFile; }
    bool FolderScanPending() const { return FFolderScanPending; }
    int RealWidth() const { return FRealWidth; }
    int RealHeight() const { return FRealHeight; }
    double Scale() const { return FScale; }
    int Page() const { return FPage; }
    int PageCount() const { return FPageCount; }
    bool Creating() const { return FCreating; }
    bool Closing() const { return FClosing; }
    TViewerPanes& Panes() { return FPanes; }
    TViewerPicture& Picture() { return *FPicture; }
    TViewerCommands& Commands() { return *FCommands; }
    TViewerMenus& Menus() { return *FMenus; }
    TViewerInput& Input() { return *FInput; }
    void SetPage(int page) { FPage = page; }
    TViewerShowModes& ShowModes() { return *FModes; }
    TViewerFolderWatch* FolderWatch() { return FFolderWatch.get(); }
    const TFaceDetectionResult& FaceResult() const { return FFaceLayer->Faces(); }
    std::shared_ptr<IDBContext> Context() const { return FContext; }
    void SetContext(std::shared_ptr<IDBContext> context);
    QTimer& ViewCountTimer() { return FTmrViewCount; }
    // Buttons refreshed from the current item.
    void RefreshRotateButtons(bool enabled);
    void RefreshRatingButton();
    void RefreshEncryptButton();
    void SetNavigationState();
    // The face frames over the composed picture; the face frames turned with the picture.
    void RebuildFaceOverlay();
    void RotateFaces(int code);
    const QString& ForwardThreadFileName() const { return FForwardThreadFileName; }

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The face status link shows every face while the mouse is over it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TViewerPicture;
    friend class TViewerCollectionSync;
    friend class TViewerCommands;
    friend class TViewerShowModes;
    friend class TViewerFolderWatch;

    // ExecuteW; with `take` (the same list) its items move over where the whole list is shown.
    void ExecuteList(QObject* sender, const TMediaItemCollection& items, TMediaItemCollection* take,
                     const QString& fileName);
    void CreatePanes();
    void FormDestroy();
    void DoWaitToImage();
    void EndWaitToImage();
    void SetViewButtonsEnabled(bool enabled);
    void ReleaseZoomButtons();
    void ClearFaceState(bool detectionOver, bool report);
    QSize ScreenTarget() const;
    bool IsCurrentIndexValid() const;
    // A slide show asked for while the current picture was loading starts once it is shown.
    void StartPendingSlideShow();

    TViewerPanes FPanes;
    std::unique_ptr<TMediaItemCollection> FItems;
    std::unique_ptr<TViewerPicture> FPicture;
    std::unique_ptr<TViewerCollectionSync> FSync;
    std::unique_ptr<TViewerFolderWatch> FFolderWatch;
    std::unique_ptr<TFaceLayer> FFaceLayer;
    std::unique_ptr<TViewerCommands> FCommands;
    TViewerMenus* FMenus = nullptr; // a child of the window
    std::unique_ptr<TViewerInput> FInput;
    std::unique_ptr<TMediaItem> FNoItem; // what the loading side sees of an empty list
    QString FForwardThreadFileName;
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<ISettingsRepository> FSettingsRepository;
    std::shared_ptr<IPeopleRepository> FPeopleRepository;
    std::shared_ptr<IMediaRepository> FMediaRepository;
    Zarvik::TSaveWindowPos* FSaveWindowPos = nullptr;
    QTimer FSlideTimer;
    QTimer FTmrViewCount;
    TGUID FRequestSID;
    bool FImageExists = false;
    bool FStaticImage = false;
    bool FLoading = true;
    bool FTransparentImage = false;
    QString FCurrentlyLoadedFile;
    bool FPlay = false;
    bool FInLoadImage = false;
    bool FFolderScanPending = false;
    bool FWaiting = false;
    QString FErrorText;
    int FPage = 0;
    int FPageCount = 1;
    int FRealWidth = 0;
    int FRealHeight = 0;
    double FScale = 0;
    bool FCreating = false;
    bool FClosing = false;
    bool FDestroyed = false;
    int FShownRotation = 0; // the turn the shown still picture was delivered with
    bool FSlideShowPending = false;
    // Last: it goes before the timer it drives.
    std::unique_ptr<TViewerShowModes> FModes;
};

// The open viewer window; nullptr when none is open. Makes none.
TViewer* CurrentViewerForm();
