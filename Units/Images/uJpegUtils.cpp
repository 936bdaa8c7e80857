/*
 * Prepares, encodes and quickly decodes TJPEGImage pictures for saving, thumbnails and previews.
 * The save path reads a settings section, settles on a quality, either fixed or found by trial
 * encodings of copies, and then compresses the picture itself with it. The display path sets speed
 * and scale first, because both act on the decode that follows. Functions that take a TGraphic
 * test its class and leave other pictures alone. Apart from the settings names nothing is kept
 * between calls.
 */
#include "uJpegUtils.h"

#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uExceptions.h"
#include "uExifData.h"
#include "uPixelFormat.h"
#include "uSettings.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

namespace {

const QString JPEGOptimizeSizeName = QStringLiteral("JPEGOptimizeSize");
const QString JPEGProgressiveModeName = QStringLiteral("JPEGProgressiveMode");
const QString JPEGOptimizeModeName = QStringLiteral("JPEGOptimizeMode");
const QString JPEGCompressionName = QStringLiteral("JPEGCompression");
constexpr int DefaultOptimizeSizeKiB = 250;
constexpr int DefaultCompression = 85;

[[noreturn]] void RaiseJpegError(const TJPEGImage& jpeg) {
    throw Exception(QStringLiteral("JPEG error: %1").arg(jpeg.LastError()));
}

// Half the step, ties to even: 50, 25, 12, 6, 3, 2, 1, 0.
int HalveStep(int step) {
    int half = step / 2;
    // Adds 1 only where an odd step leaves an odd half: 3 gives 1 and becomes 2, while 25 gives 12
    // and stays. The steps after 50 then add up to 49, so a search from 50 can reach 1 and 99 but
    // not pass them.
    if (step % 2 == 1 && half % 2 == 1)
        ++half;
    return half;
}

} // namespace

qint64 JPEGOptimizeTarget(const QString& section) {
    TAppSettings& settings = AppSettings();
    if (!settings.ReadBool(section, JPEGOptimizeModeName, false))
        return 0;
    // Widened before the multiplication, so a large KiB setting cannot overflow int. The default
    // of 250 gives 256000 bytes.
    return qint64(settings.ReadInteger(section, JPEGOptimizeSizeName, DefaultOptimizeSizeKiB)) * 1024;
}

void SetJPEGGraphicSaveOptions(const QString& section, TGraphic& graphic, qint64 reserveBytes) {
    auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic);
    if (!jpeg)
        return;
    TAppSettings& settings = AppSettings();
    // 250 KiB with 20000 bytes reserved leaves 236000. When the reserve uses up the whole target,
    // 1 remains, no encoding comes in under it, and the search ends at quality 1.
    qint64 targetSize = std::max<qint64>(
        1, qint64(settings.ReadInteger(section, JPEGOptimizeSizeName, DefaultOptimizeSizeKiB)) * 1024 -
               std::max<qint64>(0, reserveBytes));
    const bool progressive = settings.ReadBool(section, JPEGProgressiveModeName, false);
    // Set on both paths: without a callback the search cannot be cancelled, so it either fills
    // this in or throws.
    int quality;
    if (settings.ReadBool(section, JPEGOptimizeModeName, false))
        CompressJPEGToSize(*jpeg, targetSize, progressive, nullptr, quality);
    else
        quality = settings.ReadInteger(section, JPEGCompressionName, DefaultCompression);
    // The search encoded copies only, so the picture itself still needs its options and its own
    // compression.
    jpeg->SetCompressionQuality(quality);
    jpeg->SetProgressiveEncoding(progressive);
    if (!jpeg->Compress())
        RaiseJpegError(*jpeg);
}

bool CompressJPEGToSize(const TJPEGImage& jpeg, qint64& targetSize, bool progressive,
                        const TJPEGSizeCallback& callback, int& quality) {
    // Decoded once here; every trial copy shares these full-size pixels.
    TJPEGImage source(jpeg);
    source.SetScale(TJPEGScale::jsFullSize);
    if (source.Decode() == TJPEGDecodeResult::Failed)
        RaiseJpegError(source);
    int q = 50;
    int step = 50;
    // If every trial is too large the qualities run 50, 25, 13, 7, 4, 2, 1; if every trial fits
    // they run 50, 75, 87, 93, 96, 98, 99, 100. Once the step is 1, a trial that is too large
    // moves down one quality at a time until one fits.
    for (;;) {
        TJPEGImage trial(source);
        trial.SetCompressionQuality(q);
        trial.SetProgressiveEncoding(progressive);
        if (!trial.Compress())
            RaiseJpegError(trial);
        const qint64 size = trial.Bytes().size();
        // Asked before the size is judged, so a cancel wins even over a trial that would have
        // ended the search.
        if (callback) {
            bool cancel = false;
            callback(size, q, cancel);
            if (cancel) {
                quality = -1;
                targetSize = -1;
                return false;
            }
        }
        // A size equal to the target counts as too large. Quality 1 ends the search with true even
        // when it misses the target, so a caller with a hard limit has to compare the returned
        // size.
        if ((size < targetSize && step == 1) || q == 1) {
            quality = q;
            targetSize = size;
            return true;
        }
        step = std::max(HalveStep(step), 1);
        q += size < targetSize ? step : -step;
        // Without this the climb would stop at 99 with step 1 and never try 100.
        if (size < targetSize && q == 99)
            step = 2;
    }
}

