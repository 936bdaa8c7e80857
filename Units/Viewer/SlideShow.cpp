/*
 * Holds the viewer window together: it owns the list of pictures, the toolbar and the helper
 * objects for painting, commands, menus, faces, input and show modes. A list enters through
 * ExecuteList, which fills FItems and calls LoadImage_; that starts a thread, and the result is
 * put on screen by ShowStaticImage, ShowAnimatedImage or ShowLoadError. Request ids shared through
 * ViewerManager tell a current load from a stale one, and a second id covers the next picture,
 * which is read ahead. The constructor builds the panes and helpers, but FormCreate must follow
 * before a picture is shown, since it sets the context and creates FSync.
 */
#include "SlideShow.h"
#include "uSlideShowBlend.h"

#include "UnitSlideShowScanDirectoryThread.h"
#include "UnitSlideShowUpdateInfoThread.h"
#include "UnitViewerThread.h"
#include "uAnimationHelper.h"
#include "uBitmapUtils.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uDevicePaths.h"
#include "uDiscMapping.h"
#include "uFileAssociations.h"
#include "uFormCollection.h"
#include "uFormManager.h"
#include "uGIFImage.h"
#include "uGraphic.h"
#include "uIconUtils.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uRecordFiles.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uStartupLoaders.h"
#include "uViewerCollectionSync.h"
#include "uViewerCommands.h"
#include "uViewerFolderWatch.h"
#include "uViewerInput.h"
#include "uViewerMenus.h"
#include "uViewerPicture.h"
#include "uViewerShowModes.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WebLink.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString SlideDelayKey = QStringLiteral("FullScreen_SlideDelay");
constexpr int DefaultSlideDelay = 40;
constexpr int ViewCountIntervalMs = 1000;
constexpr int LoadingSignSize = 32;
constexpr int DefaultWidth = 800;
constexpr int DefaultHeight = 600;

// The pointer turns null by itself when the window is destroyed, so CurrentViewerForm does not
// return a dangling one.
QPointer<TViewer> ShownViewer;

// glibc keeps what a large picture's decoding freed for later use; the next picture may never come.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

TViewer* CurrentViewerForm() {
    return ShownViewer.data();
}

// The order matters: the panes need FPicture and FCommands for their handlers, and the menus and
// the face layer work on the finished panes. FNoItem, made from an empty name, is what Item()
// returns when the list has no current picture.
TViewer::TViewer()
    : FItems(std::make_unique<TMediaItemCollection>()), FNoItem(TMediaItem::CreateFromFile(QString())) {
    FCreating = true;
    FPicture = std::make_unique<TViewerPicture>(*this);
    FCommands = std::make_unique<TViewerCommands>(*this);
    CreatePanes();
    // The menus draw program icons: the start-up loader must have them by now.
    TLoad::Instance().RequaredDBKernelIcons();
    FMenus = new TViewerMenus(*this);
    FMenus->LoadLanguage();
    TFaceLayerOptions options;
    options.ClickOpensMenu = false; // only while fitted, which the click decides first
    FFaceLayer = std::make_unique<TFaceLayer>(*this, options);
    FFaceLayer->SetControls(FPanes.FaceLink, FPanes.FaceSign);
    FPanes.FaceLink->installEventFilter(this);
    FInput = std::make_unique<TViewerInput>(*this);
    FFolderWatch = std::make_unique<TViewerFolderWatch>(*this);
    ShownViewer = this;
}

// FormDestroy runs first, while the helpers it stops still exist. The memory trim is posted to the
// application object and not to the viewer, because it must run when the viewer is already gone.
TViewer::~TViewer() {
    FormDestroy();
    // A newer viewer may have registered itself meanwhile; its entry must stay.
    if (ShownViewer == this)
        ShownViewer = nullptr;
    // Once the members are freed too.
    if (QCoreApplication* application = QCoreApplication::instance())
        QTimer::singleShot(0, application, ReturnFreedMemory);
}

