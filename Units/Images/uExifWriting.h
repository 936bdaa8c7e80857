#pragma once
// Fixing the metadata of a JPEG the program has just re-encoded from a picture, so that the copied EXIF
// describes the new pixels. Runs on the caller's thread; blocks on the stream.

#include "uExifData.h"

#include <QIODevice>

// Sets orientation 1, PixelXDimension (40962) and PixelYDimension (40963) to Width and Height and drops
// the embedded thumbnail, all in Exif; then writes Exif into the JPEG the stream holds (read from
// position 0) and replaces the stream's content with the result, leaving it at its end. The stream must
// be open for reading and writing and be a QBuffer or a file. Raises EExifError when it is neither, holds
// no JPEG, the size is negative or the metadata cannot be written; the stream's content is then as it was.
void FixJPEGExif(TExifData& exif, QIODevice& stream, int width, int height);
