#include "uCRC32.h"

#include "uExceptions.h"

#include <QtEndian>
#include <array>
#include <zlib.h>

namespace {

constexpr quint32 ExpectedTableChecksum = 0x6FCF9E13;
constexpr auto TableCheckFailedText = "CRC32 Table CRC32 is %1, expecting $6FCF9E13";
constexpr auto NoBufferText = "CalcBufferCRC32: no buffer for %1 bytes";

// zlib keeps the same register as we do and inverts it on the way in and out, so our start s is its
// seed ~s. Its braided loop does the work far faster than a byte-at-a-time table walk would.
quint32 Crc32(const void* data, std::size_t length, quint32 start) {
    return static_cast<quint32>(crc32_z(static_cast<uLong>(~start), static_cast<const Bytef*>(data), length));
}

// zlib's table copied into our word type, so its entry type's width never matters.
const std::array<quint32, 256>& Table() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> result{};
        const z_crc_t* source = get_crc_table();
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<quint32>(source[i]);
        return result;
    }();
    return table;
}

// The table is a constant, so it is checked once. A failed check leaves the static uninitialised,
// and the next call checks (and raises) again.
void EnsureTableChecked() {
    static const bool checked = (CheckCRC32Table(Table()), true);
    Q_UNUSED(checked);
}

} // namespace

std::span<const quint32, 256> CRC32Table() {
    return Table();
}

quint32 CRC32TableChecksum(std::span<const quint32, 256> table) {
    std::array<uchar, 256 * sizeof(quint32)> bytes{};
    for (std::size_t i = 0; i < table.size(); ++i)
        qToLittleEndian(table[i], bytes.data() + i * sizeof(quint32));
    return Crc32(bytes.data(), bytes.size(), CRC32StandardStart);
}

void CheckCRC32Table(std::span<const quint32, 256> table) {
    const quint32 checksum = CRC32TableChecksum(table);
    if (checksum != ExpectedTableChecksum)
        throw Exception(QString::fromLatin1(TableCheckFailedText)
                            .arg(QString::number(checksum, 16).rightJustified(8, u'0').toUpper()));
}

bool CalcBufferCRC32(const void* buffer, qint64 length, quint32& crc, quint32 start) {
    EnsureTableChecked();
    if (length <= 0) {
        crc = ~start;
        return true;
    }
    if (buffer == nullptr)
        throw Exception(QString::fromLatin1(NoBufferText).arg(length));
    crc = Crc32(buffer, static_cast<std::size_t>(length), start);
    return true;
}

bool CalcAnsiStringCRC32(const QByteArray& text, quint32& crc) {
    return CalcBufferCRC32(text.constData(), text.size(), crc, CRC32StandardStart);
}

bool CalcStringCRC32(const QString& text, quint32& crc) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        return CalcBufferCRC32(text.utf16(), text.size() * qsizetype(sizeof(char16_t)), crc,
                               CRC32StandardStart);
    } else {
        QByteArray bytes(text.size() * qsizetype(sizeof(char16_t)), Qt::Uninitialized);
        qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
        return CalcBufferCRC32(bytes.constData(), bytes.size(), crc, CRC32StandardStart);
    }
}

quint32 StringCRC(const QString& text) {
    quint32 crc = 0;
    CalcStringCRC32(text, crc);
    return crc;
}
