#pragma once
// The cascade classifier on OpenCV: linked by the programs that detect faces directly, and the body of
// the program's module.

#include "uFaceCascade.h"

// nullptr when the file does not load as a cascade.
std::unique_ptr<IFaceCascade> LoadOpenCVFaceCascade(const QString& file);
