#include "uTiffImage.h"

#include "uDecodeHelper.h"
#include "uExceptions.h"
#include "uFreeImageImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QBuffer>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const QString CantLoadTiffImage = QStringLiteral("Can't load tiff image!");
const QString CantConvertImageTo24Bit = QStringLiteral("Can't convert image to 24 bit!");

struct TMemoryDeleter {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};
using TMemory = std::unique_ptr<FIMEMORY, TMemoryDeleter>;

TMemory OpenMemory(QByteArray& bytes) {
    return TMemory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
}

// Refuses a page over the pixel budget before it is converted.
void CheckBudget(FIBITMAP* bitmap) {
    const QSize size = FreeImageSize(bitmap);
    if (!WithinPixelBudget(size.width(), size.height()))
        throw Exception(PixelBudgetMessage(size.width(), size.height()));
}

// The most bytes of pixels a byte of a strip's or tile's data can give: LZW's codes of 12 bits stand for
// strings of up to 4094 bytes, deflate stays near 1032.
constexpr uint64_t MaxTiffBytesPerDataByte = 4096;
// A fax row takes a bit at least, whatever its width; rows of a blank page at 600 dpi come to some
// forty thousand pixels a byte.
constexpr uint64_t MaxFaxPixelsPerDataByte = 65536;

// libtiff reads the document straight from its bytes.
struct TTiffBytes {
    const QByteArray* Bytes;
    toff_t At = 0;
};

tsize_t TiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* source = static_cast<TTiffBytes*>(handle);
    const toff_t total = toff_t(source->Bytes->size());
    const toff_t count = source->At < total ? std::min<toff_t>(toff_t(size), total - source->At) : 0;
    if (count > 0)
        std::memcpy(buffer, source->Bytes->constData() + source->At, size_t(count));
    source->At += count;
    return tsize_t(count);
}

tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int origin) {
    auto* source = static_cast<TTiffBytes*>(handle);
    const toff_t base = origin == SEEK_CUR   ? source->At
                        : origin == SEEK_END ? toff_t(source->Bytes->size())
                                             : 0;
    source->At = base + offset;
    return source->At;
}

int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    return toff_t(static_cast<TTiffBytes*>(handle)->Bytes->size());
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

// Why the decoder must not read the directory libtiff stands on: CantLoadTiffImage when it has no
// readable size or parts, else over the pixel budget, or strips or tiles whose data the file of `size`
// bytes does not hold. Empty when it may.
QString DirectoryRefusal(TIFF* tiff, uint64_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return CantLoadTiffImage;
    if (!WithinPixelBudget(width, height))
        return PixelBudgetMessage(width, height);
    const bool tiled = TIFFIsTiled(tiff);
    const uint32_t parts = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const uint64_t* offsets = nullptr;
    const uint64_t* counts = nullptr;
    if (parts == 0 || !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets ||
        !counts)
        return CantLoadTiffImage;
    const QString missing = ShortDataMessage(width, height, qint64(size));
    // Each part takes at least a byte of the file, so their number is bounded by its size too.
    if (parts > size)
        return missing;
    uint64_t data = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        if (counts[i] == 0 || offsets[i] > size || counts[i] > size - offsets[i])
            return missing;
        data += counts[i];
    }
    // Parts may share their bytes: the file holds no more data than its own size.
    data = std::min(data, size);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // What the decoder fills: whole strips or tiles, whose declared size may reach far past the page's.
    const uint64_t partBytes = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (partBytes == 0)
        return CantLoadTiffImage;
    const bool fits =
        IsFaxCompression(compression)
            ? uint64_t(height) <= data * 8 && uint64_t(width) * height <= data * MaxFaxPixelsPerDataByte
            : partBytes <= data * MaxTiffBytesPerDataByte / parts;
    return fits ? QString() : missing;
}