// Creates the child widgets, connects them and ends with the show modes. The handlers look up
// FMenus and the other helpers when they run, so those made after this call are still found.
void TViewer::CreatePanes() {
    TViewerPanes& p = FPanes;
    // Qt no longer erases the background before a paint, so FPicture->Paint has to cover the whole
    // exposed area or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    p.BottomImage = new QWidget(this);
    p.BottomImage->setObjectName(ViewerNames::BottomImage);
    p.TbrActions = new QToolBar(p.BottomImage);
    p.TbrActions->setObjectName(ViewerNames::TbrActions);
    p.TbrActions->setIconSize(QSize(16, 16));
    const auto add = [&p](const QString& name, int icon, bool checkable = false) {
        Q_UNUSED(icon); // the menus part gives the icons
        QAction* action = p.TbrActions->addAction(QString());
        action->setObjectName(name);
        action->setCheckable(checkable);
        return action;
    };
    p.TbBack = add(ViewerNames::TbBack, 1);
    p.TbForward = add(ViewerNames::TbForward, 0);
    p.TbrActions->addSeparator();
    p.TbFitToWindow = add(ViewerNames::TbFitToWindow, 2, true);
    p.TbRealSize = add(ViewerNames::TbRealSize, 3, true);
    p.TbSlideShow = add(ViewerNames::TbSlideShow, 4);
    p.TbFullScreen = add(ViewerNames::TbFullScreen, 7);
    p.TbrActions->addSeparator();
    p.TbZoomOut = add(ViewerNames::TbZoomOut, 5, true);
    p.TbZoomIn = add(ViewerNames::TbZoomIn, 6, true);
    p.TbrActions->addSeparator();
    p.TbPageNumber = add(ViewerNames::TbPageNumber, 22);
    p.TbPageNumber->setVisible(false);
    p.PageSeparator = p.TbrActions->addSeparator();
    p.PageSeparator->setVisible(false);
    p.TbRotateCCW = add(ViewerNames::TbRotateCCW, 8);
    p.TbRotateCW = add(ViewerNames::TbRotateCW, 9);
    p.TbrActions->addSeparator();
    p.TbDelete = add(ViewerNames::TbDelete, 13);
    p.TbrActions->addSeparator();
    p.TbPrint = add(ViewerNames::TbPrint, 12);
    p.TbEncrypt = add(ViewerNames::TbEncrypt, 23);
    p.TbrActions->addSeparator();
    p.TbRating = add(ViewerNames::TbRating, 14);
    p.TbrActions->addSeparator();
    p.TbExplore = add(ViewerNames::TbExplore, 25);
    p.TbConvert = add(ViewerNames::TbConvert, 26);
    p.TbEditImage = add(ViewerNames::TbEditImage, 11);
    p.TbInfo = add(ViewerNames::TbInfo, 10);
    // The zoom buttons are one group: at most one is down.
    auto* group = new QActionGroup(p.TbrActions);
    // The optional policy also allows none to be down, which is the state ReleaseZoomButtons
    // leaves after a new picture arrives.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* button : {p.TbFitToWindow, p.TbRealSize, p.TbZoomOut, p.TbZoomIn})
        group->addAction(button);

    p.SbHorisontal = new QScrollBar(Qt::Horizontal, this);
    p.SbHorisontal->setObjectName(ViewerNames::SbHorisontal);
    p.SbHorisontal->hide();
    p.SbVertical = new QScrollBar(Qt::Vertical, this);
    p.SbVertical->setObjectName(ViewerNames::SbVertical);
    p.SbVertical->hide();
    p.Panel1 = new QWidget(this);
    p.Panel1->setObjectName(ViewerNames::Panel1);
    p.Panel1->hide();
    p.LsLoading = new Zarvik::TLoadingSign(this);
    p.LsLoading->setObjectName(ViewerNames::LsLoading);
    p.LsLoading->resize(LoadingSignSize, LoadingSignSize);
    // The sign lies over the picture, so it asks the picture part for the pixels behind it instead
    // of using a plain background.
    p.LsLoading->SetGetBackGround([this](QObject*, int x, int y, int w, int h, QImage& bitmap) {
        FPicture->LoadingSignBackground(x, y, w, h, bitmap);
    });
    p.LsLoading->hide();
    p.FaceSign = new Zarvik::TLoadingSign(p.BottomImage);
    p.FaceSign->setObjectName(ViewerNames::FaceSign);
    p.FaceSign->resize(16, 16);
    p.FaceSign->move(4, 4);
    p.FaceSign->hide();
    p.FaceLink = new Zarvik::TWebLink(p.BottomImage);
    p.FaceLink->setObjectName(ViewerNames::FaceLink);
    p.FaceLink->move(6, 4);

    connect(p.TbBack, &QAction::triggered, this, [this] { PreviousImageClick(); });
    connect(p.TbForward, &QAction::triggered, this, [this] { NextImageClick(); });
    connect(p.TbFitToWindow, &QAction::triggered, this, [this] { FPicture->FitToWindow(); });
    connect(p.TbRealSize, &QAction::triggered, this, [this] { FPicture->RealSize(); });
    connect(p.TbZoomOut, &QAction::triggered, this, [this] { FPicture->ZoomOut(); });
    connect(p.TbZoomIn, &QAction::triggered, this, [this] { FPicture->ZoomIn(); });
    connect(p.TbRotateCCW, &QAction::triggered, this, [this] { FPicture->Rotate(3); });
    connect(p.TbRotateCW, &QAction::triggered, this, [this] { FPicture->Rotate(1); });
    connect(p.TbDelete, &QAction::triggered, this, [this] { FCommands->Delete(); });
    connect(p.TbPrint, &QAction::triggered, this, [this] { FCommands->Print(); });
    connect(p.TbEncrypt, &QAction::triggered, this, [this] { FCommands->EncryptDecrypt(); });
    connect(p.TbRating, &QAction::triggered, this, [this] { FCommands->RatingMenu(); });
    connect(p.TbExplore, &QAction::triggered, this, [this] { FCommands->ExploreHere(); });
    connect(p.TbConvert, &QAction::triggered, this, [this] { FCommands->Resize(); });
    connect(p.TbEditImage, &QAction::triggered, this, [this] { FCommands->ImageEditor(); });
    connect(p.TbInfo, &QAction::triggered, this, [this] { FCommands->Properties(); });
    connect(p.TbPageNumber, &QAction::triggered, this, [this] { FMenus->TbPageNumberClick(); });
    // valueChanged also fires when code moves a bar, so ScrollChanged must not take a call as
    // proof that the user scrolled.
    connect(p.SbHorisontal, &QScrollBar::valueChanged, this, [this] { FPicture->ScrollChanged(); });
    connect(p.SbVertical, &QScrollBar::valueChanged, this, [this] { FPicture->ScrollChanged(); });

    FSlideTimer.setObjectName(ViewerNames::SlideTimer);
    // The timers are members with a parent. They are destroyed before the QObject base deletes its
    // children and leave the child list then, so they are not freed twice.
    FSlideTimer.setParent(this);
    FTmrViewCount.setObjectName(ViewerNames::TmrViewCount);
    FTmrViewCount.setParent(this);
    FTmrViewCount.setInterval(ViewCountIntervalMs);
    FPicture->ImageFrameTimer.setParent(this);
    FModes = std::make_unique<TViewerShowModes>(*this);
}

// Brings every piece of state to "nothing shown, loading" and then restores the window position.
// FCreating stays true until the last line, when the window is ready for use.
void TViewer::FormCreate() {
    RegisterMainForm(this);
    SetContext(CurrentCollectionContext());
    TLoad::Instance().StartPersonsThread();
    FCreating = true;
    FPanes.LsLoading->SetActive(true);
    FItems->Clear();
    FPage = 0;
    FPageCount = 1;
    FFolderScanPending = false;
    FPicture->ShownZoom = 1.0;
    FPicture->RotatedFiles.clear();
    FPlay = false;
    FCurrentlyLoadedFile.clear();
    FTransparentImage = false;
    FForwardThreadFileName.clear();
    // The read-ahead flags live in the shared manager and not in this window, so values left by an
    // earlier viewer have to be cleared.
    ViewerManager().SetForwardThreadNeeds(false);
    ViewerManager().SetForwardThreadExists(false);
    FSlideTimer.stop();
    FSlideTimer.setInterval(SlideShowBlend::FullScreenDelayMs(
        AppSettings().ReadInteger(OptionsSection, SlideDelayKey, DefaultSlideDelay)));
    SetLoading(true);
    FImageExists = false;
    SetFullScreenNow(false);
    SetSlideShowNow(false);
    // One pixel stands in for the composed picture, so there is a valid image to draw before the
    // first one is loaded.
    FPicture->ComposedBitmap = QImage(1, 1, QImage::Format_BGR888);
    FPicture->SourceBitmap = QImage();
    FFaceLayer->ClearFaces(false, false);
    FFaceLayer->UpdateStatus();
    // The first time, nothing is stored: the window opens centred, no larger than most of the screen.
    QSize size(DefaultWidth, DefaultHeight);
    // The limit is nine tenths of the free screen area: on 1920 x 1080 the size stays 800 x 600,
    // on 800 x 600 it becomes 720 x 540.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    // Done after the default resize, so a stored position replaces the default and not the other
    // way round.
    FSaveWindowPos = new Zarvik::TSaveWindowPos(this);
    FSaveWindowPos->SetKey(PositionKey);
    FSaveWindowPos->SetPosition(false, true);
    // Must exist before the view count timer can fire, because the handler uses it unchecked.
    // UpdateInfoFromRecord and SetItemInfo need it as well.
    FSync = std::make_unique<TViewerCollectionSync>(*this);
    connect(&FTmrViewCount, &QTimer::timeout, this, [this] { FSync->ViewCountTimer(); });
    SetViewButtonsEnabled(false);
    RefreshRotateButtons(false);
    FCreating = false;
}

