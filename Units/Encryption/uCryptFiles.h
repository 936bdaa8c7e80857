#pragma once
// Encrypting and decrypting whole files where they lie, and reading encrypted files into memory.
// Pictures are coded in memory; other files (videos above all) are streamed in 32 KB chunks. Either
// way the new content is written beside the file (F.tmp) and then takes its name in one rename, so F
// always names a whole file: a stop (11) or a failure (10, or 9 when reading) leaves F as it was. The
// file routines return the result codes of uCryptFileFormat and raise nothing. They block the calling
// thread, which also runs the progress event; any thread.

#include "uCryptFileFormat.h"
#include "uGraphic.h"

#include <QBuffer>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Called after each chunk with the file being written or overwritten; setting breakFlag stops.
using TCryptFileProgressEvent =
    std::function<void(const QString& fileName, qint64 total, qint64 done, bool& breakFlag)>;

// A picture through memory (counted as "EI"), any other file in place (counted as "EF"). `options`
// and `sender` are carried for the caller; neither is read here.
int CryptGraphicFileV3(const QString& fileName, const QString& password, int options,
                       const TCryptFileProgressEvent& progress = {}, QObject* sender = nullptr);
// Reads the whole file, encrypts it in memory and puts the result in the file's place. 7 for an
// encrypted file.
int EncryptGraphicFileInMemory(const QString& fileName, const QString& password, int options,
                               const TCryptFileProgressEvent& progress = {}, QObject* sender = nullptr);
// EncryptStreamV3 with the event told the file name and the writer's own Total and Done. False when
// stopped; raises the streams' errors.
bool EnryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                    const TCryptFileProgressEvent& progress, QObject* sender, const QString& fileName);

// Encryption in place: F.tmp is written chunk by chunk (the event's first half), takes F's name, and
// the old file is overwritten once before it is deleted (the second half, named F.erased). 7 for an
// encrypted file.
int VelmarcEncryptFileEx(const QString& fileName, const QString& password,
                         const TCryptFileProgressEvent& progress = {}, QObject* sender = nullptr);
// Decryption in place of a version-3 file: 8 for a plain file, 12 for another version or an unknown
// cipher, 0 for a wrong password (the file untouched).
int VelmarcDecryptFileEx(const QString& fileName, const QString& password,
                         const TCryptFileProgressEvent& progress = {}, QObject* sender = nullptr);
// Counts "DI" or "DF" first. Version 3 in place; versions 1 and 2 through memory. 0 for a file that
// cannot be opened, a plain file and a wrong password.
int DecryptGraphicFile(const QString& fileName, const QString& password,
                       const TCryptFileProgressEvent& progress = {}, QObject* sender = nullptr);
// Gives an encrypted file new plain content (from position 0 of `newPlain`), encrypted again with the
// same password. 0 when it cannot be opened, 8 for a plain file, 5 when the password does not open
// it; 10 when writing fails, the new content then kept in a dump file.
int ResaveEncryptedFile(const QString& fileName, const QString& password, QIODevice& newPlain);

// The plain content of an encrypted file written at the stream's position; on success the stream is
// rewound to 0. False for a file that cannot be read, a plain file, a wrong password or damaged data.
bool DecryptFileToStream(const QString& fileName, const QString& password, QIODevice& stream);
bool DecryptFileToMemory(const QString& fileName, const QString& password, QBuffer& stream);
// The same from a source positioned at the preamble.
bool DecryptStreamToStream(QIODevice& source, QIODevice& dest, const QString& password);

// An encrypted picture loaded through the picture class of its extension: `page` -1 is the first page
// of a TIFF, whose page count comes back; other pictures count 1. A RAW picture is its camera preview
// unless `fullRAW`. nullptr (count 0) when the file, password, class or picture fails. The caller owns
// the picture.
std::unique_ptr<TGraphic> LoadDecryptedGraphicEx(const QString& fileName, const QString& password, int page,
                                                 bool fullRAW, int& pageCount);
std::unique_ptr<TGraphic> LoadDecryptedGraphic(const QString& fileName, const QString& password, int page,
                                               bool fullRAW);

// Keeps data whose writing failed: the whole stream into a new F.dump, else into a new
// "~XXXXXX.crypt_dump" of the temporary folder (both only for this user). Never raises.
void DumpCryptStream(QIODevice& stream, const QString& fileName);
