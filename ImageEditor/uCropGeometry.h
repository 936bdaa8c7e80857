#pragma once
// The crop tool's rules, apart from its controls: the width-to-height ratio, the list's "a/b" items,
// the typed frame sizes, the new frame and the edge drags under kept proportions, the frame applied to
// the picture, and the frame drawn into the view buffer. rnd rounds to nearest, halves to even. Pure;
// any thread.

#include "uEditorTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// width / height; 1 for a height of 0.
double CropRatio(int proportionWidth, int proportionHeight);
// The decimal value of an edit; `fallback` when it is not a number.
int CropEditNumber(const QString& text, int fallback);
// "a/b": a goes into the proportion height, b into the width; false for another text.
bool CropRatioItem(const QString& item, int& proportionHeight, int& proportionWidth);

// The frame normalised and kept in the picture: first the smaller corner (not below 0), second the
// larger (not beyond the size).
void CropNormalizeFrame(QPoint& first, QPoint& second, QSize picture);
// A typed width or height (after CropNormalizeFrame): the new second corner; with kept proportions a
// zero change leaves it as it is.
QPoint CropWidthTyped(QPoint first, QPoint second, int width, bool keep, double ratio, QSize picture);
QPoint CropHeightTyped(QPoint first, QPoint second, int height, bool keep, double ratio, QSize picture);
// A new frame drawn from `first` to the mouse point (already in the picture): the second corner; with
// kept proportions the leading side follows the mouse and the other is derived, and nothing changes
// (`current` is kept) while either side is 0.
QPoint CropNewFrameCorner(QPoint first, QPoint current, QPoint mouse, bool keep, double ratio, QSize picture);
// The dragged edges of the state's frame moved to the mouse point under kept proportions (the six
// edge rules, each applied in turn when its flags hold).
void CropDragEdgesKept(TRectToolState& state, QPoint mouse, double ratio, QSize picture);

// The frame applied: normalised and cut to the picture.
QRect CropApplyRect(QPoint first, QPoint second, QSize picture);

// The frame in the 24-bit view buffer (rectangle in buffer coordinates, any corner order): outside it
// every channel is divided by 3, its edge lines are dashed (divided by 5 or inverted), and a centre
// cross is inverted.
void DrawFrame(QImage& buffer, QRect frame);
