/*
 * Reads one page of a TIFF into a 24-bit picture and writes a single-page, LZW-compressed TIFF.
 * Loading takes the whole stream into memory, then either hands the bytes to the decode helper or
 * opens them through FreeImage, with the size and directory checks run before full pixels are
 * decoded. The file's bytes stay with the object after a successful TIFF load, and saving prefers
 * them to the picture shown. Copying or assigning carries over the picture and page numbers but
 * not those bytes, so such an object saves from its picture.
 */
#include "uTiffImage.h"

#include "uDecodeHelper.h"
#include "uExceptions.h"
#include "uFreeImageImage.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <FreeImage.h>

#include <QBuffer>

#include <algorithm>

namespace {

const QString CantLoadTiffImage = QStringLiteral("Can't load tiff image!");
const QString CantConvertImageTo24Bit = QStringLiteral("Can't convert image to 24 bit!");

// Any pixel of a 32-bit picture less than opaque.
bool HasTransparency(const QImage& pixels) {
    // Rows are read as QRgb, so the caller must have checked that the picture is 32-bit. An empty
    // picture gives false.
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        if (std::any_of(row, row + pixels.width(), [](QRgb p) { return qAlpha(p) != 255; }))
            return true;
    }
    return false;
}

struct TMemoryDeleter {
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};
using TMemory = std::unique_ptr<FIMEMORY, TMemoryDeleter>;

// FreeImage reads the caller's buffer in place, so the bytes must outlive the handle and stay
// unmodified meanwhile. The size is narrowed to 32 bits here; LoadFromStreamEx refuses anything
// larger first.
TMemory OpenMemory(QByteArray& bytes) {
    return TMemory(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
}

// Refuses a page over the pixel budget before it is converted.
void CheckBudget(FIBITMAP* bitmap) {
    const QSize size = FreeImageSize(bitmap);
    if (!WithinPixelBudget(size.width(), size.height()))
        throw Exception(PixelBudgetMessage(size.width(), size.height()));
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

    // The body runs before the members are destroyed, and those go in reverse order of
    // declaration: Pages, then Memory, then Bytes. Reordering the fields would break this.
    ~TDocument() {
        if (Pages)
            FreeImage_CloseMultiBitmap(Pages, 0);
    }
};

TTiffImage::TTiffImage() {
    EnsureFreeImage();
}

// FDocument is left empty in the copy, so SaveToBytes on it encodes the picture instead of the
// file's first page.
TTiffImage::TTiffImage(const TTiffImage& other)
    : TBitmap(other), FPage(other.FPage), FPageCount(other.FPageCount) {}

TTiffImage::~TTiffImage() = default;

TGraphicClass TTiffImage::GraphicClass() {
    return TGraphicClass(QStringLiteral("TTiffImage"), [] { return std::make_unique<TTiffImage>(); });
}

void TTiffImage::LoadFromStreamEx(QIODevice& stream, int page) {
    // The old state goes first, so a load that throws leaves an empty picture and no document
    // rather than the previous file.
    FDocument.reset();
    SetImage(QImage());
    // -1 asks for the first page; no other negative page exists either.
    if (page < 0)
        page = 0;
    FPage = page;
    FPageCount = 0;

    auto document = std::make_unique<TDocument>();
    document->Bytes = stream.readAll();
    // Without the upper limit, a stream of 4294967306 bytes would reach FreeImage as one of 10.
    if (document->Bytes.isEmpty() || quint64(document->Bytes.size()) > UINT32_MAX)
        throw Exception(CantLoadTiffImage);
    if (!DecodesInThisProcess()) {
        const TDecodeReply reply = TDecodePool::Instance().Decode(
            {GraphicClass().Name(), DecodeSourceName(stream), page, document->Bytes});
        if (!reply.Loaded)
            throw Exception(reply.HelperFailed || reply.Error.isEmpty() ? CantLoadTiffImage : reply.Error);
        FPage = reply.Page;
        FPageCount = reply.PageCount;
        // Memory and Pages stay null here, which is how SaveToBytes recognises a document decoded
        // in the helper.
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
    // The document is dropped on return, so a later save encodes the picture as TIFF instead of
    // reopening these bytes.
    if (format != FIF_TIFF) {
        SetImage(OtherFormatPicture(format, document->Bytes));
        FPageCount = 1;
        return;
    }
    {
        QBuffer directory(&document->Bytes);
        directory.open(QIODevice::ReadOnly);
        bool unreadable = false;
        const QString refusal = TiffPageRefusal(directory, page, &unreadable);
        if (unreadable)
            throw Exception(CantLoadTiffImage);
        if (!refusal.isEmpty())
            throw Exception(refusal);
    }
    {
        // The first page's size from its header, before any pixels are allocated.
        TMemory header = OpenMemory(document->Bytes);
        // A separate handle keeps this read from moving the position of the one the pages are
        // opened on. A header that fails to load is not an error yet; the steps below decide.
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
            // A locked page is not held by a smart pointer, so it must be released by hand before
            // the exception leaves. FALSE marks it as unchanged.
            FreeImage_UnlockPage(FDocument->Pages, locked, FALSE);
            throw;
        }
        converted = FreeImageTo24Bits(locked);
        FreeImage_UnlockPage(FDocument->Pages, locked, FALSE);
    } else {
        // Once moved into FDocument, the local pointer is null, so the bytes must be taken from
        // whichever one owns them.
        QByteArray& bytes = FDocument ? FDocument->Bytes : document->Bytes;
        TMemory memory = OpenMemory(bytes);
        TFreeImageBitmap single(memory ? FreeImage_LoadFromMemory(format, memory.get(), 0) : nullptr);
        if (!single)
            throw Exception(CantLoadTiffImage);
        CheckBudget(single.get());
        // The count is still 0 when the multi-page open failed, yet a picture was just read.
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

// This is a full load: it replaces the current picture with the first page, sets FPage to 0 and
// throws as LoadFromStreamEx does.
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

// Writes the first page of the kept document, whichever page is shown, or the picture when there
// is no document. The page number and count are reset even if nothing gets written, so a later
// LoadFromStream asks for the first page.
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
        // A picture with transparency keeps it: a TIFF holds an alpha channel.
        page = PixelFormatOf(pixels) == TPixelFormat::pf32bit && HasTransparency(pixels)
                   ? std::move(own)
                   : FreeImageTo24Bits(own.get());
    }
    // Reached with nothing to write, or when the page could not be locked or converted; the caller
    // gets an empty array, not an exception.
    if (!page)
        return {};
    return FreeImageSaveToBytes(FIF_TIFF, page.get(), TIFF_LZW);
}

bool TTiffImage::Assign(const TGraphic& source) {
    if (&source == this)
        return true;
    if (!TBitmap::Assign(source))
        return false;
    // The old document no longer matches the new picture, and SaveToBytes would write it in
    // preference. Self-assignment returns earlier and so keeps its document.
    FDocument.reset();
    const auto* tiff = dynamic_cast<const TTiffImage*>(&source);
    FPage = tiff ? tiff->FPage : 0;
    FPageCount = tiff ? tiff->FPageCount : 1;
    return true;
}

std::unique_ptr<TGraphic> TTiffImage::Clone() const {
    return std::make_unique<TTiffImage>(*this);
}
