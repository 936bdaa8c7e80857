/*
 * Fits icons to one common size, draws them plain or greyed, and keeps the finished pixels in a
 * file so that a later load needs no fitting. Add appends to the vector that Image, Draw and
 * SaveToCache read; LoadFromCache replaces that vector as a whole or leaves it empty. Saving and
 * loading share the layout constants, the little-endian field order and Checksum, so a change on
 * one side has to be matched on the other. A file loads only under the key it was saved with.
 */
#include "uImageListUtils.h"

#include "Zarvik.Graphics.LayeredBitmap.h"
#include "uCRC32.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uSettings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

const QByteArray CacheMagic = QByteArrayLiteral("LUMIMGL1");
// The magic's 8 bytes and four 32-bit fields, 24 in all. Ten 16 x 16 icons thus make a file of 24
// + 10 * 1024 + 4 = 10268 bytes.
constexpr qint64 HeaderSize = 8 + 4 * 4;
constexpr qint64 ChecksumSize = 4;

quint32 Checksum(const QByteArray& data, qint64 length) {
    quint32 crc = 0;
    CalcBufferCRC32(data.constData(), length, crc, CRC32StandardStart);
    return crc;
}

void LogCache(const QString& path, const QString& what) {
    EventLog(QStringLiteral("Icon cache %1: %2").arg(path, what));
}

} // namespace

TSIImageList::TSIImageList(int width, int height) : FWidth(width), FHeight(height) {}

// One entry is appended even for a null picture, so indexes stay in step with the order of the
// calls.
int TSIImageList::Add(const QImage& image) {
    QImage icon = FitIconImage(image, FWidth, FHeight);
    if (icon.isNull()) {
        icon = QImage(FWidth, FHeight, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
    }
    FImages.push_back(std::move(icon));
    return Count() - 1;
}

QImage TSIImageList::Image(int index) const {
    return index >= 0 && index < Count() ? FImages[static_cast<size_t>(index)] : QImage();
}

QString TSIImageList::CachePath(const QString& name) {
    return QDir(AppSettings().GetAppDataDirectoryFromSettings())
        .filePath(QStringLiteral("Cache/") + name + QStringLiteral(".imlist"));
}

bool TSIImageList::LoadFromCache(const QString& name, quint32 key) {
    // Clearing first makes each early return below leave the list empty.
    FImages.clear();
    const QString path = CachePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogCache(path, file.errorString());
        return false;
    }
    const QByteArray header = file.read(HeaderSize);
    if (header.size() != HeaderSize || !header.startsWith(CacheMagic)) {
        LogCache(path, QStringLiteral("not an icon cache"));
        return false;
    }
    // The stream starts after the magic. QDataStream is big-endian unless told otherwise, so the
    // order is set before the first field.
    QDataStream in(header.mid(CacheMagic.size()));
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 count = 0, width = 0, height = 0, fileKey = 0;
    in >> count >> width >> height >> fileKey;
    // These limits come before the size arithmetic: at most 4096 * 256 * 256 * 4 bytes (1 GiB) can
    // result, which qint64 holds.
    if (count > MaxImages || width != quint32(FWidth) || height != quint32(FHeight) || width > MaxImageSide ||
        height > MaxImageSide) {
        LogCache(path, QStringLiteral("of another size"));
        return false;
    }
    const qint64 imageBytes = qint64(width) * height * 4;
    if (file.size() != HeaderSize + imageBytes * count + ChecksumSize) {
        LogCache(path, QStringLiteral("of the wrong length"));
        return false;
    }
    if (fileKey != key) {
        LogCache(path, QStringLiteral("made from other icons"));
        return false;
    }
    // The header was already taken from the file, so it is put back in front for the checksum to
    // cover it.
    const QByteArray data = header + file.readAll();
    const qint64 body = data.size() - ChecksumSize;
    QDataStream tail(data.mid(body));
    tail.setByteOrder(QDataStream::LittleEndian);
    quint32 stored = 0;
    tail >> stored;
    if (data.size() != file.size() || stored != Checksum(data, body)) {
        LogCache(path, QStringLiteral("damaged"));
        return false;
    }
    std::vector<QImage> images;
    images.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QImage image(FWidth, FHeight, QImage::Format_ARGB32);
        const char* pixels = data.constData() + HeaderSize + imageBytes * i;
        for (int y = 0; y < FHeight; ++y)
            std::copy_n(pixels + qint64(y) * FWidth * 4, FWidth * 4,
                        reinterpret_cast<char*>(image.scanLine(y)));
        images.push_back(std::move(image));
    }
    FImages = std::move(images);
    return true;
}

void TSIImageList::SaveToCache(const QString& name, quint32 key) const {
    const QString path = CachePath(name);
    QByteArray data = CacheMagic;
    {
        QDataStream out(&data, QIODevice::Append);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(FImages.size()) << quint32(FWidth) << quint32(FHeight) << key;
    }
    for (const QImage& image : FImages)
        for (int y = 0; y < FHeight; ++y)
            data.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(FWidth) * 4);
    {
        QDataStream out(&data, QIODevice::Append);
        out.setByteOrder(QDataStream::LittleEndian);
        // Computed before its own four bytes are written, so it covers exactly what LoadFromCache
        // takes as the body.
        out << Checksum(data, data.size());
    }
    // The steps run in order and stop at the first failure; without the commit an earlier cache
    // file stays as it was.
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(data) != data.size() || !file.commit())
        LogCache(path, QStringLiteral("cannot be written: ") + file.errorString());
}

void TSIImageList::Draw(int index, QPainter& painter, int x, int y, bool enabled) const {
    // An index out of range gives a null image, and nothing is drawn.
    const QImage image = Image(index);
    if (!image.isNull())
        painter.drawImage(x, y, enabled ? image : GrayIconImage(image));
}

QImage GrayIconImage(const QImage& image) {
    Zarvik::TLayeredBitmap grey;
    grey.LoadFromBitmap(image.convertToFormat(QImage::Format_ARGB32));
    grey.GrayScale();
    return grey.Image();
}
