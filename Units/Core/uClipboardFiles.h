#pragma once
// Files on the clipboard between us and the desktop's file managers: the URI list, with GNOME's and
// KDE's marks telling a copy from a cut. GUI thread only.

#include <QStringList>

// Replaces the clipboard's contents with the absolute paths of `files`, marked as cut when `move`.
// Relative paths are dropped. False, and the clipboard untouched, when nothing is left, when the
// program has no GUI application or when called from another thread.
bool CopyFilesToClipboard(bool move, const QStringList& files);

// The drop effects a file list on the clipboard carries.
constexpr int ClipboardDropEffectNone = 0;
constexpr int ClipboardDropEffectCopy = 1;
constexpr int ClipboardDropEffectMove = 2; // the files were cut

// The local files on the clipboard, last to first, and their drop effect: Move when GNOME's or KDE's
// cut mark says so, else Copy. URLs other than local "file:" ones are left out; without any file the
// list is empty and the effect None. Empty too when called from another thread or without a GUI
// application.
void GetClipboardFileList(int& dropEffect, QStringList& files);