// Full screen or the slide show is left first, while the window is still whole. FClosing then
// keeps StartPendingSlideShow from opening a show on a window that is going away, and the
// attribute makes Qt delete the viewer once it is closed.
void TViewer::closeEvent(QCloseEvent* event) {
    if (TViewerForm::FullScreenNow() || SlideShowNow())
        FModes->Exit1Click();
    FClosing = true;
    setAttribute(Qt::WA_DeleteOnClose);
    TViewerForm::closeEvent(event);
}

// Stops everything that could still call into the window; a second call returns at once. Nothing
// here may throw to the caller, since the destructor runs it too.
void TViewer::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    FInput.reset();
    // The link is a child widget and outlives the viewer's own members, so a late event must no
    // longer reach eventFilter.
    FPanes.FaceLink->removeEventFilter(this);
    FSync.reset();
    FFolderWatch.reset();
    UnRegisterMainForm(this);
    // Every running load sees itself stale.
    FRequestSID = GetGUID();
    // The first id retires the load of the current picture, the second the read-ahead of the next
    // one.
    ViewerManager().SetActiveRequests(FRequestSID, GetGUID());
    ViewerManager().SetForwardThreadExists(false);
    ViewerManager().SetForwardThreadNeeds(false);
    ViewerManager().SetForwardThreadReady(false);
    FPicture->ImageFrameTimer.stop();
    FTmrViewCount.stop();
    FSlideTimer.stop();
    if (FSaveWindowPos) {
        // An exception that left the destructor would end the program, so a failed save is caught
        // here.
        try {
            FSaveWindowPos->SavePosition();
        } catch (const std::exception&) {
            // A position that cannot be stored is only lost.
        }
    }
    FContext.reset();
    FSettingsRepository.reset();
    FPeopleRepository.reset();
    FMediaRepository.reset();
}

// The three repositories belong to the context and change together with it. Without a context all
// of them are null, which is why LoadListImages and UpdateRecord test the media repository before
// using it.
void TViewer::SetContext(std::shared_ptr<IDBContext> context) {
    FContext = std::move(context);
    FSettingsRepository = FContext ? FContext->SettingsRepository() : nullptr;
    FPeopleRepository = FContext ? FContext->PeopleRepository() : nullptr;
    FMediaRepository = FContext ? FContext->MediaRepository() : nullptr;
}

void TViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FPicture->Paint(painter);
}

// Returning true ends the event here, so the link itself does not see what the face layer has
// handled.
bool TViewer::eventFilter(QObject* watched, QEvent* event) {
    if (FFaceLayer && watched == FPanes.FaceLink && FFaceLayer->LinkEvent(event))
        return true;
    return TViewerForm::eventFilter(watched, event);
}

void TViewer::resizeEvent(QResizeEvent* event) {
    TViewerForm::resizeEvent(event);
    FPicture->FormResize();
}

// An empty list has no valid index: ExecuteList sets 0 for it, and 0 is not below a count of 0.
bool TViewer::IsCurrentIndexValid() const {
    return CurrentIndex() >= 0 && CurrentIndex() < FItems->Count();
}

// The pointer leads into FItems and is good only until the list is cleared or the item replaced;
// do not keep it across a call that may load another list.
TMediaItem* TViewer::GetItem() {
    return IsCurrentIndexValid() ? &FItems->Items(CurrentIndex()) : nullptr;
}

// Gives the shared empty item when there is no current one, so callers need no null test. What is
// written to that item does not reach the list.
TMediaItem& TViewer::Item() {
    TMediaItem* item = GetItem();
    return item ? *item : *FNoItem;
}

// The size sent with each load request as its target. The fixed size is used only when the system
// reports no screen at all.
QSize TViewer::ScreenTarget() const {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->size() : QSize(1024, 768);
}

// SetViewButtonsEnabled sets the slide show button too, so the later call wins. ShowLoadError
// depends on this: SetLoading(false) may enable the button and the call after it disables it
// again.
void TViewer::SetLoading(bool value) {
    FLoading = value;
    FPanes.TbSlideShow->setEnabled(!value && FItems->Count() > 0);
}

void TViewer::SetViewButtonsEnabled(bool enabled) {
    for (QAction* button : {FPanes.TbFitToWindow, FPanes.TbRealSize, FPanes.TbSlideShow, FPanes.TbFullScreen,
                            FPanes.TbZoomOut, FPanes.TbZoomIn})
        button->setEnabled(enabled);
}

// setChecked does not emit triggered, so releasing the buttons changes no zoom.
void TViewer::ReleaseZoomButtons() {
    for (QAction* button : {FPanes.TbFitToWindow, FPanes.TbRealSize, FPanes.TbZoomOut, FPanes.TbZoomIn})
        button->setChecked(false);
}

// Both conditions must hold: the caller allows turning this picture, and the picture part is able
// to turn at all.
void TViewer::RefreshRotateButtons(bool enabled) {
    const bool can = enabled && TViewerPicture::CanRotate();
    FPanes.TbRotateCCW->setEnabled(can);
    FPanes.TbRotateCW->setEnabled(can);
}

