#include "uJPEGImage.h"

#include "uBitmap.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

namespace {

// Beyond this a header is not believed: libjpeg would need gigabytes before the first row, and a
// damaged size field must not take the process down.
constexpr qint64 MaxPixels = qint64(1) << 28;

using TTurboHandle = std::unique_ptr<void, int (*)(tjhandle)>;

TTurboHandle NewDecompressor() {
    return TTurboHandle(tjInitDecompress(), tjDestroy);
}

TTurboHandle NewCompressor() {
    return TTurboHandle(tjInitCompress(), tjDestroy);
}

QString TurboError(tjhandle handle) {
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

int ScaleDivisor(TJPEGScale scale) {
    switch (scale) {
    case TJPEGScale::jsHalf:
        return 2;
    case TJPEGScale::jsQuarter:
        return 4;
    case TJPEGScale::jsEighth:
        return 8;
    case TJPEGScale::jsFullSize:
        break;
    }
    return 1;
}

// Adobe's CMYK as libjpeg hands it over is inverted: 255 means no ink.
void CMYKToBGR(const std::vector<unsigned char>& cmyk, QImage& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const unsigned char* from = cmyk.data() + static_cast<size_t>(y) * bitmap.width() * 4;
        uchar* to = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, from += 4, to += 3) {
            const int k = from[3];
            to[0] = static_cast<uchar>((from[2] * k + 127) / 255);
            to[1] = static_cast<uchar>((from[1] * k + 127) / 255);
            to[2] = static_cast<uchar>((from[0] * k + 127) / 255);
        }
    }
}

// Decodes at the bitmap's size (one of libjpeg's scales) into its rows; TurboJPEG's status.
int DecompressInto(tjhandle handle, const unsigned char* data, unsigned long size, bool cmyk, int flags,
                   QImage& bitmap) {
    if (!cmyk)
        return tjDecompress2(handle, data, size, bitmap.bits(), bitmap.width(),
                             static_cast<int>(bitmap.bytesPerLine()), bitmap.height(), TJPF_BGR, flags);
    // libjpeg turns CMYK into nothing but CMYK; the colours are ours to make.
    std::vector<unsigned char> pixels(static_cast<size_t>(bitmap.width()) * bitmap.height() * 4);
    const int status = tjDecompress2(handle, data, size, pixels.data(), bitmap.width(), bitmap.width() * 4,
                                     bitmap.height(), TJPF_CMYK, flags);
    CMYKToBGR(pixels, bitmap);
    return status;
}

// What libjpeg reads of the headers up to the first scan.
struct THeader {
    int Width = 0;
    int Height = 0;
    int Subsampling = -1;
    int Colorspace = -1;
};

// The header call refuses uncommon chroma sampling after it has filled in the size and colour space;
// the decoder itself takes such files, so the fields decide, not the return code. False when the bytes
// give no size or colour space; TurboJPEG's message is then the handle's. The handle must be fresh: after
// a failed header read libjpeg is left inside the headers.
bool ReadHeader(tjhandle handle, const QByteArray& bytes, THeader& header) {
    header = {};
    if (bytes.isEmpty())
        return false;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<unsigned long>(bytes.size()), &header.Width, &header.Height,
                        &header.Subsampling, &header.Colorspace);
    return header.Width > 0 && header.Height > 0 && header.Colorspace >= 0;
}

// The result of one decode: no bitmap when nothing could be read.
struct TDecoded {
    QImage Bitmap;
    TJPEGDecodeResult Result = TJPEGDecodeResult::Failed;
    QString Error;
};

