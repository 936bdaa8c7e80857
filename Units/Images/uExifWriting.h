#pragma once
// Writing metadata into the user's photos: the metadata of a file (also of an encrypted one), the
// position the map pane sets or deletes, and the fix of a JPEG the program has just re-encoded from a
// picture, so that the copied EXIF describes the new pixels. Writing keeps the file's last-write time
// to the nanosecond. No state: every routine runs on its caller's thread and blocks on the file.

#include "uExifData.h"

#include <QIODevice>
#include <QString>

#include <optional>

class TGeoLocation;

// Whether the picture class the extension table gives for the file's extension is one whose metadata
// can be written: JPEG, stereo JPEG, TIFF, Photoshop or PNG.
bool CanSaveEXIF(const QString& fileName);

// The file's last-write time in nanoseconds since 1970-01-01 UTC; none when it cannot be read.
std::optional<qint64> GetFileModifiedDate(const QString& fileName);

// Writes the metadata into the file; nothing happens for a camera or phone path. An encrypted file is
// decrypted into memory with the password the session knows for it, given the metadata there and
// encrypted again with that password; a plain file is replaced atomically. Either way the file's
// last-write time is put back after a successful write. Raises EExifError "Can't decrypt file {0}!" or
// "Can't write info to file {0}!" (scope "Exif"), or the library's EExifError; the file then stays as
// it was.
void SaveExifToFile(TExifData& exif, const QString& fileName);

// Sets the file's position (GPSLatitude and GPSLongitude with their references). True on success; a
// failure is logged and passed on with raiseOnError, else false.
bool SaveFileGPSLocation(const QString& fileName, const TGeoLocation& location, bool raiseOnError);
// Removes the whole position from the file: latitude, longitude, their references, altitude and its
// reference, and their XMP copies. A file without metadata is left alone. Failures as above.
bool DeleteFileGPSLocation(const QString& fileName, bool raiseOnError);

// |value| as whole degrees, whole minutes and seconds in thousandths (rounded, ties to even).
void DegreesToExifFractions(double value, TExifRational& degrees, TExifRational& minutes,
                            TExifRational& seconds);

// Sets orientation 1, PixelXDimension (40962) and PixelYDimension (40963) to Width and Height and drops
// the embedded thumbnail, all in Exif; then writes Exif into the JPEG the stream holds (read from
// position 0) and replaces the stream's content with the result, leaving it at its end. The stream must
// be open for reading and writing and be a QBuffer or a file. Raises EExifError when it is neither, holds
// no JPEG, the size is negative or the metadata cannot be written; the stream's content is then as it was.
void FixJPEGExif(TExifData& exif, QIODevice& stream, int width, int height);
// Writes Exif into a TIFF or PNG just encoded from the photo Exif was read from, so that it describes the
// new pixels: orientation 1 when they were turned upright and, where Exif holds EXIF tags, PixelXDimension
// and PixelYDimension set to Width and Height and no embedded thumbnail. Raises EExifError when the size is
// negative or the metadata cannot be written; the bytes are then as they were.
void FixEncodedPictureExif(TExifData& exif, QByteArray& picture, int width, int height, bool upright);
// FixJPEGExif with the metadata the JPEG in the stream holds itself. Never raises: a failure is logged
// and leaves the stream's content and position as they were.
void FixJPEGStreamExif(QIODevice& stream, int width, int height);
