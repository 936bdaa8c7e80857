/*
 * Compares the CRC-32 functions with known check values, with zlib and with a bitwise loop written
 * here that needs no table. For text, the loop runs over bytes laid out explicitly: UTF-16 low
 * byte first for QString, the raw bytes for ANSI text. The table tests rebuild the 256 entries the
 * same way, then damage one entry and check the checksum and the message raised.
 */
#include "uCRC32.h"
#include "uExceptions.h"

#include <QtEndian>
#include <array>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Bit at a time, straight from the polynomial: shares nothing with the code under test.
quint32 BitwiseCrc(const QByteArray& bytes, quint32 start = CRC32StandardStart) {
    quint32 reg = start;
    for (const char byte : bytes) {
        // Without the cast, a byte from 0x80 up could be sign-extended and disturb the upper 24
        // bits.
        reg ^= static_cast<uchar>(byte);
        // The bracket 0 - (reg & 1) is all ones when a 1 is shifted out and zero otherwise, so the
        // polynomial goes in only for a 1.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    }
    // The result is the inverted register, so no bytes give ~start.
    return ~reg;
}

std::array<quint32, 256> BitwiseTable() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        // Entry n is the register after eight steps from n, with no start value or inversion. For
        // n = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    return table;
}

QByteArray TableBytes(const std::array<quint32, 256>& table) {
    QByteArray bytes(1024, Qt::Uninitialized);
    for (std::size_t i = 0; i < table.size(); ++i)
        qToLittleEndian(table[i], bytes.data() + i * 4);
    return bytes;
}

