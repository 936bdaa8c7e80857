/*
 * Builds the disc index as one block of bytes, stores it in the disc's label folder, and reads or
 * searches for it again. Building and reading share the offsets below, so moving one changes both
 * sides and files already written no longer read correctly. The search judges each candidate by
 * really loading it, so a file that merely has the right name does not stop it.
 */
#include "uCDIndexFile.h"

#include "uStringUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace {

const QByteArray Magic = QByteArrayLiteral("LUMORIA_CD_INDEX");
// The length byte and the 16 magic bytes fill offsets 0 to 16. Offsets 17 to 20, 22 and 23 stay
// zero, and the four-byte number at 24 ends the header at 28.
constexpr qsizetype FormatByteOffset = 21;
constexpr char FormatByte = 1;
constexpr qsizetype FormatNumberOffset = 24;
constexpr qint32 FormatNumber = 14;
constexpr qsizetype MaxLabelBytes = 255;
// Offsets inside the record.
constexpr qsizetype LabelOffset = 0;
// The length byte and 255 label bytes take offsets 0 to 255; the eight-byte date ends the record
// at 264.
constexpr qsizetype DateOffset = 256;

// At most 255 bytes without splitting a character.
QByteArray LabelBytes(const QString& label) {
    QByteArray bytes = label.toUtf8();
    if (bytes.size() <= MaxLabelBytes)
        return bytes;
    // This indexes the first byte to be dropped. After 254 ASCII letters and a two-byte character,
    // byte 255 is a continuation byte, so the cut moves back to 254 and the whole character goes.
    qsizetype end = MaxLabelBytes;
    // A continuation byte (10xxxxxx) at the cut belongs to a character that would be split.
    while (end > 0 && (static_cast<quint8>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

QString DecodeLabel(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString is what runs the decoder, so hasError means something only afterwards.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(bytes);
}

bool IsIndexFile(const QString& path) {
    return QFileInfo(path).isFile() && ReadCDMapFile(path).Loaded;
}

} // namespace

QByteArray BuildCDIndexData(const QString& label, TDateTime date) {
    QByteArray data(CDIndexFileSize, '\0');
    char* header = data.data();
    header[0] = static_cast<char>(Magic.size());
    std::memcpy(header + 1, Magic.constData(), Magic.size());
    header[FormatByteOffset] = FormatByte;
    qToLittleEndian<qint32>(FormatNumber, header + FormatNumberOffset);

    char* record = header + CDIndexHeaderSize;
    const QByteArray labelBytes = LabelBytes(label);
    // A size above 127 may turn negative as a char; the reader casts it back through quint8.
    record[LabelOffset] = static_cast<char>(labelBytes.size());
    std::memcpy(record + LabelOffset + 1, labelBytes.constData(), labelBytes.size());
    quint64 bits = 0;
    static_assert(sizeof(bits) == sizeof(date));
    std::memcpy(&bits, &date, sizeof(bits));
    qToLittleEndian<quint64>(bits, record + DateOffset);
    return data;
}

bool WriteCDMapFile(const QString& folder, const QString& label) {
    const QString discFolder = QDir(folder).filePath(label);
    if (!QDir().mkpath(discFolder))
        return false;
    QSaveFile file(QDir(discFolder).filePath(CDIndexFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = BuildCDIndexData(label, Now());
    // Returning without commit discards the temporary file, and an older index stays as it was.
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

TCDIndexInfo ReadCDMapFile(const QString& fileName) {
    TCDIndexInfo info;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    const QByteArray data = file.read(CDIndexFileSize);
    if (data.size() < CDIndexFileSize)
        return info;
    if (static_cast<quint8>(data.at(0)) != Magic.size() || data.mid(1, Magic.size()) != Magic)
        return info;
    const char* record = data.constData() + CDIndexHeaderSize;
    // Even the largest value, 255, ends just before the date, so no length byte can lead outside
    // the data read.
    const int labelSize = static_cast<quint8>(record[LabelOffset]);
    info.CDLabel = DecodeLabel(QByteArray(record + LabelOffset + 1, labelSize));
    const quint64 bits = qFromLittleEndian<quint64>(record + DateOffset);
    std::memcpy(&info.Date, &bits, sizeof(bits));
    info.FormatNumber = qFromLittleEndian<qint32>(data.constData() + FormatNumberOffset);
    info.Loaded = true;
    return info;
}

void FindCDMapFile(const QString& folder, QString& fileName) {
    fileName.clear();
    const QDir dir(folder);
    const QString candidate = dir.filePath(CDIndexFileName);
    if (IsIndexFile(candidate)) {
        fileName = candidate;
        return;
    }
    // Lists direct subfolders only; the recursion goes deeper. Their order is not sorted, so
    // between siblings that both hold an index either may win.
    QDirIterator it(dir.path(), QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (entry.isSymLink())
            continue;
        FindCDMapFile(entry.filePath(), fileName);
        if (!fileName.isEmpty())
            return;
    }
}

QString FindCDMapFile(const QString& folder) {
    QString fileName;
    FindCDMapFile(folder, fileName);
    return fileName;
}
