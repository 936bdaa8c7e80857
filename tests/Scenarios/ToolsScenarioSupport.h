#pragma once
// What the tools scenarios check beyond the shared support: a file's EXIF as another program reads it.
#include "CollectionSupport.h"

#include <QFile>
#include <QString>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace Scenario {

// The EXIF value by exiv2's key ("Exif.Image.Make"); empty when the file has none or cannot be read.
inline QString ExifValue(const QString& path, const char* key) {
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
#pragma GCC diagnostic pop
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? QString() : QString::fromStdString(it->toString()).trimmed();
    } catch (const Exiv2::Error&) {
        return QString();
    }
}

} // namespace Scenario
