#pragma once
// Paths as the system calls take them.

#include <QByteArray>
#include <QString>

#include <cerrno>

// The path in UTF-8. A NUL inside the text would cut the name short and reach another file, so such a
// path, like an empty one, names nothing: false, with errno EINVAL.
inline bool ToNativePath(const QString& path, QByteArray& native) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        errno = EINVAL;
        return false;
    }
    native = path.toUtf8();
    return true;
}
