/*
 * Crosses the folders with the desktop names to list candidate paths, without checking that they
 * exist.
 */
#include "uMimeAppsList.h"

QStringList MimeAppsLookupFiles(const TDesktopFolders& folders) {
    static const QString name = QStringLiteral("mimeapps.list");
    QStringList places{folders.ConfigHome};
    places << folders.ConfigDirs << folders.ApplicationsFolder();
    for (const QString& dataDir : folders.DataDirs)
        places << dataDir + QStringLiteral("/applications");
    QStringList files;
    for (const QString& place : places) {
        // "/etc/xdg" with desktop "kde" gives "/etc/xdg/kde-mimeapps.list", then
        // "/etc/xdg/mimeapps.list".
        for (const QString& desktop : folders.DesktopNames)
            files << place + u'/' + desktop + u'-' + name;
        files << place + u'/' + name;
    }
    return files;
}