// Refuses the page the decoder will read (the first where the file lacks it) from its directory alone,
// and the thumbnail FreeImage reads with it from the page's first sub-directory. FreeImage reads every
// strip a directory declares and fills what fails with zeros, so a few hundred bytes declaring millions
// of rows kept it going for seconds and gave a grey canvas.
void CheckPageData(const QByteArray& bytes, int page) {
    TTiffBytes source{&bytes};
    std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFClientOpen(
        "picture", "r", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap));
    if (!tiff)
        throw Exception(CantLoadTiffImage);
    if (page > 0 && !TIFFSetDirectory(tiff.get(), tdir_t(page)) && !TIFFSetDirectory(tiff.get(), 0))
        throw Exception(CantLoadTiffImage);
    const auto size = uint64_t(bytes.size());
    const QString refusal = DirectoryRefusal(tiff.get(), size);
    if (!refusal.isEmpty())
        throw Exception(refusal);
    uint16_t subCount = 0;
    const uint64_t* subOffsets = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &subCount, &subOffsets) || subCount == 0 || !subOffsets)
        return;
    // The offsets belong to the directory being left.
    const uint64_t thumbnail = subOffsets[0];
    if (!TIFFSetSubDirectory(tiff.get(), thumbnail))
        return;
    // A thumbnail FreeImage cannot read it leaves out; one that lacks its data would hold it up.
    const QString thumbnailRefusal = DirectoryRefusal(tiff.get(), size);
    if (!thumbnailRefusal.isEmpty() && thumbnailRefusal != CantLoadTiffImage)
        throw Exception(thumbnailRefusal);
}

// A file of another format under a TIFF name decodes as that format's own class reads it, held to the
// same checks of its header against its data; it has one page.
QImage OtherFormatPicture(int format, QByteArray& bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TFreeImageBitmap bitmap = FreeImageLoad(format, buffer, 0);
    if (!bitmap) {
        const QString why = TakeFreeImageRefusal();
        throw Exception(why.isEmpty() ? CantLoadTiffImage : why);
    }
    const TFreeImageBitmap converted = FreeImageTo24Bits(bitmap.get());
    QImage pixels = FreeImageRowsToPicture(converted.get());
    if (pixels.isNull())
        throw Exception(CantConvertImageTo24Bit);
    return pixels;
}

} // namespace

// The pages refer to the memory, and the memory to the bytes: they go in that order. A document decoded
// in the helper keeps only its bytes here.
struct TTiffImage::TDocument {
    QByteArray Bytes;
    TMemory Memory;
    FIMULTIBITMAP* Pages = nullptr;

    ~TDocument() {
        if (Pages)
            FreeImage_CloseMultiBitmap(Pages, 0);
    }
};

TTiffImage::TTiffImage() {
    EnsureFreeImage();
}

TTiffImage::TTiffImage(const TTiffImage& other)
    : TBitmap(other), FPage(other.FPage), FPageCount(other.FPageCount) {}

TTiffImage::~TTiffImage() = default;

TGraphicClass TTiffImage::GraphicClass() {
    return TGraphicClass(QStringLiteral("TTiffImage"), [] { return std::make_unique<TTiffImage>(); });
}

