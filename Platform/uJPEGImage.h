#pragma once
// A JPEG picture kept as the bytes of its file: thumbnails and group and person pictures travel
// between collection rows, parameters and entities this way without being decoded. The size comes
// from the frame header.

#include "uGraphic.h"

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    // As LoadFromBytes.
    explicit TJPEGImage(const QByteArray& bytes);

    bool Empty() const override { return FBytes.isEmpty(); }
    // 0 when the bytes have no readable frame header.
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Takes bytes that begin like a JPEG file (the rest is not checked: a damaged picture fails when it
    // is decoded); anything else leaves the picture empty and gives false.
    bool LoadFromBytes(const QByteArray& bytes) override;
    QByteArray SaveToBytes() const override { return FBytes; }
    const QByteArray& Bytes() const { return FBytes; }
    // Takes another TJPEGImage only.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Clear();

private:
    QByteArray FBytes;
    int FWidth = 0;
    int FHeight = 0;
};
