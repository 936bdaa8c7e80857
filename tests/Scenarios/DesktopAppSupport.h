// Applications of the user's desktop for a scenario: scripts in the home's bin folder, and the desktop
// entries and defaults that make them the openers of a type.
#pragma once

#include "ScenarioSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Scenario {

inline void WriteTextFile(const QString& path, const QByteArray& bytes) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A shell script in the home's bin folder; its path.
inline QString WriteScript(const QString& name, const QString& command) {
    const QString path = HomePath(QStringLiteral("bin/") + name);
    WriteTextFile(path, (QStringLiteral("#!/bin/sh\n") + command + u'\n').toUtf8());
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A script that writes its arguments, one a line, into the marker.
inline QString WriteRecorder(const QString& name, const QString& marker) {
    return WriteScript(name, QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(marker));
}

// Makes the program the desktop's default opener of the types: a desktop entry named `name` that runs
// it with the files, in a terminal when `terminal`.
inline void SetDefaultOpener(const QString& name, const QString& program, const QStringList& types,
                             bool terminal = false) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    WriteTextFile(
        data + QStringLiteral("/applications/%1.desktop").arg(name),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %F\nTerminal=%3\n"
                       "MimeType=%4;\n")
            .arg(name, program, terminal ? QStringLiteral("true") : QStringLiteral("false"), types.join(u';'))
            .toUtf8());
    QString defaults = QStringLiteral("[Default Applications]\n");
    for (const QString& type : types)
        defaults += QStringLiteral("%1=%2.desktop;\n").arg(type, name);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    WriteTextFile(config + QStringLiteral("/mimeapps.list"), defaults.toUtf8());
}

} // namespace Scenario
