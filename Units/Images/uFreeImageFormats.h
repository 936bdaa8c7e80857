#pragma once
// Pictures of further formats, each read through FreeImage with a fixed format: Photoshop, portable
// pixmaps (the variant by its signature), Truevision (which also saves), ZSoft Paintbrush, SGI,
// Kodak Photo-CD and Dr. Halo, decoded in the decoding helper (uDecodeHelper.h). Pixels are 24-bit, or
// 32-bit where the file has alpha. A picture that cannot be read loads as false and empty. One thread
// at a time.

#include "uBitmap.h"
#include "uGraphicClass.h"

#include <QIODevice>

class TFreeImageFormatGraphic : public TBitmap {
public:
    bool LoadFromStream(QIODevice& stream) override;
    bool LoadFromBytes(const QByteArray& bytes) override;

protected:
    // `format` is FreeImage's; `sniff` checks the signature first, for formats that have one;
    // `graphicClass` names the class to the decoding helper.
    TFreeImageFormatGraphic(int format, bool sniff, TGraphicClass (*graphicClass)());
    // The format to read the stream at its position with; -1 when it is not one.
    virtual int FormatOf(QIODevice& stream) const;

private:
    bool Load(QIODevice& stream);

    int FFormat;
    bool FSniff;
    TGraphicClass (*FGraphicClass)();
};

class TPSDGraphic : public TFreeImageFormatGraphic {
public:
    TPSDGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;
};

class TPPMGraphic : public TFreeImageFormatGraphic {
public:
    TPPMGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    // "P1" to "P6": plain or raw bitmaps, grey maps and pixmaps.
    int FormatOf(QIODevice& stream) const override;
};

class TTargaGraphic : public TFreeImageFormatGraphic {
public:
    TTargaGraphic();
    static TGraphicClass GraphicClass();
    // An RLE-compressed Truevision file of the pixels, alpha kept; empty for an empty picture.
    QByteArray SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;
};

class TPCXGraphic : public TFreeImageFormatGraphic {
public:
    TPCXGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;
};

class TSGIGraphic : public TFreeImageFormatGraphic {
public:
    TSGIGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;
};

class TPCDGraphic : public TFreeImageFormatGraphic {
public:
    TPCDGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;
};

class TCUTGraphic : public TFreeImageFormatGraphic {
public:
    TCUTGraphic();
    static TGraphicClass GraphicClass();
    std::unique_ptr<TGraphic> Clone() const override;
};

// Registers the RAW and FreeImage extensions, and the extensions of the formats above, with the
// picture registry. Called once from start-up.
void RegisterFreeImagePictureFormats();
