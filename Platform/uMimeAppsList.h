#pragma once
// The desktop's "mimeapps.list" files (and the same-shaped "mimeinfo.cache"): groups of MIME types
// with ";"-separated desktop-entry ids, and the order in which the desktop looks them up. Lines are
// kept as bytes, so whatever an edit does not touch is written back unchanged. Plain values; no I/O.

#include "uDesktopAssociations.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

inline const QString MimeAppsDefaultGroup = QStringLiteral("Default Applications");
inline const QString MimeAppsAddedGroup = QStringLiteral("Added Associations");
inline const QString MimeAppsRemovedGroup = QStringLiteral("Removed Associations");
inline const QString MimeCacheGroup = QStringLiteral("MIME Cache");

// The "mimeapps.list" files in the desktop's lookup order: config folders first, desktop-specific
// files before the generic one in each folder, then the data folders' applications folders.
QStringList MimeAppsLookupFiles(const TDesktopFolders& folders);

// One list file as read.
class TMimeAppsFile {
public:
    static TMimeAppsFile FromBytes(const QByteArray& bytes) {
        TMimeAppsFile file;
        QList<QByteArray> lines = bytes.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        file.FLines = std::move(lines);
        return file;
    }

    QByteArray Bytes() const {
        QByteArray bytes;
        for (const QByteArray& line : FLines)
            bytes += line + '\n';
        return bytes;
    }

    QStringList Ids(const QString& group, const QString& mimeType) const {
        QString current;
        for (const QByteArray& line : FLines) {
            QString key;
            QString value;
            if (ParseLine(line, current, key, value) && current == group && key == mimeType)
                return SplitIds(value);
        }
        return {};
    }

    // Whether any group names an id the predicate picks.
    bool NamesAnyId(const std::function<bool(const QString&)>& picks) const {
        QString current;
        for (const QByteArray& line : FLines) {
            QString key;
            QString value;
            if (ParseLine(line, current, key, value))
                for (const QString& id : SplitIds(value))
                    if (picks(id))
                        return true;
        }
        return false;
    }

    // Replaces the type's line of the group (later duplicates go); an empty list removes it.
    void SetIds(const QString& group, const QString& mimeType, const QStringList& ids) {
        const QByteArray newLine = (mimeType + u'=' + ids.join(u';') + u';').toUtf8();
        QString current;
        qsizetype headerLine = -1;
        bool replaced = false;
        for (qsizetype i = 0; i < FLines.size();) {
            QString key;
            QString value;
            const bool isKey = ParseLine(FLines[i], current, key, value);
            if (!isKey && current == group && headerLine < 0 && IsHeader(FLines[i]))
                headerLine = i;
            if (isKey && current == group && key == mimeType) {
                if (!replaced && !ids.isEmpty()) {
                    FLines[i] = newLine;
                    replaced = true;
                    ++i;
                } else {
                    FLines.removeAt(i);
                    replaced = true;
                }
                continue;
            }
            ++i;
        }
        if (replaced || ids.isEmpty())
            return;
        if (headerLine >= 0) {
            FLines.insert(headerLine + 1, newLine);
            return;
        }
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines.append(QByteArray());
        FLines.append(('[' + group + ']').toUtf8());
        FLines.append(newLine);
    }

private:
    static bool IsHeader(const QByteArray& line) {
        const QByteArray text = line.trimmed();
        return text.startsWith('[') && text.endsWith(']');
    }

    // Follows the group headers in `group`; true for a "key=value" line.
    static bool ParseLine(const QByteArray& line, QString& group, QString& key, QString& value) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            return false;
        if (IsHeader(text)) {
            group = QString::fromUtf8(text.mid(1, text.size() - 2));
            return false;
        }
        const qsizetype equals = text.indexOf('=');
        if (equals <= 0)
            return false;
        key = QString::fromUtf8(text.left(equals).trimmed());
        value = QString::fromUtf8(text.mid(equals + 1).trimmed());
        return true;
    }

    static QStringList SplitIds(const QString& value) {
        QStringList ids;
        for (const QString& part : value.split(u';', Qt::SkipEmptyParts)) {
            const QString id = part.trimmed();
            if (!id.isEmpty())
                ids << id;
        }
        return ids;
    }

    QList<QByteArray> FLines;
};
