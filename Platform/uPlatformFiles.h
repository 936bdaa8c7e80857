#pragma once
// File operations of the platform layer. Paths are exact (letter case kept) and stored on disk as UTF-8.
// Each call reports success as its result and never throws.

#include <QString>

// True when `path` names a regular file; a symbolic link counts as what it points to.
bool PlatformFileExists(const QString& path);
// Deletes the file; of a symbolic link, the link itself. False for a folder.
bool PlatformDeleteFile(const QString& path);
// Removes the folder only when it is empty.
bool PlatformRemoveEmptyDirectory(const QString& path);