void TTiffImage::LoadFromStreamEx(QIODevice& stream, int page) {
    FDocument.reset();
    SetImage(QImage());
    // -1 asks for the first page; no other negative page exists either.
    if (page < 0)
        page = 0;
    FPage = page;
    FPageCount = 0;

    auto document = std::make_unique<TDocument>();
    document->Bytes = stream.readAll();
    if (document->Bytes.isEmpty() || quint64(document->Bytes.size()) > UINT32_MAX)
        throw Exception(CantLoadTiffImage);
    if (!DecodesInThisProcess()) {
        const TDecodeReply reply =
            TDecodePool::Instance().Decode({GraphicClass().Name(), {}, page, document->Bytes});
        if (!reply.Loaded)
            throw Exception(reply.HelperFailed || reply.Error.isEmpty() ? CantLoadTiffImage : reply.Error);
        FPage = reply.Page;
        FPageCount = reply.PageCount;
        FDocument = std::move(document);
        SetImage(reply.Picture);
        return;
    }
    document->Memory = OpenMemory(document->Bytes);
    if (!document->Memory)
        throw Exception(CantLoadTiffImage);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(document->Memory.get(), 0);
    if (format == FIF_UNKNOWN)
        throw Exception(CantLoadTiffImage);
    if (format != FIF_TIFF) {
        SetImage(OtherFormatPicture(format, document->Bytes));
        FPageCount = 1;
        return;
    }
    CheckPageData(document->Bytes, page);
    {
        // The first page's size from its header, before any pixels are allocated.
        TMemory header = OpenMemory(document->Bytes);
        TFreeImageBitmap first(header ? FreeImage_LoadFromMemory(format, header.get(), FIF_LOAD_NOPIXELS)
                                      : nullptr);
        if (first)
            CheckBudget(first.get());
        document->Pages = FreeImage_LoadMultiBitmapFromMemory(format, document->Memory.get(), 0);
    }
    if (document->Pages) {
        FPageCount = FreeImage_GetPageCount(document->Pages);
        FDocument = std::move(document);
    }

    TFreeImageBitmap converted;
    // A page the file lacks gives the first one below; FreeImage would try it first, fail and say so.
    FIBITMAP* locked = FDocument && page < FPageCount ? FreeImage_LockPage(FDocument->Pages, page) : nullptr;
    if (locked) {
        try {
            CheckBudget(locked);
        } catch (...) {
            FreeImage_UnlockPage(FDocument->Pages, locked, FALSE);
            throw;
        }
        converted = FreeImageTo24Bits(locked);
        FreeImage_UnlockPage(FDocument->Pages, locked, FALSE);
    } else {
        QByteArray& bytes = FDocument ? FDocument->Bytes : document->Bytes;
        TMemory memory = OpenMemory(bytes);
        TFreeImageBitmap single(memory ? FreeImage_LoadFromMemory(format, memory.get(), 0) : nullptr);
        if (!single)
            throw Exception(CantLoadTiffImage);
        CheckBudget(single.get());
        if (FPageCount < 1)
            FPageCount = 1;
        converted = FreeImageTo24Bits(single.get());
    }
    if (!converted)
        throw Exception(CantConvertImageTo24Bit);
    QImage pixels = FreeImageRowsToPicture(converted.get());
    if (pixels.isNull())
        throw Exception(CantConvertImageTo24Bit);
    SetImage(std::move(pixels));
}

int TTiffImage::GetPagesCount(QIODevice& stream) {
    LoadFromStreamEx(stream, -1);
    return FPageCount;
}

bool TTiffImage::LoadFromStream(QIODevice& stream) {
    LoadFromStreamEx(stream, FPage);
    return !Empty();
}

bool TTiffImage::LoadFromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadFromStream(buffer);
}

QByteArray TTiffImage::SaveToBytes() const {
    FPage = 0;
    FPageCount = 1;
    TFreeImageBitmap page;
    if (FDocument && !FDocument->Pages) {
        // Decoded in the helper: so is the first page to write.
        const TDecodeReply first =
            TDecodePool::Instance().Decode({GraphicClass().Name(), {}, 0, FDocument->Bytes});
        TFreeImageBitmap own = PictureToFreeImage(first.Picture);
        page = FreeImageTo24Bits(own.get());
    } else if (FDocument) {
        if (FIBITMAP* first = FreeImage_LockPage(FDocument->Pages, 0)) {
            page = FreeImageTo24Bits(first);
            FreeImage_UnlockPage(FDocument->Pages, first, FALSE);
        }
    } else if (!Empty()) {
        QImage pixels = Image();
        if (PixelFormatOf(pixels) == TPixelFormat::pfOther)
            pixels = pixels.convertToFormat(QImage::Format_BGR888);
        TFreeImageBitmap own = PictureToFreeImage(pixels);
        page = FreeImageTo24Bits(own.get());
    }
    if (!page)
        return {};
    return FreeImageSaveToBytes(FIF_TIFF, page.get(), TIFF_LZW);
}

bool TTiffImage::Assign(const TGraphic& source) {
    if (&source == this)
        return true;
    if (!TBitmap::Assign(source))
        return false;
    FDocument.reset();
    const auto* tiff = dynamic_cast<const TTiffImage*>(&source);
    FPage = tiff ? tiff->FPage : 0;
    FPageCount = tiff ? tiff->FPageCount : 1;
    return true;
}

std::unique_ptr<TGraphic> TTiffImage::Clone() const {
    return std::make_unique<TTiffImage>(*this);
}
