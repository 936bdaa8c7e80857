/*
 * Wraps an OpenCV cascade classifier behind IFaceCascade. A loader either returns a detector whose
 * classifier is already filled or returns nothing, so Detect does not test for an empty one. The
 * exported entry at the end runs the same loader for a program that loads this code as a module.
 */
#include "uFaceCascadeOpenCV.h"

#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace {

class TOpenCVCascade : public IFaceCascade {
public:
    // The image must have three bytes per pixel; its format is not checked here.
    std::vector<QRect> Detect(const QImage& bgr, double scaleFactor, int minNeighbors) override {
        // The detector reads the rows in place.
        const cv::Mat mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                          static_cast<size_t>(bgr.bytesPerLine()));
        std::vector<cv::Rect> faces;
        // The last argument is the smallest size searched, so nothing below the cascade's own
        // training window is reported.
        FCascade.detectMultiScale(mat, faces, scaleFactor, minNeighbors, cv::CASCADE_DO_CANNY_PRUNING,
                                  FCascade.getOriginalWindowSize());
        std::vector<QRect> found;
        found.reserve(faces.size());
        for (const cv::Rect& face : faces)
            found.emplace_back(face.x, face.y, face.width, face.height);
        return found;
    }

    cv::CascadeClassifier FCascade;
};

} // namespace

std::unique_ptr<IFaceCascade> LoadOpenCVFaceCascade(const QString& file) {
    auto cascade = std::make_unique<TOpenCVCascade>();
    try {
        // A false return, an empty classifier and an exception all end in nullptr.
        if (cascade->FCascade.load(QFile::encodeName(file).toStdString()) && !cascade->FCascade.empty())
            return cascade;
    } catch (const cv::Exception&) {
        // a damaged cascade file loads as none
    }
    return nullptr;
}

// The module's entry (FaceCascadeModuleEntry), found by name when the program loads the module.
extern "C" __attribute__((visibility("default"))) IFaceCascade* LumoriaLoadFaceCascade(const QString& file) {
    // Ownership passes to the caller as a raw pointer, since a C entry cannot return a unique_ptr.
    return LoadOpenCVFaceCascade(file).release();
}
