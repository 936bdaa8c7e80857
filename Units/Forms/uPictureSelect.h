#pragma once
// Picking a picture as a small image: the images of groups and persons, the icon of a collection.
// GUI thread for the routines that ask (the dialog); LoadPictureThumbnail on any thread.

#include <QImage>
#include <QString>

#include <memory>

class QWidget;
class TGraphic;

// The picture of the file fitted into width x height; null when it cannot be loaded. Asks for the
// password of an encrypted picture that no saved password opens.
QImage LoadPictureThumbnail(const QString& fileName, int width, int height);
// Asks for a picture file (all supported formats) and loads it fitted into width x height; null when
// cancelled or unreadable. Other parts call it PickPictureFile.
QImage SelectPictureThumbnail(int width, int height, QWidget* owner = nullptr);
// Asks for a picture file and makes a 48 x 48 JPEG of it, compressed at the quality, the holder's
// picture; the holder stays as it was when nothing was chosen. Other parts call it
// PickPictureToJPEG.
bool SelectPictureForImage(std::unique_ptr<TGraphic>& holder, int jpegQuality, QWidget* owner = nullptr);
