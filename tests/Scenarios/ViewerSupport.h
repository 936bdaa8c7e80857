#pragma once
// What a user checks of a picture file after the viewer or the editor wrote it, read as another program
// reads it: Qt's own decoder for the pixels, exiv2 for the metadata.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <string>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace Scenario {

// The stored size of the picture (its EXIF orientation not applied); empty when it does not decode.
inline QSize DecodedSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

// The EXIF tag's value as text ("Exif.Image.Make"); empty when the file or the tag is missing.
inline QString ExifTag(const QString& path, const char* key) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? QString() : QString::fromStdString(found->toString());
    } catch (const Exiv2::Error&) {
        return {};
    }
#pragma GCC diagnostic pop
}

} // namespace Scenario
