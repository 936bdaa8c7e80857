#pragma once
// How the picture hash (the StrTh column) is kept: at most 100 UTF-16 units, stored as their
// little-endian bytes in a BLOB. Hashes hold lone surrogates, which text in UTF-8 would corrupt, so
// every write and every comparison binds these bytes. Pure functions.

#include <QByteArray>
#include <QString>

constexpr int ImageHashStoredLength = 100;

// The first 100 units of the hash as stored.
QByteArray ImageHashToStored(const QString& hash);
// The hash back from stored bytes (an odd last byte is dropped).
QString ImageHashFromStored(const QByteArray& bytes);
