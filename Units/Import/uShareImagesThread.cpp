/*
 * Runs the share window's work on a worker thread, either making small previews or uploading. An
 * upload run first settles the album; both kinds then pull items from the target one by one until
 * none is left. Pictures are loaded, converted and encoded before they are sent, while videos are
 * sent as they are. While running, the thread reaches the target only through SynchronizeEx, and
 * the provider is called directly from the worker. An item's failure is reported for that item and
 * the loop goes on.
 */
#include "uShareImagesThread.h"

#include "uAssociatedIcons.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"
#include "uPixelFormat.h"
#include "uSettings.h"
#include "uTranslate.h"
#include "uVideoThumbnails.h"

#include "Zarvik.Utils.SystemImageLists.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Edge length in pixels of the item pictures and of the file icons that replace them.
constexpr int PreviewSize = 32;
constexpr TColor White = 0xFFFFFF;

QString ShortName(const QString& fileName) {
    return QFileInfo(fileName).fileName();
}

} // namespace

// A preview ends in the thumbnail callback, anything else in the upload callback. On any failure,
// one inside the upload included, the item gets its file icon and the exception goes on to the
// caller.
void PrepareShareImage(TMediaItem& item, bool preview, const TShareThumbnailCallback& thumbnail,
                       const TShareUploadCallback& upload, TDBThread* thread) {
    try {
        int width = PreviewSize, height = PreviewSize;
        if (!preview) {
            const bool resize = AppSettings().ReadBool(ShareSection, QStringLiteral("ResizeImage"), true);
            // With resizing switched off both sizes are 0 instead of a limit.
            width = resize ? AppSettings().ReadInteger(ShareSection, QStringLiteral("ImageWidth"), 1920) : 0;
            height =
                resize ? AppSettings().ReadInteger(ShareSection, QStringLiteral("ImageHeight"), 1080) : 0;
        }
        TImageLoadFlags flags =
            ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | ilfAskUserPassword | ilfThrowError;
        // Full RAW decoding happens only for an upload with the RAWPreview setting off; a small
        // preview never needs it.
        if (!preview && !AppSettings().ReadBool(ShareSection, QStringLiteral("RAWPreview"), true))
            flags |= ilfFullRAW;
        std::shared_ptr<ILoadImageInfo> info;
        // A load that reports success but leaves no info counts as failed too, since the info is
        // used right below.
        if (!LoadImageFromPath(item, -1, QString(), flags, info, width, height, thread) || !info)
            throw Exception(TranslateText(QStringLiteral("Can't load image!"), PhotoShareScope));
        const QImage bitmap = info->GenerateBitmap(item, width, height, TPixelFormat::pf24bit, White,
                                                   GenerateBitmapRotate | GenerateBitmapColorManage |
                                                       GenerateBitmapLanczos | GenerateBitmapFreeGraphic);
        if (bitmap.isNull())
            throw Exception(TranslateText(QStringLiteral("Can't load image!"), PhotoShareScope));
        if (preview) {
            thumbnail(item, bitmap);
            return;
        }
        QByteArray bytes;
        QString contentType;
        // 0, also the default when nothing is stored, means JPEG; every other value means PNG.
        if (AppSettings().ReadInteger(ShareSection, QStringLiteral("ImageFormat"), 0) == 0) {
            TJPEGImage jpeg;
            AssignToGraphic(jpeg, bitmap);
            SetJPEGGraphicSaveOptions(ShareImagesJpegSection, jpeg);
            bytes = jpeg.SaveToBytes();
            // The EXIF data is added after compression, through a buffer that edits the finished
            // bytes in place, so it has to be open for reading and writing. The PNG branch adds
            // none.
            QBuffer exif(&bytes);
            exif.open(QIODevice::ReadWrite);
            info->AppendExifToStream(exif, jpeg);
            contentType = QStringLiteral("image/jpeg");
        } else {
            QBuffer png(&bytes);
            png.open(QIODevice::WriteOnly);
            if (!bitmap.save(&png, "PNG"))
                throw Exception(TranslateText(QStringLiteral("Can't save image!"), PhotoShareScope));
            contentType = QStringLiteral("image/png");
        }
        // The stream reads from the local bytes, so the callback must finish with it before
        // returning.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        upload(item, stream, contentType);
    } catch (...) {
        thumbnail(item, GetFileIcon(item.FileName, PreviewSize));
        throw;
    }
}

// The two counts change places on the way to ReportProgress. When the report can't be delivered,
// the transfer is cancelled instead of running on for a window that no longer listens.
void TItemUploadProgress::OnProgress(IPhotoShareProvider&, bool& cancel, qint64 total, qint64 done) {
    if (!FThread.ReportProgress(FIndex, done, total))
        cancel = true;
}

// The thread frees itself when it ends, so the returned pointer must not be relied on afterwards.
TShareImagesThread* TShareImagesThread::Start(IShareTarget* target, bool preview,
                                              TPhotoShareProviderPtr provider) {
    return StartFreeOnTerminate(
        CreateSuspendedThread<TShareImagesThread>(target, preview, std::move(provider)));
}

TShareImagesThread::TShareImagesThread(IShareTarget* target, bool preview, TPhotoShareProviderPtr provider)
    : TThreadEx(target->ThreadOwner(), target->ThreadOwner()->GetStateID()), FTarget(target),
      FPreview(preview), FProvider(std::move(provider)) {}

