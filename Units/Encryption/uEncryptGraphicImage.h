#pragma once
// The stored thumbnail of an encrypted file: its JPEG bytes sealed with the file's password, so the
// preview shows nothing without it. Any thread; blocks on the stream or the collection file.

#include "uJPEGImage.h"

#include <QIODevice>
#include <QString>

#include <memory>

class IDBContext;

// Writes the picture's JPEG bytes at the stream's position as a version-3 encrypted stream with the
// default cipher. Raises the stream's errors.
void EncryptGraphicImage(const TJPEGImage& image, const QString& password, QIODevice& dest);
// Opens an encrypted thumbnail blob read from its start: true with the picture loaded when it carries
// the signature, the password fits and the plain bytes are a JPEG; false otherwise (a plain blob too),
// the picture then untouched. Never raises.
bool DecryptBlobToJPEG(const QByteArray& blob, const QString& password, TJPEGImage& image);

// The "thum" field of the record: rewritten encrypted with the password (EncryptImageThumbnail), or
// decrypted back to its JPEG when the password opens it (DecryptImageThumbnail; otherwise nothing is
// written), in a transaction. A thumbnail sealed already is left as it is. Both return 1; the
// collection's errors are raised.
int EncryptImageThumbnail(const std::shared_ptr<IDBContext>& context, int id, const QString& password);
int DecryptImageThumbnail(const std::shared_ptr<IDBContext>& context, int id, const QString& password);
// The "thum" field of the record as stored; empty for no record. Raises the collection's errors.
QByteArray ReadImageThumbnail(IDBContext& context, int id);
