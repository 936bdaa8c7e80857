#pragma once
// The worker that makes the large preview of the item selected in an explorer window, with the item's
// EXIF lines, for the window's info pane. One thread serves one request (a copy of the item, the
// preview size, the request's GUID) and frees itself when done.
//
// Drop rules: the three deliveries (picture, info, icon) run on the GUI thread only while the window
// lives and the explorer manager still counts it as an explorer; without a manager nothing is
// delivered. The window itself drops a delivery whose request GUID is no longer its current one.
// Whatever was not delivered is simply released with the thread.

#include "uExifInfoHook.h"
#include "uExplorerTypes.h"

#include "uDBThread.h"

#include <QImage>

#include <memory>

class IDBContext;

// What the thread hands to its window, always on the GUI thread.
class IExplorerPreviewReceiver {
public:
    virtual ~IExplorerPreviewReceiver() = default;
    // The preview picture (Format_ARGB32); the window keeps a copy when the request is current.
    virtual void SetPreviewImage(const QImage& bitmap, const TGUID& requestGUID) = 0;
    // The item's size, location and EXIF lines for the info pane, and the picture of the preview's
    // histogram.
    virtual void ShowPreviewInfo(const TExplorerFileInfo& item, const TExifInfoLines& exifLines,
                                 const TGUID& requestGUID, const QImage& histogram) = 0;
    // The desktop's icon of the item instead of a picture; the window takes it over.
    virtual void ShowPreviewIcon(const QImage& icon, const TGUID& requestGUID) = 0;
    // The picture could not be read: no command on pictures can act on it.
    virtual void ShowPreviewUnreadable(const TGUID& requestGUID) = 0;
    // Resets the histogram picture to its empty image: the request made none.
    virtual void ClearHistogram(const TGUID& requestGUID) = 0;
};

// The shell icon of the icon-only request has this size.
constexpr int PreviewIconSize = 48;

struct TPreviewRequest {
    std::shared_ptr<IDBContext> Context; // the current collection when empty
    std::unique_ptr<TExplorerFileInfo> Item;
    TGUID RequestGUID;
    QObject* Owner = nullptr; // the explorer window
    IExplorerPreviewReceiver* Receiver = nullptr;
    bool MakePicture = true; // false: only the item's icon
    int PreviewSize = 0;     // S: the picture fits S x S, the preview is (S + 4) x (S + 4)
};

class TExplorerThumbnailCreator : public TDBThread {
public:
    // Raises Exception for a request without item, window or receiver.
    explicit TExplorerThumbnailCreator(TPreviewRequest request);
    ~TExplorerThumbnailCreator() override;
    // GUI thread: made and started at a lower priority; it frees itself. The pointer is good only while
    // the thread registry lists it.
    static TExplorerThumbnailCreator* Start(TPreviewRequest request);

    QString GetThreadID() const override;

protected:
    void Execute() override;

private:
    // Worker thread, blocking: the call runs on the GUI thread when the owner is still an explorer.
    bool DeliverToExplorer(const std::function<void(IExplorerPreviewReceiver& receiver)>& call);
    void ClearHistogram();
    void ShowIcon();
    void MakeProviderPicture();
    void MakeVideoPicture();
    void MakeImagePicture();
    // The image from the stored thumbnail or from its file into the preview, `picture` the image drawn;
    // false when there is none.
    bool DrawStoredThumbnail(QImage& preview, TExifInfoLines& lines, QImage& picture);
    bool DrawFromFile(QImage& preview, TExifInfoLines& lines, QImage& picture);

    TPreviewRequest FRequest;
};
