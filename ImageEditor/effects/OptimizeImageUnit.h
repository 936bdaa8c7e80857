#pragma once
// "Optimize image": flat areas take a blurred value while pixels near edges stay close to the source.
// Any thread, distinct pictures.

#include "uEffectTypes.h"

#include <QImage>

void OptimizeImage(QImage& source, QImage& dest, const TEffectProgressCallback& progress = {});
