/*
 * Turns a list of action strings into length-prefixed bytes and back, and moves those bytes to and
 * from disk. Saving encodes everything in memory and then writes it through a QSaveFile. Loading
 * reads the whole file and hands it to the decoder, which fills the caller's list only after the
 * last record has been read.
 */
#include "uActionFiles.h"

#include "uStringUtils.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>

namespace {

constexpr char SignatureText[] = "DBACTIONS--V1";
// The text's 13 characters plus the first byte, so SignatureSize - 1 is the text without its
// terminating zero.
constexpr qsizetype SignatureSize = 14;
constexpr char SignatureFirstByte = 0x20;

void AppendInt32(QByteArray& bytes, qint32 value) {
    // Unsigned, so the shifts bring in no sign bits; 300 is written as 2C 01 00 00 on any host.
    const quint32 v = static_cast<quint32>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((v >> shift) & 0xFF));
}

bool ReadInt32(const QByteArray& bytes, qsizetype& at, qint32& value) {
    if (bytes.size() - at < 4)
        return false;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(bytes[at + i])) << (8 * i);
    at += 4;
    value = static_cast<qint32>(v);
    return true;
}

QString DecodeRecord(QByteArrayView record) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString runs the decoder, so hasError() means something only after it.
    // Stateless makes a sequence cut off at the end an error too.
    QString text = utf8.decode(record);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(record);
}

} // namespace

QByteArray EncodeActionsFile(const QStringList& actions) {
    QByteArray bytes;
    bytes.append(SignatureFirstByte);
    bytes.append(SignatureText, SignatureSize - 1);
    AppendInt32(bytes, static_cast<qint32>(actions.size()));
    for (const QString& action : actions) {
        const QByteArray record = action.toUtf8();
        // The length counts UTF-8 bytes, not characters: one accented letter can count as 2.
        AppendInt32(bytes, static_cast<qint32>(record.size()));
        bytes.append(record);
    }
    return bytes;
}

bool DecodeActionsFile(const QByteArray& bytes, QStringList& actions) {
    actions.clear();
    if (bytes.size() < SignatureSize ||
        std::memcmp(bytes.constData() + 1, SignatureText, SignatureSize - 1) != 0)
        return false;
    qsizetype at = SignatureSize;
    qint32 count = 0;
    if (!ReadInt32(bytes, at, count) || count < 0)
        return false;
    // Collected apart, so a bad record in the middle leaves the caller's list empty, not half
    // filled.
    QStringList read;
    for (qint32 i = 0; i < count; ++i) {
        qint32 length = 0;
        // Every record needs at least its length: a count beyond that ends here, not in a long loop.
        if (!ReadInt32(bytes, at, length) || length < 0 || bytes.size() - at < length)
            return false;
        read.append(DecodeRecord(QByteArrayView(bytes.constData() + at, length)));
        at += length;
    }
    actions = read;
    return true;
}

bool SaveActionsToFile(const QString& fileName, const QStringList& actions) {
    if (actions.isEmpty())
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = EncodeActionsFile(actions);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool LoadActionsFromFile(const QString& fileName, QStringList& actions) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A record cannot be longer than the file, so reading it whole bounds every length.
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so a partial read shows only here.
    if (file.error() != QFileDevice::NoError) {
        actions.clear();
        return false;
    }
    return DecodeActionsFile(bytes, actions);
}
