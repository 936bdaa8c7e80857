#pragma once
// Files on the clipboard for the desktop's file managers to paste: the URI list, with GNOME's and KDE's
// marks telling a copy from a cut. GUI thread only.

#include <QStringList>

// Replaces the clipboard's contents with the absolute paths of `files`, marked as cut when `move`.
// Relative paths are dropped. False, and the clipboard untouched, when nothing is left, when the
// program has no GUI application or when called from another thread.
bool CopyFilesToClipboard(bool move, const QStringList& files);
