#pragma once
// Lossless quarter and half turns of a JPEG through libjpeg-turbo's transform: the coefficients are
// moved, never decoded, and every marker (EXIF, comments, profiles) is copied as it stands. The result
// equals what `jpegtran -rotate 90|180|270 -perfect -copy all` writes. No state; any thread.

#include <QByteArray>

// The turns, clockwise.
enum class TJPEGTransformOp { jtRotate90, jtRotate180, jtRotate270 };

// Imperfect: the picture's size is not a whole number of MCU blocks along an edge the turn moves,
// so a lossless turn would have to crop it; nothing is written then.
enum class TJPEGTransformResult { Done, Imperfect, Failed };

// Whether the turn of these bytes can be lossless, read from the header alone: Done when it can,
// Imperfect when the size forbids it, Failed when the header cannot be read. Any thread.
TJPEGTransformResult CheckJPEGTransform(const QByteArray& bytes, TJPEGTransformOp op);

// Blocks for the length of the transform. `out` is set only on Done.
TJPEGTransformResult TransformJPEG(const QByteArray& bytes, TJPEGTransformOp op, QByteArray& out);

// Rotation codes 1, 2, 3 (90, 180, 270 clockwise) to their turns; false for any other code.
bool RotationToTransformOp(int rotation, TJPEGTransformOp& op);

// The quality (1-100) at whose standard tables libjpeg writes the luminance table the JPEG holds, or
// the nearest one for tables of its own; 0 when the bytes hold no table before the first scan. What a
// turn that must encode again keeps.
int JPEGQuality(const QByteArray& bytes);
