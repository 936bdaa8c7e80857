#include "uFreeImageImage.h"

#include "uDecodeHelper.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

const QString InvalidFreeImageFileFormat = QStringLiteral("Invalid Free Image File format!");

// FreeImage sees the stream from the position it was handed over at.
struct TStreamHandle {
    QIODevice* Stream;
    qint64 Base;
    bool ReadAtEnd = false; // a read found nothing left to give
    // The reader ignores short reads and would loop on at the end: the first read there stops it.
    bool StopAtEnd = false;
};

// Thrown through FreeImage's C++ reader from the read callback, caught in FreeImageLoad.
struct TEndOfStream {};

unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* stream = static_cast<TStreamHandle*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const qint64 wanted = qint64(quint64(size) * count);
    qint64 got = stream->Stream->read(static_cast<char*>(buffer), wanted);
    if (got < 0)
        got = 0;
    if (got == 0) {
        stream->ReadAtEnd = true;
        if (stream->StopAtEnd)
            throw TEndOfStream();
    }
    // Only what the stream gave is written: some readers ask for more than the buffer they hold, so
    // filling up to `wanted` wrote past it. A reader that ignores the short count and loops on is
    // stopped by the decoding helper's limits.
    return unsigned(quint64(got) / size);
}

unsigned DLL_CALLCONV WriteProc(void*, unsigned, unsigned, fi_handle) {
    return 0;
}

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
    auto* stream = static_cast<TStreamHandle*>(handle);
    qint64 target = 0;
    switch (origin) {
    case SEEK_SET:
        target = stream->Base + offset;
        break;
    case SEEK_CUR:
        target = stream->Stream->pos() + offset;
        break;
    case SEEK_END:
        target = stream->Stream->size() + offset;
        break;
    default:
        return -1;
    }
    // Never past the end: QBuffer refuses that loudly, and nothing lies there to read.
    if (target < stream->Base || target > stream->Stream->size())
        return -1;
    return stream->Stream->seek(target) ? 0 : -1;
}

long DLL_CALLCONV TellProc(fi_handle handle) {
    auto* stream = static_cast<TStreamHandle*>(handle);
    return long(stream->Stream->pos() - stream->Base);
}

FreeImageIO StreamIO() {
    FreeImageIO io{};
    io.read_proc = ReadProc;
    io.write_proc = WriteProc;
    io.seek_proc = SeekProc;
    io.tell_proc = TellProc;
    return io;
}

// The readers say why a file failed here, and the loader tells that failure with the file's name.
void DLL_CALLCONV OutputMessage(FREE_IMAGE_FORMAT format, const char* message) {
    const char* name = format != FIF_UNKNOWN ? FreeImage_GetFormatFromFIF(format) : nullptr;
    const QString text = QStringLiteral("FreeImage (%1): %2")
                             .arg(QString::fromUtf8(name ? name : "unknown format"),
                                  QString::fromUtf8(message ? message : ""));
    LibraryLog(text, text);
}

// FreeImage's TIFF reader asks libtiff about each EXIF tag it knows, present or not, and libtiff calls
// each absent one an internal error: the expected answer, not news.
const char* const AbsentTagModule = "TIFFFieldWithTag";

void TiffMessage(const char* level, const char* module, const char* format, va_list arguments) {
    if (module != nullptr && std::strcmp(module, AbsentTagModule) == 0)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    const QString where = QString::fromUtf8(module ? module : "");
    // The kind is the message before its numbers were put in.
    LibraryLog(QString::fromLatin1(level) + where + QString::fromUtf8(format ? format : ""),
               QStringLiteral("libtiff %1 (%2): %3")
                   .arg(QString::fromLatin1(level), where, QString::fromUtf8(text)));
}

void TiffWarning(thandle_t, const char* module, const char* format, va_list arguments) {
    TiffMessage("warning", module, format, arguments);
}

void TiffError(thandle_t, const char* module, const char* format, va_list arguments) {
    TiffMessage("error", module, format, arguments);
}

struct TMemoryDeleter {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};

thread_local QString Refusal;

const QString PnmSizesRefusal = QStringLiteral("The picture's header gives sizes out of range");

// The most pixels a byte of these readers' data can stand for: run-length coded one-bit rows come
// nearest (Photoshop's PackBits, 128 bytes of 8 pixels from 2), deflated OpenEXR blocks stay far below.
// A header that declares more is not a picture the rest of the file can give; it would only have the
// reader fill a canvas of nothing, for seconds.
constexpr qint64 MaxPixelsPerDataByte = 1024;

