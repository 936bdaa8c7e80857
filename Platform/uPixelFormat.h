#pragma once
// What the original bitmap class did when its pixel format or size was set, on QImage: 24-bit pictures
// are Format_BGR888 and 32-bit ones Format_ARGB32 (straight alpha), so rows match the pixel layouts.
// Conversions run through our own row loops, because the results must be the original's bytes: 32 to
// 24 bits drops alpha and keeps the colour bytes, 24 to 32 bits gives alpha 0. New pictures, and the
// area a picture gains when it grows, start zero-filled. Safe on any thread.

#include <QImage>

enum class TPixelFormat { pfOther, pf24bit, pf32bit };

// pfOther for a null picture and for every format other than the two above.
TPixelFormat PixelFormatOf(const QImage& bitmap);
QImage::Format QImageFormatOf(TPixelFormat format);

// Converts the pixels; a null picture stays null (size it with SetBitmapSize and a format). pfOther
// leaves the picture as it is.
void SetPixelFormat(QImage& bitmap, TPixelFormat format);

// Keeps the pixels both sizes share and zero-fills the rest. A null picture becomes one of
// `formatOfNew` (24 bits when pfOther); a side of 0 or less makes the picture null. False, and the
// picture as it was, when a picture of that size cannot be allocated.
bool SetBitmapSize(QImage& bitmap, int width, int height, TPixelFormat formatOfNew = TPixelFormat::pf24bit);

// Both in one call: the common start of a routine that writes a destination.
bool SetFormatAndSize(QImage& bitmap, TPixelFormat format, int width, int height);

// A zero-filled picture of that format and size (null for a side of 0 or less).
QImage NewBitmap(TPixelFormat format, int width, int height);
