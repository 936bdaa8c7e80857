/*
 * Stores a picture with transparency as two streams back to back: a greyscale PNG with the alpha,
 * then a JPEG with the colour. Loading has to take them in that order, since the JPEG has no start
 * mark of its own here and simply begins where the PNG's end chunk stops; the two are then merged
 * into one 32-bit picture. Saving splits the pixels and encodes both halves in memory before the
 * stream is touched. Failures come back as false, a null picture or empty bytes.
 */
#include "Zarvik.Imaging.JngImage.h"

#include "Zarvik.Graphics.Types.h"
#include "uLogger.h"
#include "uResources.h"

#include <QBuffer>

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace Zarvik {

namespace {

// The JPEG half cannot hold a larger side, so neither may the PNG half.
constexpr png_uint_32 MaxSide = 65535;

// What libpng's callbacks reach. Plain data only: libpng leaves its calls through longjmp, so no frame
// it jumps over may own anything that needs destroying.
struct TPngContext {
    // Set for reading only; a write uses Output instead and leaves this null.
    QIODevice* Stream = nullptr;
    QByteArray* Output = nullptr;
    // Filled by PngError before it jumps, so the text can still be logged after the PNG structures
    // are destroyed.
    char Error[256] = {};
};

// Must not return, because libpng relies on that. The message is copied, cut to 255 characters if
// longer, and control lands in the setjmp branch of WriteAlphaPng or ReadAlphaPng, which frees the
// structures.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
    std::snprintf(context->Error, sizeof context->Error, "%s", message);
    png_longjmp(png, 1);
}

// Empty so that warnings are dropped instead of going to libpng's default output; decoding
// continues after them.
void PngWarning(png_structp, png_const_charp) {}

// libpng expects the full length on return, so a short read is turned into an error. It asks only
// for the bytes it needs, which keeps the stream position exact for the JPEG behind.
void PngRead(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
    if (context->Stream->read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) !=
        static_cast<qint64>(length))
        png_error(png, "the stream ends inside the PNG");
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
    context->Output->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

// Nothing to flush for a byte array, but the function is still passed: with null libpng would fall
// back to its own flush, which treats the context as a FILE.
void PngFlush(png_structp) {}

// Writes width x height alpha bytes (rows top first) as an 8-bit greyscale PNG to context.Output.
bool WriteAlphaPng(const uint8_t* alpha, png_uint_32 width, png_uint_32 height, TPngContext& context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 when first passed; a later libpng error comes back here with 1. It has to precede
    // the calls below, which can all fail that way.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &context, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, alpha + static_cast<size_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads an 8-bit greyscale, non-interlaced PNG from the stream's position up to and including its end
// chunk, and nothing after it. The buffer grows row by row, so a damaged header cannot make us
// allocate more than the stream really holds.
bool ReadAlphaPng(TPngContext& context, std::vector<uint8_t>& alpha, png_uint_32& width,
                  png_uint_32& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &context, PngRead);
    // Set before the header is read, so an oversized picture is refused there, before any row is
    // stored.
    png_set_user_limits(png, MaxSide, MaxSide);
    png_read_info(png, info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The row buffer has one byte per pixel and one pass, so any other layout would not fit it.
    // The error jumps to the branch above, which cleans up.
    if (depth != 8 || colourType != PNG_COLOR_TYPE_GRAY || interlace != PNG_INTERLACE_NONE)
        png_error(png, "the alpha is not an 8-bit greyscale PNG");
    for (png_uint_32 y = 0; y < height; ++y) {
        // Resizing may move the buffer, so the row address is worked out afresh each time. With
        // width 4, row 2 grows it to 12 bytes and is read at offset 8.
        alpha.resize(static_cast<size_t>(y + 1) * width);
        png_read_row(png, alpha.data() + static_cast<size_t>(y) * width, nullptr);
    }
    // Consumes the end chunk too; without this the JPEG data would not start at the stream's
    // position.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A TurboJPEG handle, freed on every path. TurboJPEG reports errors by result, never by a jump.
class TTurboJpeg {
public:
    // Takes ownership of the handle, which may be null if TurboJPEG could not start; callers check
    // Handle() before using it.
    explicit TTurboJpeg(tjhandle handle) : FHandle(handle) {}
    ~TTurboJpeg() {
        if (FHandle)
            tjDestroy(FHandle);
    }
    // A copy would destroy the same handle a second time.
    TTurboJpeg(const TTurboJpeg&) = delete;
    TTurboJpeg& operator=(const TTurboJpeg&) = delete;
    tjhandle Handle() const { return FHandle; }
    QString Error() const { return QString::fromLocal8Bit(tjGetErrorStr2(FHandle)); }

private:
    tjhandle FHandle;
};

// Baseline, 4:2:0 as the JPEG library's defaults, with the accurate DCT of its best-quality setting.
QByteArray EncodeJpeg(const QImage& colour, int quality) {
    TTurboJpeg jpeg(tjInitCompress());
    if (!jpeg.Handle())
        return {};
    // Starting from null with size 0 makes TurboJPEG allocate the output itself, hence the tjFree
    // below, which also runs after a failure.
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // The line length is passed because QImage pads rows to 4 bytes: 5 pixels take 15 bytes in a
    // 16-byte row. Quality is forced into 1 to 100, so 0 becomes 1.
    const int result =
        tjCompress2(jpeg.Handle(), colour.constBits(), colour.width(),
                    static_cast<int>(colour.bytesPerLine()), colour.height(), TJPF_BGR, &output, &size,
                    TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    QByteArray bytes;
    if (result == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(output), static_cast<qsizetype>(size));
    else
        EventLog(QStringLiteral("JNG picture: the JPEG was not written: ") + jpeg.Error());
    tjFree(output);
    return bytes;
}

// Decodes a JPEG of exactly width x height into a 24-bit picture; any warning of the decoder (a
// truncated or damaged stream) fails it too.
bool DecodeJpeg(const QByteArray& bytes, int width, int height, QImage& colour, QString& error) {
    TTurboJpeg jpeg(tjInitDecompress());
    if (!jpeg.Handle()) {
        error = QStringLiteral("no JPEG decoder");
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int jpegWidth = 0;
    int jpegHeight = 0;
    int subsampling = 0;
    int colourSpace = 0;
    if (tjDecompressHeader3(jpeg.Handle(), data, size, &jpegWidth, &jpegHeight, &subsampling, &colourSpace) !=
        0) {
        error = jpeg.Error();
        return false;
    }
    // Checked before the picture is allocated; the merge in LoadFromStream indexes both halves
    // with the same width and height.
    if (jpegWidth != width || jpegHeight != height) {
        error = QStringLiteral("the JPEG is %1 x %2, the alpha %3 x %4")
                    .arg(jpegWidth)
                    .arg(jpegHeight)
                    .arg(width)
                    .arg(height);
        return false;
    }
    colour = NewBitmap(TPixelFormat::pf24bit, width, height);
    if (colour.isNull()) {
        error = QStringLiteral("out of memory");
        return false;
    }
    // TJFLAG_LIMITSCANS makes the decoder give up on a progressive JPEG with an excessive number
    // of scans, which could otherwise take very long for few bytes.
    if (tjDecompress2(jpeg.Handle(), data, size, colour.bits(), width,
                      static_cast<int>(colour.bytesPerLine()), height, TJPF_BGR,
                      TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0) {
        error = jpeg.Error();
        return false;
    }
    return true;
}

} // namespace

TJNGImage::TJNGImage() {
    SetPixelFormat(TPixelFormat::pf32bit);
}

// Reads the stream to its end, since everything after the PNG is taken as the JPEG; nothing else
// may follow it there.
bool TJNGImage::LoadFromStream(QIODevice& stream) {
    // Cleared before reading, so a failed load does not leave the previous picture in place.
    SetImage(QImage());
    SetPixelFormat(TPixelFormat::pf32bit);
    TPngContext context;
    context.Stream = &stream;
    std::vector<uint8_t> alpha;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!ReadAlphaPng(context, alpha, width, height)) {
        EventLog(QStringLiteral("JNG picture: the alpha PNG was not read: ") +
                 QString::fromUtf8(context.Error));
        return false;
    }
    QImage colour;
    QString error;
    if (!DecodeJpeg(stream.readAll(), static_cast<int>(width), static_cast<int>(height), colour, error)) {
        EventLog(QStringLiteral("JNG picture: the colour JPEG was not read: ") + error);
        return false;
    }
    QImage picture = NewBitmap(TPixelFormat::pf32bit, colour.width(), colour.height());
    if (picture.isNull())
        return false;
    const PARGBArray from = ScanLines24(colour);
    const PARGB32Array to = ScanLines32(picture);
    for (size_t y = 0; y < to.size(); ++y) {
        // The alpha rows are packed without padding, unlike the picture's: with width 4, row 2
        // starts at byte 8.
        const uint8_t* alphaRow = alpha.data() + y * width;
        for (size_t x = 0; x < width; ++x)
            to[y][x] = TRGB32{from[y][x].b, from[y][x].g, from[y][x].r, alphaRow[x]};
    }
    SetImage(std::move(picture));
    return true;
}

bool TJNGImage::SaveToStream(QIODevice& stream) const {
    if (Empty())
        return false;
    QImage picture = Image();
    // Has to be asked before the conversion below, after which the format no longer tells whether
    // the picture came with alpha.
    const bool withAlpha = PixelFormatOf(picture) == TPixelFormat::pf32bit;
    ::SetPixelFormat(picture, TPixelFormat::pf32bit);
    const auto width = static_cast<size_t>(picture.width());
    // Starts fully opaque, and stays so for a picture that was not 32-bit.
    std::vector<uint8_t> alpha(width * static_cast<size_t>(picture.height()), 255);
    QImage colour = NewBitmap(TPixelFormat::pf24bit, picture.width(), picture.height());
    const PARGB32Array from = ScanLines32(picture);
    const PARGBArray to = ScanLines24(colour);
    for (size_t y = 0; y < from.size(); ++y)
        for (size_t x = 0; x < width; ++x) {
            const TRGB32& pixel = from[y][x];
            to[y][x] = TRGB{pixel.b, pixel.g, pixel.r};
            if (withAlpha)
                alpha[y * width + x] = pixel.l;
        }

    QByteArray png;
    TPngContext context;
    context.Output = &png;
    if (!WriteAlphaPng(alpha.data(), static_cast<png_uint_32>(picture.width()),
                       static_cast<png_uint_32>(picture.height()), context)) {
        EventLog(QStringLiteral("JNG picture: the alpha PNG was not written: ") +
                 QString::fromUtf8(context.Error));
        return false;
    }
    const QByteArray jpeg = EncodeJpeg(colour, FQuality);
    if (jpeg.isEmpty())
        return false;
    // A short write of the PNG skips the JPEG. The stream may then hold a partial picture, which
    // the caller has to discard.
    return stream.write(png) == png.size() && stream.write(jpeg) == jpeg.size();
}

bool TJNGImage::LoadFromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadFromStream(buffer);
}

// An empty result means failure; whatever had been written by then is cleared.
QByteArray TJNGImage::SaveToBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!SaveToStream(buffer))
        bytes.clear();
    return bytes;
}

// Copies as the derived type, so the save quality goes along with the picture.
std::unique_ptr<TGraphic> TJNGImage::Clone() const {
    return std::make_unique<TJNGImage>(*this);
}

// Registers a reader that decodes into a temporary picture and hands its image over; a null image
// signals failure.
void InstallJngResourceReader() {
    SetJngReader([](QIODevice& stream) {
        TJNGImage picture;
        return picture.LoadFromStream(stream) ? picture.TakeImage() : QImage();
    });
}

} // namespace Zarvik
