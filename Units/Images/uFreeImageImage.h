#pragma once
// Pictures read through FreeImage, and the glue its other users share. FreeImage's wide-character
// file loaders do nothing on Linux, so everything here loads through an I/O handle over our stream
// (read from the stream's position, which FreeImage sees as offset 0) or from memory. FreeImage.h
// stays out of this header: it clashes with LibRaw's, and the RAW unit needs both.

#include "uBitmap.h"
#include "uGraphicClass.h"

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

struct FIBITMAP;

// Loads FreeImage's plugins and routes its messages to EventLog, once per process; every picture
// class reading through FreeImage calls it from its constructor. Safe from any thread.
void EnsureFreeImage();

struct TFreeImageBitmapDeleter {
    void operator()(FIBITMAP* bitmap) const noexcept;
};
using TFreeImageBitmap = std::unique_ptr<FIBITMAP, TFreeImageBitmapDeleter>;

// Runs `load` on the stream, or, for a sequential one, on a buffer holding the rest of it: the
// routines below need a stream that can seek.
bool LoadFromRandomAccess(QIODevice& stream, const std::function<bool(QIODevice&)>& load);
// FreeImage's format (its FREE_IMAGE_FORMAT value) from the signature at the stream's position; -1
// when no readable format knows it. The position is kept.
int FreeImageFormatOfStream(QIODevice& stream);
// The format FreeImage gives a file name's extension; -1 when none.
int FreeImageFormatOfName(const QString& fileName);
// Whether the plugin of `format` accepts the signature at the stream's position (false for a
// plugin that cannot tell). The position is kept.
bool FreeImageValidates(int format, QIODevice& stream);
// The refusal of a header that declares more pixels than the data after it can hold.
QString ShortDataMessage(qint64 width, qint64 height, qint64 dataBytes);
// Why FreeImage's TIFF reader must not decode page `page` (the first where the file lacks it) of the TIFF
// file at the stream's position, told by its directories alone: over the pixel budget, or strips or
// tiles, the page's or those of the thumbnail read with it, whose data the file does not hold (the reader
// fills those with zeros, for seconds). Empty when it may, and when libtiff cannot read the page's
// directory; `unreadable` then says so. The position is kept.
QString TiffPageRefusal(QIODevice& stream, int page, bool* unreadable = nullptr);

// Decodes from the stream's position with a plugin's flags; null when FreeImage fails. Many readers
// make a picture of a cut file, filling what is missing with zeros; with `failAtEnd` a read that
// finds nothing left fails the load instead, for readers that take exactly what a whole file holds.
// Blocks for the decode.
// A picture over the pixel budget gives null too, checked before its pixels are allocated where the
// plugin reads headers alone, else before they are converted. So does, where the plugin reads headers
// alone, a header that declares more pixels than the data after it can hold (the refusal says so);
// camera RAW files excepted, and TIFF files held to TiffPageRefusal instead.
TFreeImageBitmap FreeImageLoad(int format, QIODevice& stream, int flags, bool failAtEnd = false);
// Whether FreeImage's portable bitmap, grey map and pixmap reader takes the sizes in the header at
// the stream's position as they are written. It reads each number into an int unchecked: a longer one
// wraps to a negative width, for which it makes a bitmap of the absolute width and then reads rows of
// the unsigned one into it, past its end. FreeImageLoad refuses those files. The position is kept.
bool PnmSizesFitFreeImage(QIODevice& stream);
// Why the last load on this thread was refused for its size (the pixel budget's message), and clears
// it; empty when none was.
QString TakeFreeImageRefusal();
// Records a refusal for TakeFreeImageRefusal; for the readers that load through FreeImage themselves.
void SetFreeImageRefusal(const QString& why);

// The bitmap's size; header-only loads have one too.
QSize FreeImageSize(FIBITMAP* bitmap);
// The picture as our layout has it: 24-bit bitmaps as 24-bit pixels, 32-bit ones with their alpha,
// floating-point colour tone-mapped with Drago's 2003 operator, every other kind converted to 24
// bits. Null when FreeImage cannot convert it.
QImage FreeImageToPicture(FIBITMAP* bitmap);
// Only the rows of a 24-bit or 32-bit FreeImage bitmap, flipped to top-down; null for other kinds.
QImage FreeImageRowsToPicture(FIBITMAP* bitmap);
// A 24-bit or 32-bit picture as a FreeImage bitmap of the same depth; null for other layouts.
TFreeImageBitmap PictureToFreeImage(const QImage& picture);
// A 24-bit copy, or null when FreeImage cannot convert the bitmap.
TFreeImageBitmap FreeImageTo24Bits(FIBITMAP* bitmap);
// Encodes through a writing plugin into memory; empty when FreeImage cannot.
QByteArray FreeImageSaveToBytes(int format, FIBITMAP* bitmap, int flags);

// JPEG 2000, DirectDraw surfaces, HDR and EXR, Amiga IFF and JNG pictures, decoded whole into 24-bit
// (or, with alpha, 32-bit) pixels, in the decoding helper (uDecodeHelper.h). One thread at a time.
class TFreeImageImage : public TBitmap {
public:
    TFreeImageImage();

    static TGraphicClass GraphicClass();

    // Type from the file's signature, else from its name. Exception "Invalid Free Image File format!"
    // when it cannot be read; the picture is then empty.
    void LoadFromFile(const QString& fileName);
    // Type from the signature; false, and the picture empty, when it cannot be read.
    bool LoadFromStream(QIODevice& stream) override;
    bool LoadFromBytes(const QByteArray& bytes) override;
    // Type from the signature, else from the extension of `fileName` (only the name is looked at).
    bool LoadFromStreamWithName(QIODevice& stream, const QString& fileName);
    std::unique_ptr<TGraphic> Clone() const override;

private:
    bool Load(QIODevice& stream, const QString& fileName);
};
