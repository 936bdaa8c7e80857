#pragma once
// The two watermarks the batch converter stamps onto pictures: a picture placed in a box given in percent
// of the image, and a text repeated over a grid of cells, turned along the cells' diagonal. No state;
// safe on any thread for distinct pictures (QPainter draws text on a QImage on any thread).

#include "uColor.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

// The picture made 24-bit; the watermark placed in the box between the two corners (percent of the
// image, each coordinate clamped to 0..100, in either order): filling it, or fitted into it keeping its
// proportions (enlarging or shrinking) and aligned by where the box lies. Drawn with `opacity`, a 32-bit
// watermark with its alpha scaled by it. An empty box or watermark draws nothing.
void DrawWatermarkImage(QImage& image, const QImage& watermark, QPoint firstCorner, QPoint secondCorner,
                        bool keepProportions, uint8_t opacity);

// Optional hooks for the font work, each given the white mask the text is drawn on in black (Format_RGB32):
// GetFont may change the font description before the sizes are set, SetFont learns the final font, and
// DrawText, when given, draws the text into a cell's rectangle instead of the default drawing.
struct TWatermarkTextCallbacks {
    std::function<void(QImage& mask, QFont& font)> GetFont;
    std::function<void(QImage& mask, const QFont& font, const QString& text)> SetFont;
    std::function<void(QImage& mask, const QRect& rect, const QString& text)> DrawText;
};

// A picture that is not 32-bit is made 24-bit. The text, in a black-weight font of face `fontName` sized
// to the cells, is drawn bottom-aligned into each of columns x rows cells, turned counter-clockwise by
// `angle` tenths of a degree (-1: along the cell's diagonal); then the colour is mixed in where the mask
// is dark, by up to `opacity`, and a 32-bit picture's alpha rises by the same amount. Empty text, fewer
// than one column or row, or opacity 0 leave the picture unchanged.
void DrawWatermarkText(QImage& image, int columns, int rows, const QString& text, int angle, TColor color,
                       uint8_t opacity, const QString& fontName,
                       const TWatermarkTextCallbacks& callbacks = {});
