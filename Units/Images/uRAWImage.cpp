/*
 * Decodes camera RAW pictures into the 24-bit bitmap inherited from TBitmap. The three loading
 * methods end in Load, which in preview mode first tries LoadJpegPreview, a shortcut through
 * LibRaw and the JPEG decoder, and otherwise lets FreeImage decode. Preview mode, half size and
 * the wanted preview size are read during the load, so they must be set before it. After a
 * preview, Load reads the header again for the camera picture's full size, which Width and Height
 * then report.
 */
#include "uRAWImage.h"

#include "uExceptions.h"
#include "uFreeImageImage.h"
#include "uJPEGImage.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const QString InvalidRAWFileFormat = QStringLiteral("Invalid RAW File format!");

// These are the bits FreeImage's RAW reader takes as load flags; GetLoadFlags combines them.
constexpr int RawPreviewFlag = 1;
constexpr int RawDisplayFlag = 2;
constexpr int RawHalfSizeFlag = 4;
// Asks FreeImage for the header without decoding pixels, which is enough to learn the full size.
constexpr int LoadNoPixelsFlag = 0x8000;

// LibRaw reading our stream from the position it was handed over at, like FreeImage's handle.
class TLibRawStream : public LibRaw_abstract_datastream {
public:
    // Offset 0 for LibRaw is the position the stream has now. The stream is held by reference and
    // must outlive this object.
    explicit TLibRawStream(QIODevice& stream) : FStream(stream), FBase(stream.pos()) {}

    int valid() override { return FStream.isReadable() ? 1 : 0; }
    int read(void* buffer, size_t size, size_t count) override {
        // The division keeps size * count within 64 bits before it is multiplied.
        if (size == 0 || count == 0 || count > size_t(INT64_MAX) / size)
            return 0;
        const qint64 got = FStream.read(static_cast<char*>(buffer), qint64(size * count));
        // Counts whole items as fread does: 22 bytes read for items of 4 give 5. A read error
        // gives 0, like the end of the data.
        return got <= 0 ? 0 : int(size_t(got) / size);
    }
    int seek(INT64 offset, int whence) override {
        INT64 target = 0;
        switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = tell() + offset;
            break;
        case SEEK_END:
            target = size() + offset;
            break;
        default:
            return -1;
        }
        // Clamped as LibRaw's own memory stream does.
        target = std::clamp<INT64>(target, 0, size());
        return FStream.seek(FBase + target) ? 0 : -1;
    }
    INT64 tell() override { return FStream.pos() - FBase; }
    INT64 size() override { return std::max<INT64>(FStream.size() - FBase, 0); }
    int get_char() override {
        char c = 0;
        // The detour over unsigned char keeps a byte of 0xFF at 255, distinct from the -1 that
        // means end.
        return FStream.getChar(&c) ? int(static_cast<unsigned char>(c)) : -1;
    }
    // Works as fgets does: the line feed stays in the text, at most size - 1 characters are taken
    // and a zero closes them. Null means that nothing was read.
    char* gets(char* buffer, int size) override {
        if (!buffer || size <= 0)
            return nullptr;
        int length = 0;
        char c = 0;
        while (length < size - 1 && FStream.getChar(&c)) {
            buffer[length++] = c;
            if (c == '\n')
                break;
        }
        buffer[length] = '\0';
        return length > 0 ? buffer : nullptr;
    }
    int scanf_one(const char* format, void* value) override {
        // One token at most, so sscanf never reads past what we hold.
        std::string token;
        char c = 0;
        // Separators before the token are skipped and the one after it is consumed. A token stops
        // at 24 characters, the rest staying in the stream for the next call.
        while (token.size() < 24 && FStream.getChar(&c)) {
            if (c == '\0' || c == ' ' || c == '\t' || c == '\n') {
                if (token.empty())
                    continue;
                break;
            }
            token.push_back(c);
        }
        if (token.empty())
            return EOF;
        return std::sscanf(token.c_str(), format, value);
    }
    int eof() override { return tell() >= size() ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }

private:
    QIODevice& FStream;
    qint64 FBase;
};

// The most reduced decode whose larger side still reaches the wanted size.
TJPEGScale PreviewScale(int width, int height, int wanted) {
    // Divides rounding up. For 6000 x 4000 and a wanted size of 800, an eighth gives 750, too
    // small, and a quarter gives 1500, which is taken. A wanted size above half the larger side
    // ends at full size.
    const int side = std::max(width, height);
    const std::pair<TJPEGScale, int> scales[] = {
        {TJPEGScale::jsEighth, 8}, {TJPEGScale::jsQuarter, 4}, {TJPEGScale::jsHalf, 2}};
    for (const auto& [scale, divisor] : scales)
        if ((side + divisor - 1) / divisor >= wanted)
            return scale;
    return TJPEGScale::jsFullSize;
}

} // namespace

TRAWImage::TRAWImage() {
    EnsureFreeImage();
}

TGraphicClass TRAWImage::GraphicClass() {
    return TGraphicClass(QStringLiteral("TRAWImage"), [] { return std::make_unique<TRAWImage>(); });
}

void TRAWImage::SetPreviewMaxSize(int size) {
    // The upper limit is what fits into 16 bits, because GetLoadFlags shifts the size up by 16.
    FPreviewMaxSize = std::clamp(size, 0, 0xFFFF);
}

