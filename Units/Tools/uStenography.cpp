/*
 * Hides a data file in a picture and gets it back. MakeStenoContainer joins a fixed-size header
 * with the data, encrypted when there is a password. For a raster picture the header comes first,
 * and HideDataInRaster spreads the container over square blocks of pixels, one byte a block, as
 * the block's colour sum modulo 256. For a JPEG the header comes last and the container is
 * appended to the file, so ExtractJpegTrailer finds it from the end. Reading runs through
 * ExtractDataFromRaster and SplitRasterContainer, or ExtractJpegTrailer, then DecodeStenoPayload,
 * and StenoDataCRCMatches on the decoded bytes.
 */
#include "uStenography.h"

#include "DECRandom.h"
#include "uCRC32.h"
#include "uCryptFiles.h"
#include "uFileUtils.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::array<quint8, 5> Magic{0x04, 'L', 'M', 'S', 'T'};
// Byte positions of the header fields, with numbers little-endian. The name's space from 28 to 538
// holds 255 UTF-16 units, and the last field ends at byte 552. Moving an offset makes containers
// written earlier unreadable.
constexpr int OffsetVersion = 5;
constexpr int OffsetDataSize = 8;
constexpr int OffsetSalt = 12;
constexpr int OffsetName = 28;
constexpr int OffsetEncrypted = 538;
constexpr int OffsetPasswordCRC = 540;
constexpr int OffsetCipher = 544;
constexpr int OffsetDataCRC = 548;
constexpr int HeaderBlocks = 5;
constexpr int MinBlockRows = 7;
// At least six columns keep all five header blocks in the first row, where ExtractDataFromRaster
// looks for them.
constexpr int MinBlockColumns = 6;
// Room for the five header blocks and the filler beyond the file's own size.
constexpr qint64 BlockSizeMargin = 255;

quint32 BufferCRC(const QByteArray& data) {
    quint32 crc = 0;
    CalcBufferCRC32(data.constData(), data.size(), crc, CRC32StandardStart);
    return crc;
}

QImage As24Bit(const QImage& image) {
    return image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
}

// Row pointers gathered once; a pixel is blue, green, red.
class TRaster {
public:
    explicit TRaster(QImage& image) : FRows(image.height()) {
        for (int y = 0; y < image.height(); ++y)
            FRows[y] = image.scanLine(y);
    }
    uchar* Pixel(int row, int column) const { return FRows[row] + column * 3; }

private:
    std::vector<uchar*> FRows;
};

class TConstRaster {
public:
    explicit TConstRaster(const QImage& image) : FRows(image.height()) {
        for (int y = 0; y < image.height(); ++y)
            FRows[y] = image.constScanLine(y);
    }
    const uchar* Pixel(int row, int column) const { return FRows[row] + column * 3; }

private:
    std::vector<const uchar*> FRows;
};

int PixelSum(const uchar* pixel) {
    return pixel[0] + pixel[1] + pixel[2];
}

// Moves each channel of the pixel by one unit towards delta, red first; what was moved leaves delta.
void StepPixel(uchar* pixel, int& delta) {
    // In BGR order index 2 is red. With delta 2, red and green move and blue stays; a channel
    // already at its end is passed over, which is why callers repeat until delta is 0.
    for (int channel : {2, 1, 0}) {
        if (delta > 0 && pixel[channel] < 255) {
            ++pixel[channel];
            --delta;
        } else if (delta < 0 && pixel[channel] > 0) {
            --pixel[channel];
            ++delta;
        }
    }
}

// Makes the pixel's sum modulo 24 equal the block size, so a size has to be 1 to 23;
// ExtractDataFromRaster takes 0 for no hidden data. Sum 400 with size 10 leaves 16, so delta is
// -6, and 394 leaves 10.
void SetBlockSizePixel(uchar* pixel, int blockSize) {
    const int sum = PixelSum(pixel);
    int delta = blockSize - sum % 24;
    // Near white there is no room to go up: sum 764 with size 23 would need 767, so delta becomes
    // -21, and 743 leaves 23 again.
    if (sum + delta > 762)
        delta -= 24;
    if (sum + delta < 0)
        delta += 24;
    while (delta != 0)
        StepPixel(pixel, delta);
}

