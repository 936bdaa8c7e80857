#pragma once
// PNG pictures to bitmaps and back: 32-bit (straight alpha) where the PNG has transparency, 24-bit
// otherwise, or composed over a background colour; and the PNG's embedded colour profile ("iCCP")
// applied to its pixels. Each conversion makes the bitmap anew in its pixel format and the PNG's size.
// No state; safe on any thread for distinct pictures.

#include "uColor.h"
#include "uPNGImage.h"

#include <QImage>
#include <QString>

// Converts the colours of an RGB PNG (colour types 2 and 6) in place from its embedded profile to the
// display profile. A missing, damaged or oversized (above 16 MiB inflated) profile, or one that does
// not convert, leaves the pixels as they are.
void ExtractPngIccProfile(TPNGImage& png, const QString& displayProfileName);

// The conversion for the PNG's colour type; an empty PNG gives a null bitmap.
void AssignPNG(QImage& bitmap, const TPNGImage& png);
// Grey 1, 2, 4, 8 or 16 bits: 24-bit grey.
void LoadPNGImageGray(const TPNGImage& png, QImage& bitmap);
void LoadPNGImageRGB(const TPNGImage& png, QImage& bitmap);
// 32-bit with the "tRNS" alphas when the PNG has that chunk, else 24-bit; colours through the gamma
// table; an index beyond the palette is black.
void LoadPNGImagePalette(const TPNGImage& png, QImage& bitmap);
void LoadPNGImageGrayAlpha(const TPNGImage& png, QImage& bitmap);
// A fully transparent pixel becomes all zero bytes.
void LoadPNGImage32bit(const TPNGImage& png, QImage& bitmap);

// Re-creates the PNG as 8-bit RGB with alpha from a 32-bit bitmap, without any of its old chunks; a
// null bitmap empties it. Exception for a bitmap of another layout.
void AssignBitmapToPNG32(TPNGImage& png, const QImage& bitmap);

// The PNG composed over the colour, as a 24-bit bitmap.
void LoadPNGImageWithBackground(const TPNGImage& png, QImage& bitmap, TColor color);
