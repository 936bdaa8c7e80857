#pragma once
// Symbolic links as shortcuts: where a link leads. Blocks on the file system, never throws, safe from
// any thread.

#include <QString>

// Where the symbolic link at `path` finally leads: an absolute path with every link on the way resolved
// and no "." or ".." parts. Returns 0 with the path, or the system's error number: EINVAL when `path` is
// no symbolic link, ENOENT when it or anything it leads through is missing (a dangling link), ELOOP for
// links that lead round in a circle.
int PlatformSymbolicLinkTarget(const QString& path, QString& target);
