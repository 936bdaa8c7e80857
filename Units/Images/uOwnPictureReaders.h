#pragma once
// Readers of our own for the formats FreeImage does not read: Wavefront RLA/RPF, Autodesk Animator
// PIC/CEL and Paint Shop Pro PSP files. Each decodes the whole file into its bitmap (24 bits, or 32 with
// the file's alpha) and cannot save. Damaged or cut files give false and LoadError(), never a crash.
// Not shared: one thread at a time.

#include "uBitmap.h"
#include "uGraphicClass.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TOwnReaderGraphic : public TBitmap {
public:
    // The picture, or false with the reason in LoadError() and the bitmap empty.
    bool LoadFromBytes(const QByteArray& bytes) final;
    const QString& LoadError() const { return FLoadError; }
    // These formats are read only: nothing to write.
    QByteArray SaveToBytes() const override { return QByteArray(); }

protected:
    // The pixels of the file; Exception for anything it cannot read.
    virtual QImage Decode(const QByteArray& bytes) const = 0;

private:
    QString FLoadError;
};

// ".rla", ".rpf": the active window's colour channels (grey or RGB, 8 bits) and the first matte as
// alpha; the auxiliary channels are skipped.
class TRLAGraphic : public TOwnReaderGraphic {
public:
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TRLAGraphic>(*this); }

protected:
    QImage Decode(const QByteArray& bytes) const override;
};

// ".pic", ".cel": 8-bit pictures of Animator with their 6-bit VGA palette.
class TAutodeskGraphic : public TOwnReaderGraphic {
public:
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TAutodeskGraphic>(*this); }

protected:
    QImage Decode(const QByteArray& bytes) const override;
};

// ".psp": the composite image when the file keeps one, else the first raster layer on the canvas.
// Bit depths 1, 4, 8 (palette or grey) and 24; uncompressed, RLE, LZ77 and JPEG composites.
class TPSPGraphic : public TOwnReaderGraphic {
public:
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TPSPGraphic>(*this); }

protected:
    QImage Decode(const QByteArray& bytes) const override;
};

// Registers ".gif" (TGIFImage) and the three readers above with the picture formats; start-up calls it
// once.
void RegisterOwnPictureFormats();
