#pragma once
// The stored thumbnail of an encrypted file: its JPEG bytes sealed with the file's password, so the
// preview shows nothing without it. Any thread; blocks on the stream.

#include "uJPEGImage.h"

#include <QIODevice>
#include <QString>

// Writes the picture's JPEG bytes at the stream's position as a version-3 encrypted stream with the
// default cipher. Raises the stream's errors.
void EncryptGraphicImage(const TJPEGImage& image, const QString& password, QIODevice& dest);
