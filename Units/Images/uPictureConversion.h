#pragma once
// Turning any loaded picture into a bitmap and back, the stereo switch of multi-picture JPEGs, the test
// whether a picture animates, GIFs drawn over a background colour, the wallpaper test, colour mixing and
// the font test. Pictures and bitmaps belong to the calling thread; the font test needs the GUI
// application object.

#include "uColor.h"
#include "uGIFImage.h"
#include "uGraphic.h"

#include <QFont>
#include <QImage>
#include <QString>

// Any picture into the bitmap: a JPEG is decoded (AssignJpeg), a PNG converted (AssignPNG: 32 bits
// where it has transparency), a GIF gives its first frame; every bitmap class is copied in its own
// 24 or 32 bits. Exception for a picture of a kind no bitmap can take.
void AssignGraphic(QImage& bitmap, TGraphic& graphic);
// The bitmap into a picture of any class; a PNG given a 32-bit bitmap keeps its alpha. Exception when
// the class takes no bitmap.
void AssignToGraphic(TGraphic& graphic, const QImage& bitmap);
// As AssignGraphic, except that a GIF whose first frame is transparent shows the colour wherever that
// frame leaves the picture transparent (24 bits).
void AssignGraphicWithBackground(TGraphic& graphic, QImage& bitmap, TColor color);
// Makes the bitmap 24-bit and writes the colour outside the frame's rectangle and on its pixels of the
// transparent index. The frame is clipped to the bitmap.
void FillTransparentGifArea(const TGIFFrame& frame, QImage& bitmap, int transparentIndex, TColor color);

// A stereo picture shows as its red/cyan anaglyph when "Options" \ "StereoMode" is set.
void ApplyStereoMode(TGraphic& graphic);
// A GIF of more than one frame, or a stereo picture while stereo mode is off (its frames play then).
bool IsAnimatedGraphic(const TGraphic* graphic);
// Whether the file's extension names a class whose pictures may animate (GIF, multi-picture JPEG).
bool IsAnimatedGraphicFile(const QString& fileName);
// An existing file whose extension the desktop takes as wallpaper.
bool IsWallpaper(const QString& fileName);

// Per channel the average, rounded down; system colours are resolved first.
TColor MixColors(TColor color1, TColor color2);
// The family is installed and, at the size of `font`, has text metrics above 7 pixels high.
bool IsFontAvailable(const QFont& font, const QString& fontName);