QString TShareImagesThread::L(const QString& text) const {
    return TranslateText(text, PhotoShareScope);
}

bool TShareImagesThread::ReportProgress(int index, qint64 done, qint64 total) {
    return SynchronizeEx([&] { FTarget->ItemProgress(index, done, total); });
}

void TShareImagesThread::Execute() {
    try {
        if (!FPreview) {
            SynchronizeEx([&] { FTarget->ProgressMarquee(); });
            // Creating an album has no measurable progress, hence the marquee around this call.
            const bool chosen = ChooseAlbum();
            SynchronizeEx([&] { FTarget->ProgressNormal(); });
            // Without an album nothing is sent, but the target is still told that the upload
            // finished so it can leave its upload state.
            if (!chosen) {
                SynchronizeEx([&] {
                    FTarget->ProgressHidden();
                    FTarget->UploadFinished();
                });
                return;
            }
        }
        int index = -1;
        while (!IsTerminated()) {
            std::unique_ptr<TMediaItem> item;
            // Ends the loop both when no item is left and when the call could not run. The item
            // belongs to this round and is freed at its end.
            if (!SynchronizeEx([&] { item = FTarget->GetNextItem(FPreview, index); }) || !item)
                break;
            if (!FPreview)
                SynchronizeEx([&] { FTarget->StartItem(index); });
            QString error;
            // Catching here keeps one bad item from stopping the rest. Standard exceptions of
            // other types reach the outer handler and end the run.
            try {
                ProcessItem(*item, index);
            } catch (const Exception& e) {
                error = e.Message();
            }
            // An upload reports each item, with an empty error meaning success; a preview reports
            // only failures.
            if (!FPreview || !error.isEmpty())
                SynchronizeEx([&] { FTarget->EndItem(index, error); });
        }
        if (!FPreview)
            SynchronizeEx([&] {
                FTarget->ProgressHidden();
                FTarget->UploadFinished();
            });
    } catch (const std::exception& e) {
        EventLogException(e);
        const QString text = QString::fromUtf8(e.what());
        SynchronizeEx([&] { FTarget->ShowWarning(text); });
    }
}

// Returns false when there is nothing to upload into. An existing album is used as it is;
// otherwise one is created from the chosen name, date and access.
bool TShareImagesThread::ChooseAlbum() {
    TShareAlbumChoice choice;
    if (!SynchronizeEx([&] { choice = FTarget->GetAlbumChoice(); }))
        return false;
    if (choice.Selected) {
        FAlbum = choice.Selected;
        return true;
    }
    bool created = false;
    QString error;
    try {
        // An exception is logged and then treated like a refusal, so both lead to the same
        // warning.
        created = FProvider->CreateAlbum(choice.Name, QString(), choice.Date, choice.Access, FAlbum);
    } catch (const Exception& e) {
        EventLogException(e);
    }
    // A reported success without an album is a failure too, because Upload uses FAlbum unchecked.
    if (!created || !FAlbum) {
        const QString text = L(QStringLiteral("Can't create album!"));
        SynchronizeEx([&] { FTarget->ShowWarning(text); });
        return false;
    }
    FAlbumCreated = true;
    return true;
}

void TShareImagesThread::ProcessItem(TMediaItem& item, int index) {
    if (IsVideoFile(item.FileName))
        ProcessVideo(item, index);
    else
        PrepareShareImage(
            item, FPreview,
            [&](TMediaItem&, const QImage& picture) {
                SynchronizeEx([&] { FTarget->SetItemPicture(index, picture); });
            },
            [&](TMediaItem& prepared, QIODevice& stream, const QString& contentType) {
                Upload(prepared, index, stream, contentType, prepared.Comment);
            },
            this);
    // Reached only when the item went through, so the list reloads after the first successful
    // upload into a new album. Clearing the flag makes it happen once; a failed first item leaves
    // it for the next.
    if (FAlbumCreated && !FPreview) {
        FAlbumCreated = false;
        SynchronizeEx([&] { FTarget->HideNewAlbumAndReload(); });
    }
}

void TShareImagesThread::ProcessVideo(TMediaItem& item, int index) {
    if (FPreview) {
        QImage picture;
        // A video without a usable frame gets its file icon and is not reported as an error.
        if (!ExtractVideoThumbnail(item.FileName, PreviewSize, picture) || picture.isNull())
            picture = GetFileIcon(item.FileName, PreviewSize);
        SynchronizeEx([&] { FTarget->SetItemPicture(index, picture); });
        return;
    }
    // The file is streamed from disk without conversion, and its short name serves as the
    // description where a picture uses its comment.
    QFile file(item.FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    Upload(item, index, file, GetVideoMimeType(item.FileName), ShortName(item.FileName));
}

// Needs the album set by ChooseAlbum. A refusal by the service is turned into an exception, so it
// reaches EndItem like any other failure of the item.
void TShareImagesThread::Upload(TMediaItem& item, int index, QIODevice& stream, const QString& contentType,
                                const QString& description) {
    TItemUploadProgress progress(*this, index);
    TPhotoServiceItemPtr uploaded;
    const QString name = ShortName(item.FileName);
    if (!FAlbum->UploadItem(name, name, description, item.Date, contentType, stream, &progress, uploaded))
        throw Exception(L(QStringLiteral("The service did not accept the file.")));
}
