/*
 * Connects a host window with the drawing control and the loader threads. LoadFile stamps a
 * request ID, puts up a picture from the owner form if it has one, and starts a thread; the
 * outcome arrives through SetStaticImage, SetAnimatedImage or FailedToLoadImage, which take their
 * item from the list's current entry. The control belongs to its Qt parent and may vanish first,
 * so FControl is checked before it is used. Button states are derived from the control's text, so
 * they are refreshed after the control has changed.
 */
#include "uImageViewer.h"

#include "uDBForm.h"
#include "uFormInterfaceBase.h"
#include "uImageViewerControl.h"
#include "uImageViewerThread.h"
#include "uManagerObjects.h"
#include "uMediaItem.h"
#include "uSessionPasswords.h"
#include "uTimeTraces.h"
#include "uTranslate.h"

// The constructor is protected, so std::make_shared cannot reach it. The shared_ptr is still
// required: StartLoadingImage calls weak_from_this, which yields an empty pointer for an object no
// shared_ptr owns.
std::shared_ptr<TImageViewer> TImageViewer::Create() {
    return std::shared_ptr<TImageViewer>(new TImageViewer());
}

// FItem starts as an empty item, so GetItem and GetFileName can dereference it before the first
// load.
TImageViewer::TImageViewer() : FActiveRequestID(GetEmptyGUID()), FItem(std::make_unique<TMediaItem>()) {
    GOM().AddObj(this);
}

TImageViewer::~TImageViewer() {
    GOM().RemoveObj(this);
    // The control lives on with its parent: it must not call back into this facade.
    if (FControl) {
        FControl->SetFaceResultReceiver(nullptr);
        FControl->SetReloadRequest({});
    }
}

TImageViewerControl* TImageViewer::Control() const {
    return FControl;
}

void TImageViewer::SetOptions(uint8_t options) {
    FOptions = options;
    if (FControl) {
        // The control's SetShowInfo also writes the user's setting and redraws, so setting options
        // here changes the stored band choice as well. The face detection bit is read from
        // FOptions again at each load.
        FControl->SetShowInfo((options & OptionShowInfo) != 0);
        FControl->SetAllowFaceEditing((options & OptionDetectFaces) != 0);
    }
}

void TImageViewer::AttachTo(TDBForm* owner, QWidget* parent, int top, int left) {
    if (!parent)
        throw Exception(QStringLiteral("Control is null!"));
    FParent = parent;
    FTop = top;
    FLeft = left;
    FOwner = owner;
    // Null when the owner form is no image source; LoadFile then skips the quick picture and
    // relies on the loader thread alone.
    FImageSource = dynamic_cast<IImageSource*>(owner);

    auto* control = new TImageViewerControl(parent);
    FControl = control;
    control->SetOwnerForm(owner);
    control->SetFaceResultReceiver(this);
    control->move(left, top);
    control->SetReloadRequest([this](QObject* sender, const TMediaItem& item, int width, int height) {
        StartLoadingImage(sender, item, width, height);
    });
    control->show();
}

// The pointer leads into FItems, so it must not be kept past a LoadFiles call, which replaces that
// list. A missing list or an index outside it, such as -1 for no selection, gives nullptr.
const TMediaItem* TImageViewer::CurrentListItem() const {
    if (!FItems)
        return nullptr;
    const int index = FItems->CurrentIndex();
    if (index < 0 || index >= FItems->Count())
        return nullptr;
    return &FItems->GetValueByIndex(index);
}

void TImageViewer::LoadFiles(std::unique_ptr<TMediaItemCollection> items) {
    if (!items)
        return;
    // The lists count as the same when the size, the current index and the file names in order
    // agree. A message on screen rules that out, so handing over the same list after a failed load
    // tries the picture again.
    bool same = FItems && FItems->Count() == items->Count() && GetText().isEmpty() &&
                FItems->CurrentIndex() == items->CurrentIndex();
    for (int i = 0; same && i < items->Count(); ++i)
        same = FItems->GetValueByIndex(i).FileName == items->GetValueByIndex(i).FileName;
    FItems = std::move(items);
    if (!same) {
        // Without a current index nothing is loaded, and the picture on screen stays.
        if (FItems->CurrentIndex() >= 0)
            LoadCurrentListItem();
        return;
    }
    // The same pictures: only their fields may have changed (rating, comment).
    if (const TMediaItem* current = CurrentListItem()) {
        FItem = current->Copy();
        if (FControl)
            FControl->UpdateItemInfo(*FItem);
    }
    // False tells the host that this is a refresh of the same picture; no loader was started.
    if (FOnImageChanged)
        FOnImageChanged(this, false);
}

void TImageViewer::LoadCurrentListItem() {
    if (const TMediaItem* current = CurrentListItem())
        LoadFile(*current, true);
}

void TImageViewer::LoadPreviousFile() {
    if (!FItems)
        return;
    FItems->PreviousSelected();
    LoadCurrentListItem();
}

