#pragma once
// Video thumbnails in a film-strip frame, so that videos look different from photos in every list:
// the desktop's thumbnail of a video file (one decoded frame) and the frame drawn around a picture.
// Safe from any thread; only loading the shared film-strip picture takes the unit's lock. Extracting
// blocks on reading and decoding the file: not for the GUI thread.

#include <QImage>
#include <QSize>
#include <QString>

// The thumbnail fills this part of its frame's width and height.
constexpr double FilmStripPictureWidth = 0.98;
constexpr double FilmStripPictureHeight = 0.76;

// The frame around a width x height picture: width / 0.98 x height / 0.76, each rounded, ties to even.
QSize FilmStripFrameSize(int width, int height);

// The video's thumbnail kept in proportion inside width x height, 24-bit; null when there is none
// (the reason goes to the log).
QImage ExtractShellThumbnail(const QString& path, int width, int height);
// Draws the film strip stretched to width x height at (0, 0); the target becomes 32-bit and grows to
// at least that size. Nothing is drawn when the film-strip picture is not available.
void DrawFilmStrip(QImage& target, int width, int height);
// Replaces a non-empty picture by a 32-bit one holding it opaque and centred in its film-strip frame;
// an empty picture is left as it is.
void AddFilmStripFrame(QImage& bitmap);
// The video's thumbnail fitted into size * 0.98 x size * 0.76 and framed, into `target`; false, and the
// target untouched, when there is no thumbnail.
bool ExtractVideoThumbnail(const QString& path, int size, QImage& target);
