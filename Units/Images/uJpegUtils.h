#pragma once
// Routines around the JPEG picture: the save options the converter, the editor and the export windows
// keep in their settings sections, the quality search for a target file size, the decode scale for a
// display size, and quick decoding into bitmaps. Each blocks for its decoding and encoding; any thread,
// one picture per thread at a time.

#include "uGraphic.h"
#include "uJPEGImage.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// After each trial encoding of the quality search: its size in bytes and quality. Setting cancel stops
// the search.
using TJPEGSizeCallback = std::function<void(qint64 size, int quality, bool& cancel)>;

// For a JPEG: quality and progressive flag from the settings section ("JPEGOptimizeMode" chooses the size
// search for "JPEGOptimizeSize" KiB over the fixed "JPEGCompression"; "JPEGProgressiveMode"), then it is
// compressed. Any other picture is left alone. Exception when the JPEG gives no pixels to compress.
// `reserveBytes`: what the file will hold besides the picture (its metadata), which the size search
// leaves room for.
void SetJPEGGraphicSaveOptions(const QString& section, TGraphic& graphic, qint64 reserveBytes = 0);
// The file size in bytes the section's "Optimize to size" aims at; 0 while it is off.
qint64 JPEGOptimizeTarget(const QString& section);

// Halves the step from 50 while it encodes copies of the JPEG (the JPEG itself is unchanged) until one
// comes in under targetSize at step 1, or quality 1 is reached: then true, with that quality and its
// size in targetSize. A cancel gives false with quality and targetSize -1. Exception when the JPEG gives
// no pixels.
bool CompressJPEGToSize(const TJPEGImage& jpeg, qint64& targetSize, bool progressive,
                        const TJPEGSizeCallback& callback, int& quality);

// For a JPEG: best speed, and the smallest decode scale that still covers width x height (a side of 0
// or less sets no limit). Any other picture is left alone.
void JPEGScale(TGraphic& graphic, int width, int height);

class TExifData;

// For a thumbnail of the picture fitting size x size: replaces the picture by the JPEG preview its EXIF
// embeds, set up and decoded as JPEGScale sets it, when the picture is a JPEG and the preview is whole,
// at least as large as that thumbnail on both sides and of the picture's proportions to a pixel (a cropped
// or letterboxed preview is never used); true then. Else the picture stays, to be decoded itself. The
// preview is stored as the picture is, so the picture's rotation applies to it.
bool PreferEmbeddedPreview(std::unique_ptr<TGraphic>& picture, const TExifData* exif, int size);

// Decodes for best speed and copies what was decoded into the bitmap (AssignBitmap); a damaged JPEG
// gives the part that could be read, one without pixels leaves the bitmap as it was. The JPEG keeps its
// decoded bitmap until FreeJpegBitmap.
void AssignJpeg(QImage& bitmap, TJPEGImage& jpeg);
void FreeJpegBitmap(TJPEGImage& jpeg);
// The JPEG's held bitmap (shared, not copied); null when it has none.
QImage GetJpegBitmap(const TJPEGImage& jpeg);

// Whether the file is a JPEG libjpeg cannot read to its end (cut or damaged data): what it shows of it is
// partly made up, and writing it again would make that final. False for a file that is no JPEG (or is
// encrypted) and for one that cannot be read. Blocks for a decode at an eighth of the size.
bool IsDamagedJPEGFile(const QString& fileName);

// The byte count of the JPEG decoded (its own scale and speed), shrunk to fit size x size and encoded
// at the quality; newJpeg receives that encoding. Exception when the JPEG gives no pixels.
qint64 CalcJpegResampledSize(TJPEGImage& jpeg, int size, int quality, std::unique_ptr<TJPEGImage>& newJpeg);
// The byte count of the bitmap encoded at the quality (clamped to 1-100); newJpeg receives the
// encoding read back. A null bitmap gives 0 and an empty JPEG; Exception when encoding fails.
qint64 CalcBitmapToJpegSize(const QImage& bitmap, int quality, std::unique_ptr<TJPEGImage>& newJpeg);
