#pragma once
// Encrypting and decrypting a collection item: the file where it lies and the record's stored
// thumbnail, so that neither the picture nor its preview shows without the password. The routines
// block on the file and the collection and return the result codes of uCryptFileFormat; any thread
// (the crypt worker's, or the GUI thread for the command line). Change events go through the
// collection event bus.

#include "uCryptFiles.h"

#include <QObject>
#include <QString>

#include <memory>

class IDBContext;

// The item's file (when it exists) and then, for a record (id != 0), its thumbnail. 7 for an encrypted
// file, whose plain thumbnail is then sealed too when the password opens the file; the file's own
// failure code; 4 when the thumbnail could not be written; else 1. With notify a record's change
// {encryption state} is announced from the owner. A record whose file is missing gets only its
// thumbnail encrypted.
int EncryptImageByFileName(const std::shared_ptr<IDBContext>& context, QObject* owner,
                           const QString& fileName, const TCryptFileProgressEvent& progress, QObject* sender,
                           bool notify, int options, const QString& password, int id);
// 9 for a missing file, 8 for a plain one; otherwise the file's result, and on success a record's
// thumbnail is decrypted too (a thumbnail the password does not open is left).
int DecryptImageByFileName(const std::shared_ptr<IDBContext>& context, QObject* owner,
                           const QString& fileName, const TCryptFileProgressEvent& progress, QObject* sender,
                           const QString& password, int id);

// The scope the crypt worker translates its texts in, and the caption of its error boxes.
inline const QString CryptWorkerScope = QStringLiteral("TCryptingImagesThread");
inline const QString CryptErrorCaption = QStringLiteral("Error");
// Blocking, any thread: the error box of an item's result (its text, caption "Error" translated in the
// worker's scope, OK), through the program's message box.
void ShowCryptResultError(QObject* owner, int code);
