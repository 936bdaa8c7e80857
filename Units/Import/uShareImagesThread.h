#pragma once
// The share window's worker, in two modes: previews (a small picture for every item of the list, several
// threads sharing the list) and upload (finds or creates the album, then uploads the items one after
// another, pictures prepared by the share settings, videos as they are). It reaches the window only
// through its synchronised calls, which run on the GUI thread while the window lives and still shows the
// thread's state. Frees itself.

#include "uDateTime.h"
#include "uPhotoShareInterfaces.h"
#include "uThreadEx.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class TMediaItem;

struct TShareAlbumChoice {
    TPhotoServiceAlbumPtr Selected; // an existing album's card is selected
    QString Name;                   // else the new album's
    TDateTime Date = 0;
    int Access = AccessPublic;
};

// What the share window offers its workers; every call on the GUI thread.
class IShareTarget {
public:
    virtual ~IShareTarget() = default;
    // The window the threads are bound to.
    virtual IThreadStateOwner* ThreadOwner() = 0;
    virtual TShareAlbumChoice GetAlbumChoice() = 0;
    // A copy of the next item; null when none is left. Upload mode goes by index (-1: the first) and
    // sets the progress bar; preview mode takes the first item without a preview and marks it.
    virtual std::unique_ptr<TMediaItem> GetNextItem(bool preview, int& index) = 0;
    virtual void StartItem(int index) = 0;
    virtual void ItemProgress(int index, qint64 done, qint64 total) = 0;
    // An empty error is success.
    virtual void EndItem(int index, const QString& error) = 0;
    virtual void SetItemPicture(int index, const QImage& picture) = 0;
    virtual void HideNewAlbumAndReload() = 0;
    virtual void ProgressMarquee() = 0;
    virtual void ProgressNormal() = 0;
    virtual void ProgressHidden() = 0;
    virtual void UploadFinished() = 0;
    // A message box with the caption "Warning" and the error icon.
    virtual void ShowWarning(const QString& text) = 0;
};

inline const QString ShareSection = QStringLiteral("Share");
inline const QString ShareImagesJpegSection = QStringLiteral("ShareImages");
inline const QString PhotoShareScope = QStringLiteral("PhotoShare");

// (item, picture) and (item, stream, content type).
using TShareThumbnailCallback = std::function<void(TMediaItem& item, const QImage& picture)>;
using TShareUploadCallback =
    std::function<void(TMediaItem& item, QIODevice& stream, const QString& contentType)>;

// Loads, turns, converts and fits the picture (32 x 32 in preview mode, else by the share settings) and
// hands it to the thumbnail callback (preview) or, encoded as JPEG with its EXIF or as PNG, to the
// upload callback. On any error the file's icon goes to the thumbnail callback and the error is raised
// again. `thread` is the worker asking (password questions); may be null.
void PrepareShareImage(TMediaItem& item, bool preview, const TShareThumbnailCallback& thumbnail,
                       const TShareUploadCallback& upload, TDBThread* thread = nullptr);

class TShareImagesThread;

// Forwards an upload's progress to the thread, which asks the window; a gone window cancels.
class TItemUploadProgress : public IUploadProgress {
public:
    TItemUploadProgress(TShareImagesThread& thread, int index) : FThread(thread), FIndex(index) {}
    void OnProgress(IPhotoShareProvider& sender, bool& cancel, qint64 total, qint64 done) override;

private:
    TShareImagesThread& FThread;
    int FIndex;
};

class TShareImagesThread : public TThreadEx {
public:
    static TShareImagesThread* Start(IShareTarget* target, bool preview, TPhotoShareProviderPtr provider);
    TShareImagesThread(IShareTarget* target, bool preview, TPhotoShareProviderPtr provider);
    QString GetThreadID() const override { return PhotoShareScope; }

    // Worker thread: false once the window is gone.
    bool ReportProgress(int index, qint64 done, qint64 total);

protected:
    void Execute() override;

private:
    bool ChooseAlbum();
    void ProcessItem(TMediaItem& item, int index);
    void ProcessVideo(TMediaItem& item, int index);
    void Upload(TMediaItem& item, int index, QIODevice& stream, const QString& contentType,
                const QString& description);
    QString L(const QString& text) const;

    IShareTarget* FTarget;
    bool FPreview;
    TPhotoShareProviderPtr FProvider;
    TPhotoServiceAlbumPtr FAlbum;
    bool FAlbumCreated = false;
};
