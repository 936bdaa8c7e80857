#pragma once
// The layout rules of the hover preview: its size, its place beside the cursor, the size its picture
// shows at, the marks drawn on the picture and its title. Pure functions: safe on any thread.

#include "uMediaItem.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

constexpr int HintMaxPictureSize = 400;
constexpr int HintMinWidth = 100;
// Client width: the picture's width + 12, at least 100.
int HintClientWidth(int pictureWidth);
// Client height: the picture's height, the title, two text lines and the margins.
int HintClientHeight(int pictureHeight, int titleHeight, int lineHeight);
// The window's top-left for a client of `size` at the cursor point: below and right of it, above or
// left when it would leave the screen; a place above or left of the owner's monitor moves 100 pixels
// inside it. `ownerMonitor` is empty when the owner is gone.
QPoint HintWindowPosition(const QPoint& cursor, const QSize& size, const QRect& screen,
                          const QRect& ownerMonitor);
// The size the picture shows at: an animated picture turned by 90 or 270 degrees swaps its sides, a
// still one shrinks into 400 x 400.
QSize HintPictureSize(int width, int height, bool animated, int rotation);

// One mark of the picture: a program icon at (X, Y), grey or not.
struct THintMark {
    int IconIndex = 0;
    int X = 0;
    int Y = 0;
    bool Grey = false;
    friend bool operator==(const THintMark&, const THintMark&) = default;
};
// The marks of a picture width x height: none below 80 x 60; else from the right edge leftwards,
// 20 pixels apart: private, rotation, rating (grey when read from the file), encrypted.
std::vector<THintMark> HintMarks(int width, int height, const TMediaItem& item);
// The comment; else a stored thumbnail's name; else the file name part of the name or the path.
QString HintTitle(const TMediaItem& item);