void JPEGScale(TGraphic& graphic, int width, int height) {
    auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic);
    if (!jpeg)
        return;
    jpeg->SetPerformance(TJPEGPerformance::jpBestSpeed);
    double ratio = 0;
    // The side that must shrink more decides: 4000 x 3000 for 1000 x 1000 gives ratios 4 and 3, so
    // the quarter scale is set. Without any limit the ratio stays 0 and the scale full.
    if (width > 0)
        ratio = static_cast<double>(jpeg->Width()) / width;
    if (height > 0)
        ratio = std::max(ratio, static_cast<double>(jpeg->Height()) / height);
    TJPEGScale scale = TJPEGScale::jsFullSize;
    if (ratio >= 8)
        scale = TJPEGScale::jsEighth;
    else if (ratio >= 4)
        scale = TJPEGScale::jsQuarter;
    else if (ratio >= 2)
        scale = TJPEGScale::jsHalf;
    jpeg->SetScale(scale);
}

bool PreferEmbeddedPreview(std::unique_ptr<TGraphic>& picture, const TExifData* exif, int size) {
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture.get());
    if (!jpeg || !exif || size <= 0)
        return false;
    const qint64 width = jpeg->Width();
    const qint64 height = jpeg->Height();
    if (width <= 0 || height <= 0)
        return false;
    const QByteArray bytes = exif->JPEGThumbnail();
    if (bytes.isEmpty())
        return false;
    auto preview = std::make_unique<TJPEGImage>();
    if (!preview->LoadFromBytes(bytes))
        return false;
    // Cross products compare the proportions without rounding. For a 6000 x 4000 picture a 1620 x
    // 1080 preview differs by 0, while 160 x 120 differs by 80000, above the limit of 4000.
    const qint64 previewWidth = preview->Width();
    const qint64 previewHeight = preview->Height();
    // Within a pixel of the preview's sides either way; black bars or a crop are far more.
    if (previewWidth <= 0 || previewHeight <= 0 ||
        std::abs(previewWidth * height - previewHeight * width) > std::min(width, height))
        return false;
    int thumbnailWidth = int(width);
    int thumbnailHeight = int(height);
    ProportionalSize(size, size, thumbnailWidth, thumbnailHeight);
    if (previewWidth < thumbnailWidth || previewHeight < thumbnailHeight)
        return false;
    JPEGScale(*preview, size, size);
    if (preview->Decode() != TJPEGDecodeResult::Whole)
        return false;
    // Replaced only after the preview decoded whole, so each earlier return leaves the picture as
    // it was. The jpeg pointer is invalid from here on.
    picture = std::move(preview);
    return true;
}

bool IsDamagedJPEGFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TJPEGImage jpeg;
    if (!jpeg.LoadFromBytes(file.readAll()))
        return false;
    jpeg.SetScale(TJPEGScale::jsEighth);
    jpeg.SetPerformance(TJPEGPerformance::jpBestSpeed);
    // Both a partial and a failed decode count as damage.
    return jpeg.Decode() != TJPEGDecodeResult::Whole;
}

void AssignJpeg(QImage& bitmap, TJPEGImage& jpeg) {
    jpeg.SetPerformance(TJPEGPerformance::jpBestSpeed);
    // A damaged picture still gives the rows read before the damage; those are wanted.
    jpeg.Decode();
    QImage decoded = jpeg.Bitmap();
    if (!decoded.isNull())
        AssignBitmap(bitmap, decoded);
}

void FreeJpegBitmap(TJPEGImage& jpeg) {
    jpeg.FreeBitmap();
}

QImage GetJpegBitmap(const TJPEGImage& jpeg) {
    return jpeg.Bitmap();
}

qint64 CalcJpegResampledSize(TJPEGImage& jpeg, int size, int quality, std::unique_ptr<TJPEGImage>& newJpeg) {
    if (jpeg.Decode() == TJPEGDecodeResult::Failed)
        RaiseJpegError(jpeg);
    QImage bitmap = jpeg.Bitmap();
    int width = bitmap.width();
    int height = bitmap.height();
    ProportionalSize(size, size, width, height);
    // The resized picture goes into a new bitmap, so the pixels that the JPEG still holds are not
    // drawn over.
    if (width != bitmap.width() || height != bitmap.height()) {
        QImage resized = NewBitmap(TPixelFormat::pf24bit, width, height);
        DoResize(width, height, bitmap, resized);
        bitmap = resized;
    }
    return CalcBitmapToJpegSize(bitmap, quality, newJpeg);
}

qint64 CalcBitmapToJpegSize(const QImage& bitmap, int quality, std::unique_ptr<TJPEGImage>& newJpeg) {
    TJPEGImage encoded;
    encoded.SetCompressionQuality(std::clamp(quality, 1, 100));
    if (!encoded.Assign(TBitmap(bitmap)))
        RaiseJpegError(encoded);
    const QByteArray bytes = encoded.SaveToBytes();
    // Loaded from the encoded bytes rather than the bitmap, so decoding it shows the losses of
    // this quality.
    newJpeg = std::make_unique<TJPEGImage>();
    newJpeg->LoadFromBytes(bytes);
    return bytes.size();
}
