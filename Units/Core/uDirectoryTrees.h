#pragma once
// Making and removing whole folder trees without asking anyone. Each call blocks its thread and may run
// on any thread. Removal never follows a symbolic link (the link goes, its target stays) and never
// enters another file system mounted inside the tree.

#include <QString>

// True for paths whose tree must never be removed: an empty or relative path, the root folder, the home
// folder and every folder above it, and the root of any mount. Links are followed, so no detour through
// a link or ".." reaches them.
bool IsFolderProtected(const QString& path);

// Makes the absolute folder `path` with every missing folder above it. True when it exists afterwards;
// false for a relative path or when a file stands in the way.
bool CreateDirectoryTree(const QString& path);

// Removes the folder with everything in it. True when it is gone (or was never there); false when it is
// protected or something in it could not be removed.
bool DeleteDirectoryTree(const QString& folder);

// Removes, anywhere below `folder`, the files whose extension is in `mask` ("|JPG|PNG|"; "||" for every
// file), then every folder left empty, `folder` included. False when `folder` is protected or a matching
// file could not be removed.
bool DeleteFilesByExtensions(const QString& folder, const QString& mask);
