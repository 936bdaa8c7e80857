#include "uPersonPreviewMaker.h"

#include "uBitmapUtils.h"
#include "uJpegUtils.h"

QImage TPersonPreviewMaker::MakePreview(const TJPEGImage& image, int size) {
    if (size <= 0)
        return QImage();
    // The person keeps its picture as it is; decoding settings and pixels go to a copy.
    TJPEGImage jpeg(image);
    QImage bitmap;
    AssignJpeg(bitmap, jpeg);
    CenterBitmap24To32(bitmap, size);
    return bitmap;
}

void InstallPersonPreviewMaker() {
    SetPersonPreviewMaker(std::make_shared<TPersonPreviewMaker>());
}
