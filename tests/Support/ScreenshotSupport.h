#pragma once
// Saves what a test drew as build/<tree>/screenshots/<name>.png, for a person to look at.
// Screenshots are a by-product: a failure to write one is reported, not fatal to the test.

#include <QDir>
#include <QImage>
#include <QString>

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

#if defined(LUMORIA_TEST_WIDGETS)
// Renders the widget (shown or not) as it would paint itself.
inline bool SaveScreenshot(QWidget& widget, const QString& name) {
    widget.ensurePolished();
    if (widget.layout() != nullptr)
        widget.layout()->activate();
    return SaveScreenshot(widget.grab().toImage(), name);
}
#endif