// Camera RAW files keep their sensor data in ways a header does not tell, and TIFF pages are judged by
// their strips (uTiffImage.cpp); every other reader's header is held to its data.
bool HeldToItsData(int format) {
    return format != FIF_RAW && format != FIF_TIFF;
}

bool IsPnmFormat(int format) {
    return format == FIF_PBM || format == FIF_PBMRAW || format == FIF_PGM || format == FIF_PGMRAW ||
           format == FIF_PPM || format == FIF_PPMRAW;
}

// Bytes of a stream one by one, read in blocks.
class TByteReader {
public:
    explicit TByteReader(QIODevice& stream) : FStream(stream) {}
    bool Next(char& c) {
        if (FAt == FBlock.size()) {
            FBlock = FStream.read(4096);
            FAt = 0;
            if (FBlock.isEmpty())
                return false;
        }
        c = FBlock[FAt++];
        return true;
    }

private:
    QIODevice& FStream;
    QByteArray FBlock;
    qsizetype FAt = 0;
};

// A header number as FreeImage's reader finds it: anything before the first digit is skipped, a '#'
// skips to the end of its line, and one character after the digits is taken. -1 when the file ends
// first or the number does not fit an int.
qint64 PnmNumber(TByteReader& reader) {
    char c = 0;
    if (!reader.Next(c))
        return -1;
    for (;;) {
        if (c == '#')
            while (c != '\n')
                if (!reader.Next(c))
                    return -1;
        if (c >= '0' && c <= '9')
            break;
        if (!reader.Next(c))
            return -1;
    }
    qint64 value = 0;
    for (;;) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return -1;
        if (!reader.Next(c))
            return -1;
        if (c < '0' || c > '9')
            return value;
    }
}

bool Readable(int format) {
    return format >= 0 && format < FreeImage_GetFIFCount() &&
           FreeImage_FIFSupportsReading(FREE_IMAGE_FORMAT(format));
}

// The most bytes of pixels a byte of a strip's or tile's data can give: LZW's codes of 12 bits stand for
// strings of up to 4094 bytes, deflate stays near 1032.
constexpr uint64_t MaxTiffBytesPerDataByte = 4096;
// A fax row takes a bit at least, whatever its width; rows of a blank page at 600 dpi come to some
// forty thousand pixels a byte.
constexpr uint64_t MaxFaxPixelsPerDataByte = 65536;

// libtiff reads the document straight from the stream, which it sees from the position it was handed
// over at.
struct TTiffStream {
    QIODevice* Stream;
    qint64 Base;
};

tsize_t TiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* source = static_cast<TTiffStream*>(handle);
    const qint64 got = source->Stream->read(static_cast<char*>(buffer), qint64(size));
    return tsize_t(std::max<qint64>(got, 0));
}

tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int origin) {
    auto* source = static_cast<TTiffStream*>(handle);
    const qint64 base = origin == SEEK_CUR   ? source->Stream->pos()
                        : origin == SEEK_END ? source->Stream->size()
                                             : source->Base;
    const qint64 target = base + qint64(offset);
    // Nothing lies past the end to read; libtiff takes the failed seek for a damaged file.
    if (qint64(offset) < 0 || target < source->Base || target > source->Stream->size() ||
        !source->Stream->seek(target))
        return toff_t(-1);
    return toff_t(target - source->Base);
}

int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    auto* source = static_cast<TTiffStream*>(handle);
    return toff_t(source->Stream->size() - source->Base);
}

int TiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void TiffUnmap(thandle_t, tdata_t, toff_t) {}

struct TTiffCloser {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};

bool IsFaxCompression(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
}

bool HasKnownRatio(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return true;
    default:
        return IsFaxCompression(compression);
    }
}

// What the directory libtiff stands on tells: Readable false when it has no readable size or parts, else
// the refusal when it is over the pixel budget, or its strips or tiles lie outside the file of `size`
// bytes or hold too little data for the pixels they declare.
struct TTiffVerdict {
    bool Readable = true;
    QString Refusal;
};