QByteArray Utf16LeBytes(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    // The count is in 16-bit units, not bytes; a surrogate pair is two units and gives four bytes.
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

quint32 AnsiCrc(const QByteArray& text) {
    // Preset to a value no test expects, so a function that returns true without storing a result
    // is noticed.
    quint32 crc = 0xDEADBEEF;
    EXPECT_TRUE(CalcAnsiStringCRC32(text, crc));
    return crc;
}

quint32 BufferCrc(const QByteArray& bytes, quint32 start) {
    quint32 crc = 0xDEADBEEF;
    EXPECT_TRUE(CalcBufferCRC32(bytes.constData(), bytes.size(), crc, start));
    return crc;
}

TEST(CRC32, KnownVectors) {
    EXPECT_EQ(AnsiCrc("abc"), 0x352441C2u);
    EXPECT_EQ(AnsiCrc("123456789"), 0xCBF43926u);
    // Differs from the ANSI result because the text is hashed as six bytes: 61 00 62 00 63 00.
    EXPECT_EQ(StringCRC("abc"), 0xAD957AB0u);
    quint32 crc = 0;
    EXPECT_TRUE(CalcStringCRC32("abc", crc));
    EXPECT_EQ(crc, 0xAD957AB0u);
}

TEST(CRC32, EmptyTextGivesZeroFromBothStringForms) {
    EXPECT_EQ(AnsiCrc(QByteArray()), 0u);
    EXPECT_EQ(AnsiCrc(""), 0u);
    quint32 crc = 0xDEADBEEF;
    EXPECT_TRUE(CalcStringCRC32(QString(), crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(StringCRC(""), 0u);
}

TEST(CRC32, TextIsReadAsUtf16LowByteFirst) {
    // Latin-1, a CJK character and a surrogate pair: every unit is two bytes, low byte first.
    for (const QString& text :
         {QString("Grüße"), QString::fromUtf8("写真/\xF0\x9F\x93\xB7"), QString("ABC")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(StringCRC(text), BitwiseCrc(Utf16LeBytes(text)));
    }
}

TEST(CRC32, StringCRCIsCaseSensitive) {
    EXPECT_NE(StringCRC("Photos"), StringCRC("photos"));
}

TEST(CRC32, AnsiTextIsReadByteForByte) {
    // The length is given because the leading zero byte would otherwise end the text at once.
    const QByteArray bytes("\x00\xff\x80 mixed\x7f", 10);
    EXPECT_EQ(AnsiCrc(bytes), BitwiseCrc(bytes));
}

TEST(CRC32, OtherStartValuesMatchZlibSeededWithTheInverse) {
    // 43 characters times 37 make 1591 bytes, no multiple of four or eight, so code that takes
    // several bytes at a time also has a remainder to handle.
    const QByteArray bytes = QByteArray("The quick brown fox jumps over the lazy dog").repeated(37);
    for (const quint32 start : {0u, 0x25844852u, ~0x25844852u, 0xDA7BB7ADu, CRC32StandardStart}) {
        SCOPED_TRACE(start);
        // zlib takes a finished CRC to continue from and inverts it itself, so the register value
        // start is passed as ~start.
        const auto zlib = static_cast<quint32>(crc32_z(~start & 0xFFFFFFFFu,
                                                       reinterpret_cast<const Bytef*>(bytes.constData()),
                                                       std::size_t(bytes.size())));
        EXPECT_EQ(BufferCrc(bytes, start), zlib);
        EXPECT_EQ(BufferCrc(bytes, start), BitwiseCrc(bytes, start));
    }
}

TEST(CRC32, ChainsThroughTheInvertedResult) {
    const QByteArray first("first part, ");
    const QByteArray second("second part");
    // Inverting the first result restores the register as it stood after "first part, ", from
    // which the second part continues.
    EXPECT_EQ(BufferCrc(second, ~BufferCrc(first, CRC32StandardStart)),
              BufferCrc(first + second, CRC32StandardStart));
}

TEST(CRC32, NoBytesGiveTheInvertedStart) {
    const char byte = 'x';
    // A negative length counts as no bytes, and then a null buffer is allowed too.
    for (const qint64 length : {qint64(0), qint64(-1), qint64(-4096)}) {
        for (const quint32 start : {CRC32StandardStart, 0u, 0x12345678u}) {
            quint32 crc = 0xDEADBEEF;
            EXPECT_TRUE(CalcBufferCRC32(&byte, length, crc, start));
            EXPECT_EQ(crc, ~start);
            EXPECT_TRUE(CalcBufferCRC32(nullptr, length, crc, start));
            EXPECT_EQ(crc, ~start);
        }
    }
}

TEST(CRC32, NullBufferWithBytesRaises) {
    quint32 crc = 0;
    EXPECT_THROW(CalcBufferCRC32(nullptr, 16, crc, CRC32StandardStart), Exception);
}

TEST(CRC32Table, IsTheStandardTableWithItsOwnChecksum) {
    const auto table = CRC32Table();
    EXPECT_EQ(table[1], 0x77073096u);
    const auto expected = BitwiseTable();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin()));
    EXPECT_EQ(CRC32TableChecksum(table), 0x6FCF9E13u);
    // Repeats the checksum with the helpers alone, so the constant does not rest on the code under
    // test.
    EXPECT_EQ(BitwiseCrc(TableBytes(expected)), 0x6FCF9E13u);
    EXPECT_NO_THROW(CheckCRC32Table(table));
}

TEST(CRC32Table, ChecksumReadsEntriesAsLittleEndianWords) {
    auto table = BitwiseTable();
    // Changes one bit in the third byte of entry 200; the word must be split low byte first for
    // both sums to agree.
    table[200] ^= 0x00010000u;
    EXPECT_EQ(CRC32TableChecksum(table), BitwiseCrc(TableBytes(table)));
}

TEST(CRC32Table, ADamagedTableRaisesTheExactMessage) {
    auto table = BitwiseTable();
    table[7] ^= 1;
    try {
        CheckCRC32Table(table);
        // FAIL returns from the test without throwing an Exception, so the handler below does not
        // swallow it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        const QString hex =
            QString::number(BitwiseCrc(TableBytes(table)), 16).toUpper().rightJustified(8, '0');
        EXPECT_EQ(e.Message(), "CRC32 Table CRC32 is " + hex + ", expecting $6FCF9E13");
    }
}

TEST(CRC32Table, MessageKeepsLeadingZeroDigits) {
    // Damage entry 0 until the checksum's first hex digit is 0 (about one try in sixteen).
    auto table = BitwiseTable();
    quint32 checksum = 0;
    // Entry 0 starts at 0 and counts up. A checksum from 0x10000000 up has a non-zero first digit,
    // so the loop goes on until it falls below that.
    do {
        ++table[0];
        checksum = BitwiseCrc(TableBytes(table));
    } while (checksum >= 0x10000000u);
    try {
        CheckCRC32Table(table);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The first zero is written out and the other seven digits are padded, so further leading
        // zeros are expected as well.
        const QString expected = QString("CRC32 Table CRC32 is 0%1, expecting $6FCF9E13")
                                     .arg(QString::number(checksum, 16).toUpper().rightJustified(7, '0'));
        EXPECT_EQ(e.Message(), expected);
    }
}

} // namespace
