#pragma once
// Saves what a test drew as build/<tree>/screenshots/<name>.png, for a person to look at.
// Screenshots are a by-product: a failure to write one is reported, not fatal to the test; what the
// picture shows is proved by the checks below.

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdlib>

#if defined(LUMORIA_TEST_WIDGETS)
#include <QLayout>
#include <QWidget>
#endif

#include <gtest/gtest.h>

inline QString ScreenshotPath(const QString& name) {
    return QStringLiteral(LUMORIA_TEST_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

inline bool SaveScreenshot(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(LUMORIA_TEST_SCREENSHOT_DIR));
    const bool saved = !image.isNull() && image.save(ScreenshotPath(name), "PNG");
    if (!saved)
        ADD_FAILURE() << "could not save the screenshot " << ScreenshotPath(name).toStdString();
    return saved;
}

// How many pixels of the area stand out of the colour at its top-left corner: the strokes of a text or
// a drawing on a plain ground.
inline int StrokesIn(const QImage& shot, const QRect& area) {
    const QRgb behind = shot.pixel(area.topLeft());
    int strokes = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            strokes += std::abs(qRed(pixel) - qRed(behind)) + std::abs(qGreen(pixel) - qGreen(behind)) +
                           std::abs(qBlue(pixel) - qBlue(behind)) >
                       90;
        }
    return strokes;
}

// Whether the picture's opaque pixels stand in the shot at `topLeft` as they are (the others mix with
// what lies below). A picture without opaque pixels proves nothing and fails.
inline testing::AssertionResult ShowsOpaquePixels(const QImage& shot, QPoint topLeft, const QImage& picture) {
    const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb source = straight.pixel(x, y);
            if (qAlpha(source) != 255)
                continue;
            ++opaque;
            const QPoint at = topLeft + QPoint(x, y);
            if (!shot.rect().contains(at) || (shot.pixel(at) | 0xFF000000u) != source)
                return testing::AssertionFailure() << "pixel " << x << "," << y << " of the picture at "
                                                   << topLeft.x() << "," << topLeft.y() << " is not shown";
        }
    if (opaque == 0)
        return testing::AssertionFailure() << "the picture has no opaque pixel to show";
    return testing::AssertionSuccess();
}

#if defined(LUMORIA_TEST_WIDGETS)
// Renders the widget (shown or not) as it would paint itself.
inline bool SaveScreenshot(QWidget& widget, const QString& name) {
    widget.ensurePolished();
    if (widget.layout() != nullptr)
        widget.layout()->activate();
    return SaveScreenshot(widget.grab().toImage(), name);
}
#endif
