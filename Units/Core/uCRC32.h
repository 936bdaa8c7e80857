#pragma once
// The one checksum of the program: standard CRC-32 (IEEE 802.3, as in zlib and PNG; reflected
// polynomial 0xEDB88320, final inversion). Folder checksums, image-hash checksums, settings keys and
// cache file names are made with it. Safe from any thread.
//
// Each routine first makes sure that the table is the standard one; that check runs once per process
// (the table is a constant) and, when it fails, raises Exception "CRC32 Table CRC32 is XXXXXXXX,
// expecting $6FCF9E13" from every call. The routines return true or raise.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <span>

// The register's start for the standard CRC-32. Our start value s is zlib's crc32 seed ~s.
constexpr quint32 CRC32StandardStart = 0xFFFFFFFF;

// Over the bytes of an 8-bit text; "" gives 0.
bool CalcAnsiStringCRC32(const QByteArray& text, quint32& crc);
// Over the UTF-16 code units of the text, each low byte first; "" gives 0.
bool CalcStringCRC32(const QString& text, quint32& crc);
// Over length bytes of the buffer from the given register start (callers that chain or key the
// checksum pass their own); length <= 0 reads nothing and gives ~start. A null buffer with a positive
// length raises Exception.
bool CalcBufferCRC32(const void* buffer, qint64 length, quint32& crc, quint32 start);
// CalcStringCRC32 as a value. Case-sensitive: callers lower-case first where case must not count.
quint32 StringCRC(const QString& text);

// The self-test, open to tests: the table the checksums are made with (entry 1 is 0x77073096), the
// CRC-32 of a table's 1024 bytes (entries as little-endian words; 0x6FCF9E13 for the standard one),
// and the check that raises the message above for any other table.
std::span<const quint32, 256> CRC32Table();
quint32 CRC32TableChecksum(std::span<const quint32, 256> table);
void CheckCRC32Table(std::span<const quint32, 256> table);
