#pragma once
// Small routines of the desktop shell that windows use: clipboard text and files, the desktop
// wallpaper, the icon chooser, the file manager's properties sheet, type icons and window styles.
// GUI thread.

#include "uDesktopShell.h"

#include <QImage>
#include <QString>

#include <memory>

class QWidget;
class IChangeIconDialog;

// The window's close button goes (the window manager's close command with it): only the program
// closes the window then.
void DisableWindowCloseButton(QWidget& window);

// Replaces the clipboard's contents by the text; nothing without a GUI application.
void CopyTextToClipboard(const QString& text);
// Whether the clipboard holds at least one file.
bool ClipboardHasFiles();

// The wallpaper styles the item menu offers, by the numbers the rest of the program uses.
constexpr int WallpaperStyleCenter = 0;
constexpr int WallpaperStyleTile = 1;
constexpr int WallpaperStyleStretch = 2;
// Whether this desktop lets us set the wallpaper is CanSetDesktopWallpaper (uDesktopShell.h); menus
// hide the command when not.
// The picture becomes the desktop wallpaper in the style; false when the desktop refused.
bool SetDesktopWallpaper(const QString& fileName, int style);

// Blocking: lets the user pick an icon file for a location "file,index" (a location without ","
// is read as an index with no file); the index is kept. True, and the location changed, on OK.
bool ChangeIconDialog(QWidget* owner, QString& location);
bool ChangeIconDialogW(QWidget* owner, QString& fileName, int& index);
// The icon question of the editors; start-up installs it behind SetChangeIconDialog.
std::shared_ptr<IChangeIconDialog> CreateChangeIconDialog();

// Asks the file manager for the file's properties sheet; logged when none answers.
void ShowFileProperties(const QString& fileName);
// The icon of the file's type, 32 pixels; null when there is none.
QImage ExtractAssociatedIconSafe(const QString& path);
// A small tool window kept above the others.
void SetToolWindowStyle(QWidget& window);
