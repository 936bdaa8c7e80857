#pragma once
// A file hidden inside a picture: the container (a 552-byte header record and the file's bytes, plain
// or encrypted with a password) and its two carriers. In a raster (a BMP or PNG result) the pixels are
// cut into N x N blocks and each block carries one byte as its channel sum modulo 256; pixel (0, 0)
// carries N as its channel sum modulo 24. In a JPEG file the payload and then the header follow the
// picture's own bytes. No widgets; any thread, each call on its own pictures and streams.
//
// The raster routines work on Format_BGR888 pictures; other layouts are converted first. Grids of
// fewer than 7 block rows or 6 block columns are never written to nor read from.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <array>
#include <functional>

constexpr int StenoHeaderSize = 552;
constexpr int StenoNameLength = 255;
constexpr quint8 StenoVersion = 1;
constexpr int StenoMinBlockSize = 2;
constexpr int StenoMaxBlockSize = 23;

struct TStenoHeader {
    std::array<quint8, 5> Magic{}; // 0x04 "LMST"
    quint8 Version = 0;
    qint32 DataSize = 0;
    std::array<quint8, 16> Salt{};
    QString FileName; // up to the first NUL of the 255 stored UTF-16 units
    bool Encrypted = false;
    quint32 PasswordCRC = 0;
    quint32 CipherIdentity = 0;
    quint32 DataCRC = 0; // 0: not checked

    bool HasMagic() const;
    QByteArray SaltBytes() const { return QByteArray(reinterpret_cast<const char*>(Salt.data()), 16); }
};

// The magic every header starts with.
TStenoHeader EmptyStenoHeader();
// The 552 stored bytes, little-endian; a name longer than 255 UTF-16 units is cut.
QByteArray WriteStenoHeader(const TStenoHeader& header);
// Reads the first 552 bytes; false (and a header of zeros) when fewer are given.
bool ReadStenoHeader(const QByteArray& bytes, TStenoHeader& header);

// The CRC-32 the header keeps of a password: over its UTF-16LE bytes; 0 for "".
quint32 StenoPasswordCRC(const QString& password);

// Reads the data file whole. False, with the reason, when it cannot be read or holds 2 GiB or more.
bool ReadStenoDataFile(const QString& dataFileName, QByteArray& data, QString* error = nullptr);
// The container of the data: header first (raster) or last (JPEG). An empty password stores the data
// plain. The salt is 16 bytes from the system's random source unless one is given (tests). Raises the
// cipher library's errors.
QByteArray MakeStenoContainer(const QString& dataFileName, const QByteArray& data, const QString& password,
                              bool headerLast, const QByteArray& salt = QByteArray());
// Reads the data file and writes its container at the stream's position. Writes nothing and answers
// false, with the reason, when the file cannot be read.
bool WriteStenoContainer(const QString& dataFileName, const QString& password, QIODevice& stream,
                         bool headerLast, QString* error = nullptr);

// The block grid of a picture: rows (H - 1) div N, columns (W - 1) div N.
int StenoBlockRows(const QImage& bitmap, int blockSize);
int StenoBlockColumns(const QImage& bitmap, int blockSize);
// Whether the grid is large enough to carry a container (7 rows, 6 columns at least).
bool StenoGridUsable(const QImage& bitmap, int blockSize);
// The largest hidden file (header not counted) at that block size: R * C - 552, never below 0; 0 for an
// unusable grid.
qint64 RasterCapacity(const QImage& bitmap, int blockSize);
// The largest N from 23 down to 2 whose capacity is at least the data file's size + 255; -1 when none.
int ChooseBlockSize(const QString& dataFileName, const QImage& bitmap);
int ChooseBlockSizeForSize(qint64 dataSize, const QImage& bitmap);

// The filler's source of random bytes for the blocks after the container.
using TStenoRandom = std::function<quint8()>;

// Copies the source into the target (24 bits) and embeds the whole stream, read from its start, into
// the target's raster. False, target untouched, for a block size outside 2..23, an unusable grid or a
// stream longer than the data blocks.
bool HideDataInRaster(const QImage& source, QImage& target, QIODevice& stream, int blockSize,
                      const TStenoRandom& filler = {});
// The block size pixel (0, 0) carries (its channel sum modulo 24); 0 when there is none.
int StenoBlockSizeOf(const QImage& bitmap);
// Appends the container the raster carries to the stream; true when a whole one was read.
bool ExtractDataFromRaster(QIODevice& stream, const QImage& bitmap);

// Writes the JPEG stream (from its position) and the container after it into the output file, in one
// save; with an encryptWith password the whole result is encrypted with it first. False, nothing
// written, when the data file cannot be read or the file cannot be saved; error tells why.
bool HideDataInJpegStream(const QString& dataFileName, const QString& outputFileName, QIODevice& jpegStream,
                          const QString& password, const QString& encryptWith = QString(),
                          QString* error = nullptr);
// The same from a JPEG file, which may be the output file itself: it is read whole first.
bool HideDataInJpegFile(const QString& dataFileName, const QString& outputFileName,
                        const QString& jpegFileName, const QString& password,
                        const QString& encryptWith = QString(), QString* error = nullptr);
// Reads the header at the stream's end and copies the payload before it into the payload stream. False
// for a stream of 552 bytes or less, a bad magic, or a data size that is negative or larger than the
// bytes before the header.
bool ExtractJpegTrailer(QIODevice& stream, QIODevice& payload, TStenoHeader& header);

// The header and payload of a container read from a raster. False when it is 552 bytes or shorter,
// lacks the magic, or its data size is negative or larger than the bytes after the header.
bool SplitRasterContainer(const QByteArray& container, TStenoHeader& header, QByteArray& payload);
// The hidden file's bytes: the first data-size bytes of the payload, decrypted with the password (with
// the stored cipher and salt) when the header says encrypted. Raises the cipher library's errors (an
// unknown cipher identity among them).
QByteArray DecodeStenoPayload(const TStenoHeader& header, const QByteArray& payload, const QString& password);
// True when the stored data CRC is 0 or equals the data's.
bool StenoDataCRCMatches(const TStenoHeader& header, const QByteArray& data);

// The stored name as a save dialog may propose it: its last path element only, without NUL and
// control characters; "" when nothing is left. The name is outside data.
QString StenoSafeFileName(const QString& storedName);
