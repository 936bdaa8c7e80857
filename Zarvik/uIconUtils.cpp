#include "uIconUtils.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <climits>
#include <cstdlib>

namespace {

// StrToIntDef's answer for a text that is no number: an index of this value marks a failed conversion.
constexpr int FailedIndex = INT_MAX;
constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 16;
// Larger program icons are refused rather than allocated.
constexpr int MaxResourceIconSize = 1024;

struct TIconLocation {
    QString File;
    int Index = 0;
};

TIconLocation SplitLocation(const QString& location, int invalidIndex) {
    const qsizetype comma = location.lastIndexOf(QLatin1Char(','));
    if (comma <= 0)
        return {location, 0};
    bool ok = false;
    const int index = location.mid(comma + 1).toInt(&ok, 10);
    return {location.left(comma), ok ? index : invalidIndex};
}

// With its dot, lower-cased; from the last dot after the last folder separator.
QString LowerExtension(const QString& file) {
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator =
        std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
    return dot > separator ? file.mid(dot).toLower() : QString();
}

// Names of our icon resources are capitals, digits and underscores; nothing else reaches a resource path.
bool IsIconName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    return pattern.match(name).hasMatch();
}

QString PngPath(const QString& name, int size) {
    return QStringLiteral(":/Icons/%1_%2.png").arg(name).arg(size);
}

QString SvgPath(const QString& name) {
    return QStringLiteral(":/Icons/%1.svg").arg(name);
}

bool ValidRequest(const QString& name, int size) {
    return IsIconName(name) && size > 0 && size <= MaxResourceIconSize;
}

// The drawing of that size when there is one, else the SVG; what is decoded and what the key covers.
// Resource names are matched whatever their case ("Persons" is PERSONS): the files are named in capitals.
QString ResourcePath(const QString& name, int size) {
    const QString capitals = name.toUpper();
    const QString png = PngPath(capitals, size);
    return QImageReader(png, "png").size() == QSize(size, size) ? png : SvgPath(capitals);
}

} // namespace

bool IsValidIconLocation(const QString& location) {
    const TIconLocation parts = SplitLocation(location, FailedIndex);
    if (parts.Index == FailedIndex)
        return false;
    static const QStringList extensions = {QStringLiteral(".ico"), QStringLiteral(".dll"),
                                           QStringLiteral(".exe"), QStringLiteral(".ocx"),
                                           QStringLiteral(".scr")};
    return extensions.contains(LowerExtension(parts.File));
}

int SnapIconSize(int size) {
    if (size >= 48)
        return 48;
    if (size >= 32)
        return 32;
    if (size >= 16)
        return 16;
    return size;
}

QImage LoadIconFromLocation(const QString& location, bool large) {
    const TIconLocation parts = SplitLocation(location, 0);
    // An icon file holds one icon, in several pictures.
    if (parts.Index != 0 || LowerExtension(parts.File) != QLatin1String(".ico"))
        return QImage();
    QImageReader reader(parts.File, "ico");
    const int wanted = large ? LargeIconSize : SmallIconSize;
    QImage best;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        const QImage picture = reader.read();
        if (picture.isNull())
            continue;
        if (best.isNull() || std::abs(picture.width() - wanted) < std::abs(best.width() - wanted))
            best = picture;
    }
    return best.isNull() ? QImage() : best.convertToFormat(QImage::Format_ARGB32);
}

QImage LoadIconFromResourceEx(const QString& name, int size, int /*bitCount*/) {
    if (!ValidRequest(name, size))
        return QImage();
    const QString path = ResourcePath(name, size);
    if (path.endsWith(QLatin1String(".png")))
        return QImage(path, "png").convertToFormat(QImage::Format_ARGB32);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QImage();
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

QByteArray IconResourceData(const QString& name, int size) {
    if (!ValidRequest(name, size))
        return QByteArray();
    QFile file(ResourcePath(name, size));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage FitIconImage(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0)
        return QImage();
    if (image.width() == width && image.height() == height)
        return image.convertToFormat(QImage::Format_ARGB32);
    QImage icon(width, height, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    const QImage scaled = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&icon);
    painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}
