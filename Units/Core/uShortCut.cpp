#include "uShortCut.h"

#include "uDesktopApplications.h"
#include "uLinks.h"
#include "uPlatformFiles.h"

#include <QHash>
#include <QUrl>
#include <cerrno>

namespace {

const QString TypeKey = QStringLiteral("Type");
const QString LinkType = QStringLiteral("Link");
const QString UrlKey = QStringLiteral("URL");

// A desktop entry is a few lines; anything bigger is some other file that merely carries the name.
constexpr qint64 MaxDesktopEntrySize = 64 * 1024;

// The local path of a file: URL; "" for any other URL, a file on another host or a relative path.
QString LocalPathOfUrl(const QString& text) {
    QUrl url(text);
    if (!url.isValid() || url.scheme() != u"file")
        return {};
    if (url.host().compare(u"localhost", Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    else if (!url.host().isEmpty())
        return {};
    const QString path = url.toLocalFile();
    // A decoded %00 would cut the name short and name another file.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return {};
    return path;
}

QString DesktopLinkTarget(const QString& fileName) {
    int error = 0;
    const std::unique_ptr<QFile> file = PlatformOpenFileForRead(fileName, error);
    if (!file || file->size() > MaxDesktopEntrySize)
        return {};
    const QByteArray content = file->read(MaxDesktopEntrySize + 1);
    if (content.size() > MaxDesktopEntrySize)
        return {};
    const std::optional<QHash<QString, QString>> keys = DesktopEntryKeys(content);
    if (!keys || keys->value(TypeKey) != LinkType)
        return {};
    return LocalPathOfUrl(keys->value(UrlKey));
}

} // namespace

TShortCut::TShortCut(const QString& linkFile) {
    QString target;
    const int error = PlatformSymbolicLinkTarget(linkFile, target);
    if (error == 0)
        FPath = target;
    else if (error == EINVAL)
        FPath = DesktopLinkTarget(linkFile);
}

QString ResolveShortcut(const QString& linkFile) {
    return TShortCut(linkFile).GetPath();
}
