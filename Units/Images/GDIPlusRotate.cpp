/*
 * Turns JPEG data at three levels: the byte version maps the value to a TJPEGTransformOp and calls
 * TransformJPEG, while the stream and file versions read everything, call the byte version and
 * write only after it succeeded. Separately, InitGDIPlus stores whether the start parameters
 * permit this, and GDIPlusAvailable reads the answer. The turning functions do not check it
 * themselves, so callers have to ask first.
 */
#include "GDIPlusRotate.h"

#include "uCommandLineParams.h"
#include "uExceptions.h"
#include "uResultFile.h"
#include "uTranslate.h"

#include <QFile>

#include <atomic>
#include <mutex>

namespace {

const QString SafeModeSwitch = QStringLiteral("/SAFEMODE");
const QString UninstallSwitch = QStringLiteral("/UNINSTALL");
const QString CantWriteText = QStringLiteral("Can't write to file %s!");

std::once_flag InitOnce;
// Stays false until InitGDIPlus has run; atomic because GDIPlusAvailable reads it without going
// through InitOnce.
std::atomic<bool> Available{false};

[[noreturn]] void RaiseCantWrite(const QString& fileName) {
    throw Exception(TranslateText(CantWriteText, QString()).replace(QStringLiteral("%s"), fileName));
}

bool ValueToOp(int transformValue, TJPEGTransformOp& op) {
    switch (transformValue) {
    case EncoderValueTransformRotate90:
        op = TJPEGTransformOp::jtRotate90;
        return true;
    case EncoderValueTransformRotate180:
        op = TJPEGTransformOp::jtRotate180;
        return true;
    case EncoderValueTransformRotate270:
        op = TJPEGTransformOp::jtRotate270;
        return true;
    default:
        return false;
    }
}

} // namespace

bool LosslessTurnAllowed(const QStringList& params) {
    // Only parameter 1 counts: {"app", "/safemode"} gives false, {"app", "x", "/SAFEMODE"} gives
    // true.
    const QString first = params.size() > 1 ? UpperCaseAscii(params.at(1)) : QString();
    return first != SafeModeSwitch && first != UninstallSwitch;
}

void InitGDIPlus() {
    std::call_once(InitOnce, [] { Available.store(LosslessTurnAllowed(ProcessParams())); });
}

bool GDIPlusAvailable() {
    return Available.load();
}

int RotationToEncoderValue(int rotation) {
    switch (rotation) {
    case 1:
        return EncoderValueTransformRotate90;
    case 2:
        return EncoderValueTransformRotate180;
    case 3:
        return EncoderValueTransformRotate270;
    default:
        return 0;
    }
}

TJPEGTransformResult RotateGDIPlusJPEGBytes(const QByteArray& source, QByteArray& target,
                                            int transformValue) {
    TJPEGTransformOp op;
    if (!ValueToOp(transformValue, op)) {
        // Rotation code 0 becomes value 0 and ends here, so the picture passes through unchanged
        // and counts as Done.
        target = source;
        return TJPEGTransformResult::Done;
    }
    return TransformJPEG(source, op, target);
}

TJPEGTransformResult RotateGDIPlusJPEGStream(QIODevice& source, QIODevice& target, int transformValue) {
    if (!source.isSequential())
        source.seek(0);
    QByteArray turned;
    const TJPEGTransformResult result = RotateGDIPlusJPEGBytes(source.readAll(), turned, transformValue);
    if (result != TJPEGTransformResult::Done)
        return result;
    // A short write counts as Failed, even though the turn itself worked.
    return target.write(turned) == turned.size() ? result : TJPEGTransformResult::Failed;
}

void RotateGDIPlusJPEGFile(const QString& source, int transformValue, const QString& target) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        RaiseCantWrite(target);
    QByteArray turned;
    const TJPEGTransformResult result = RotateGDIPlusJPEGBytes(file.readAll(), turned, transformValue);
    // The target may be this same file, so the handle is released before WriteResultFile replaces
    // it; Windows can refuse to replace an open file.
    file.close();
    if (result != TJPEGTransformResult::Done)
        RaiseCantWrite(target);
    // An empty answer means the file was written.
    if (!WriteResultFile(target, turned).isEmpty())
        RaiseCantWrite(target);
}
