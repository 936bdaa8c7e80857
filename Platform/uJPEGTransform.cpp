#include "uJPEGTransform.h"

#include <turbojpeg.h>

#include <memory>

namespace {

using TTurboHandle = std::unique_ptr<void, int (*)(tjhandle)>;

int TurboOp(TJPEGTransformOp op) {
    switch (op) {
    case TJPEGTransformOp::jtRotate90:
        return TJXOP_ROT90;
    case TJPEGTransformOp::jtRotate180:
        return TJXOP_ROT180;
    case TJPEGTransformOp::jtRotate270:
        return TJXOP_ROT270;
    }
    return TJXOP_NONE;
}

} // namespace

TJPEGTransformResult TransformJPEG(const QByteArray& bytes, TJPEGTransformOp op, QByteArray& out) {
    if (bytes.size() < 4)
        return TJPEGTransformResult::Failed;
    TTurboHandle handle(tjInitTransform(), tjDestroy);
    if (!handle)
        return TJPEGTransformResult::Failed;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());

    // The header tells whether the turn can be perfect: libjpeg-turbo would refuse it with the
    // same flag, but only through an error text, which is no way to tell "imperfect" from "damaged".
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsamp, &colorspace) != 0 ||
        width <= 0 || height <= 0)
        return TJPEGTransformResult::Failed;
    if (subsamp >= 0 && subsamp < TJ_NUMSAMP) {
        const int mcuWidth = tjMCUWidth[subsamp];
        const int mcuHeight = tjMCUHeight[subsamp];
        // A partial block may stay at the right or bottom edge only: turning by 90 brings the bottom
        // edge to the left, by 270 the right edge to the top, by 180 both.
        const bool heightMatters = op != TJPEGTransformOp::jtRotate270;
        const bool widthMatters = op != TJPEGTransformOp::jtRotate90;
        if ((widthMatters && width % mcuWidth != 0) || (heightMatters && height % mcuHeight != 0))
            return TJPEGTransformResult::Imperfect;
    }

    tjtransform transform{};
    transform.op = TurboOp(op);
    transform.options = TJXOPT_PERFECT;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    const int status = tjTransform(handle.get(), data, size, 1, &buffer, &bufferSize, &transform, 0);
    if (status != 0 || !buffer) {
        tjFree(buffer);
        return TJPEGTransformResult::Failed;
    }
    out = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(bufferSize));
    tjFree(buffer);
    return TJPEGTransformResult::Done;
}

bool RotationToTransformOp(int rotation, TJPEGTransformOp& op) {
    switch (rotation) {
    case 1:
        op = TJPEGTransformOp::jtRotate90;
        return true;
    case 2:
        op = TJPEGTransformOp::jtRotate180;
        return true;
    case 3:
        op = TJPEGTransformOp::jtRotate270;
        return true;
    default:
        return false;
    }
}
