/*
 * Turns a picture file into a small image in stages: a dialog gives the name, the loader reads the
 * file and renders it at the requested size, and the last step compresses the result as a JPEG for
 * a holder. Failure at any stage travels up as a null image or false.
 */
#include "uPictureSelect.h"

#include "UnitDBFileDialogs.h"
#include "uBitmap.h"
#include "uFileAssociations.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uMediaItem.h"

namespace {

constexpr int ImageSize = 48;

} // namespace

QImage LoadPictureThumbnail(const QString& fileName, int width, int height) {
    try {
        const std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
        std::shared_ptr<ILoadImageInfo> info;
        if (!LoadImageFromPath(*item, -1, QString(),
                               ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | ilfAskUserPassword, info,
                               width, height) ||
            !info)
            return QImage();
        return info->GenerateBitmap(*item, width, height, TPixelFormat::pf24bit, clWhite,
                                    GenerateBitmapFreeGraphic | GenerateBitmapRotate |
                                        GenerateBitmapColorManage);
    } catch (const std::exception& e) {
        // The exception ends here as a null image, so callers cannot tell an unreadable file from
        // a cancelled dialog; only the log can.
        EventLogFileFailure(fileName, e);
        return QImage();
    }
}

QImage SelectPictureThumbnail(int width, int height, QWidget* owner) {
    DBOpenPictureDialog dialog(owner);
    dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
    if (!dialog.Execute())
        return QImage();
    return LoadPictureThumbnail(dialog.FileName(), width, height);
}

bool SelectPictureForImage(std::unique_ptr<TGraphic>& holder, int jpegQuality, QWidget* owner) {
    const QImage bitmap = SelectPictureThumbnail(ImageSize, ImageSize, owner);
    if (bitmap.isNull())
        return false;
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetCompressionQuality(jpegQuality);
    if (!jpeg->Assign(TBitmap(bitmap)) || !jpeg->Compress())
        return false;
    // The JPEG is built aside and moved in only after both assigning and compressing succeeded, so
    // a failure leaves the holder's old picture in place.
    holder = std::move(jpeg);
    return true;
}