TTiffVerdict DirectoryVerdict(TIFF* tiff, uint64_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return {false, {}};
    if (!WithinPixelBudget(width, height))
        return {true, PixelBudgetMessage(width, height)};
    const bool tiled = TIFFIsTiled(tiff);
    const uint32_t parts = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const uint64_t* offsets = nullptr;
    const uint64_t* counts = nullptr;
    if (parts == 0 || !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets ||
        !counts)
        return {false, {}};
    const QString missing = ShortDataMessage(width, height, qint64(size));
    // Each part takes at least a byte of the file, so their number is bounded by its size too.
    if (parts > size)
        return {true, missing};
    uint64_t data = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        if (counts[i] == 0 || offsets[i] > size || counts[i] > size - offsets[i])
            return {true, missing};
        data += counts[i];
    }
    // Parts may share their bytes: the file holds no more data than its own size.
    data = std::min(data, size);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // zstd, LZMA and the like may pack a plain page tighter than any bound here: only the parts' places
    // are held against the file for them.
    if (!HasKnownRatio(compression))
        return {true, {}};
    // What the decoder fills: whole strips or tiles, whose declared size may reach far past the page's.
    const uint64_t partBytes = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (partBytes == 0)
        return {false, {}};
    const bool fits =
        IsFaxCompression(compression)
            ? uint64_t(height) <= data * 8 && uint64_t(width) * height <= data * MaxFaxPixelsPerDataByte
            : partBytes <= data * MaxTiffBytesPerDataByte / parts;
    return {true, fits ? QString() : missing};
}

} // namespace

QString TiffPageRefusal(QIODevice& stream, int page, bool* unreadable) {
    if (unreadable)
        *unreadable = false;
    TTiffStream source{&stream, stream.pos()};
    const auto size = uint64_t(stream.size() - source.Base);
    auto verdict = [&](TIFF* tiff) {
        TTiffVerdict found = tiff ? DirectoryVerdict(tiff, size) : TTiffVerdict{false, {}};
        if (!found.Readable && unreadable)
            *unreadable = true;
        return found;
    };
    TTiffVerdict found;
    {
        std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFClientOpen(
            "picture", "r", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap));
        // A page the file lacks gives the first one.
        if (tiff && page > 0 && !TIFFSetDirectory(tiff.get(), tdir_t(page)) &&
            !TIFFSetDirectory(tiff.get(), 0))
            tiff.reset();
        found = verdict(tiff.get());
        uint16_t subCount = 0;
        const uint64_t* subOffsets = nullptr;
        if (found.Readable && found.Refusal.isEmpty() &&
            TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &subCount, &subOffsets) && subCount > 0 && subOffsets) {
            // The offsets belong to the directory being left. A thumbnail FreeImage cannot read it leaves
            // out; one that lacks its data would hold it up.
            const uint64_t thumbnail = subOffsets[0];
            if (TIFFSetSubDirectory(tiff.get(), thumbnail)) {
                const TTiffVerdict sub = DirectoryVerdict(tiff.get(), size);
                if (sub.Readable)
                    found.Refusal = sub.Refusal;
            }
        }
    }
    stream.seek(source.Base);
    return found.Refusal;
}

void EnsureFreeImage() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Counted by FreeImage, so a shared library that initialised itself is not harmed.
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(OutputMessage);
        // libtiff's handlers are the process's: without ours it writes to standard error itself.
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandlerExt(TiffWarning);
        TIFFSetErrorHandlerExt(TiffError);
    });
}

void TFreeImageBitmapDeleter::operator()(FIBITMAP* bitmap) const noexcept {
    FreeImage_Unload(bitmap);
}

bool LoadFromRandomAccess(QIODevice& stream, const std::function<bool(QIODevice&)>& load) {
    if (!stream.isSequential())
        return load(stream);
    QBuffer buffer;
    buffer.setData(stream.readAll());
    buffer.open(QIODevice::ReadOnly);
    return load(buffer);
}

int FreeImageFormatOfStream(QIODevice& stream) {
    EnsureFreeImage();
    TStreamHandle handle{&stream, stream.pos()};
    FreeImageIO io = StreamIO();
    const int format = FreeImage_GetFileTypeFromHandle(&io, &handle, 0);
    stream.seek(handle.Base);
    return Readable(format) ? format : -1;
}

int FreeImageFormatOfName(const QString& fileName) {
    EnsureFreeImage();
    const int format = FreeImage_GetFIFFromFilename(fileName.toUtf8().constData());
    return Readable(format) ? format : -1;
}

bool FreeImageValidates(int format, QIODevice& stream) {
    EnsureFreeImage();
    if (!Readable(format))
        return false;
    TStreamHandle handle{&stream, stream.pos()};
    FreeImageIO io = StreamIO();
    const bool valid = FreeImage_ValidateFromHandle(FREE_IMAGE_FORMAT(format), &io, &handle);
    stream.seek(handle.Base);
    return valid;
}

