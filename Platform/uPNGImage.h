#pragma once
// The PNG picture: the file's header, palette, transparency and gamma, the list of its chunks, and its
// pixels in a layout of their own, decoded and written by libpng. Colour rows by colour type:
// - grey (0) and palette (3): packed samples, most significant bits first, RowBitDepth() bits each;
//   a 2-bit grey file is held at 4 bits with each sample times 5 (the same grey), a 2-bit palette file
//   at 4 bits with the same indices, a 16-bit grey file at 8 bits;
// - RGB (2) and RGB with alpha (6): blue, green, red, a byte each;
// - grey with alpha (4): a grey byte a pixel.
// Types 4 and 6 keep their alpha apart, a byte a pixel. Of 16-bit samples the high byte is kept.
// Damaged or foreign bytes give false and LoadError(), never a crash.
// Not shared: a picture belongs to one thread at a time.

#include "uGraphic.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

constexpr uint8_t COLOR_GRAYSCALE = 0;
constexpr uint8_t COLOR_RGB = 2;
constexpr uint8_t COLOR_PALETTE = 3;
constexpr uint8_t COLOR_GRAYSCALEALPHA = 4;
constexpr uint8_t COLOR_RGBALPHA = 6;

// None; a single transparent colour or palette alphas of only 0 and 255; alpha of any value.
enum class TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// One chunk of the file as it was read, in file order. IDAT chunks are listed without their data:
// it lives on as the pixels. Chunks whose checksum fails are left out, as libpng drops them.
struct TPNGChunk {
    QByteArray Name;
    QByteArray Data;
};

struct TPNGColor {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

class TPNGImage : public TGraphic {
public:
    TPNGImage();

    bool Empty() const override { return FWidth == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // As the file's header says (0 while empty).
    uint8_t ColorType() const { return FColorType; }
    uint8_t BitDepth() const { return FBitDepth; }
    // Bits a sample in the colour rows: 1, 4 or 8.
    int RowBitDepth() const;

    // Replaces the picture by a zero-filled one without chunks, palette, transparency or gamma. Grey
    // takes depths 1, 4 and 8, RGB and the alpha types 8; std::invalid_argument for anything else and
    // for a side below 1.
    void CreateBlank(uint8_t colorType, uint8_t bitDepth, int width, int height);
    void Clear();

    // std::out_of_range for a row outside the picture.
    uint8_t* Scanline(int row);
    const uint8_t* Scanline(int row) const;
    // nullptr for a type without alpha; std::out_of_range as Scanline.
    uint8_t* AlphaScanline(int row);
    const uint8_t* AlphaScanline(int row) const;

    // 256 entries; those the file does not give are black.
    const std::array<TPNGColor, 256>& Palette() const { return FPalette; }
    int PaletteCount() const { return FPaletteCount; }
    // Whether the file has a "tRNS" chunk.
    bool HasTRNS() const { return FHasTRNS; }
    // Per palette index; 255 for the indices the "tRNS" chunk leaves out.
    const std::array<uint8_t, 256>& PaletteAlpha() const { return FPaletteAlpha; }
    TPNGTransparencyMode TransparencyMode() const;
    // The "gAMA" value times 100000; 0 without one.
    uint32_t Gamma() const { return FGamma; }
    // Round((i / 255)^(1 / (Gamma / 100000 * 2.2)) * 255) for each i; the identity without "gAMA".
    const std::array<uint8_t, 256>& GammaTable() const { return FGammaTable; }

    const std::vector<TPNGChunk>& Chunks() const { return FChunks; }
    // The first chunk of that name; nullptr when there is none.
    const TPNGChunk* FindChunk(const QByteArray& name) const;

    bool LoadFromBytes(const QByteArray& bytes) override;
    // Why the last load failed; empty after a good one.
    const QString& LoadError() const { return FLoadError; }
    // Writes the header, "gAMA", "PLTE", "tRNS" and the pixels at RowBitDepth() (so a 2-bit file comes
    // back at 4 bits, a 16-bit one at 8); the other chunks are not written. Empty for an empty picture.
    QByteArray SaveToBytes() const override;
    // Takes another TPNGImage only.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    int FWidth = 0;
    int FHeight = 0;
    uint8_t FColorType = 0;
    uint8_t FBitDepth = 0;
    size_t FRowBytes = 0;
    std::vector<uint8_t> FRows;
    std::vector<uint8_t> FAlpha;
    std::array<TPNGColor, 256> FPalette{};
    int FPaletteCount = 0;
    bool FHasTRNS = false;
    std::array<uint8_t, 256> FPaletteAlpha{};
    int FTRNSCount = 0;
    // The transparent grey (Red) or colour of types 0 and 2, at RowBitDepth().
    TPNGColor FTransparentColor;
    uint32_t FGamma = 0;
    std::array<uint8_t, 256> FGammaTable{};
    std::vector<TPNGChunk> FChunks;
    QString FLoadError;
};