TDecoded DecodeBytes(const QByteArray& bytes, TJPEGScale scale, TJPEGPerformance performance) {
    TDecoded decoded;
    if (bytes.isEmpty()) {
        decoded.Error = QStringLiteral("No JPEG data");
        return decoded;
    }
    const TTurboHandle handle = NewDecompressor();
    if (!handle) {
        decoded.Error = QString::fromLocal8Bit(tjGetErrorStr2(nullptr));
        return decoded;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    THeader header;
    if (!ReadHeader(handle.get(), bytes, header)) {
        decoded.Error = TurboError(handle.get());
        return decoded;
    }
    const int width = header.Width, height = header.Height, colorspace = header.Colorspace;
    if (!WithinPixelBudget(width, height)) {
        decoded.Error = PixelBudgetMessage(width, height);
        return decoded;
    }
    const int divisor = ScaleDivisor(scale);
    const int scaledWidth = (width + divisor - 1) / divisor;
    const int scaledHeight = (height + divisor - 1) / divisor;
    QImage bitmap(scaledWidth, scaledHeight, QImage::Format_BGR888);
    if (bitmap.isNull()) {
        decoded.Error =
            QStringLiteral("Out of memory for a %1 x %2 bitmap").arg(scaledWidth).arg(scaledHeight);
        return decoded;
    }
    int flags = TJFLAG_LIMITSCANS;
    flags |= performance == TJPEGPerformance::jpBestSpeed ? TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE
                                                          : TJFLAG_ACCURATEDCT;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    int status = DecompressInto(handle.get(), data, size, cmyk, flags, bitmap);
    if (status != 0) {
        // A whole decode writes every row, so the bitmap starts uninitialised; rows a failed one never
        // reached would hold stale memory. The same decode over black gives the same rows and black for
        // the rest: only damaged files pay for it.
        bitmap.fill(0);
        status = DecompressInto(handle.get(), data, size, cmyk, flags, bitmap);
    }
    // Past the header every complaint, warning or error, leaves the rows decoded so far in place.
    decoded.Result = status == 0 ? TJPEGDecodeResult::Whole : TJPEGDecodeResult::Partial;
    if (status != 0)
        decoded.Error = TurboError(handle.get());
    decoded.Bitmap = std::move(bitmap);
    return decoded;
}

// Encodes 24-bit rows with 4:2:0 chroma, as libjpeg's defaults do.
bool EncodeBitmap(const QImage& bitmap, int quality, bool progressive, QByteArray& bytes, QString& error) {
    if (qint64(bitmap.width()) * bitmap.height() > MaxPixels) {
        error = QStringLiteral("JPEG image too large (%1 x %2)").arg(bitmap.width()).arg(bitmap.height());
        return false;
    }
    const TTurboHandle handle = NewCompressor();
    if (!handle) {
        error = QString::fromLocal8Bit(tjGetErrorStr2(nullptr));
        return false;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int flags = TJFLAG_ACCURATEDCT | (progressive ? TJFLAG_PROGRESSIVE : 0);
    const int status =
        tjCompress2(handle.get(), bitmap.constBits(), bitmap.width(), static_cast<int>(bitmap.bytesPerLine()),
                    bitmap.height(), TJPF_BGR, &buffer, &size, TJSAMP_420, quality, flags);
    if (status == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    else
        error = TurboError(handle.get());
    tjFree(buffer);
    return status == 0;
}

int Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The frame's size as libjpeg reads it; 0 x 0 when it cannot.
void ReadFrameSize(const QByteArray& bytes, int& width, int& height) {
    width = height = 0;
    const TTurboHandle handle = NewDecompressor();
    THeader header;
    if (handle && ReadHeader(handle.get(), bytes, header)) {
        width = header.Width;
        height = header.Height;
    }
}

} // namespace

TJPEGImage::TJPEGImage(const QByteArray& bytes) {
    LoadFromBytes(bytes);
}

bool TJPEGImage::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    if (bytes.size() < 3 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8 || Byte(bytes, 2) != 0xFF)
        return false;
    return TakeBytes(bytes);
}

bool TJPEGImage::TakeBytes(const QByteArray& bytes) {
    FBytes = bytes;
    ReadFrameSize(bytes, FWidth, FHeight);
    return true;
}

bool TJPEGImage::Assign(const TGraphic& source) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        if (jpeg != this)
            *this = *jpeg;
        return true;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        if (bitmap->Empty()) {
            Clear();
            return true;
        }
        QImage pixels = bitmap->Image();
        SetPixelFormat(pixels, TPixelFormat::pf24bit);
        return AssignPixels(pixels);
    }
    return false;
}

bool TJPEGImage::AssignPixels(const QImage& pixels) {
    QByteArray bytes;
    if (!EncodeBitmap(pixels, FCompressionQuality, FProgressiveEncoding, bytes, FLastError))
        return false;
    FLastError.clear();
    TakeBytes(bytes);
    // The pixels are the new bytes' picture at full size; at another scale the bitmap is decoded again.
    if (FScale != TJPEGScale::jsFullSize) {
        FreeBitmap();
        return true;
    }
    FBitmap = pixels;
    FDecoded = true;
    FDecodeResult = TJPEGDecodeResult::Whole;
    return true;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::Clear() {
    FBytes.clear();
    FWidth = FHeight = 0;
    FreeBitmap();
}

void TJPEGImage::SetCompressionQuality(int quality) {
    FCompressionQuality = std::clamp(quality, 1, 100);
}

void TJPEGImage::SetScale(TJPEGScale scale) {
    if (scale == FScale)
        return;
    FScale = scale;
    FreeBitmap();
}

void TJPEGImage::SetPerformance(TJPEGPerformance performance) {
    if (performance == FPerformance)
        return;
    FPerformance = performance;
    FreeBitmap();
}

TJPEGDecodeResult TJPEGImage::Decode() {
    if (FDecoded)
        return FDecodeResult;
    TDecoded decoded = DecodeBytes(FBytes, FScale, FPerformance);
    FBitmap = std::move(decoded.Bitmap);
    FDecodeResult = decoded.Result;
    FLastError = decoded.Error;
    FDecoded = true;
    return FDecodeResult;
}

void TJPEGImage::FreeBitmap() {
    FBitmap = QImage();
    FDecoded = false;
    FDecodeResult = TJPEGDecodeResult::Failed;
}

bool TJPEGImage::Compress() {
    TJPEGImage fullSize(*this);
    fullSize.SetScale(TJPEGScale::jsFullSize);
    if (fullSize.Decode() == TJPEGDecodeResult::Failed) {
        FLastError = fullSize.FLastError;
        return false;
    }
    return AssignPixels(fullSize.FBitmap);
}
