#pragma once
// The preview viewer behind IImageViewer: it owns the host's list of items, remembers the current one,
// gives every load a new request ID, starts a loader thread per load and passes results and commands
// to its drawing control. Latest wins: a result is applied only while its request ID is the newest
// (SetText makes a new one too). Listed in the live-object registry while it lives. Made only through
// Create (threads hold it weakly). GUI thread only.

#include "uIImageViewer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class IImageSource;
class TImageViewerControl;

class TImageViewer : public QObject, public IImageViewer, public std::enable_shared_from_this<TImageViewer> {
    Q_OBJECT
public:
    // Options: bit 0 the information band, bit 1 face detection.
    static constexpr uint8_t OptionShowInfo = 1;
    static constexpr uint8_t OptionDetectFaces = 2;

    static std::shared_ptr<TImageViewer> Create();
    ~TImageViewer() override;

    void SetOptions(uint8_t options);
    uint8_t Options() const { return FOptions; }
    // Makes the item current and starts its load (new image: a different item, not a refresh).
    void LoadFile(const TMediaItem& item, bool newImage);
    // Also the control's reload request: the item at that size, for the current request.
    void StartLoadingImage(QObject* sender, const TMediaItem& item, int width, int height);
    // Hands the host the toolbar's button states.
    void UpdateButtonsState();
    // Nullptr before AttachTo and once the parent has destroyed it.
    TImageViewerControl* Control() const;

    QObject* GetObject() override { return this; }
    void UpdateFaces(const QString& fileName, const TFaceDetectionResult* faces) override;
    void AttachTo(TDBForm* owner, QWidget* parent, int top, int left) override;
    void LoadFiles(std::unique_ptr<TMediaItemCollection> items) override;
    void LoadPreviousFile() override;
    void LoadNextFile() override;
    void ResizeTo(int width, int height) override;
    void SetStaticImage(QImage bitmap, int realWidth, int realHeight, int rotation, double scale,
                        std::shared_ptr<IExifInfo> exif) override;
    void SetAnimatedImage(std::unique_ptr<TGraphic> picture, int realWidth, int realHeight, int rotation,
                          double scale, std::shared_ptr<IExifInfo> exif) override;
    void FailedToLoadImage(const QString& error) override;
    void ZoomOut() override;
    void ZoomIn() override;
    void RotateCW() override;
    void RotateCCW() override;
    void SetFaceDetectionControls(QWidget* faceCountLink, QWidget* progressSign, QWidget* toolbar) override;
    void FinishDetectingFaces() override;
    void HighlightPerson(int personID) override;
    void ResetPersonHighlight() override;
    void StartPersonSelection() override;
    void StopPersonSelection() override;
    void UpdateFaceDetectionControls() override;
    void UpdateAvatar(int personID) override;
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }
    int GetTop() const override { return FTop; }
    int GetLeft() const override { return FLeft; }
    TGUID GetActiveRequestID() const override { return FActiveRequestID; }
    const TMediaItem& GetItem() const override { return *FItem; }
    QImage GetDisplayBitmap() const override;
    QString GetFileName() const override;
    bool GetIsAnimatedImage() const override;
    QString GetText() const override;
    void SetText(const QString& text) override;
    bool GetShowInfo() const override;
    void SetShowInfo(bool value) override;
    void SetOnImageChanged(TImageChangedEvent event) override { FOnImageChanged = std::move(event); }
    TImageChangedEvent GetOnImageChanged() const override { return FOnImageChanged; }
    void SetOnNextImage(TImageViewerNotify event) override;
    TImageViewerNotify GetOnNextImage() const override;
    void SetOnPreviousImage(TImageViewerNotify event) override;
    TImageViewerNotify GetOnPreviousImage() const override;
    void SetOnImageDblClick(TImageViewerNotify event) override;
    TImageViewerNotify GetOnImageDblClick() const override;
    void SetOnPersonsFound(TPersonsFoundEvent event) override { FOnPersonsFound = std::move(event); }
    TPersonsFoundEvent GetOnPersonsFound() const override { return FOnPersonsFound; }
    void SetOnStopPersonSelection(TImageViewerNotify event) override;
    TImageViewerNotify GetOnStopPersonSelection() const override;
    void SetOnUpdateButtonsState(TUpdateButtonsStateEvent event) override {
        FOnUpdateButtonsState = std::move(event);
    }
    TUpdateButtonsStateEvent GetOnUpdateButtonsState() const override { return FOnUpdateButtonsState; }

protected:
    TImageViewer();

private:
    // The list's current item, or nullptr.
    const TMediaItem* CurrentListItem() const;
    void LoadCurrentListItem();

    QPointer<TDBForm> FOwner;
    int FTop = 0;
    int FLeft = 0;
    int FWidth = 0;
    int FHeight = 0;
    QPointer<QWidget> FParent;
    IImageSource* FImageSource = nullptr;
    QPointer<TImageViewerControl> FControl;
    std::unique_ptr<TMediaItemCollection> FItems;
    TGUID FActiveRequestID;
    std::unique_ptr<TMediaItem> FItem;
    TImageChangedEvent FOnImageChanged;
    TPersonsFoundEvent FOnPersonsFound;
    TUpdateButtonsStateEvent FOnUpdateButtonsState;
    uint8_t FOptions = OptionShowInfo | OptionDetectFaces;
};