// Ratings outside -50 to 5 are cut to the nearest end: 9 is drawn as 5, -7 stays -7. Without a
// current picture the icon is that of 0.
void TViewer::RefreshRatingButton() {
    const TMediaItem* item = GetItem();
    FCommands->UpdateRatingIcon(item ? std::clamp(item->Rating, -50, 5) : 0);
}

void TViewer::RefreshEncryptButton() {
    FCommands->UpdateEncryptButton();
    FCommands->UpdateAvailability();
}

void TViewer::RebuildFaceOverlay() {
    FFaceLayer->DrawFaces();
}

void TViewer::RotateFaces(int code) {
    FFaceLayer->RotateFaces(code);
}

void TViewer::ClearFaceState(bool detectionOver, bool report) {
    FFaceLayer->ClearFaces(detectionOver, report);
}

void TViewer::UpdateFaceDetectionState() {
    FFaceLayer->UpdateStatus();
}

// This and the next method are a pair, window point to picture point and back. Both leave the sum
// to FPicture, so face frames follow the same zoom and scrolling as the picture.
QPoint TViewer::FaceScreenToImage(QPoint client) const {
    return FPicture->WindowToImagePoint(client);
}

QPoint TViewer::FaceImageToScreen(QPoint bitmap) const {
    return FPicture->ImageToWindowPoint(bitmap);
}

const QImage& TViewer::FaceSourceBitmap() const {
    return FPicture->SourceBitmap;
}

const QImage& TViewer::FaceComposedImage() const {
    return FPicture->ComposedBitmap;
}

void TViewer::SetFaceOverlay(QImage overlay) {
    FPicture->OverlayBitmap = std::move(overlay);
}

// In zoom mode the cursor is left alone when the cross is taken away, because unsetting it would
// also remove the cursor of that mode.
void TViewer::SetFaceCursor(bool cross) {
    if (cross)
        setCursor(Qt::CrossCursor);
    else if (!FPicture->ZoomMode)
        unsetCursor();
}

std::optional<int> TViewer::FaceToolbarLeft() const {
    if (!FPanes.TbrActions)
        return std::nullopt;
    return FPanes.TbrActions->x();
}

// Starts the waiting state at the end of LoadImage_. ShowStaticImage, ShowAnimatedImage and
// ShowLoadError each end it, so every way a load can finish has to pass EndWaitToImage.
void TViewer::DoWaitToImage() {
    FWaiting = true;
    FPanes.LsLoading->show();
    FPanes.LsLoading->raise();
}

void TViewer::EndWaitToImage() {
    FPanes.LsLoading->hide();
    FWaiting = false;
}

// Stepping needs at least two pictures. ExecuteList first enables back and forward for any list
// that is not empty; this call at its end gives the final state, so a single picture leaves them
// disabled.
void TViewer::SetNavigationState() {
    const bool several = FItems->Count() > 1;
    FPanes.TbBack->setEnabled(several);
    FPanes.TbForward->setEnabled(several);
    several ? FModes->EnableNavigation() : FModes->DisableNavigation();
}

// Makes a list of one. No record is read here, so whether the file is encrypted is taken from the
// file itself.
bool TViewer::ShowImage(QObject* sender, const QString& fileName) {
    TMediaItemCollection items;
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
    item->Encrypted = IsEncryptedFile(fileName);
    items.Add(std::move(item));
    return ShowImages(sender, items);
}

// The empty file name tells ExecuteList that no shown picture is to be kept. A folder scan still
// expected for the earlier list is no longer waited for.
bool TViewer::ShowImages(QObject* sender, const TMediaItemCollection& items) {
    NewFormState();
    FFolderScanPending = false;
    ExecuteW(sender, items, QString());
    return true;
}

// Loads the folder on the calling thread and returns false, leaving the shown list as it is, when
// the file does not exist or the folder gives no pictures. ExecuteDirectoryWithFileOnThread is the
// variant that does not wait for the folder.
bool TViewer::ShowImageInDirectory(const QString& fileName, bool showPrivate) {
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    const QString name = LongFileName(fileName);
    const auto associations = FileAssociations();
    TMediaItemCollection list;
    int index = 0;
    GetFolderFileList(FContext, name, associations ? associations->GetExtensionList() : AllFilesMask, index,
                      list, showPrivate);
    if (list.Count() == 0)
        return false;
    return ShowImages(this, list);
}

// Shows the one file at once while a thread lists its folder. NewFormState has to come before the
// start, because the thread is given the state id that is valid from then on.
void TViewer::ExecuteDirectoryWithFileOnThread(const QString& fileName) {
    NewFormState();
    FFolderScanPending = true;
    TSlideShowScanDirectoryThread::Start(FContext, fileName, GetStateID(), this, this);
    TMediaItemCollection list;
    list.Add(TMediaItem::CreateFromFile(fileName));
    list.SetCurrentIndex(0);
    ExecuteW(this, list, QString());
    // Set after ExecuteW, because the load started there writes its own caption.
    setWindowTitle(ViewerCaption(L(QStringLiteral("View")), QFileInfo(fileName).fileName(),
                                 QSize(FRealWidth, FRealHeight), FPicture->ShownZoom, CurrentIndex() + 1,
                                 FItems->Count(), {}, L(QStringLiteral("Loading list of images"))));
}

// Copies from the list and leaves it unchanged, while TakeFolderList below may empty the list it
// is given.
void TViewer::ExecuteW(QObject* sender, const TMediaItemCollection& items, const QString& fileName) {
    ExecuteList(sender, items, nullptr, fileName);
}

void TViewer::TakeFolderList(QObject* sender, TMediaItemCollection& list, const QString& fileName) {
    ExecuteList(sender, list, &list, fileName);
}

