#pragma once
// The bare work of showing a photo that the viewer benches compare against: read the file, decode it
// with libjpeg-turbo at a scale, draw it smoothly fitted into a white picture of the target's size;
// the median of timings, and a wait that serves events.

#include "uThreadBridge.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Seconds, or -1 when the file did not decode.
inline double BareShow(tjhandle handle, const QString& file, tjscalingfactor scale, QSize target) {
    const auto start = std::chrono::steady_clock::now();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = in.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
        return -1;
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    QImage decoded(w, h, QImage::Format_BGR888);
    if (tjDecompress2(handle, data, size, decoded.bits(), w, int(decoded.bytesPerLine()), h, TJPF_RGB, 0) !=
        0)
        return -1;
    QImage picture(target, QImage::Format_BGR888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = QSize(w, h).scaled(target, Qt::KeepAspectRatio);
    painter.drawImage(
        QRect(QPoint((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2), fitted),
        decoded);
    painter.end();
    benchmark::DoNotOptimize(picture.constBits());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Serves events (and the workers' bridge calls) until the condition holds; false after two minutes.
inline bool WaitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(120000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        ProcessMessagesAndSync();
    }
    return true;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
