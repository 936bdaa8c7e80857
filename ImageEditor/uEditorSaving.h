#pragma once
// Writing the editor's picture to a file: encoded in memory in the chosen format (a JPEG with the
// JPEG settings of its section and the loaded file's EXIF), encrypted with the load's password when
// the source was encrypted, and written once through QSaveFile, so neither a failed write nor the
// plain picture of an encrypted source ever reaches the file. The file is locked against the
// folder watcher for 10000 ms before and 1000 ms after. Blocks; GUI thread (the EXIF writer and
// the JPEG settings are the caller's).

#include "uEditorSaveRules.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class ILoadImageInfo;

struct TEditorEncodeOptions {
    TEditorSaveFormat Format = TEditorSaveFormat::Jpeg;
    // The settings section of the JPEG save options.
    QString JpegSection = QStringLiteral("ImageEditor");
    // The last load's info (its EXIF goes into a JPEG); nullptr for none.
    ILoadImageInfo* LoadInfo = nullptr;
    // Not empty: the bytes are encrypted with it.
    QString Password;
};

// The file's bytes; empty when the picture could not be encoded or encrypted.
QByteArray EncodeEditorPicture(const QImage& picture, const TEditorEncodeOptions& options,
                               const QString& fileName);
// The file's size and time of change as they are now.
TDiskStamp DiskStampOf(const QString& fileName);
// "" when written, else the reason; a failure leaves any old file as it was.
QString WriteEditorPicture(const QImage& picture, const QString& fileName,
                           const TEditorEncodeOptions& options);
