#pragma once
// "Use current image" of the person and group dialogs. GUI thread only.

#include <QImage>

// Blocking: the file the first window that can name its current image shows, opened modally in the
// image editor; the picture the editor gives back, fitted into maxWidth x maxHeight. Null when no
// window names an image, no editor is installed or the user leaves the editor without taking it.
QImage CurrentImagePicture(int maxWidth, int maxHeight);
