/*
 * Reads and builds a block of named resources at the tail of a program file. Open works backwards:
 * the footer locates the index, the index lists the entries, and offsets are checked before use.
 * It keeps the index alone in memory; Read reopens the file by name and fetches one entry's bytes,
 * so the offsets hold as long as the file stays as Open saw it. BuildAppendedStore makes the same
 * layout as bytes and leaves the writing to its caller.
 */
#include "uAppendedStore.h"

#include "uPlatformLog.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr char Magic[8] = {'L', 'U', 'M', 'S', 'T', 'O', 'R', 'E'};
constexpr quint32 StoreVersion = 1;
constexpr qint64 FooterSize = 32;
// Two empty texts, the language, offset and size.
constexpr qint64 MinEntrySize = 2 + 2 + 2 + 8 + 8;

// Callers spell out T, so the width in the file does not follow the argument's type:
// Put<quint32>(out, 1) appends 01 00 00 00.
template <typename T> void Put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The length counts UTF-8 bytes, not characters. The cut at 65535 keeps it within its 16 bits and
// equal to the bytes that follow.
void PutText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8().left(0xFFFF);
    Put<quint16>(out, static_cast<quint16>(utf8.size()));
    out.append(utf8);
}

// Reads little-endian values from a buffer and notices when it runs past the end.
class TReader {
public:
    // Keeps a reference, so the buffer must outlive the reader.
    explicit TReader(const QByteArray& data) : FData(data) {}
    bool Failed() const { return FFailed; }

    template <typename T> T Get() {
        // A failure sticks: later reads return zero values and do not move, so a caller can read a
        // whole entry and ask Failed() once.
        if (FFailed || FData.size() - FPos < static_cast<qsizetype>(sizeof(T))) {
            FFailed = true;
            return T();
        }
        const T value = qFromLittleEndian<T>(FData.constData() + FPos);
        FPos += sizeof(T);
        return value;
    }

    QString GetText() {
        const quint16 length = Get<quint16>();
        if (FFailed || FData.size() - FPos < length) {
            FFailed = true;
            return QString();
        }
        const QString text = QString::fromUtf8(FData.constData() + FPos, length);
        FPos += length;
        return text;
    }

private:
    const QByteArray& FData;
    qsizetype FPos = 0;
    bool FFailed = false;
};

bool Matches(const TStoreEntry& entry, const QString& type, const QString& name) {
    return entry.Type.compare(type, Qt::CaseInsensitive) == 0 &&
           entry.Name.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

TAppendedStore TAppendedStore::Open(const QString& fileName) {
    TAppendedStore store;
    store.FFileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return store;
    const qint64 fileSize = file.size();
    // Set before the footer is looked at, so a file without a store reports its full length as
    // program size.
    store.FProgramSize = fileSize;
    if (fileSize < FooterSize || !file.seek(fileSize - FooterSize))
        return store;
    const QByteArray footer = file.read(FooterSize);
    if (footer.size() != FooterSize || !footer.startsWith(QByteArray(Magic, sizeof(Magic))))
        return store;

    TReader reader(footer);
    // Read to move past the 8 bytes already compared above.
    reader.Get<quint64>(); // the magic
    const quint32 version = reader.Get<quint32>();
    const quint32 count = reader.Get<quint32>();
    const quint64 storeStart = reader.Get<quint64>();
    const quint64 indexOffset = reader.Get<quint64>();
    const quint64 indexEnd = static_cast<quint64>(fileSize - FooterSize);
    const auto damaged = [&](const char* why) {
        PlatformLog(QStringLiteral(":TAppendedStore::Open() damaged store in %1: %2")
                        .arg(fileName, QString::fromLatin1(why)));
        // Drops the entries accepted so far, so a bad third entry does not leave the first two
        // behind. The program size stays the whole file.
        store.FEntries.clear();
        return store;
    };
    if (version != StoreVersion)
        return damaged("unknown version");
    // This order keeps the unsigned subtractions below from wrapping and, as indexEnd came from a
    // qint64, lets the offsets be cast back.
    if (storeStart > indexOffset || indexOffset > indexEnd)
        return damaged("offsets out of range");
    // Bounds the count before the index is read: 100 index bytes hold at most 100 / 22 = 4
    // entries.
    if (count > (indexEnd - indexOffset) / MinEntrySize)
        return damaged("entry count out of range");
    if (!file.seek(static_cast<qint64>(indexOffset)))
        return damaged("index unreadable");
    const QByteArray index = file.read(static_cast<qint64>(indexEnd - indexOffset));
    if (index.size() != static_cast<qsizetype>(indexEnd - indexOffset))
        return damaged("index unreadable");

    TReader entries(index);
    for (quint32 i = 0; i < count; ++i) {
        TStoreEntry entry;
        entry.Type = entries.GetText();
        entry.Name = entries.GetText();
        entry.Language = entries.Get<quint16>();
        const quint64 offset = entries.Get<quint64>();
        const quint64 size = entries.Get<quint64>();
        if (entries.Failed())
            return damaged("index truncated");
        // Compares the size with the room left, because offset + size could wrap. With data from
        // 1000 to 1030, an entry at 1010 may have up to 20 bytes.
        if (offset < storeStart || offset > indexOffset || size > indexOffset - offset)
            return damaged("entry out of range");
        entry.Offset = static_cast<qint64>(offset);
        entry.Size = static_cast<qint64>(size);
        store.FEntries.push_back(entry);
    }
    store.FProgramSize = static_cast<qint64>(storeStart);
    return store;
}

// The first match decides, whatever its language: if its bytes cannot be read, later duplicates
// are not tried. An entry of size 0 gives an empty array, which differs from nothing.
std::optional<QByteArray> TAppendedStore::Read(const QString& type, const QString& name) const {
    for (const TStoreEntry& entry : FEntries) {
        if (!Matches(entry, type, name))
            continue;
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(entry.Offset))
            return std::nullopt;
        QByteArray data = file.read(entry.Size);
        if (data.size() != entry.Size)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

QByteArray BuildAppendedStore(qint64 programSize, const std::vector<TStoreResource>& resources) {
    QByteArray out;
    QByteArray index;
    for (const TStoreResource& resource : resources) {
        PutText(index, resource.Type);
        PutText(index, resource.Name);
        Put<quint16>(index, resource.Language);
        // Offsets count from the start of the finished file. For a program of 1000 bytes with
        // resources of 10 and 20 bytes they are 1000 and 1010, and the index starts at 1030.
        Put<quint64>(index, static_cast<quint64>(programSize + out.size()));
        Put<quint64>(index, static_cast<quint64>(resource.Data.size()));
        out.append(resource.Data);
    }
    const quint64 indexOffset = static_cast<quint64>(programSize + out.size());
    out.append(index);
    // Open reads the footer in this order, and its fields must add up to FooterSize: 8 + 4 + 4 + 8
    // + 8 = 32.
    out.append(Magic, sizeof(Magic));
    Put<quint32>(out, StoreVersion);
    Put<quint32>(out, static_cast<quint32>(resources.size()));
    Put<quint64>(out, static_cast<quint64>(programSize));
    Put<quint64>(out, indexOffset);
    return out;
}
