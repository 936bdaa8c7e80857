#include "Zarvik.Utils.SystemImageLists.h"

#include "uIconUtils.h"
#include "uThreadBridge.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

namespace {

constexpr int MaxSystemIconSize = 256;
const QString FolderMimeType = QStringLiteral("inode/directory");
const QString FolderIconName = QStringLiteral("DIRECTORY");
const QString FileIconName = QStringLiteral("SIMPLEFILE");

// GUI thread: the theme's icon of the type or of its generic kind, else ours.
QImage DrawTypeIcon(const QMimeType& type, const QString& fallback, int size) {
    QIcon icon;
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty())
            icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            break;
    }
    if (icon.isNull())
        return LoadIconFromResourceEx(fallback, size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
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
    return TypeIcon(types.mimeTypeForFile(path), FileIconName, size);
}