struct TBlock {
    int Row;
    int Column;
    int Size;
    bool First() const { return Row == 0 && Column == 0; }
};

// Leaves out the picture's very first pixel, which holds the block size. Writer and reader both
// sum through here, so they agree on what a block contains.
template <class TRasterType> int BlockSum(const TRasterType& raster, const TBlock& block) {
    int sum = 0;
    for (int y = block.Row * block.Size; y < (block.Row + 1) * block.Size; ++y)
        for (int x = block.Column * block.Size; x < (block.Column + 1) * block.Size; ++x)
            if (y != 0 || x != 0)
                sum += PixelSum(raster.Pixel(y, x));
    return sum;
}

// Shifts the block's sum until it leaves the value modulo 256. At size 10 a sum of 38400 leaves 0;
// for value 65 delta is 65, so with no channel at 255 the first 21 pixels rise by one in all three
// channels and the next one in red and green.
void SetBlockByte(const TRaster& raster, const TBlock& block, quint8 value) {
    const int sum = BlockSum(raster, block);
    const int pixels = block.Size * block.Size - (block.First() ? 1 : 0);
    const int limit = pixels * 765;
    int delta = value - sum % 256;
    // The target sum has to lie between 0 and limit, or the loop below could not bring delta to 0.
    // Going 256 the other way keeps the remainder.
    if (sum + delta > limit)
        delta -= 256;
    if (sum + delta < 0)
        delta += 256;
    while (delta != 0)
        for (int y = block.Row * block.Size; y < (block.Row + 1) * block.Size && delta != 0; ++y)
            for (int x = block.Column * block.Size; x < (block.Column + 1) * block.Size && delta != 0; ++x)
                if (y != 0 || x != 0)
                    StepPixel(raster.Pixel(y, x), delta);
}

quint8 BlockByte(const TConstRaster& raster, const TBlock& block) {
    return static_cast<quint8>(BlockSum(raster, block) % 256);
}