void TImageViewer::LoadNextFile() {
    if (!FItems)
        return;
    FItems->NextSelected();
    LoadCurrentListItem();
}

void TImageViewer::LoadFile(const TMediaItem& item, bool newImage) {
    // Done before the first exit, so an earlier load becomes outdated even when this file turns
    // out to need a password.
    FActiveRequestID = GetGUID();
    if (item.Encrypted && SessionPasswords().FindForFile(item.FileName).isEmpty()) {
        SetText(TranslateText(QStringLiteral("File is encrypted"), QStringLiteral("Explorer")));
        return;
    }
    TW::Current().Start(QStringLiteral("LoadFile - GetImage"));
    if (FOwner && FImageSource && FControl) {
        QImage bitmap;
        int width = FWidth;
        int height = FHeight;
        // A picture the owner form can supply at once bridges the time until the loader answers.
        // It goes in with scale 1.0 and no EXIF, and the loader's result later replaces it.
        if (FImageSource->GetImage(item.FileName, bitmap, width, height) && !bitmap.isNull()) {
            TW::Current().Start(QStringLiteral("LoadFile - LoadStaticImage"));
            FControl->SetStaticImage(item, std::move(bitmap), width, height, item.Rotation, 1.0, nullptr);
        }
    }
    // The item may live in the list being replaced: copy it before anything else runs.
    FItem = item.Copy();
    if (FOnImageChanged)
        FOnImageChanged(this, newImage);
    TW::Current().Start(QStringLiteral("LoadFile - StartLoadingImage"));
    // Must follow the quick picture: the control's SetStaticImage hides the loading sign and
    // starts the view timer. StartLoading shows the sign again and stops that timer, so the
    // stopgap picture is not counted as a view.
    if (FControl)
        FControl->StartLoading();
    StartLoadingImage(this, *FItem, FWidth, FHeight);
}

// Reads the current request ID instead of making one, so a reload asked for by the control is
// accepted as part of the load that is already active. The thread gets a weak pointer and does not
// keep the viewer alive.
void TImageViewer::StartLoadingImage(QObject*, const TMediaItem& item, int width, int height) {
    TImageViewerThread::Start(FOwner, weak_from_this(), FActiveRequestID, item, width, height, true, -1,
                              (FOptions & OptionDetectFaces) != 0);
}

void TImageViewer::UpdateButtonsState() {
    if (!FOnUpdateButtonsState)
        return;
    TButtonStates states;
    // While a message is shown there is no picture to rate, turn or describe, so just the previous
    // and next buttons are offered.
    if (GetText().isEmpty()) {
        states.GetButtonByType(ivbRating).AddState(ivsVisible).AddState(ivsEnabled);
        // Turning needs the batch window; without it the host hides these buttons.
        if (TImageViewerControl::CanRotate()) {
            states.GetButtonByType(ivbRotateCW).AddState(ivsVisible).AddState(ivsEnabled);
            states.GetButtonByType(ivbRotateCCW).AddState(ivsVisible).AddState(ivsEnabled);
        }
        // The reference leads into states itself, so the pressed state added below reaches the
        // host.
        TButtonState& info = states.GetButtonByType(ivbInfo).AddState(ivsVisible).AddState(ivsEnabled);
        if (GetShowInfo())
            info.AddState(ivsDown);
    }
    states.GetButtonByType(ivbPrevious).AddState(ivsVisible).AddState(ivsEnabled);
    states.GetButtonByType(ivbNext).AddState(ivsVisible).AddState(ivsEnabled);
    FOnUpdateButtonsState(this, states);
}

// The size is kept even without a control, because LoadFile passes it to the loader. Resizing the
// control may itself request a reload through its resizeEvent.
void TImageViewer::ResizeTo(int width, int height) {
    FWidth = width;
    FHeight = height;
    if (FControl)
        FControl->resize(width, height);
}

void TImageViewer::SetStaticImage(QImage bitmap, int realWidth, int realHeight, int rotation, double scale,
                                  std::shared_ptr<IExifInfo> exif) {
    // The result is dropped when the list has no current item or the control is gone, since there
    // is nothing to attach the picture to.
    const TMediaItem* current = CurrentListItem();
    if (!current || !FControl)
        return;
    FControl->SetStaticImage(*current, std::move(bitmap), realWidth, realHeight, rotation, scale,
                             std::move(exif));
    // Comes after the control took the picture: that clears its text, and the text decides which
    // buttons are offered.
    UpdateButtonsState();
}

void TImageViewer::SetAnimatedImage(std::unique_ptr<TGraphic> picture, int realWidth, int realHeight,
                                    int rotation, double scale, std::shared_ptr<IExifInfo> exif) {
    const TMediaItem* current = CurrentListItem();
    if (!current || !FControl)
        return;
    FControl->SetAnimatedImage(*current, std::move(picture), realWidth, realHeight, rotation, scale,
                               std::move(exif));
    UpdateButtonsState();
    // Animations are not searched for faces: the host clears its persons.
    if (FOnPersonsFound)
        FOnPersonsFound(this, QString(), nullptr);
}

