#pragma once
// What the import tests share: days as date values, files with set times, small JPEGs with or without
// an EXIF block, and a run without any language so texts come back as written.

#include "uDateTime.h"
#include "uLanguage.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <vector>

namespace ImportTest {

inline TDateTime Day(int year, int month, int day) {
    return TDateTime(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

inline QByteArray JpegBytes(int width = 32, int height = 16, QColor color = Qt::blue) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A JPEG whose EXIF main directory holds the ASCII tags given (tag, text), inserted after its start mark.
inline QByteArray JpegWithExifTexts(const std::vector<std::pair<quint16, QByteArray>>& tags) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const quint32 dataStart = quint32(8 + 2 + 12 * tags.size() + 4);
    QByteArray entries;
    QByteArray data;
    auto u16 = [](QByteArray& to, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        to.append(b, 2);
    };
    auto u32 = [](QByteArray& to, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        to.append(b, 4);
    };
    u16(entries, quint16(tags.size()));
    for (const auto& [tag, text] : tags) {
        const QByteArray value = text + '\0';
        u16(entries, tag);
        u16(entries, 2);
        u32(entries, quint32(value.size()));
        u32(entries, dataStart + quint32(data.size()));
        data += value;
        if (data.size() % 2)
            data += '\0';
    }
    u32(entries, 0);
    tiff += entries + data;
    const QByteArray block = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    char length[2];
    qToBigEndian(quint16(block.size() + 2), length);
    segment.append(length, 2);
    segment += block;
    QByteArray jpeg = JpegBytes();
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool SetFileTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// No language for the length of a test: texts come back as written.
class TNoLanguage {
public:
    TNoLanguage() {
        FSaved = SetLanguageLoader([](std::unique_ptr<TLanguage>&, QString&) {});
        FreeTranslateManager();
    }
    ~TNoLanguage() {
        FreeTranslateManager();
        SetLanguageLoader(FSaved);
    }
    TNoLanguage(const TNoLanguage&) = delete;
    TNoLanguage& operator=(const TNoLanguage&) = delete;

private:
    TLanguageLoader FSaved;
};

} // namespace ImportTest
