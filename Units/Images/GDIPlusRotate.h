#pragma once
// Lossless quarter and half turns of JPEG files and streams, for the batch converter. The coefficients
// are moved by libjpeg-turbo's transform (Platform/uJPEGTransform), every marker is kept. InitGDIPlus
// switches the facility on once per process, unless the program was started with "/SAFEMODE" or
// "/UNINSTALL" first: callers then turn by re-encoding. Any thread.

#include "uJPEGTransform.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

// The transformation values the callers pass (rotation code 1, 2, 3 map to them).
constexpr int EncoderValueTransformRotate90 = 13;
constexpr int EncoderValueTransformRotate180 = 14;
constexpr int EncoderValueTransformRotate270 = 15;

// Whether a program started with these parameters (parameter 0 the program) turns losslessly: not
// when the first one is "/SAFEMODE" or "/UNINSTALL" (any letter case).
bool LosslessTurnAllowed(const QStringList& params);
// Once per process, from the process's parameters, however many workers call it at the same time; cheap after
// that.
void InitGDIPlus();
// Whether InitGDIPlus switched the lossless turn on.
bool GDIPlusAvailable();

// The transformation value of a rotation code 1, 2 or 3; 0 for any other code.
int RotationToEncoderValue(int rotation);

// Turns the JPEG file into the target (which may be the source itself) by value 13, 14 or 15; any
// other value copies the file. The target is written once through a temporary beside it and replaced;
// on a failure it stays as it was. Raises Exception "Can't write to file %s!" (translated) with the
// target's name when reading, turning (also a turn that would crop) or writing fails.
void RotateGDIPlusJPEGFile(const QString& source, int transformValue, const QString& target);

// Turns the JPEG the source holds (read from its start) into the target at its position; any other
// value copies it. Done, or Imperfect/Failed with nothing written.
TJPEGTransformResult RotateGDIPlusJPEGStream(QIODevice& source, QIODevice& target, int transformValue);
// The same on bytes.
TJPEGTransformResult RotateGDIPlusJPEGBytes(const QByteArray& source, QByteArray& target, int transformValue);