void TImageViewer::FailedToLoadImage(const QString& error) {
    if (FControl) {
        // The message names the file that failed, which the control has not shown yet.
        if (const TMediaItem* current = CurrentListItem();
            current && current->FileName != FControl->Item().FileName)
            FControl->UpdateItemInfo(*current);
        // Builds its message from the control's own item, which is why the item was updated first.
        // The control sets the text itself here, so the request ID stays the same.
        FControl->LoadingFailed(error);
    }
    UpdateButtonsState();
}

void TImageViewer::ZoomOut() {
    if (FControl)
        FControl->ZoomOut();
}

void TImageViewer::ZoomIn() {
    if (FControl)
        FControl->ZoomIn();
}

void TImageViewer::RotateCW() {
    if (FControl)
        FControl->RotateCW();
}

void TImageViewer::RotateCCW() {
    if (FControl)
        FControl->RotateCCW();
}

// Has two kinds of caller, told apart by address. A result from outside is handed to the control
// first; a report from the control, carrying its own Faces() or null, goes straight to the host
// and not back into the control.
void TImageViewer::UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) {
    if (!FControl)
        return;
    // A result of the detection service; the control's own reports carry its faces or none.
    if (faces && faces != &FControl->Faces()) {
        // A late result for a picture that has been replaced since is dropped.
        if (fileName != FControl->Item().FileName)
            return;
        FControl->UpdateFaces(fileName, faces);
        // The host receives the control's face list from here on, not the caller's object.
        faces = &FControl->Faces();
    }
    if (FOnPersonsFound)
        FOnPersonsFound(this, fileName, faces);
}

void TImageViewer::SetFaceDetectionControls(QWidget* faceCountLink, QWidget* progressSign, QWidget* toolbar) {
    if (FControl)
        FControl->SetFaceDetectionControls(faceCountLink, progressSign, toolbar);
}

void TImageViewer::FinishDetectingFaces() {
    if (FControl)
        FControl->FinishDetectingFaces();
}

void TImageViewer::HighlightPerson(int personID) {
    if (FControl)
        FControl->FaceLayer().HighlightPerson(personID);
}

void TImageViewer::ResetPersonHighlight() {
    if (FControl)
        FControl->FaceLayer().ResetPersonHighlight();
}

void TImageViewer::StartPersonSelection() {
    if (FControl)
        FControl->FaceLayer().StartPersonSelection();
}

void TImageViewer::StopPersonSelection() {
    if (FControl)
        FControl->FaceLayer().StopPersonSelection();
}

void TImageViewer::UpdateFaceDetectionControls() {
    if (FControl)
        FControl->UpdateFaceDetectionControls();
}

void TImageViewer::UpdateAvatar(int personID) {
    if (FControl)
        FControl->FaceLayer().UpdateAvatar(personID);
}

QImage TImageViewer::GetDisplayBitmap() const {
    return FControl ? FControl->GetDisplayBitmap() : QImage();
}

// Names the item of the latest load, set before the loader answers, so it can be ahead of the
// picture on screen.
QString TImageViewer::GetFileName() const {
    return FItem->FileName;
}

bool TImageViewer::GetIsAnimatedImage() const {
    return FControl && FControl->GetIsAnimatedImage();
}

QString TImageViewer::GetText() const {
    return FControl ? FControl->Text() : QString();
}

// The fresh ID outdates a running load, whose result would otherwise replace the message. The
// buttons follow last because UpdateButtonsState reads the text back from the control.
void TImageViewer::SetText(const QString& text) {
    FActiveRequestID = GetGUID();
    if (FControl)
        FControl->SetText(text);
    UpdateButtonsState();
}

bool TImageViewer::GetShowInfo() const {
    return FControl && FControl->ShowInfo();
}

void TImageViewer::SetShowInfo(bool value) {
    if (FControl)
        FControl->SetShowInfo(value);
}

// These events are stored in the control itself, so a host sets them after AttachTo. Without a
// control the setter does nothing and the getter returns a default-constructed handler.
#define LUMORIA_CONTROL_EVENT(Name)                                                                          \
    void TImageViewer::Set##Name(TImageViewerNotify event) {                                                 \
        if (FControl)                                                                                        \
            FControl->Name = std::move(event);                                                               \
    }                                                                                                        \
    TImageViewerNotify TImageViewer::Get##Name() const {                                                     \
        return FControl ? FControl->Name : TImageViewerNotify();                                             \
    }

LUMORIA_CONTROL_EVENT(OnNextImage)
LUMORIA_CONTROL_EVENT(OnPreviousImage)
LUMORIA_CONTROL_EVENT(OnImageDblClick)
LUMORIA_CONTROL_EVENT(OnStopPersonSelection)
