#pragma once
// Camera RAW pictures read through FreeImage (LibRaw underneath): the whole picture, or in preview
// mode the preview the camera embedded. A preview reports the camera picture's full size through
// Width and Height while its pixels are smaller; the viewer divides the two for its zoom. Pixels are
// 24-bit. One thread at a time.

#include "uBitmap.h"
#include "uGraphicClass.h"

#include <QIODevice>
#include <QString>

class TRAWImage : public TBitmap {
public:
    TRAWImage();

    static TGraphicClass GraphicClass();

    bool IsPreview() const { return FIsPreview; }
    void SetIsPreview(bool isPreview) { FIsPreview = isPreview; }
    bool HalfSize() const { return FHalfSize; }
    void SetHalfSize(bool halfSize) { FHalfSize = halfSize; }
    // The largest side wanted for the preview; 0 for the preview at its own size. Kept within
    // 0 .. 65535, the room the load flags have for it.
    int PreviewMaxSize() const { return FPreviewMaxSize; }
    void SetPreviewMaxSize(int size);
    // The size of the decoded pixels.
    int LoadedWidth() const { return FLoadedWidth; }
    int LoadedHeight() const { return FLoadedHeight; }
    // The camera picture's full size, read in preview mode (0 otherwise).
    int RealWidth() const { return FRealWidth; }
    int RealHeight() const { return FRealHeight; }

    // FreeImage's RAW load flags: in preview mode 1 with PreviewMaxSize in the upper 16 bits, else 2;
    // plus 4 for half size.
    int GetLoadFlags() const;
    // In preview mode the full size when it is known, else the decoded one.
    int Width() const override;
    int Height() const override;

    // Type from the file's signature, else from its name. Exception "Invalid RAW File format!" when it
    // cannot be decoded; the picture is then empty. Blocks for the decode.
    void LoadFromFile(const QString& fileName);
    // Type from the signature; false, and the picture empty, when it cannot be decoded.
    bool LoadFromStream(QIODevice& stream) override;
    bool LoadFromBytes(const QByteArray& bytes) override;
    // A TRAWImage source gives its sizes and preview mode too.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    bool Load(QIODevice& stream, const QString& fileName);
    bool LoadJpegPreview(QIODevice& stream);

    bool FHalfSize = false;
    bool FIsPreview = false;
    int FPreviewMaxSize = 0;
    int FLoadedWidth = 0;
    int FLoadedHeight = 0;
    int FRealWidth = 0;
    int FRealHeight = 0;
};