TFreeImageBitmap FreeImageLoad(int format, QIODevice& stream, int flags, bool failAtEnd) {
    EnsureFreeImage();
    if (!Readable(format))
        return nullptr;
    if (IsPnmFormat(format) && !PnmSizesFitFreeImage(stream)) {
        SetFreeImageRefusal(PnmSizesRefusal);
        return nullptr;
    }
    TStreamHandle handle{&stream, stream.pos()};
    // OpenEXR's header reader goes on past a short read of a cut file and never ends.
    handle.StopAtEnd = failAtEnd && format == FIF_EXR;
    FreeImageIO io = StreamIO();
    auto refuse = [](QSize size) {
        SetFreeImageRefusal(PixelBudgetMessage(size.width(), size.height()));
        return nullptr;
    };
    if (format == FIF_TIFF && !(flags & FIF_LOAD_NOPIXELS)) {
        // A directory libtiff cannot read is FreeImage's to fail on.
        const QString why = TiffPageRefusal(stream, 0);
        if (!why.isEmpty()) {
            SetFreeImageRefusal(why);
            return nullptr;
        }
    }
    try {
        if (!(flags & FIF_LOAD_NOPIXELS) && FreeImage_FIFSupportsNoPixels(FREE_IMAGE_FORMAT(format))) {
            // The size first, so a header cannot make us allocate what the budget refuses.
            TFreeImageBitmap header(
                FreeImage_LoadFromHandle(FREE_IMAGE_FORMAT(format), &io, &handle, flags | FIF_LOAD_NOPIXELS));
            const QSize size = FreeImageSize(header.get());
            if (header && !WithinPixelBudget(size.width(), size.height()))
                return refuse(size);
            const qint64 dataBytes = stream.size() - handle.Base;
            if (header && HeldToItsData(format) &&
                qint64(size.width()) * size.height() >
                    std::max<qint64>(dataBytes, 1) * MaxPixelsPerDataByte) {
                SetFreeImageRefusal(ShortDataMessage(size.width(), size.height(), dataBytes));
                return nullptr;
            }
            if (!stream.seek(handle.Base))
                return nullptr;
            handle.ReadAtEnd = false;
        }
        TFreeImageBitmap bitmap(FreeImage_LoadFromHandle(FREE_IMAGE_FORMAT(format), &io, &handle, flags));
        if (failAtEnd && handle.ReadAtEnd)
            return nullptr;
        const QSize size = FreeImageSize(bitmap.get());
        if (bitmap && !(flags & FIF_LOAD_NOPIXELS) && !WithinPixelBudget(size.width(), size.height()))
            return refuse(size);
        return bitmap;
    } catch (const TEndOfStream&) {
        return nullptr;
    }
}

bool PnmSizesFitFreeImage(QIODevice& stream) {
    const qint64 start = stream.pos();
    TByteReader reader(stream);
    char id[2] = {};
    bool fits = reader.Next(id[0]) && reader.Next(id[1]);
    const int numbers = id[1] == '1' || id[1] == '4' ? 2 : 3;
    for (int i = 0; fits && i < numbers; ++i) {
        const qint64 value = PnmNumber(reader);
        fits = value > 0;
    }
    stream.seek(start);
    return fits;
}

QString ShortDataMessage(qint64 width, qint64 height, qint64 dataBytes) {
    return QStringLiteral(
               "The picture's header gives %1 x %2 pixels, more than its %3 bytes of data can hold")
        .arg(width)
        .arg(height)
        .arg(dataBytes);
}

QString TakeFreeImageRefusal() {
    QString why;
    why.swap(Refusal);
    return why;
}

void SetFreeImageRefusal(const QString& why) {
    Refusal = why;
}

QSize FreeImageSize(FIBITMAP* bitmap) {
    if (!bitmap)
        return {};
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    if (width > unsigned(INT_MAX) || height > unsigned(INT_MAX))
        return {};
    return QSize(int(width), int(height));
}

QImage FreeImageRowsToPicture(FIBITMAP* bitmap) {
    if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetImageType(bitmap) != FIT_BITMAP)
        return {};
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return {};
    const QSize size = FreeImageSize(bitmap);
    QImage picture = NewBitmap(bitsPerPixel == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf32bit,
                               size.width(), size.height());
    if (picture.isNull())
        return {};
    // FreeImage keeps its rows bottom-up; the bytes of a pixel are already blue, green, red(, alpha).
    const size_t rowBytes = size_t(size.width()) * (bitsPerPixel / 8);
    for (int row = 0; row < size.height(); ++row)
        std::memcpy(picture.scanLine(row), FreeImage_GetScanLine(bitmap, size.height() - 1 - row), rowBytes);
    return picture;
}

