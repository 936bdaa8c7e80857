#include "uShortCut.h"

#include "uLinks.h"
#include "uPlatformFiles.h"

#include <QHash>
#include <QUrl>
#include <cerrno>

namespace {

const QString DesktopEntryGroup = QStringLiteral("Desktop Entry");
const QString TypeKey = QStringLiteral("Type");
const QString LinkType = QStringLiteral("Link");
const QString UrlKey = QStringLiteral("URL");

// A desktop entry is a few lines; anything bigger is some other file that merely carries the name.
constexpr qint64 MaxDesktopEntrySize = 64 * 1024;

// The escapes of a desktop entry's string values; an unknown one stays as written.
QString UnescapeDesktopString(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else
            result += QStringView(value).mid(i - 1, 2);
    }
    return result;
}

// The keys of the [Desktop Entry] group; localised keys ("URL[de]") keep their suffix, so they never
// stand in for the plain ones. A key written twice counts the first time.
QHash<QString, QString> DesktopEntryKeys(const QByteArray& content) {
    QHash<QString, QString> keys;
    bool inEntryGroup = false;
    const QStringList lines = QString::fromUtf8(content).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntryGroup = line.endsWith(u']') && line.sliced(1, line.size() - 2) == DesktopEntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntryGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, UnescapeDesktopString(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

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
    const QHash<QString, QString> keys = DesktopEntryKeys(content);
    if (keys.value(TypeKey) != LinkType)
        return {};
    return LocalPathOfUrl(keys.value(UrlKey));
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
