/*
 * Makes the explorer's preview of one item on a worker thread: a plain icon, or a picture from a
 * path provider, a video or an image file. Execute picks the maker by the item's kind, and the
 * makers build a transparent square and blend the picture into its centre, except for video, whose
 * image is used as it comes. Results go to the receiver through SynchronizeEx, together with
 * RequestGUID, which ties them to their request. Image files also yield EXIF lines and a
 * histogram.
 */
#include "UnitExplorerThumbnailCreatorThread.h"

#include "Zarvik.PathProviders.h"
#include "Zarvik.Utils.SystemImageLists.h"
#include "uAssociatedIcons.h"
#include "uBitmapUtils.h"
#include "uDBContext.h"
#include "uDBManager.h"
#include "uExceptions.h"
#include "uExplorerManager.h"
#include "uHistogramPictures.h"
#include "uImageLoading.h"
#include "uJpegUtils.h"
#include "uListViewDrawing.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uPathProcessing.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uSessionPasswords.h"
#include "uSpecialFolders.h"
#include "uThemesUtils.h"
#include "uVideoThumbnails.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString ThreadID = QStringLiteral("TExplorerThumbnailCreator");
const QString NoRequestText = QStringLiteral("A preview needs an item, a window and a receiver");

// The picture's frame: the preview is this much larger than the picture's box.
constexpr int PreviewBorder = 4;

// Items of these kinds get their picture from a path provider, so Execute tests for them before it
// looks at the file name.
bool IsProviderPictureKind(int fileType) {
    switch (fileType) {
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_GROUP:
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_DEVICE_IMAGE:
    case EXPLORER_ITEM_DEVICE_VIDEO:
        return true;
    default:
        return false;
    }
}

// The histogram is counted over the picture the preview shows: the pane's picture is small, and a
// stored thumbnail needs no decoding of the file.
constexpr int HistogramPictureHeight = 128;

