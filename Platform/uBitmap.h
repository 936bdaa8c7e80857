#pragma once
// The bitmap picture: pixels in memory as a QImage, 24-bit or 32-bit as uPixelFormat lays them out, and
// BMP as its file format. While it is empty it remembers the pixel format it takes when it is sized.
// Not shared: a bitmap belongs to one thread at a time.

#include "uGraphic.h"
#include "uPixelFormat.h"

#include <QImage>

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    // Takes the picture as it is; its pixel format is whatever the picture's layout says.
    explicit TBitmap(QImage image);

    bool Empty() const override { return FImage.isNull(); }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }

    // The layout of the pixels; while empty, the one that sizing gives (24 bits at first).
    TPixelFormat PixelFormat() const;
    // Converts the pixels (see SetPixelFormat in uPixelFormat); pfOther changes nothing.
    void SetPixelFormat(TPixelFormat format);
    // Keeps the area both sizes share and zero-fills the rest; a side of 0 or less empties the bitmap.
    void SetSize(int width, int height);

    const QImage& Image() const { return FImage; }
    // For row access; a change of layout made here shows in PixelFormat.
    QImage& Image() { return FImage; }
    // Replaces the picture; a null one empties the bitmap and keeps its pixel format.
    void SetImage(QImage image);
    // Hands the picture over and leaves the bitmap empty, with the pixel format it had.
    QImage TakeImage();

    // BMP through Qt's reader: a file with an alpha mask gives pf32bit, every other one pf24bit.
    bool LoadFromBytes(const QByteArray& bytes) override;
    // BMP through Qt's writer, which writes 24 bits: alpha is not kept. Empty for an empty bitmap.
    QByteArray SaveToBytes() const override;
    // Takes the pixels of another bitmap (or of a class derived from it) only.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    QImage FImage;
    TPixelFormat FPixelFormat = TPixelFormat::pf24bit; // the format while empty
};
