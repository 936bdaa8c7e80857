#pragma once
// Text of the editor: turned text, and text with a soft outline. Glyphs come from the system's fonts
// (FreeType), so only the geometry of the drawing is fixed; the outline's glow passes and its blend are
// pure routines over a given mask. Any thread, distinct pictures.

#include "uBitmapUtils.h"
#include "uColor.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

// Draws the text into `rect` of a frame turned by `angle` degrees (clockwise on the screen) about the
// origin, on top of the painter's own transform; transparent background, the painter's pen. `format`
// takes the DT_ flags (word break, centre, right ...) as DrawText32Bit does.
void DrawRotatedText(int originX, int originY, const QRect& rect, QPainter& painter, const QFont& font,
                     const QString& text, double angle, uint32_t format);

// The glow of a text mask (24 bits, the text darker than white): the text's pixels white on black, then
// `passes` rounds in which each inner pixel with lit neighbours gains s / (10 - n) per channel (s the
// neighbours' sum, n how many are lit; integer division), each round reading the last.
QImage OutlineGlow(const QImage& textMask, int passes);
// Mixes `color` into the target pixels inside `rect` by the glow's value of each channel (255 = the
// colour), the glow's (0, 0) at the rectangle's corner.
void BlendOutline(QImage& target, const QImage& glow, const QRect& rect, TColor color);

// Orientation 0..3: the text turned by 0, 90, 180 or 270 degrees inside `rect`, its outline
// `outlineSize` pixels of `outlineColor` glowing around it; the text itself in the font's colour.
void DrawTextWithOutline(QImage& target, const QString& text, const TFont& font, int outlineSize,
                         TColor outlineColor, const QRect& rect, int orientation, uint32_t format);