TFreeImageBitmap FreeImageTo24Bits(FIBITMAP* bitmap) {
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return nullptr;
    TFreeImageBitmap converted(FreeImage_ConvertTo24Bits(bitmap));
    if (converted)
        return converted;
    // Kinds the 24-bit conversion does not take (16-bit grey, integers, doubles) go through 8 bits.
    TFreeImageBitmap standard(FreeImage_ConvertToStandardType(bitmap, TRUE));
    if (!standard)
        return nullptr;
    return TFreeImageBitmap(FreeImage_ConvertTo24Bits(standard.get()));
}

QImage FreeImageToPicture(FIBITMAP* bitmap) {
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return {};
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    if (type == FIT_BITMAP && (bitsPerPixel == 24 || bitsPerPixel == 32))
        return FreeImageRowsToPicture(bitmap);
    // Judged by type rather than depth: a 32-bit float grey picture is no 32-bit colour picture.
    if (type == FIT_RGBF || type == FIT_RGBAF || type == FIT_FLOAT) {
        TFreeImageBitmap mapped(FreeImage_ToneMapping(bitmap, FITMO_DRAGO03, 0, 0));
        return FreeImageRowsToPicture(mapped.get());
    }
    TFreeImageBitmap converted = FreeImageTo24Bits(bitmap);
    return FreeImageRowsToPicture(converted.get());
}

TFreeImageBitmap PictureToFreeImage(const QImage& picture) {
    const TPixelFormat format = PixelFormatOf(picture);
    if (format == TPixelFormat::pfOther)
        return nullptr;
    const int bitsPerPixel = format == TPixelFormat::pf24bit ? 24 : 32;
    EnsureFreeImage();
    TFreeImageBitmap bitmap(FreeImage_Allocate(picture.width(), picture.height(), bitsPerPixel));
    if (!bitmap)
        return nullptr;
    const size_t rowBytes = size_t(picture.width()) * (bitsPerPixel / 8);
    for (int row = 0; row < picture.height(); ++row)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), picture.height() - 1 - row),
                    picture.constScanLine(row), rowBytes);
    return bitmap;
}

QByteArray FreeImageSaveToBytes(int format, FIBITMAP* bitmap, int flags) {
    EnsureFreeImage();
    if (!bitmap || format < 0 || format >= FreeImage_GetFIFCount() ||
        !FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(format)))
        return {};
    std::unique_ptr<FIMEMORY, TMemoryDeleter> memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(format), bitmap, memory.get(), flags))
        return {};
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || !data)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

TFreeImageImage::TFreeImageImage() {
    EnsureFreeImage();
}

TGraphicClass TFreeImageImage::GraphicClass() {
    return TGraphicClass(QStringLiteral("TFreeImageImage"),
                         [] { return std::make_unique<TFreeImageImage>(); });
}

void TFreeImageImage::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || !LoadFromStreamWithName(file, fileName)) {
        SetImage(QImage());
        throw Exception(InvalidFreeImageFileFormat);
    }
}

bool TFreeImageImage::LoadFromStream(QIODevice& stream) {
    return LoadFromStreamWithName(stream, QString());
}

bool TFreeImageImage::LoadFromStreamWithName(QIODevice& stream, const QString& fileName) {
    if (!DecodesInThisProcess()) {
        const TDecodeReply reply =
            TDecodePool::Instance().Decode({GraphicClass().Name(), fileName, 0, stream.readAll()});
        SetImage(reply.Picture);
        return reply.Loaded;
    }
    return LoadFromRandomAccess(stream, [&](QIODevice& source) { return Load(source, fileName); });
}

bool TFreeImageImage::LoadFromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadFromStream(buffer);
}

std::unique_ptr<TGraphic> TFreeImageImage::Clone() const {
    return std::make_unique<TFreeImageImage>(*this);
}

bool TFreeImageImage::Load(QIODevice& stream, const QString& fileName) {
    SetImage(QImage());
    int format = FreeImageFormatOfStream(stream);
    if (format < 0 && !fileName.isEmpty())
        format = FreeImageFormatOfName(fileName);
    if (format < 0)
        return false;
    // These readers take exactly what a whole file holds, and make pictures of zeros from a cut one.
    const bool failAtEnd = format == FIF_EXR || format == FIF_HDR;
    TFreeImageBitmap bitmap = FreeImageLoad(format, stream, 0, failAtEnd);
    QImage picture = FreeImageToPicture(bitmap.get());
    if (picture.isNull())
        return false;
    SetImage(std::move(picture));
    return true;
}