// The picture of the preview's colours; null when it has none to count.
QImage HistogramOf(QImage picture) {
    if (picture.isNull())
        return {};
    // Counting works on these two formats, so other pictures are converted first. The picture is
    // passed by value, which leaves the caller's copy as it was.
    if (picture.format() != QImage::Format_BGR888 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    THistogramData data;
    FillHistogramData(picture, data);
    if (!data.Loaded)
        return {};
    QImage drawn;
    int minLevel = 0;
    int maxLevel = 0;
    DrawGistogrammAll(HistogramPictureHeight, data.Gray, data.Red, data.Green, data.Blue, minLevel, maxLevel,
                      drawn, Theme().GetPanelColor());
    return drawn;
}

// An empty preview: (S + 4) x (S + 4), the panel colour at alpha 0.
QImage EmptyPreview(int size) {
    QImage preview(size + PreviewBorder, size + PreviewBorder, QImage::Format_ARGB32);
    FillTransparentColor(preview, Theme().GetPanelColor(), 0);
    return preview;
}

// Converts the caller's picture to ARGB32 in place when needed. A 150 pixel wide picture in a 204
// pixel preview starts at x = 102 - 75 = 27.
void BlendCentred(QImage& preview, QImage& picture) {
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    DrawImage32To32Blend(preview, picture, preview.width() / 2 - picture.width() / 2,
                         preview.height() / 2 - picture.height() / 2);
}

// The shadow goes into a new image, so the picture passed in keeps its pixels and can still be
// used for the histogram.
void BlendWithShadow(QImage& preview, QImage& picture) {
    QImage shadowed;
    DrawShadowToImage(shadowed, picture);
    BlendCentred(preview, shadowed);
}

// Shrunk proportionally into size x size when larger either way, in its own pixel format.
void ShrinkInto(QImage& bitmap, int size) {
    int w = bitmap.width();
    int h = bitmap.height();
    // Smaller pictures are left alone and never enlarged; a side exactly equal to size also counts
    // as fitting.
    if (w <= size && h <= size)
        return;
    ProportionalSize(size, size, w, h);
    QImage shrunk(w, h,
                  bitmap.format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    DoResize(w, h, bitmap, shrunk);
    bitmap = shrunk;
}

} // namespace

// The base class is initialised first, so request.Owner is read before the request is moved into
// FRequest. A request lacking an item, owner or receiver is refused here, which lets the other
// methods use all three unchecked.
TExplorerThumbnailCreator::TExplorerThumbnailCreator(TPreviewRequest request)
    : TDBThread(request.Owner), FRequest(std::move(request)) {
    if (!FRequest.Item || !FRequest.Owner || !FRequest.Receiver)
        throw Exception(NoRequestText);
    if (!FRequest.Context)
        FRequest.Context = DBManagerInstance().DBContext();
}

TExplorerThumbnailCreator::~TExplorerThumbnailCreator() = default;

TExplorerThumbnailCreator* TExplorerThumbnailCreator::Start(TPreviewRequest request) {
    return StartFreeOnTerminate(CreateSuspendedThread<TExplorerThumbnailCreator>(std::move(request)));
}

QString TExplorerThumbnailCreator::GetThreadID() const {
    return ThreadID;
}

// Returns whether the call was made. The receiver is touched only after the explorer manager
// confirms that the owner is still one of its windows, since the window may have closed while the
// picture was being made. The lambda holds references to locals, so it has to finish before
// SynchronizeEx returns.
bool TExplorerThumbnailCreator::DeliverToExplorer(
    const std::function<void(IExplorerPreviewReceiver& receiver)>& call) {
    bool delivered = false;
    SynchronizeEx([&] {
        const std::shared_ptr<IExplorerManager> explorers = ExplorerManager();
        if (!explorers || !explorers->IsExplorer(Owner()))
            return;
        call(*FRequest.Receiver);
        delivered = true;
    });
    return delivered;
}

void TExplorerThumbnailCreator::ClearHistogram() {
    SynchronizeEx([this] { FRequest.Receiver->ClearHistogram(FRequest.RequestGUID); });
}

void TExplorerThumbnailCreator::Execute() {
    QThread::currentThread()->setPriority(QThread::LowPriority);
    // The icon needs no decoding, so this path ends before the picture makers.
    if (!FRequest.MakePicture) {
        ShowIcon();
        return;
    }
    const TExplorerFileInfo& item = *FRequest.Item;
    try {
        if (IsProviderPictureKind(item.FileType))
            MakeProviderPicture();
        else if (IsVideoFile(item.FileName))
            MakeVideoPicture();
        else if (item.FileType == EXPLORER_ITEM_IMAGE)
            MakeImagePicture();
    } catch (...) {
        // A histogram from an earlier item must not stay beside an item whose picture failed.
        ClearHistogram();
        throw; // the thread base logs it
    }
}

void TExplorerThumbnailCreator::ShowIcon() {
    const QImage icon = GetFileIcon(FRequest.Item->FileName, PreviewIconSize);
    DeliverToExplorer(
        [&](IExplorerPreviewReceiver& receiver) { receiver.ShowPreviewIcon(icon, FRequest.RequestGUID); });
}

// Asks the item's provider for a picture of at most the preview size. Only EXPLORER_ITEM_DEVICE is
// drawn without a shadow. These items have no histogram, so the old one is cleared whether or not
// a picture came.
void TExplorerThumbnailCreator::MakeProviderPicture() {
    const int size = FRequest.PreviewSize;
    const std::unique_ptr<Zarvik::TPathItem> pathItem =
        Zarvik::PathProviderManager().CreatePathItem(FRequest.Item->FileName);
    Zarvik::TPathProvider* provider = pathItem ? pathItem->GetProvider() : nullptr;
    QImage picture;
    if (provider && provider->ExtractPreview(pathItem.get(), size, size, picture) && !picture.isNull()) {
        // A provider that gives more than it was asked for is kept inside the preview.
        KeepProportions(picture, size, size);
        QImage preview = EmptyPreview(size);
        if (FRequest.Item->FileType == EXPLORER_ITEM_DEVICE)
            BlendCentred(preview, picture);
        else
            BlendWithShadow(preview, picture);
        DeliverToExplorer([&](IExplorerPreviewReceiver& receiver) {
            receiver.SetPreviewImage(preview, FRequest.RequestGUID);
        });
    }
    ClearHistogram();
}

void TExplorerThumbnailCreator::MakeVideoPicture() {
    QImage framed;
    if (ExtractVideoThumbnail(FRequest.Item->FileName, FRequest.PreviewSize, framed))
        DeliverToExplorer([&](IExplorerPreviewReceiver& receiver) {
            receiver.SetPreviewImage(framed, FRequest.RequestGUID);
        });
}

// Reads what the database knows of the item, draws either its stored thumbnail or the file, and
// delivers the details before the picture. The order matters: HasThumbnail depends on what
// ReadItemInfo has put into the item.
void TExplorerThumbnailCreator::MakeImagePicture() {
    TExplorerFileInfo& item = *FRequest.Item;
    const int size = FRequest.PreviewSize;
    QImage preview = EmptyPreview(size);
    TExifInfoLines lines;

    // Must exist before the drawing step, because DrawStoredThumbnail dereferences it; it is
    // released again once the results are delivered.
    item.Image = std::make_unique<TJPEGImage>();
    if (FRequest.Context)
        FRequest.Context->MediaRepository()->ReadItemInfo(item, true);
    QImage picture;
    const bool drawn = item.HasThumbnail() ? DrawStoredThumbnail(preview, lines, picture)
                                           : DrawFromFile(preview, lines, picture);
    QImage histogram;
    if (drawn) {
        // Counted from the bare picture, before the attributes are drawn and without the shadow or
        // the transparent border, which would distort the levels.
        histogram = HistogramOf(picture);
        SynchronizeEx([&] { DrawAttributesAtRight(preview, size, item); });
        DeliverToExplorer([&](IExplorerPreviewReceiver& receiver) {
            receiver.ShowPreviewInfo(item, lines, FRequest.RequestGUID, histogram);
        });
        DeliverToExplorer([&](IExplorerPreviewReceiver& receiver) {
            receiver.SetPreviewImage(preview, FRequest.RequestGUID);
        });
    } else if (IsLockedFile(item.FileName)) {
        // The pane may still show the clear picture from before the file was encrypted.
        ShowIcon();
    } else {
        DeliverToExplorer([&](IExplorerPreviewReceiver& receiver) {
            receiver.ShowPreviewUnreadable(FRequest.RequestGUID);
        });
    }
    // The receiver gets the item by reference in ShowPreviewInfo, so its image may go only after
    // the deliveries.
    item.Image.reset();
    // Covers both a failed drawing and a picture that gave nothing to count.
    if (histogram.isNull())
        ClearHistogram();
}

// Draws the thumbnail kept in the item and opens the file only for its metadata, which is why
// ilfGraphic is not among the flags. If the file can't be loaded, the thumbnail is still drawn,
// just without EXIF lines, geo data and colour profile.
bool TExplorerThumbnailCreator::DrawStoredThumbnail(QImage& preview, TExifInfoLines& lines, QImage& picture) {
    TExplorerFileInfo& item = *FRequest.Item;
    std::shared_ptr<ILoadImageInfo> info;
    const bool loaded =
        LoadImageFromPath(item, -1, QString(), ilfICCProfile | ilfEXIF | ilfPassword, info, 0, 0, this);
    if (loaded) {
        info->UpdateImageGeoInfo(item);
        LoadExifInfo(info->GetExifData(), info->GetRAWExif(), lines);
    }
    QImage bitmap;
    AssignJpeg(bitmap, *item.Image);
    if (bitmap.isNull())
        return false;
    ShrinkInto(bitmap, FRequest.PreviewSize);
    if (loaded)
        info->TryUpdateICCProfile(bitmap);
    picture = bitmap;
    BlendWithShadow(preview, bitmap);
    // Turns the finished preview, shadow included; the preview is square, so quarter turns keep
    // its size. DrawFromFile turns the bitmap before adding the shadow.
    ApplyRotate(preview, item.Rotation);
    return true;
}

// Decodes the file itself and returns false when it is missing, can't be loaded or holds no
// picture; MakeImagePicture then chooses between the icon and the unreadable notice.
bool TExplorerThumbnailCreator::DrawFromFile(QImage& preview, TExifInfoLines& lines, QImage& picture) {
    TExplorerFileInfo& item = *FRequest.Item;
    const int size = FRequest.PreviewSize;
    QString fileName = ProcessPath(item.FileName);
    // With FolderView on, a path that does not exist as given is looked up relative to the
    // program's directory.
    if (FolderView() && !QFileInfo::exists(fileName))
        fileName = QDir(GetProgramDirectory()).filePath(fileName);
    if (IsGraphicFile(fileName) && !QFileInfo(fileName).isFile())
        return false;
    // The loader takes its path from the item, so the resolved name has to be stored before the
    // call. MakeImagePicture's later check for a locked file uses it as well.
    item.FileName = fileName;

    std::shared_ptr<ILoadImageInfo> info;
    if (!LoadImageFromPath(item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info,
                           size, size, this))
        return false;
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    if (!graphic || graphic->Empty())
        return false;
    LoadExifInfo(info->GetExifData(), info->GetRAWExif(), lines);
    info->UpdateImageGeoInfo(item);
    info->UpdateImageInfo(item, false, false);
    // Taken before the next two calls, which work on the graphic itself: the first can replace it
    // through the pointer, the second scales it to the preview, and the item would then report the
    // wrong dimensions.
    item.Width = graphic->Width();
    item.Height = graphic->Height();
    PreferEmbeddedPreview(graphic, info->GetExifData(), size);
    JPEGScale(*graphic, size, size);
    QImage bitmap;
    AssignGraphicWithBackground(*graphic, bitmap, Theme().GetPanelColor());
    // The decoded graphic can be large; freeing it here keeps it from sharing memory with the
    // copies made below.
    graphic.reset();
    info->TryUpdateICCProfile(bitmap);
    // ShrinkInto creates its target in one of these two formats, so the source is brought to one
    // of them first.
    if (bitmap.format() != QImage::Format_BGR888 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    if (bitmap.isNull())
        return false;
    if (std::max(bitmap.width(), bitmap.height()) >= size)
        ShrinkInto(bitmap, size);
    // Turning after the shrink still fits, because the box is square: 200x150 becomes 150x200.
    ApplyRotate(bitmap, item.Rotation);
    picture = bitmap;
    BlendWithShadow(preview, bitmap);
    return true;
}
