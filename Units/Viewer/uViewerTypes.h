#pragma once
// What the viewer window shares with its loading threads. The manager holds, under one lock, the two
// requests the window keeps current (the shown one and the preload of the next) and the preload's
// hand-over state, so a worker never reads the window's own fields from its thread while the window
// may be freed. IViewerLoadTarget is the window's side of the loading threads: GUI thread only,
// reached through the owner form's synchronised calls.

#include "uGUIDUtils.h"
#include "uThreadForm.h"

#include <QImage>
#include <QString>

#include <memory>
#include <mutex>

class TGraphic;
class TMediaItem;
class TMediaItemCollection;
class QObject;
class IFaceResultForm;

class TViewerManager {
public:
    // GUI thread: the window's shown request and its preload; an empty ID for none.
    void SetActiveRequests(const TGUID& current, const TGUID& forward);
    // Any thread: still one of the two.
    bool IsActiveRequest(const TGUID& id);

    // The preload's state: the request, whether it runs, whether the window now needs its result
    // (the user moved to that file) and whether a finished picture waits. Any thread.
    TGUID ForwardThreadSID();
    void SetForwardThreadSID(const TGUID& id);
    bool ForwardThreadExists();
    void SetForwardThreadExists(bool value);
    bool ForwardThreadNeeds();
    void SetForwardThreadNeeds(bool value);
    bool ForwardThreadReady();
    void SetForwardThreadReady(bool value);

private:
    std::mutex FLock;
    TGUID FCurrent;
    TGUID FForward;
    bool FForwardExists = false;
    bool FForwardNeeds = false;
    bool FForwardReady = false;
};

TViewerManager& ViewerManager();

// The window the loading threads fill. GUI thread only.
class IViewerLoadTarget {
public:
    virtual ~IViewerLoadTarget() = default;
    virtual TGUID GetRequestSID() const = 0;
    virtual bool FullScreenNow() const = 0;
    // The shown item: its record ID, rotation, encrypted flag and size are read and written.
    virtual TMediaItem& Item() = 0;
    // The picture's size before any decode reduction and real width / decoded width.
    virtual void SetRealSize(int width, int height, double scale) = 0;
    virtual void SetImageExists(bool value) = 0;
    // The item's record was read: the window takes its values.
    virtual void UpdateInfo(const TGUID& requestID, const TMediaItem& item) = 0;
    virtual void SetFullImageState(bool fullImage, int pageCount, int page, double zoom) = 0;
    virtual void ShowStaticImage(QImage bitmap, bool transparent) = 0;
    virtual void ShowAnimatedImage(std::unique_ptr<TGraphic> graphic) = 0;
    virtual void ShowLoadError(const QString& fileName, const QString& text) = 0;
    // Face detection of the shown picture runs, or is over.
    virtual void UpdateFaceDetectionState() = 0;
    virtual void FinishDetectingFaces() = 0;
    // Where the faces found on the shown picture go.
    virtual IFaceResultForm* FaceResultForm() = 0;

    // The folder's list arrived: the window's list becomes a copy of it, the file current.
    virtual void SetFolderScanPending(bool value) = 0;
    virtual void ExecuteW(QObject* sender, const TMediaItemCollection& list, const QString& fileName) = 0;
    // The same for a list the caller gives up: the window may take its items (the list is left empty
    // or unchanged).
    virtual void TakeFolderList(QObject* sender, TMediaItemCollection& list, const QString& fileName) {
        ExecuteW(sender, list, fileName);
    }
    // The list's item of that file (names compared without regard to case) takes the record's values.
    virtual void UpdateInfoFromRecord(const QString& fileName, const TMediaItem& record) = 0;
    // The first list item of that name without loaded information or record ID takes the values read
    // from the file and is marked loaded.
    virtual void SetItemInfo(const TMediaItem& item) = 0;
};

// The abstract viewer window: whether it shows through the full-screen window or hands its list to a
// slide show, and the shown item's index. GUI thread.
class TViewerForm : public TThreadForm {
    Q_OBJECT
public:
    bool FullScreenNow() const { return FFullScreenNow; }
    void SetFullScreenNow(bool value) { FFullScreenNow = value; }
    bool SlideShowNow() const { return FSlideShowNow; }
    void SetSlideShowNow(bool value) { FSlideShowNow = value; }
    int CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndexValue(int value) { FCurrentIndex = value; }
    // The shown list item; none here.
    virtual TMediaItem* GetItem() { return nullptr; }

protected:
    explicit TViewerForm(QWidget* parent = nullptr) : TThreadForm(parent) {}

private:
    bool FFullScreenNow = false;
    bool FSlideShowNow = false;
    int FCurrentIndex = 0;
};
