#pragma once
// Shortcuts: what a link file leads to. A shortcut here is a symbolic link or a link desktop entry
// (Type=Link with a file: URL); anything else leads nowhere. Reading blocks on the file system; safe from
// any thread, as each object reads only its own file.

#include "uExceptions.h"

#include <QString>

// Raised when the system's link objects cannot be obtained. Reading links needs no such objects here,
// so nothing raises it; callers may still catch it.
class EKQRNShortCutError : public Exception {
public:
    using Exception::Exception;
};

class TShortCut {
public:
    // A shortcut that leads nowhere.
    TShortCut() = default;
    // Reads the link file at once; an unreadable file or one that is no link leads nowhere.
    explicit TShortCut(const QString& linkFile);

    // Where the link leads: for a symbolic link the absolute path with every link on the way resolved,
    // for a link desktop entry the local path its URL names (not checked for existence). "" for anything
    // else, a dangling link included.
    QString GetPath() const { return FPath; }

private:
    QString FPath;
};

// TShortCut(linkFile).GetPath().
QString ResolveShortcut(const QString& linkFile);
