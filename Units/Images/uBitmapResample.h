#pragma once
// Resizing bitmaps: the one dispatcher every thumbnail and preview goes through, and the methods it
// chooses from, which the viewer, printing and the image editor also call directly. Pictures are 24-bit
// (Format_BGR888) or 32-bit (Format_ARGB32, straight alpha); unless a routine says otherwise, it keeps 32
// bits only when both pictures are 32-bit and otherwise turns both into 24-bit ones (alpha is then resampled
// like a colour). A null picture counts as one of size 0 and as not 32-bit: to keep alpha, pass a 32-bit
// Dest of any size. Sources shared with another QImage are copied once when their rows are taken. No state;
// safe on any thread for distinct pictures.

#include <QImage>
#include <QRect>

#include <functional>

// The editor's progress: percent done; setting cancel stops the routine at once, leaving the rows drawn so
// far. Called after rows 0, 50, 100, ... of the destination.
using TResizeProgress = std::function<void(int percent, bool& cancel)>;

// What DoResize runs for these sizes; None when a side is 0 or less.
enum class TResizeMethod { None, StretchInterpolate, QuickReduce, StretchBilinear, SmoothResize };
TResizeMethod ChooseResizeMethod(int newWidth, int newHeight, int sourceWidth, int sourceHeight);

// Dest receives Source at newWidth x newHeight, by the method ChooseResizeMethod names. When enlarging, a
// Dest that is already larger keeps its size (the result is at its top left).
void DoResize(int newWidth, int newHeight, QImage& source, QImage& dest);

// Bilinear enlargement of sourceRect of Source into (x, y, width, height) of Dest, 10-bit weights. Dest
// grows to hold the rectangle; nothing is drawn when the rectangle is smaller than sourceRect both ways.
void StretchInterpolate(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                        QImage& dest);
// The same in real numbers, 24-bit only, with progress. Exception when the sizes overflow.
void StretchInterpolateProgress(int x, int y, int width, int height, const QRect& sourceRect, QImage& source,
                                QImage& dest, const TResizeProgress& progress = {});

// Box average for strong reductions; neighbouring boxes share a source column (row).
void QuickReduce(int width, int height, QImage& source, QImage& dest);
// Box average with real-valued box edges; enlarging leaves pixels with an empty box unwritten.
void SmoothResize(int width, int height, QImage& source, QImage& dest);
// QuickReduce for reductions by 8 and more, otherwise SmoothResize.
void SmoothResizeOrReduce(int width, int height, QImage& source, QImage& dest);

// The image editor's three methods, in the order of its list.
// Bilinear in 16.16 fixed point ("Smooth resizing").
void StretchBilinear(int width, int height, QImage& source, QImage& dest,
                     const TResizeProgress& progress = {});
// 24-bit box average with rounded box edges ("Base resizing").
void BaseResize(int width, int height, QImage& source, QImage& dest, const TResizeProgress& progress = {});
// 24-bit box reduction and a sharpening pass ("Resizing with sharpness"); never enlarges. Exception when
// the sizes overflow.
void SharpResize(int width, int height, QImage& source, QImage& dest, const TResizeProgress& progress = {});

// 24-bit box average of the whole Source into (x, y, width, height) of Dest; Dest grows to hold it.
void StretchFastAt(int x, int y, int width, int height, QImage& source, QImage& dest);
