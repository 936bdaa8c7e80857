#pragma once
// A video file's thumbnail, as the desktop's file managers make it: one frame decoded by
// libffmpegthumbnailer. Safe from any thread (each call makes its own thumbnailer); blocks while the
// file is read and decoded. Not for the GUI thread.

#include <QImage>
#include <QString>

// A 24-bit (Format_BGR888) frame that keeps the video's proportions inside width x height. Null when
// the path is not a regular file, the sizes are not positive or the file cannot be decoded; the
// decoder's error then goes to the platform log.
QImage ExtractVideoFrameThumbnail(const QString& path, int width, int height);