int TRAWImage::GetLoadFlags() const {
    // A preview of at most 1024 pixels gives 0x04000001: 1024 in the upper half and the preview
    // bit in the lower.
    int flags = FIsPreview ? (FPreviewMaxSize << 16) | RawPreviewFlag : RawDisplayFlag;
    if (FHalfSize)
        flags |= RawHalfSizeFlag;
    return flags;
}

int TRAWImage::Width() const {
    // Outside preview mode, or when the header gave no size, the decoded size stands in.
    return FIsPreview && FRealWidth > 0 ? FRealWidth : FLoadedWidth;
}

int TRAWImage::Height() const {
    return FIsPreview && FRealHeight > 0 ? FRealHeight : FLoadedHeight;
}

void TRAWImage::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || !Load(file, fileName))
        throw Exception(InvalidRAWFileFormat);
}

bool TRAWImage::LoadFromStream(QIODevice& stream) {
    // Load returns to its start position several times, so it needs a stream that can seek.
    // Without a name the type has to come from the signature.
    return LoadFromRandomAccess(stream, [this](QIODevice& source) { return Load(source, QString()); });
}

bool TRAWImage::LoadFromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadFromStream(buffer);
}

bool TRAWImage::Assign(const TGraphic& source) {
    // The sizes and the preview mode travel with the pixels, since Width and Height depend on
    // them. HalfSize and PreviewMaxSize are settings for the next load and stay those of the
    // target.
    if (const auto* raw = dynamic_cast<const TRAWImage*>(&source)) {
        FLoadedWidth = raw->FLoadedWidth;
        FLoadedHeight = raw->FLoadedHeight;
        FRealWidth = raw->FRealWidth;
        FRealHeight = raw->FRealHeight;
        FIsPreview = raw->FIsPreview;
    }
    return TBitmap::Assign(source);
}

std::unique_ptr<TGraphic> TRAWImage::Clone() const {
    return std::make_unique<TRAWImage>(*this);
}

bool TRAWImage::Load(QIODevice& stream, const QString& fileName) {
    // Pixels and sizes are dropped first, so that a failed load leaves an empty picture and not
    // the previous one.
    SetImage(QImage());
    FLoadedWidth = FLoadedHeight = FRealWidth = FRealHeight = 0;
    const qint64 start = stream.pos();

    // FreeImage decodes the embedded preview whole whatever size the flags ask for; a JPEG preview
    // decoded at a DCT scale gives the wanted size for a fraction of the work.
    bool loaded = FIsPreview && FPreviewMaxSize > 0 && LoadJpegPreview(stream);
    // The attempt above may have moved the stream, hence the return to the start before the type
    // is detected.
    if (!loaded) {
        stream.seek(start);
        int format = FreeImageFormatOfStream(stream);
        if (format < 0 && !fileName.isEmpty())
            format = FreeImageFormatOfName(fileName);
        TFreeImageBitmap bitmap = format < 0 ? nullptr : FreeImageLoad(format, stream, GetLoadFlags());
        // The flags ask for 24 bits; a grey preview still comes as 8.
        TFreeImageBitmap converted = FreeImageTo24Bits(bitmap.get());
        QImage pixels = FreeImageRowsToPicture(converted.get());
        if (pixels.isNull())
            return false;
        SetImage(std::move(pixels));
        loaded = true;
    }
    FLoadedWidth = Image().width();
    FLoadedHeight = Image().height();

    // The pixels are those of the small preview, so the camera picture's size takes a second,
    // header-only load from the start. Its outcome does not change the result: the preview counts
    // as loaded either way.
    if (FIsPreview) {
        stream.seek(start);
        const int format = FreeImageFormatOfStream(stream);
        TFreeImageBitmap header = format < 0 ? nullptr : FreeImageLoad(format, stream, LoadNoPixelsFlag);
        const QSize realSize = FreeImageSize(header.get());
        FRealWidth = realSize.width();
        FRealHeight = realSize.height();
    }
    return loaded;
}

bool TRAWImage::LoadJpegPreview(QIODevice& stream) {
    // Declared before the processor so that it is destroyed after it; LibRaw reads through this
    // object.
    TLibRawStream source(stream);
    auto processor =
        std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    if (processor->open_datastream(&source) != LIBRAW_SUCCESS || processor->unpack_thumb() != LIBRAW_SUCCESS)
        return false;
    const libraw_thumbnail_t& thumbnail = processor->imgdata.thumbnail;
    // Previews stored in another form than JPEG are left to FreeImage in Load.
    if (thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG || !thumbnail.thumb || thumbnail.tlength == 0)
        return false;
    TJPEGImage jpeg;
    if (!jpeg.LoadFromBytes(QByteArray(thumbnail.thumb, qsizetype(thumbnail.tlength))))
        return false;
    // The scale has to be set before Decode and is chosen from the size the JPEG has undecoded.
    jpeg.SetScale(PreviewScale(jpeg.Width(), jpeg.Height(), FPreviewMaxSize));
    if (jpeg.Decode() == TJPEGDecodeResult::Failed || jpeg.Bitmap().isNull())
        return false;
    // The picture is replaced only after the last test, so each false above leaves it untouched
    // for the fallback.
    SetImage(jpeg.Bitmap());
    return true;
}
