/*
 * Converts picture hashes between UTF-16 text and little-endian bytes, the same on every machine,
 * cutting them to ImageHashStoredLength units when storing.
 */
#include "uImageHashStorage.h"

#include <QtEndian>

QByteArray ImageHashToStored(const QString& hash) {
    const QString kept = hash.left(ImageHashStoredLength);
    QByteArray bytes(kept.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(kept.utf16(), kept.size(), bytes.data());
    return bytes;
}

QString ImageHashFromStored(const QByteArray& bytes) {
    QString hash(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), hash.size(), hash.data());
    return hash;
}