// Replaces the list and decides whether the picture is loaded anew. An empty fileName means a
// fresh start; otherwise it names the picture already shown, which stays on screen if it is also
// the current one of the new list. With take set, items may be moved out of it.
void TViewer::ExecuteList(QObject* sender, const TMediaItemCollection& items, TMediaItemCollection* take,
                          const QString& fileName) {
    ViewerManager().SetForwardThreadExists(false);
    ViewerManager().SetForwardThreadReady(false);
    FModes->EndModes();
    FSlideShowPending = false;
    // A picture that may stay on screen keeps its animation running.
    if (fileName.isEmpty())
        FPicture->StopAnimation();

    std::unique_ptr<TMediaItem> kept;
    // Copied before FItems is cleared, since clearing frees the item that GetItem points to.
    if (!fileName.isEmpty())
        if (const TMediaItem* current = GetItem())
            kept = current->Copy();

    // Both values are read now because items and take can be the same list, which is empty after
    // its items have moved over.
    const int givenCount = items.Count();
    const int givenCurrent = items.CurrentIndex();
    FItems->Clear();
    int currentCopy = -1;
    // Copies the selected items only. The position is noted before the item is added, so it is the
    // index in the new list: of five items with the second and fourth selected and the fourth
    // current, two are copied and the current index becomes 1.
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        if (!item.Selected)
            continue;
        if (item.IsCurrent)
            currentCopy = FItems->Count();
        FItems->Add(item.Copy());
    }
    // Fewer than two selected items count as no selection, and the whole list is shown: five items
    // with one selected give all five, at the given current index.
    if (FItems->Count() < 2 && take) {
        // A folder's list is ours to keep: its items move over instead of being copied.
        FItems->Clear();
        for (std::unique_ptr<TMediaItem>& item : take->ClearWithoutFree())
            FItems->Add(std::move(item));
        if (givenCurrent >= 0)
            FItems->SetCurrentIndex(givenCurrent);
    } else if (FItems->Count() < 2) {
        FItems->Assign(items);
    } else {
        // If the current item was not among the selected ones, currentCopy is still -1 and the
        // first picture is taken.
        FItems->SetCurrentIndex(std::max(0, currentCopy));
    }

    // A folder list can hold bare files with ID 0. The current one then takes over what the old
    // current item already knew, so that information is not lost; the image in the copy is
    // dropped.
    if (kept && FItems->Count() > 0 && FItems->Items(FItems->CurrentIndex()).ID == 0) {
        TMediaItem& current = FItems->Items(FItems->CurrentIndex());
        current.Assign(*kept);
        current.Image.reset();
    }

    SetViewButtonsEnabled(givenCount > 0);
    FPanes.TbBack->setEnabled(givenCount > 0);
    FPanes.TbForward->setEnabled(givenCount > 0);
    RefreshRotateButtons(false);

    // Every name is passed through the path mapping, with the flag set for the current item alone.
    // The comparison with fileName further down uses the mapped name, so this loop must come
    // first.
    const int currentIndex = FItems->CurrentIndex();
    for (int i = 0; i < FItems->Count(); ++i) {
        TMediaItem& item = FItems->Items(i);
        item.FileName = DiscMapping::ProcessPath(item.FileName, i == currentIndex);
    }

    // Nothing will load, so the loading state ends here and the message is drawn in place of a
    // picture. The index is set to 0, which IsCurrentIndexValid rejects for an empty list.
    if (FItems->Count() == 0) {
        SetLoading(false);
        FImageExists = false;
        FErrorText = L(QStringLiteral("List of images is empty"));
        SetCurrentIndexValue(0);
        FPicture->RecreateDrawImage();
        if (FFolderWatch)
            FFolderWatch->Follow();
        return;
    }

    SetCurrentIndexValue(currentIndex);
    const TMediaItem& current = FItems->Items(currentIndex);
    // Another picture is current now, so it is loaded from the start. Otherwise only the caption
    // and buttons are brought up to date, without decoding the file again.
    if (fileName.isEmpty() || current.FileName != fileName) {
        SetLoading(true);
        FImageExists = false;
        LoadImage_(sender, false, FPicture->Zoom, false);
    } else {
        // The shown file stays, and so do the commands it allows: none of the picture's for one that
        // did not display.
        SetViewButtonsEnabled(FImageExists);
        if (FImageExists) {
            const QString page = ViewerPageText(L(QStringLiteral("Page %d from %d")), FPage, FPageCount);
            setWindowTitle(ViewerCaption(L(QStringLiteral("View")), QFileInfo(current.FileName).fileName(),
                                         QSize(FRealWidth, FRealHeight), FPicture->ShownZoom,
                                         currentIndex + 1, FItems->Count(), page, {}));
        } else {
            FPicture->RecreateDrawImage();
        }
        RefreshRatingButton();
        // The picture stays, so it can still be turned.
        RefreshRotateButtons(FImageExists && !IsDevicePath(current.FileName));
    }
    SetNavigationState();
    // The watch follows only after the list, its names and the index are final. FormDestroy frees
    // it before the window goes, hence the test.
    if (FFolderWatch)
        FFolderWatch->Follow();
}

// Wraps at the end: with five pictures, index 4 goes on to 0. A single picture gives its own
// index, which ShowAt ignores, so nothing is loaded again.
void TViewer::Next_(QObject* sender) {
    ShowAt(sender, CurrentIndex() + 1 >= FItems->Count() ? 0 : CurrentIndex() + 1);
}

// The mirror of Next_: index 0 of five goes back to 4. On an empty list the result is -1, which
// ShowAt rejects.
void TViewer::Previous_(QObject* sender) {
    ShowAt(sender, CurrentIndex() - 1 < 0 ? FItems->Count() - 1 : CurrentIndex() - 1);
}

// Moves to the index and starts at the first page. During a slide show only the index changes, and
// no load is started here.
void TViewer::ShowAt(QObject* sender, int index) {
    if (index < 0 || index >= FItems->Count() || index == CurrentIndex())
        return;
    SetCurrentIndexValue(index);
    FPage = 0;
    if (!SlideShowNow())
        LoadImage_(sender, false, FPicture->Zoom, false);
}

// A running slide show takes the step itself. In full screen with play on, starting the timer
// again gives the new picture its full interval instead of the rest of the old one;
// PreviousImageClick does the same.
void TViewer::NextImageClick() {
    if (FModes->StepSlideShow(true))
        return;
    if (TViewerForm::FullScreenNow() && FPlay)
        FSlideTimer.start();
    Next_(this);
}

void TViewer::PreviousImageClick() {
    if (FModes->StepSlideShow(false))
        return;
    if (TViewerForm::FullScreenNow() && FPlay)
        FSlideTimer.start();
    Previous_(this);
}

