#pragma once
// GIF pictures, read and written by giflib: every frame of the file with its place on the logical
// screen, its colour map and its graphic control extension. The picture's own pixels are its first
// frame drawn over the screen's background colour. A bitmap assigned to it becomes a single frame whose
// colours are reduced to 256 by FreeImage's quantiser when it has more.
// Damaged files give false and LoadError(), never a crash. Not shared: one thread at a time.

#include "uGraphic.h"
#include "uGraphicClass.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TGIFGraphicControlExtension {
    // What happens to the frame's area before the next frame: 2 clears it to the background, 3 puts
    // back what was there before.
    int Disposal = 0;
    int Delay = 0; // hundredths of a second
    bool UserInput = false;
    bool Transparent = false;
    int TransparentColorIndex = 0;
};

// Entries are opaque 0xffRRGGBB.
using TGIFColorMap = std::vector<QRgb>;

struct TGIFFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // Empty: the picture's global map serves.
    TGIFColorMap ColorMap;
    // Width * Height colour indices, top row first (interlaced files are stored in row order here).
    std::vector<uint8_t> Pixels;
    std::optional<TGIFGraphicControlExtension> GraphicControlExtension;

    QRect BoundsRect() const { return QRect(Left, Top, Width, Height); }
    bool Empty() const { return Width <= 0 || Height <= 0 || Pixels.empty(); }
    // Whether the frame has a transparent colour index.
    bool Transparent() const { return GraphicControlExtension && GraphicControlExtension->Transparent; }
};

// Floyd-Steinberg error diffusion of a 24-bit picture onto the colour map (1 to 256 entries): rows
// top to bottom, left to right, the error of each pixel spread 7/16 right, 3/16 below left, 5/16 below
// and 1/16 below right, each channel clamped to 0..255. One index per pixel, top row first.
std::vector<uint8_t> DiffuseOntoColorMap(const QImage& picture, const TGIFColorMap& map);

class TGIFImage : public TGraphic {
public:
    TGIFImage() = default;
    static TGraphicClass GraphicClass();

    bool Empty() const override { return FFrames.empty(); }
    // Of the logical screen, grown where a frame reaches beyond it.
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

    const TGIFColorMap& GlobalColorMap() const { return FGlobalColorMap; }
    int BackgroundColorIndex() const { return FBackgroundColorIndex; }
    const std::vector<TGIFFrame>& Frames() const { return FFrames; }
    // Whether viewers play the frames; on after construction.
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool animate) { FAnimate = animate; }
    // Whether a bitmap with more than 256 colours is diffused (Floyd-Steinberg) onto the quantiser's
    // palette instead of taking each pixel's nearest entry; off after construction.
    bool Dithering() const { return FDithering; }
    void SetDithering(bool dithering) { FDithering = dithering; }

    // The colour map the frame's indices name: its own, else the global one.
    const TGIFColorMap& ColorMapOf(const TGIFFrame& frame) const;
    // The background colour (black without a global map or for an index beyond it).
    QRgb BackgroundColor() const;
    // The first frame drawn on a picture of the screen's size filled with the background colour; its
    // transparent pixels show the background. 24 bits; null while empty.
    QImage Bitmap() const;
    // The same drawn at most width x height (each pixel the screen's one at its centre), so a small
    // frame on a huge screen costs what the drawing does, not what the screen would.
    QImage Bitmap(int width, int height) const;
    // One frame at its own size, 32 bits: its transparent pixels are fully transparent, every index
    // beyond the colour map is black. Null for an empty frame; std::out_of_range for a bad index.
    QImage FrameImage(int index) const;

    // Reads every frame. A frame cut short drops that frame and those after it; when no frame is whole
    // and has pixels, the load fails.
    bool LoadFromBytes(const QByteArray& bytes) override;
    const QString& LoadError() const { return FLoadError; }
    // GIF89a with every frame and its extension, rows in plain order; frames without pixels are left
    // out. Empty for an empty picture.
    QByteArray SaveToBytes() const override;
    // Takes another TGIFImage, or a bitmap (24 or 32 bits; alpha is dropped) as one frame. False, and
    // nothing changed, for other kinds; Exception when the colours of a bitmap cannot be reduced.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Clear();

private:
    void AssignBitmap(const QImage& bitmap);

    int FWidth = 0;
    int FHeight = 0;
    TGIFColorMap FGlobalColorMap;
    int FBackgroundColorIndex = 0;
    std::vector<TGIFFrame> FFrames;
    bool FAnimate = true;
    bool FDithering = false;
    QString FLoadError;
};
