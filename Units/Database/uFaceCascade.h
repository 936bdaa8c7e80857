#pragma once
// The face detector's cascade classifier behind a seam: the program loads OpenCV with its module
// "lumoria-faces.so" at the first cascade, so that OpenCV stays out of its start; other programs
// (tests, benches) link the classifier (Units/Database/OpenCV). Any thread; one caller at a time per
// cascade.

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class IFaceCascade {
public:
    virtual ~IFaceCascade() = default;
    // The faces found on a 24-bit BGR picture (QImage::Format_BGR888), at the cascade's own smallest
    // window size, with edge pruning. OpenCV's exceptions pass.
    virtual std::vector<QRect> Detect(const QImage& bgr, double scaleFactor, int minNeighbors) = 0;
};

// The cascade of that file; nullptr when it does not load (missing, damaged, empty).
std::unique_ptr<IFaceCascade> LoadFaceCascade(const QString& file);

// The module's name among the program's helpers and its one entry: a new cascade, or nullptr.
inline constexpr char FaceCascadeModuleName[] = "lumoria-faces.so";
inline constexpr char FaceCascadeModuleEntry[] = "LumoriaLoadFaceCascade";
using TFaceCascadeModuleEntry = IFaceCascade* (*)(const QString& file);
