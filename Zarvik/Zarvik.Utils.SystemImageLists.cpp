#include "Zarvik.Utils.SystemImageLists.h"

#include "uDesktopApplications.h"
#include "uIconUtils.h"
#include "uThreadBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include <optional>

namespace {

constexpr int MaxSystemIconSize = 256;
const QString FolderMimeType = QStringLiteral("inode/directory");
const QString FolderIconName = QStringLiteral("DIRECTORY");
const QString FileIconName = QStringLiteral("SIMPLEFILE");
const QString DesktopEntrySuffix = QStringLiteral(".desktop");

// GUI thread.
QImage PaintIcon(const QIcon& icon, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// GUI thread: the theme's icon of the type or of its generic kind, else ours.
QImage DrawTypeIcon(const QMimeType& type, const QString& fallback, int size) {
    QIcon icon;
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty())
            icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            break;
    }
    return icon.isNull() ? LoadIconFromResourceEx(fallback, size) : PaintIcon(icon, size);
}

// A desktop entry's own icon, as its "Icon" key names it: a picture file by its absolute path, or an
// icon of the theme by name; empty when the entry names none or cannot be read.
QString DesktopEntryIconName(const QString& path) {
    if (!path.endsWith(DesktopEntrySuffix, Qt::CaseInsensitive))
        return QString();
    const std::optional<TDesktopEntry> entry = ReadDesktopEntry(path);
    return entry ? entry->Icon : QString();
}

// GUI thread: the entry's named icon drawn at the size; null when there is none.
QImage DrawNamedIcon(const QString& name, int size) {
    const QIcon icon = QDir::isAbsolutePath(name) ? (QFileInfo(name).isFile() ? QIcon(name) : QIcon())
                                                  : QIcon::fromTheme(name);
    return icon.isNull() ? QImage() : PaintIcon(icon, size);
}

QImage TypeIcon(const QMimeType& type, const QString& fallback, int size) {
    if (size <= 0 || size > MaxSystemIconSize)
        return QImage();
    QImage icon;
    if (!RunInMainThread([&] { icon = DrawTypeIcon(type, fallback, size); }))
        return QImage();
    return icon;
}

} // namespace

QImage GetFileTypeIcon(const QString& extension, int size) {
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    const QMimeDatabase types;
    return TypeIcon(types.mimeTypeForFile(QLatin1Char('*') + ext, QMimeDatabase::MatchExtension),
                    FileIconName, size);
}

QImage GetFileIcon(const QString& path, int size) {
    const QMimeDatabase types;
    if (QFileInfo(path).isDir())
        return TypeIcon(types.mimeTypeForName(FolderMimeType), FolderIconName, size);
    if (const QString name = DesktopEntryIconName(path);
        !name.isEmpty() && size > 0 && size <= MaxSystemIconSize) {
        QImage icon;
        if (RunInMainThread([&] { icon = DrawNamedIcon(name, size); }) && !icon.isNull())
            return icon;
    }
    return TypeIcon(FileMimeType(path), FileIconName, size);
}