// Starts loading the current picture and returns before it is there. The result is true if a new
// thread was started, false if there is no picture or if the read-ahead already running for this
// file is used instead.
bool TViewer::LoadImage_(QObject*, bool fullImage, double zoom, bool useZoom) {
    // While the flag is set GetImage hands nothing out, so the search for a ready bitmap further
    // down cannot get this window's old picture back. The destructor clears it on every return.
    struct TInLoad {
        bool& Flag;
        explicit TInLoad(bool& flag) : Flag(flag) { Flag = true; }
        ~TInLoad() { Flag = false; }
    } inLoad(FInLoadImage);
    FErrorText.clear();
    TMediaItem* item = GetItem();
    if (!item)
        return false;
    // Decided from the item as it is now; an item with a record or with loaded information needs
    // no second thread.
    const bool needsInfo = !item->InfoLoaded && item->ID == 0;
    const QString fileName = item->FileName;
    setWindowTitle(ViewerLoadingCaption(L(QStringLiteral("View")), QFileInfo(fileName).fileName(),
                                        CurrentIndex() + 1, FItems->Count()));
    RefreshRatingButton();
    RefreshRotateButtons(!IsDevicePath(fileName));
    RefreshEncryptButton();
    // A picture left before the 1000 ms are over is not reported by the timer. It starts again
    // once the next one is on screen.
    FTmrViewCount.stop();

    TViewerManager& manager = ViewerManager();
    // If another window already has this file, its bitmap is shown until the real load is done.
    // That is skipped when the read-ahead is ready, in full screen, and for animated files.
    if (!manager.ForwardThreadReady() && !TViewerForm::FullScreenNow() && !IsAnimatedGraphicFile(fileName)) {
        QImage bitmap;
        int width = 0;
        int height = 0;
        if (TFormCollection::Instance().GetImage(this, fileName, bitmap, width, height) && !bitmap.isNull()) {
            FPicture->SourceBitmap = bitmap.convertToFormat(QImage::Format_BGR888);
            FRealWidth = width;
            FRealHeight = height;
            FPicture->RecreateDrawImage();
        } else if (IsLockedFile(fileName)) {
            // Nothing clear of it stays behind the password question.
            DropShownPicture();
        }
    }

    // A new id makes the results of earlier requests stale. The read-ahead keeps its id, because
    // the next step may still use it.
    FRequestSID = GetGUID();
    manager.SetActiveRequests(FRequestSID, manager.ForwardThreadSID());
    bool started = false;
    // The next picture is often being read already; then the read-ahead is told that it is needed
    // now, and no second decoding starts. A full image cannot come this way, since
    // StartForwardThread does not ask for one.
    if (manager.ForwardThreadExists() && FForwardThreadFileName == fileName && FItems->Count() > 0 &&
        !fullImage) {
        manager.SetForwardThreadNeeds(true);
    } else {
        started = true;
        manager.SetForwardThreadExists(false);
        manager.SetForwardThreadReady(false);
        TViewerRequest request;
        // The thread works on its own copy, so the list may change or be cleared while it decodes.
        request.Item = std::shared_ptr<const TMediaItem>(item->Copy());
        request.Page = FPage;
        // Without useZoom the given zoom is ignored and 1.0 is requested.
        request.Zoom = useZoom ? zoom : 1.0;
        request.FullImage = fullImage;
        request.Target = ScreenTarget();
        request.SID = FRequestSID;
        TViewerThread::Start(this, this, FContext, request);
        // The file's information is fetched beside the picture. Turning is disabled meanwhile;
        // UpdateInfo allows it again once the data is in the item.
        if (needsInfo) {
            RefreshRatingButton();
            RefreshRotateButtons(false);
            RefreshEncryptButton();
            TSlideShowUpdateInfoThread::Start(this, this, fileName, FContext, GetStateID());
        }
    }
    FPanes.LsLoading->RefreshBuffer();
    update();
    DoWaitToImage();
    return started;
}

// Reads the next picture in advance, wrapping to the first after the last. The new id comes before
// the count test, so an older read-ahead is retired even when the list has become too short for
// another. The file name is kept for LoadImage_, which compares it before it relies on this
// thread.
void TViewer::StartForwardThread() {
    TViewerManager& manager = ViewerManager();
    manager.SetActiveRequests(FRequestSID, GetGUID());
    if (FItems->Count() < 2)
        return;
    const int next = CurrentIndex() + 1 >= FItems->Count() ? 0 : CurrentIndex() + 1;
    const TMediaItem& item = FItems->Items(next);
    manager.SetForwardThreadExists(true);
    FForwardThreadFileName = item.FileName;
    TViewerRequest request;
    request.Item = std::shared_ptr<const TMediaItem>(item.Copy());
    request.Target = ScreenTarget();
    request.SID = manager.ForwardThreadSID();
    request.Forward = true;
    TViewerThread::Start(this, this, FContext, request);
}

void TViewer::SetRealSize(int width, int height, double scale) {
    FRealWidth = width;
    FRealHeight = height;
    FScale = scale;
}

// Overwrites the current item with the data found and then refreshes the controls that depend on
// it. The list may have been emptied while the thread ran, so there may be no item to fill.
void TViewer::UpdateInfo(const TGUID&, const TMediaItem& item) {
    TMediaItem* current = GetItem();
    if (!current)
        return;
    current->Assign(item);
    current->Image.reset();
    RefreshRatingButton();
    RefreshRotateButtons(true);
    RefreshEncryptButton();
}

// Takes over page and zoom of a load. It has to run before ShowStaticImage, which reads ZoomMode
// for the cursor but does not set it. A page count of 0 becomes 1, and the zoom of anything but a
// full image is 1.0.
void TViewer::SetFullImageState(bool fullImage, int pageCount, int page, double zoom) {
    FPageCount = std::max(1, pageCount);
    FPage = page;
    FMenus->MakePagesLinks();
    FPicture->ZoomMode = fullImage;
    FPicture->Zoom = fullImage ? zoom : 1.0;
}

