#pragma once
// The uninstaller's pictures, drawn here: "Image" beside the main window's page and "PROGRESS", the
// progress window's translucent picture, and the rule that turns it grey. Pure; any thread.

#include <QImage>

// 185 x 161, opaque.
QImage SetupImagePicture();
// 496 x 131, ARGB32 with per-pixel alpha.
QImage ProgressPicture();

// A copy of the picture with columns 0 .. w - 1 (uninstall mode) or w .. width - 1 (otherwise) grey,
// w = width x level div 255: red, green and blue all (77 red + 151 green + 28 blue) shr 8, alpha kept.
// Levels outside 0..255 are taken as the nearest end.
QImage GrayProgressPicture(const QImage& picture, int level, bool uninstallMode);
