#pragma once
// The preview viewer that windows embed (the explorer's preview pane, the share-link window): a host
// makes one through CreateImageViewer, attaches it to a panel, hands it lists of items and reacts to
// its callbacks. The viewer unit installs the factory at start-up; until then there is none and hosts
// show no preview. GUI thread only.

#include "uFaceDetectionThread.h"
#include "uGUIDUtils.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IExifInfo;
class QObject;
class QWidget;
class TDBForm;
class TGraphic;
class TMediaItem;
class TMediaItemCollection;

enum TImageViewerButton {
    ivbPrevious,
    ivbNext,
    ivbRotateCW,
    ivbRotateCCW,
    ivbInfo,
    ivbRating,
    ivbZoomIn,
    ivbZoomOut
};

// State flags of a button, numbered 0 to 7.
constexpr int ivsVisible = 0;
constexpr int ivsEnabled = 1;
constexpr int ivsDown = 2;

class TButtonState {
public:
    explicit TButtonState(TImageViewerButton button) : FButton(button) {}
    TImageViewerButton Button() const { return FButton; }
    // A flag above 7 (or below 0) adds nothing; returns this state so that additions chain.
    TButtonState& AddState(int flag);
    bool HasState(int flag) const;
    uint8_t States() const { return FStates; }

private:
    TImageViewerButton FButton;
    uint8_t FStates = 0;
};

class TButtonStates {
public:
    // The entry of that button, appended empty on first request.
    TButtonState& GetButtonByType(TImageViewerButton button);
    int Count() const { return static_cast<int>(FStates.size()); }
    const TButtonState& operator[](int index) const { return *FStates[static_cast<size_t>(index)]; }
    // Nullptr when the button has no entry.
    const TButtonState* Find(TImageViewerButton button) const;

private:
    std::vector<std::unique_ptr<TButtonState>> FStates;
};

using TImageViewerNotify = std::function<void(QObject* sender)>;
using TImageChangedEvent = std::function<void(QObject* sender, bool newImage)>;
// An empty file name and no faces clear what the host shows of persons.
using TPersonsFoundEvent =
    std::function<void(QObject* sender, const QString& fileName, const TFaceDetectionResult* faces)>;
using TUpdateButtonsStateEvent = std::function<void(QObject* sender, TButtonStates& states)>;

class IImageViewer : public IFaceResultForm {
public:
    // Raises Exception "Control is null!" without a parent.
    virtual void AttachTo(TDBForm* owner, QWidget* parent, int top, int left) = 0;
    // Shows the list's current item; the same list again (names, order, current index) only refreshes
    // the item's fields.
    virtual void LoadFiles(std::unique_ptr<TMediaItemCollection> items) = 0;
    // Step among the selected items, wrapping.
    virtual void LoadPreviousFile() = 0;
    virtual void LoadNextFile() = 0;
    virtual void ResizeTo(int width, int height) = 0;
    // Results of the loader; dropped when the list has no current item.
    virtual void SetStaticImage(QImage bitmap, int realWidth, int realHeight, int rotation, double scale,
                                std::shared_ptr<IExifInfo> exif) = 0;
    virtual void SetAnimatedImage(std::unique_ptr<TGraphic> picture, int realWidth, int realHeight,
                                  int rotation, double scale, std::shared_ptr<IExifInfo> exif) = 0;
    virtual void FailedToLoadImage(const QString& error) = 0;
    virtual void ZoomOut() = 0;
    virtual void ZoomIn() = 0;
    virtual void RotateCW() = 0;
    virtual void RotateCCW() = 0;

    // Faces on the preview.
    virtual void SetFaceDetectionControls(QWidget* faceCountLink, QWidget* progressSign,
                                          QWidget* toolbar) = 0;
    virtual void FinishDetectingFaces() = 0;
    virtual void HighlightPerson(int personID) = 0;
    virtual void ResetPersonHighlight() = 0;
    virtual void StartPersonSelection() = 0;
    virtual void StopPersonSelection() = 0;
    virtual void UpdateFaceDetectionControls() = 0;
    virtual void UpdateAvatar(int personID) = 0;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetLeft() const = 0;
    // The identifier of the newest load request; results of older ones are dropped.
    virtual TGUID GetActiveRequestID() const = 0;
    // The viewer's copy of the current item.
    virtual const TMediaItem& GetItem() const = 0;
    // The still picture, or the current frame of an animated one.
    virtual QImage GetDisplayBitmap() const = 0;
    virtual QString GetFileName() const = 0;
    virtual bool GetIsAnimatedImage() const = 0;
    // The message shown instead of a picture; empty while a picture shows.
    virtual QString GetText() const = 0;
    // Shows the text instead of a picture and drops any load still running.
    virtual void SetText(const QString& text) = 0;
    virtual bool GetShowInfo() const = 0;
    virtual void SetShowInfo(bool value) = 0;

    virtual void SetOnImageChanged(TImageChangedEvent event) = 0;
    virtual TImageChangedEvent GetOnImageChanged() const = 0;
    virtual void SetOnNextImage(TImageViewerNotify event) = 0;
    virtual TImageViewerNotify GetOnNextImage() const = 0;
    virtual void SetOnPreviousImage(TImageViewerNotify event) = 0;
    virtual TImageViewerNotify GetOnPreviousImage() const = 0;
    virtual void SetOnImageDblClick(TImageViewerNotify event) = 0;
    virtual TImageViewerNotify GetOnImageDblClick() const = 0;
    virtual void SetOnPersonsFound(TPersonsFoundEvent event) = 0;
    virtual TPersonsFoundEvent GetOnPersonsFound() const = 0;
    virtual void SetOnStopPersonSelection(TImageViewerNotify event) = 0;
    virtual TImageViewerNotify GetOnStopPersonSelection() const = 0;
    virtual void SetOnUpdateButtonsState(TUpdateButtonsStateEvent event) = 0;
    virtual TUpdateButtonsStateEvent GetOnUpdateButtonsState() const = 0;
};

using TImageViewerFactory = std::function<std::shared_ptr<IImageViewer>()>;
// GUI thread; an empty factory uninstalls.
void SetImageViewerFactory(TImageViewerFactory factory);
// A new viewer; nullptr while no factory is installed.
std::shared_ptr<IImageViewer> CreateImageViewer();