// Puts a decoded still picture on screen and ends the load. The bitmap, the flags and the scroll
// bars are set before the picture is composed; the next read-ahead and a waiting slide show come
// after that.
void TViewer::ShowStaticImage(QImage bitmap, bool transparent) {
    if (CurrentIndex() >= FItems->Count())
        return;
    TViewerManager& manager = ViewerManager();
    FCurrentlyLoadedFile = Item().FileName;
    FTransparentImage = transparent;
    // Only the lowest three bits are kept, so a stored value of 9 counts as 1.
    FShownRotation = Item().Rotation & 7;
    // Any read-ahead is now either used up or overtaken. The flags must be cleared before
    // StartForwardThread sets them for the next picture.
    manager.SetForwardThreadExists(false);
    manager.SetForwardThreadNeeds(false);
    manager.SetForwardThreadReady(false);
    // The animation is stopped before its graphic is freed, so that no frame is taken from a
    // graphic that no longer exists.
    FPicture->StopAnimation();
    FPicture->AnimatedGraphic.reset();
    // A bitmap already in the 24-bit format is moved and not copied; others are converted, so
    // SourceBitmap has one format for the code that works on it.
    FPicture->SourceBitmap = bitmap.format() == QImage::Format_BGR888
                                 ? std::move(bitmap)
                                 : bitmap.convertToFormat(QImage::Format_BGR888);
    FStaticImage = true;
    FImageExists = true;
    SetLoading(false);
    if (!FPicture->ZoomMode)
        unsetCursor();
    SetViewButtonsEnabled(true);
    RefreshRotateButtons(!IsDevicePath(FCurrentlyLoadedFile));
    ReleaseZoomButtons();
    EndWaitToImage();
    FPicture->AlignScrollBars(false);
    ClearFaceState(false, false);
    FPicture->RecreateDrawImage();
    StartForwardThread();
    FCommands->UpdateAvailability();
    RefreshRatingButton();
    FTmrViewCount.start();
    StartPendingSlideShow();
}

// The counterpart for animated files, which takes ownership of the graphic. An animation is not
// shown as a full image, so zoom mode is switched off here instead of being taken from the
// request.
void TViewer::ShowAnimatedImage(std::unique_ptr<TGraphic> graphic) {
    TViewerManager& manager = ViewerManager();
    FPicture->StopAnimation();
    FPicture->AnimatedGraphic = std::move(graphic);
    FCurrentlyLoadedFile = Item().FileName;
    manager.SetForwardThreadExists(false);
    manager.SetForwardThreadReady(false);
    FStaticImage = false;
    FImageExists = FPicture->AnimatedGraphic != nullptr;
    SetLoading(false);
    FPicture->ZoomMode = false;
    FPicture->Zoom = 1.0;
    unsetCursor();
    SetViewButtonsEnabled(true);
    RefreshRotateButtons(!IsDevicePath(FCurrentlyLoadedFile));
    ReleaseZoomButtons();
    EndWaitToImage();
    FTransparentImage = FPicture->AnimatedGraphic && HasTransparentFrame(*FPicture->AnimatedGraphic);
    // FrameBitmap has to be prepared before it is copied. The deep copy keeps the shown picture
    // apart from the frame that the animation goes on drawing into.
    FPicture->PrepareFrameBitmap();
    FPicture->SourceBitmap = FPicture->FrameBitmap.copy();
    // Turns the shown copy only; FrameBitmap keeps the direction of the file.
    ApplyRotate(FPicture->SourceBitmap, Item().Rotation & 7);
    FPicture->AlignScrollBars(false);
    FPicture->StartAnimation();
    // Detection is reported as over, whereas ShowStaticImage passes false and leaves it open.
    ClearFaceState(true, false);
    FCommands->UpdateAvailability();
    RefreshRatingButton();
    FTmrViewCount.start();
    StartPendingSlideShow();
}

// Ends a failed load with a message. The source bitmap is not cleared here, so a caller that must
// not leave the old picture behind drops it first, as DropPictureWhenLocked does.
void TViewer::ShowLoadError(const QString& fileName, const QString& text) {
    // A picture deleted before its folder's watch said so: it leaves the list, the next one loads.
    if (FFolderWatch && FFolderWatch->DropIfVanished(fileName))
        return;
    TViewerManager& manager = ViewerManager();
    // Without a reason the failure is still one: it is never drawn as a picture still loading.
    FErrorText = text.isEmpty() ? L(QStringLiteral("Can't display file")) : text;
    SetLoading(false);
    FImageExists = false;
    FCurrentlyLoadedFile = fileName;
    unsetCursor();
    SetViewButtonsEnabled(false);
    RefreshRotateButtons(false);
    ReleaseZoomButtons();
    EndWaitToImage();
    FPicture->AlignScrollBars(false);
    manager.SetForwardThreadExists(false);
    manager.SetForwardThreadNeeds(false);
    manager.SetForwardThreadReady(false);
    ClearFaceState(true, true);
    update();
    FPicture->RecreateDrawImage();
    FCommands->UpdateAvailability();
    RefreshRatingButton();
    // A file that cannot be shown does not hold up the rest: the next one is still read ahead, and
    // a slide show that was waiting starts.
    StartForwardThread();
    StartPendingSlideShow();
}

void TViewer::FinishDetectingFaces() {
    FFaceLayer->FinishDetectingFaces();
}

void TViewer::UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) {
    // The layer copies the result during the call and drops that of another file.
    FFaceLayer->UpdateFaces(fileName, faces);
}

void TViewer::UpdateInfoFromRecord(const QString& fileName, const TMediaItem& record) {
    FSync->UpdateInfoFromRecord(fileName, record);
}

void TViewer::SetItemInfo(const TMediaItem& item) {
    FSync->SetItemInfo(item);
}

// True says that the command was taken, not that the picture changed; with a single picture
// nothing moves. PreviousImage behaves the same.
bool TViewer::NextImage() {
    NextImageClick();
    return true;
}

bool TViewer::PreviousImage() {
    PreviousImageClick();
    return true;
}

bool TViewer::FirstImage() {
    FCommands->Run(TViewerCommand::First);
    return true;
}

bool TViewer::LastImage() {
    FCommands->Run(TViewerCommand::Last);
    return true;
}

bool TViewer::PauseShow() {
    return FModes->PauseShow();
}

bool TViewer::PlayPause() {
    FModes->MTimer1Click();
    return true;
}

bool TViewer::ExitView() {
    FModes->Exit1Click();
    return true;
}

// QImage shares its pixels until one side writes, so the caller may alter the result without
// touching the shown picture.
QImage TViewer::GetCurrentImage() {
    return FPicture->SourceBitmap;
}

void TViewer::DrawTo(QPainter& painter, int x, int y) {
    painter.drawImage(x, y, FPicture->ComposedBitmap);
}

bool TViewer::ShowPopupAt(int x, int y) {
    FMenus->PopupMain(QPoint(x, y));
    return true;
}

// Asks for a slide show and starts it now or, while a picture is loading, when that load ends.
// ExecuteList withdraws a waiting request, so call this after handing over the list. Only an empty
// list gives false.
bool TViewer::StartSlideShow() {
    if (FItems->Count() == 0)
        return false;
    if (SlideShowNow())
        return true;
    FSlideShowPending = true;
    StartPendingSlideShow();
    return true;
}

