/*
 * Finds a named entry in the bytes of a portable copy's store by stepping from header to header,
 * and returns its text. The two resource readers fetch the store of the running program or of a
 * given file and pass its bytes to MobileFSEntryText. A missing store gives an empty string, just
 * like a missing entry.
 */
#include "uPortableStore.h"

#include "uResources.h"

#include <QBuffer>

#include <QtEndian>

namespace {

constexpr int NameFieldSize = 256;
const QByteArray Utf8Bom("\xEF\xBB\xBF");

} // namespace

QString MobileFSEntryText(const QByteArray& store, const QString& entryName) {
    qsizetype pos = 0;
    while (store.size() - pos >= MobileFSEntryHeaderSize) {
        // Unsigned, because a length above 127 would otherwise turn negative.
        const auto nameLength = static_cast<quint8>(store.at(pos));
        const QString name = QString::fromUtf8(store.constData() + pos + 1, nameLength);
        const qint64 size = qFromLittleEndian<qint64>(store.constData() + pos + NameFieldSize);
        pos += MobileFSEntryHeaderSize;
        // Compared with the bytes left rather than added to the position, so a huge size cannot
        // overflow.
        if (size < 0 || size > store.size() - pos)
            break;
        if (name.compare(entryName, Qt::CaseInsensitive) == 0) {
            QByteArray data = store.mid(pos, size);
            // Files are stored byte for byte and normally begin with a byte-order mark; only
            // that mark is dropped, so a file without one keeps its first character.
            if (data.startsWith(Utf8Bom))
                data.remove(0, Utf8Bom.size());
            return QString::fromUtf8(data);
        }
        pos += size;
    }
    return QString();
}

QString ReadMobileFSEntryTextFromFile(const QString& programFile, const QString& entryName) {
    const auto store = GetRCDATAResourceStreamFromFile(programFile, MobileFSResourceName);
    return store ? MobileFSEntryText(store->data(), entryName) : QString();
}

QString ReadMobileFSEntryText(const QString& entryName) {
    const auto store = GetRCDATAResourceStream(MobileFSResourceName);
    return store ? MobileFSEntryText(store->data(), entryName) : QString();
}