void Put32(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

quint32 Get32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

bool TStenoHeader::HasMagic() const {
    return Magic == ::Magic;
}

TStenoHeader EmptyStenoHeader() {
    TStenoHeader header;
    header.Magic = Magic;
    header.Version = StenoVersion;
    return header;
}

QByteArray WriteStenoHeader(const TStenoHeader& header) {
    // The buffer starts as zeros, so the gaps between fields and the unused end of the name stay
    // zero; the reader takes the first zero unit as the end of the name.
    QByteArray bytes(StenoHeaderSize, '\0');
    std::memcpy(bytes.data(), header.Magic.data(), header.Magic.size());
    bytes[OffsetVersion] = static_cast<char>(header.Version);
    Put32(bytes, OffsetDataSize, static_cast<quint32>(header.DataSize));
    std::memcpy(bytes.data() + OffsetSalt, header.Salt.data(), header.Salt.size());
    const QString name = header.FileName.left(StenoNameLength);
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian(name[i].unicode(), bytes.data() + OffsetName + 2 * i);
    bytes[OffsetEncrypted] = header.Encrypted ? 1 : 0;
    Put32(bytes, OffsetPasswordCRC, header.PasswordCRC);
    Put32(bytes, OffsetCipher, header.CipherIdentity);
    Put32(bytes, OffsetDataCRC, header.DataCRC);
    return bytes;
}

// Only decodes: false means too few bytes, and the caller still has to ask HasMagic. The header is
// reset first, so a failed read leaves no old values, and bytes beyond the header are ignored.
bool ReadStenoHeader(const QByteArray& bytes, TStenoHeader& header) {
    header = TStenoHeader();
    if (bytes.size() < StenoHeaderSize)
        return false;
    std::memcpy(header.Magic.data(), bytes.constData(), header.Magic.size());
    header.Version = static_cast<quint8>(bytes[OffsetVersion]);
    header.DataSize = static_cast<qint32>(Get32(bytes, OffsetDataSize));
    std::memcpy(header.Salt.data(), bytes.constData() + OffsetSalt, header.Salt.size());
    for (int i = 0; i < StenoNameLength; ++i) {
        const char16_t unit = qFromLittleEndian<quint16>(bytes.constData() + OffsetName + 2 * i);
        if (unit == 0)
            break;
        header.FileName.append(QChar(unit));
    }
    header.Encrypted = bytes[OffsetEncrypted] == 1;
    header.PasswordCRC = Get32(bytes, OffsetPasswordCRC);
    header.CipherIdentity = Get32(bytes, OffsetCipher);
    header.DataCRC = Get32(bytes, OffsetDataCRC);
    return true;
}

quint32 StenoPasswordCRC(const QString& password) {
    quint32 crc = 0;
    CalcStringCRC32(password, crc);
    return crc;
}

bool ReadStenoDataFile(const QString& dataFileName, QByteArray& data, QString* error) {
    QFile file(dataFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The header stores the size as a signed 32-bit number.
    if (file.size() > std::numeric_limits<qint32>::max()) {
        if (error)
            *error = QStringLiteral("File is too large!");
        return false;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// The checksum and DataSize describe the plain data, before encryption. The readers use DataSize
// to find and cut the payload, so the encryption has to give exactly as many bytes as it takes.
QByteArray MakeStenoContainer(const QString& dataFileName, const QByteArray& data, const QString& password,
                              bool headerLast, const QByteArray& salt) {
    InitCiphers();
    TStenoHeader header = EmptyStenoHeader();
    header.FileName = QFileInfo(dataFileName).fileName().left(StenoNameLength);
    header.DataCRC = BufferCRC(data);
    header.DataSize = static_cast<qint32>(data.size());
    header.Encrypted = !password.isEmpty();
    header.PasswordCRC = StenoPasswordCRC(password);
    header.CipherIdentity = CipherClassOrDefault(nullptr)->Identity();
    const QByteArray saltBytes = salt.isEmpty() ? RandomRawByteString(16) : salt;
    std::memcpy(header.Salt.data(), saltBytes.constData(), std::min<qsizetype>(16, saltBytes.size()));

    QByteArray payload;
    // Empty data stays empty even with a password, though Encrypted is still set;
    // DecodeStenoPayload returns early for it in the same way.
    if (password.isEmpty() || data.isEmpty()) {
        payload = data;
    } else {
        QByteArray plain = data;
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        QBuffer dest(&payload);
        dest.open(QIODevice::WriteOnly);
        EncryptStreamWithPassword(source, dest, password, header.SaltBytes(), plain.size());
    }
    const QByteArray record = WriteStenoHeader(header);
    return headerLast ? payload + record : record + payload;
}

bool WriteStenoContainer(const QString& dataFileName, const QString& password, QIODevice& stream,
                         bool headerLast, QString* error) {
    QByteArray data;
    if (!ReadStenoDataFile(dataFileName, data, error))
        return false;
    const QByteArray container = MakeStenoContainer(dataFileName, data, password, headerLast);
    if (stream.write(container) != container.size()) {
        if (error)
            *error = stream.errorString();
        return false;
    }
    return true;
}

// The last pixel row is never part of a block: 1000 rows at size 10 give 999 / 10 = 99 block rows,
// and a height of 0 gives none.
int StenoBlockRows(const QImage& bitmap, int blockSize) {
    return blockSize > 0 && bitmap.height() > 0 ? (bitmap.height() - 1) / blockSize : 0;
}

int StenoBlockColumns(const QImage& bitmap, int blockSize) {
    return blockSize > 0 && bitmap.width() > 0 ? (bitmap.width() - 1) / blockSize : 0;
}

bool StenoGridUsable(const QImage& bitmap, int blockSize) {
    return StenoBlockRows(bitmap, blockSize) >= MinBlockRows &&
           StenoBlockColumns(bitmap, blockSize) >= MinBlockColumns;
}

// One block carries one byte, and the header uses up StenoHeaderSize of them. The five blocks for
// size and length are not taken off here; BlockSizeMargin covers them in ChooseBlockSizeForSize.
qint64 RasterCapacity(const QImage& bitmap, int blockSize) {
    if (!StenoGridUsable(bitmap, blockSize))
        return 0;
    const qint64 blocks = qint64(StenoBlockRows(bitmap, blockSize)) * StenoBlockColumns(bitmap, blockSize);
    return std::max<qint64>(0, blocks - StenoHeaderSize);
}

int ChooseBlockSizeForSize(qint64 dataSize, const QImage& bitmap) {
    // Tries the largest blocks first, so the data gets the coarsest grid that holds it; -1 means
    // that even the smallest blocks are too few.
    for (int size = StenoMaxBlockSize; size >= StenoMinBlockSize; --size)
        if (RasterCapacity(bitmap, size) >= dataSize + BlockSizeMargin)
            return size;
    return -1;
}

int ChooseBlockSize(const QString& dataFileName, const QImage& bitmap) {
    return ChooseBlockSizeForSize(GetFileSizeByName(dataFileName), bitmap);
}

bool HideDataInRaster(const QImage& source, QImage& target, QIODevice& stream, int blockSize,
                      const TStenoRandom& filler) {
    if (blockSize < StenoMinBlockSize || blockSize > StenoMaxBlockSize)
        return false;
    QImage image = As24Bit(source);
    // The source's pixels must stay as they are, so the copy gets its own before TRaster collects
    // pointers to them.
    image.detach();
    if (!StenoGridUsable(image, blockSize))
        return false;
    const int rows = StenoBlockRows(image, blockSize);
    const int columns = StenoBlockColumns(image, blockSize);
    if (!stream.seek(0))
        return false;
    const QByteArray container = stream.readAll();
    if (container.size() > qint64(rows) * columns - HeaderBlocks)
        return false;

    const TRaster raster(image);
    SetBlockSizePixel(raster.Pixel(0, 0), blockSize);
    // The first byte is the size, the next four the container's length, low byte first: 1000 bytes
    // give E8 03 00 00.
    std::array<quint8, HeaderBlocks> head{static_cast<quint8>(blockSize)};
    qToLittleEndian(static_cast<quint32>(container.size()), head.data() + 1);
    const TStenoRandom random =
        filler ? filler : [] { return static_cast<quint8>(QRandomGenerator::global()->bounded(256)); };
    qsizetype next = 0;
    // Blocks run row by row: the five of head, then the container, then filler to the end of the
    // grid. The reader has to walk in the same order.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int index = i * columns + j;
            quint8 value;
            if (index < HeaderBlocks)
                value = head[index];
            else if (next < container.size())
                value = static_cast<quint8>(container[next++]);
            else
                value = random();
            SetBlockByte(raster, TBlock{i, j, blockSize}, value);
        }
    target = std::move(image);
    return true;
}

// A picture with nothing hidden gives a number from 0 to 23 too, so a result above 0 only says
// which grid to try.
int StenoBlockSizeOf(const QImage& bitmap) {
    if (bitmap.isNull())
        return 0;
    const QImage image = As24Bit(bitmap);
    return PixelSum(image.constScanLine(0)) % 24;
}

bool ExtractDataFromRaster(QIODevice& stream, const QImage& bitmap) {
    const int blockSize = StenoBlockSizeOf(bitmap);
    if (blockSize == 0)
        return false;
    const QImage image = As24Bit(bitmap);
    if (!StenoGridUsable(image, blockSize))
        return false;
    const int rows = StenoBlockRows(image, blockSize);
    const int columns = StenoBlockColumns(image, blockSize);
    const TConstRaster raster(image);
    std::array<quint8, HeaderBlocks> head{};
    for (int j = 0; j < HeaderBlocks; ++j)
        head[j] = BlockByte(raster, TBlock{0, j, blockSize});
    const quint32 length = qFromLittleEndian<quint32>(head.data() + 1);
    if (length == 0 || length > RasterCapacity(image, StenoMinBlockSize))
        return false;
    QByteArray container;
    container.reserve(length);
    // Starts behind the header blocks in row 0 and stops at the stored length, so filler is not
    // read. Running out of blocks first leaves the container short, which fails below.
    for (int i = 0; i < rows && container.size() < qsizetype(length); ++i)
        for (int j = i == 0 ? HeaderBlocks : 0; j < columns && container.size() < qsizetype(length); ++j)
            container.append(static_cast<char>(BlockByte(raster, TBlock{i, j, blockSize})));
    if (container.size() < qsizetype(length))
        return false;
    return stream.write(container) == container.size();
}

bool HideDataInJpegStream(const QString& dataFileName, const QString& outputFileName, QIODevice& jpegStream,
                          const QString& password, const QString& encryptWith, QString* error) {
    QByteArray data;
    if (!ReadStenoDataFile(dataFileName, data, error))
        return false;
    QByteArray result = jpegStream.readAll();
    // The container goes after the JPEG's own bytes, so the picture's data keeps its place at the
    // start of the file.
    result += MakeStenoContainer(dataFileName, data, password, true);
    // QSaveFile replaces the output only at commit, so an existing file survives an earlier
    // return.
    QSaveFile file(outputFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (encryptWith.isEmpty()) {
        file.write(result);
    } else {
        QBuffer plain(&result);
        plain.open(QIODevice::ReadOnly);
        EnryptStreamV3(plain, file, encryptWith, {}, nullptr, outputFileName);
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool HideDataInJpegFile(const QString& dataFileName, const QString& outputFileName,
                        const QString& jpegFileName, const QString& password, const QString& encryptWith,
                        QString* error) {
    QFile jpeg(jpegFileName);
    if (!jpeg.open(QIODevice::ReadOnly)) {
        if (error)
            *error = jpeg.errorString();
        return false;
    }
    // Read whole before the output is written: the output may be the JPEG itself.
    QByteArray bytes = jpeg.readAll();
    jpeg.close();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return HideDataInJpegStream(dataFileName, outputFileName, stream, password, encryptWith, error);
}

bool ExtractJpegTrailer(QIODevice& stream, QIODevice& payload, TStenoHeader& header) {
    header = TStenoHeader();
    const qint64 size = stream.size();
    if (size <= StenoHeaderSize || !stream.seek(size - StenoHeaderSize))
        return false;
    if (!ReadStenoHeader(stream.read(StenoHeaderSize), header) || !header.HasMagic())
        return false;
    const qint64 before = size - StenoHeaderSize;
    if (header.DataSize < 0 || header.DataSize > before)
        return false;
    // The payload sits right before the header. With 50000 bytes of JPEG and DataSize 1000, before
    // is 51000 and reading starts at 50000.
    if (!stream.seek(before - header.DataSize))
        return false;
    const QByteArray bytes = stream.read(header.DataSize);
    return bytes.size() == header.DataSize && payload.write(bytes) == bytes.size();
}

bool SplitRasterContainer(const QByteArray& container, TStenoHeader& header, QByteArray& payload) {
    header = TStenoHeader();
    payload.clear();
    if (container.size() <= StenoHeaderSize)
        return false;
    if (!ReadStenoHeader(container, header) || !header.HasMagic())
        return false;
    if (header.DataSize < 0 || header.DataSize > container.size() - StenoHeaderSize)
        return false;
    // Cuts by DataSize, so bytes after the payload are dropped.
    payload = container.mid(StenoHeaderSize, header.DataSize);
    return true;
}

// The cipher comes from the header's CipherIdentity, not from the current default, so data hidden
// under another default can still be decoded. The password is not compared with PasswordCRC here.
QByteArray DecodeStenoPayload(const TStenoHeader& header, const QByteArray& payload,
                              const QString& password) {
    const QByteArray bytes = payload.left(std::max(0, header.DataSize));
    if (!header.Encrypted || bytes.isEmpty())
        return bytes;
    InitCiphers();
    QByteArray source = bytes;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    DecryptStreamWithPassword(in, out, password, header.SaltBytes(), source.size(),
                              CipherByIdentity(header.CipherIdentity));
    return plain;
}

// Zero in the header stands for no checksum and passes. Call it with decoded data, since the
// checksum was taken from the plain bytes.
bool StenoDataCRCMatches(const TStenoHeader& header, const QByteArray& data) {
    return header.DataCRC == 0 || header.DataCRC == BufferCRC(data);
}

// Keeps the part after the last slash of either kind: C:\docs\a.txt becomes a.txt, and a name
// ending in a slash becomes empty.
QString StenoSafeFileName(const QString& storedName) {
    QString name = storedName;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // Goes before the dot test, since a dot, a tab and a dot turn into two dots here.
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}
