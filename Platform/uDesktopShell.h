#pragma once
// What the desktop shell does for us beyond applications: the desktop wallpaper (GNOME-family desktops,
// through "gsettings" with an argument list) and the file manager's properties sheet (the
// org.freedesktop.FileManager1 service on the session bus). Calls block until the tool or the bus
// answers. Any thread.

#include <QString>
#include <QStringList>

// How the picture fills the desktop.
enum class TWallpaperStyle { Center = 0, Tile = 1, Stretch = 2 };

// The "picture-options" value of the style.
QString WallpaperOptionName(TWallpaperStyle style);
// Whether this desktop lets us set the wallpaper: a GNOME-family desktop with "gsettings" on PATH.
bool CanSetDesktopWallpaper();
// Sets the picture (light and dark) and its style; false, logged, when a "gsettings" run failed.
bool SetDesktopWallpaperFile(const QString& fileName, TWallpaperStyle style);

// Asks the file manager to show the properties of the files; false, logged, when none answered.
bool ShowItemProperties(const QStringList& files);