void TViewer::StartPendingSlideShow() {
    if (!FSlideShowPending || FLoading || FClosing)
        return;
    // Cleared before the show starts, so a load that finishes during the start cannot start it a
    // second time.
    FSlideShowPending = false;
    FModes->TbSlideShowClick();
}

int TViewer::GetImagesCount() {
    return FItems->Count();
}

TMediaItem* TViewer::GetImageByIndex(int index) {
    return index >= 0 && index < FItems->Count() ? &FItems->Items(index) : nullptr;
}

// Fills the first item of that name whose information is still missing and stops there. Items
// already loaded are passed over, so newer data in them is not replaced.
void TViewer::UpdateImageInfo(const TMediaItem& info) {
    for (int i = 0; i < FItems->Count(); ++i) {
        TMediaItem& item = FItems->Items(i);
        if (!item.InfoLoaded && item.FileName == info.FileName) {
            item.Assign(info);
            item.Image.reset();
            return;
        }
    }
}

QString TViewer::GetCurrentImageFileName() {
    const TMediaItem* item = GetItem();
    return item ? item->FileName : QString();
}

// Lends the shown bitmap to whoever asks for this file. On false the output arguments are
// untouched.
bool TViewer::GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) {
    const TMediaItem* item = GetItem();
    // An empty bitmap is no picture to hand out.
    if (FInLoadImage || FItems->Count() == 0 || !item || item->FileName != fileName ||
        FPicture->SourceBitmap.isNull())
        return false;
    // The recorded size goes before the bitmap's, because the bitmap may be reduced: a 6000 x 4000
    // picture held as 1620 x 1080 is reported as 6000 x 4000.
    if (item->Width > 0 && item->Height > 0) {
        width = item->Width;
        height = item->Height;
    } else {
        width = FPicture->SourceBitmap.width();
        height = FPicture->SourceBitmap.height();
    }
    bitmap = FPicture->SourceBitmap;
    return true;
}

// An index outside the list is ignored, and the list keeps the current position it has by itself.
void TViewer::ShowFolder(const QStringList& files, int index) {
    TMediaItemCollection list;
    for (const QString& file : files) {
        std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(file);
        item->Encrypted = IsEncryptedFile(file);
        list.Add(std::move(item));
    }
    if (index >= 0 && index < list.Count())
        list.SetCurrentIndex(index);
    ShowImages(this, list);
}

// Builds the list with a record lookup for each file on the calling thread, so a long list takes
// its time. A failed lookup costs only that file's record, not the list.
void TViewer::LoadListImages(const QStringList& files) {
    FItems->Clear();
    for (const QString& file : files) {
        std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(file);
        bool found = false;
        try {
            // By exact path: a name pattern would take another file's record.
            found = FMediaRepository && FMediaRepository->ReadItemInfo(*item, false);
        } catch (const std::exception&) {
            found = false;
        }
        if (!found) {
            // A fresh item replaces the one the failed read may have filled in part. Marking its
            // information as loaded keeps LoadImage_ from starting a thread to look for it again.
            item = TMediaItem::CreateFromFile(file);
            item->Encrypted = IsEncryptedFile(file);
            item->InfoLoaded = true;
        }
        FItems->Add(std::move(item));
    }
    SetCurrentIndexValue(0);
    if (FItems->Count() > 0) {
        FItems->SetCurrentIndex(0);
        LoadImage_(this, false, FPicture->Zoom, false);
    }
    show();
    activateWindow();
    SetNavigationState();
    if (FFolderWatch)
        FFolderWatch->Follow();
}

// Reads into a new item and swaps it in only on success, so a failed read leaves the old one.
// Pointers to the replaced item must not be used afterwards.
void TViewer::UpdateRecord(int index) {
    if (index < 0 || index >= FItems->Count() || !FMediaRepository)
        return;
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(FItems->Items(index).FileName);
    if (FMediaRepository->ReadItemInfo(*item, false))
        FItems->SetValueByIndex(index, std::move(item));
}

void TViewer::ReloadCurrent() {
    LoadImage_(this, false, FPicture->Zoom, false);
}

// Handles a file changed on disk in two places: as the picture read ahead and as the one on
// screen.
void TViewer::PictureFileChanged(const QString& fileName) {
    if (FForwardThreadFileName == fileName) {
        TViewerManager& manager = ViewerManager();
        // What the read-ahead has decoded is out of date. A new id makes its result stale, and the
        // cleared name keeps LoadImage_ from waiting for it.
        manager.SetActiveRequests(FRequestSID, GetGUID());
        manager.SetForwardThreadExists(false);
        manager.SetForwardThreadNeeds(false);
        manager.SetForwardThreadReady(false);
        FForwardThreadFileName.clear();
        // While a load is running no read-ahead is started here, as showing that picture will
        // start one. If the changed file is the current one, it is loaded again below instead.
        if (!FLoading && GetItem() && GetItem()->FileName != fileName)
            StartForwardThread();
    }
    // The show keeps its frame, the picture is read anew when it comes round again; our own turn has
    // turned what is shown already.
    // A picture encrypted or decrypted meanwhile is the encryption's to show: read here it would ask for
    // a password the user chose not to keep.
    if (GetItem() && GetItem()->FileName == fileName && !SlideShowNow() &&
        !FPicture->RotatedFiles.contains(fileName) && GetItem()->Encrypted == IsEncryptedFile(fileName))
        ReloadCurrent();
}

// With the bitmap gone GetImage refuses as well, so other windows cannot fetch the clear picture
// from here. Composing again removes it from the screen too.
void TViewer::DropShownPicture() {
    FPicture->SourceBitmap = QImage();
    FRealWidth = 0;
    FRealHeight = 0;
    FPicture->RecreateDrawImage();
}

// Returns true if the current picture is locked and has been replaced by the message. The bitmap
// goes first, because ShowLoadError alone would leave it in memory.
bool TViewer::DropPictureWhenLocked() {
    const TMediaItem* item = GetItem();
    if (!item || !IsLockedFile(item->FileName))
        return false;
    DropShownPicture();
    ShowLoadError(item->FileName,
                  L(QStringLiteral("The picture is encrypted and its password is not known")));
    return true;
}
