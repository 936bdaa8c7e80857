/*
 * Derives the format and final name of a save from the name's last extension, compared in upper
 * case. The three target functions differ in how they treat an extension they do not know:
 * ForcedSaveTarget replaces it, DialogSaveTarget adds another after it, and InPlaceSaveTarget
 * gives nothing. ChangedOnDisk separately compares two stamps of a file.
 */
#include "uEditorSaveRules.h"

#include <QFileInfo>

namespace {

// Only the part after the last dot counts: "a.b.png" gives "PNG", and a name without a dot gives
// an empty text.
QString UpperExtension(const QString& fileName) {
    return QFileInfo(fileName).suffix().toUpper();
}

// The format whose own extension the name ends with (".jpe" is not one: a JPEG gets ".jpg").
std::optional<TEditorSaveFormat> FormatOfExtension(const QString& fileName) {
    const QString ext = UpperExtension(fileName);
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return TEditorSaveFormat::Jpeg;
    if (ext == QLatin1String("GIF"))
        return TEditorSaveFormat::Gif;
    if (ext == QLatin1String("BMP"))
        return TEditorSaveFormat::Bmp;
    if (ext == QLatin1String("PNG"))
        return TEditorSaveFormat::Png;
    if (ext == QLatin1String("TIFF") || ext == QLatin1String("TIF"))
        return TEditorSaveFormat::Tiff;
    return std::nullopt;
}

} // namespace

// "photo.webp" and "photo" both become "photo.jpg". "photo.jpe" is taken as JPEG here but is not
// an extension WithFormatExtension accepts, so it ends as "photo.jpe.jpg".
TEditorSaveTarget ForcedSaveTarget(const QString& fileName) {
    const QString ext = UpperExtension(fileName);
    TEditorSaveTarget target;
    target.FileName = fileName;
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG") || ext == QLatin1String("JPE"))
        target.Format = TEditorSaveFormat::Jpeg;
    else if (ext == QLatin1String("GIF"))
        target.Format = TEditorSaveFormat::Gif;
    else if (ext == QLatin1String("BMP"))
        target.Format = TEditorSaveFormat::Bmp;
    else if (ext == QLatin1String("PNG"))
        target.Format = TEditorSaveFormat::Png;
    else if (ext == QLatin1String("TIFF") || ext == QLatin1String("TIF"))
        target.Format = TEditorSaveFormat::Tiff;
    else {
        const QString suffix = QFileInfo(fileName).suffix();
        // The extra 1 removes the dot: "photo.webp" has 10 characters, less 4 and 1 leaves
        // "photo".
        target.FileName = (suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1)) +
                          QStringLiteral(".jpg");
    }
    target.FileName = WithFormatExtension(target.FileName, target.Format);
    return target;
}

TEditorSaveTarget DialogSaveTarget(const QString& fileName, int filterIndex) {
    TEditorSaveTarget target;
    // The typed extension wins: "a.png" with filter 1 stays "a.png" and is a PNG. Otherwise the
    // filter decides: "a.webp" with filter 4 becomes "a.webp.png". The range test keeps the cast
    // within the enum's values 1 to 5; an index outside it leaves the default, JPEG.
    if (const std::optional<TEditorSaveFormat> typed = FormatOfExtension(fileName))
        target.Format = *typed;
    else if (filterIndex >= 1 && filterIndex <= 5)
        target.Format = static_cast<TEditorSaveFormat>(filterIndex);
    target.FileName = WithFormatExtension(fileName, target.Format);
    return target;
}

// The name comes back unchanged, so the save hits the same file; "a.jpe" gives nothing, as its
// name would have to change.
std::optional<TEditorSaveTarget> InPlaceSaveTarget(const QString& fileName) {
    const std::optional<TEditorSaveFormat> format =
        fileName.isEmpty() ? std::nullopt : FormatOfExtension(fileName);
    if (!format)
        return std::nullopt;
    return TEditorSaveTarget{*format, fileName};
}

// The name's own spelling is kept: "A.JPG" and "a.jpeg" stay as they are for JPEG, and "a.tiff"
// for TIFF.
QString WithFormatExtension(const QString& fileName, TEditorSaveFormat format) {
    const QString ext = UpperExtension(fileName);
    switch (format) {
    case TEditorSaveFormat::Jpeg:
        return ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")
                   ? fileName
                   : fileName + QStringLiteral(".jpg");
    case TEditorSaveFormat::Gif:
        return ext == QLatin1String("GIF") ? fileName : fileName + QStringLiteral(".gif");
    case TEditorSaveFormat::Bmp:
        return ext == QLatin1String("BMP") ? fileName : fileName + QStringLiteral(".bmp");
    case TEditorSaveFormat::Png:
        return ext == QLatin1String("PNG") ? fileName : fileName + QStringLiteral(".png");
    case TEditorSaveFormat::Tiff:
        return ext == QLatin1String("TIFF") || ext == QLatin1String("TIF")
                   ? fileName
                   : fileName + QStringLiteral(".tif");
    }
    return fileName;
}

bool ChangedOnDisk(const TDiskStamp& then, const TDiskStamp& now) {
    if (!then.Exists || !now.Exists)
        return false;
    // Either difference is enough: a rewrite to the same length still shows in the time.
    return then.Size != now.Size || then.Modified != now.Modified;
}
