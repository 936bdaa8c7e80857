// A picture chooser gallery file as the chooser reads it: the header, the icon and every picture block
// the grid shows, each decoded into its tile, and the gallery test that finds the files.

#include "FuzzSupport.h"

#include "GraphicSelectEx.h"

#include <QBuffer>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    QByteArray bytes = FuzzBytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TGalleryContents contents = ReadGallery(buffer, 25);
    QImage::fromData(contents.Icon, "ICO");
    for (const QByteArray& picture : contents.Pictures)
        GalleryTile(picture, 48, 48, 0x00FFFFFF, true);
    const QString path = FuzzHome() + QStringLiteral("/input.jpgc");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        IsGalleryFile(path);
    }
    return 0;
}
