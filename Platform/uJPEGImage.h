#pragma once
// A JPEG picture kept as the bytes of its file: thumbnails and group and person pictures travel
// between collection rows, parameters and entities this way without being decoded. The size is the
// frame's as libjpeg reads the headers up to the first scan. Pixels come on demand from libjpeg-turbo into a
// held 24-bit bitmap (Format_BGR888) at the scale and speed set beforehand; Compress encodes them back at the
// quality set. A value: copies share bytes and pixels until one of them changes. One thread at a time.
// Damaged bytes never end the process: decoding gives what libjpeg could read, or nothing.

#include "uGraphic.h"

#include <QImage>
#include <QString>

// The decode scales libjpeg offers without resampling afterwards.
enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
// Best speed trades a little precision for time: fast integer DCT and fast chroma upsampling.
enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };
// Partial: libjpeg stopped or warned on the way (a cut file, damaged data); the rows it did not reach
// are black or grey. Failed: no header could be read, or the picture is too large; there is no bitmap.
enum class TJPEGDecodeResult { Whole, Partial, Failed };

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    // As LoadFromBytes.
    explicit TJPEGImage(const QByteArray& bytes);

    bool Empty() const override { return FBytes.isEmpty(); }
    // Of the frame at full size, whatever the scale; 0 when libjpeg cannot read the headers up to the
    // first scan (such bytes have no pixels to decode either).
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Takes bytes that begin like a JPEG file (the rest is not checked: a damaged picture fails when it
    // is decoded); anything else leaves the picture empty and gives false. The settings stay.
    bool LoadFromBytes(const QByteArray& bytes) override;
    QByteArray SaveToBytes() const override { return FBytes; }
    const QByteArray& Bytes() const { return FBytes; }
    // Takes another TJPEGImage with its settings and held bitmap, or the pixels of a TBitmap, which are
    // encoded at this picture's quality and progressive flag and held as its full-size bitmap (alpha is
    // dropped; an empty bitmap empties the picture). False, and nothing changed, for other kinds or when
    // the pixels cannot be encoded.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;
    // Empties the picture and drops the held bitmap; the settings stay.
    void Clear();

    // Encoding: quality 1-100 (others are clamped; 90 at first) and progressive or baseline scans.
    int CompressionQuality() const { return FCompressionQuality; }
    void SetCompressionQuality(int quality);
    bool ProgressiveEncoding() const { return FProgressiveEncoding; }
    void SetProgressiveEncoding(bool progressive) { FProgressiveEncoding = progressive; }
    // Decoding; a change drops the held bitmap, which was made otherwise.
    TJPEGScale Scale() const { return FScale; }
    void SetScale(TJPEGScale scale);
    TJPEGPerformance Performance() const { return FPerformance; }
    void SetPerformance(TJPEGPerformance performance);

    // Decodes the bytes into the held bitmap unless it is held already (then the first result again).
    // Its size is the frame's divided by the scale, rounded up. Blocks for the length of the decode.
    TJPEGDecodeResult Decode();
    // The held bitmap; null until decoded, after a failed decode and after FreeBitmap.
    const QImage& Bitmap() const { return FBitmap; }
    void FreeBitmap();
    // libjpeg's message about the last decode or encode that went wrong; empty after a clean one.
    const QString& LastError() const { return FLastError; }

    // Encodes the full-size pixels again at the quality and progressive flag and keeps the new bytes.
    // The pixels are the held bitmap when it is full size, else decoded (partly, if that is all there
    // is). False, and the bytes unchanged, when no pixels could be had or encoding failed.
    bool Compress();

private:
    bool TakeBytes(const QByteArray& bytes);
    bool AssignPixels(const QImage& pixels);

    QByteArray FBytes;
    int FWidth = 0;
    int FHeight = 0;
    int FCompressionQuality = 90;
    bool FProgressiveEncoding = false;
    TJPEGScale FScale = TJPEGScale::jsFullSize;
    TJPEGPerformance FPerformance = TJPEGPerformance::jpBestQuality;
    QImage FBitmap;
    bool FDecoded = false; // a decode ran (or pixels were assigned) since the bitmap was last dropped
    TJPEGDecodeResult FDecodeResult = TJPEGDecodeResult::Failed;
    QString FLastError;
};
