#pragma once
// The icon the desktop shows for a file, a folder or a file type: the icon theme's icon of its MIME
// type, else of the type's generic kind, else our own DIRECTORY or SIMPLEFILE. Icons are Format_ARGB32
// images exactly size x size (null for a size outside 1..256).
//
// Any thread, blocking: the MIME type is found on the calling thread, the icon is drawn on the GUI thread
// through RunInMainThread; null when the GUI thread refuses the call (closing, or waiting for workers).

#include <QImage>
#include <QString>

// For files of the extension ("jpg" or ".jpg"); no file is read.
QImage GetFileTypeIcon(const QString& extension, int size);
// For an existing file (its type found from its name and, where that is not enough, its contents) or
// folder; a path that does not exist is typed by its name. A desktop entry (".desktop") shows the icon
// its "Icon" key names, where that can be drawn.
QImage GetFileIcon(const QString& path, int size);
