// The cascade seam of the programs that link OpenCV.
#include "uFaceCascadeOpenCV.h"

std::unique_ptr<IFaceCascade> LoadFaceCascade(const QString& file) {
    return LoadOpenCVFaceCascade(file);
}
