/*
 * Helpers that build Qt input events and hand them to a widget through sendEvent, which delivers
 * them before it returns, so a test can check the result on the next line and the events can live
 * on the stack. Press and Release go through SendMouse; the image helpers agree on the byte order
 * of Format_BGR888.
 */
#pragma once
// Mouse events sent straight to a control, as Qt would deliver them, and pixel reads of 24-bit
// buffers.

#include "uColor.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports the buttons still down after the event, so a release of the only button carries
    // none, while a press includes its own.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void Press(QWidget& widget, QPoint at = {1, 1}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
}

inline void Release(QWidget& widget, QPoint at = {1, 1}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}

inline void Drag(QWidget& widget, QPoint to) {
    // A move is caused by no button, hence NoButton, but the left one is listed as held, which is
    // what makes it a drag.
    QMouseEvent event(QEvent::MouseMove, QPointF(to), widget.mapToGlobal(QPointF(to)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void Enter(QWidget& widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void Leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// The colour of a 24-bit pixel as TColor ($00BBGGRR).
inline TColor Pixel24(const QImage& image, int x, int y) {
    // Bytes lie in the order blue, green, red, so p[2] becomes the low byte of the TColor. Neither
    // the format nor the coordinates are checked: x and y must lie inside a 24-bit image.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return TColor(p[2]) | (TColor(p[1]) << 8) | (TColor(p[0]) << 16);
}

inline QImage Solid24(int width, int height, TColor color) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    return image;
}
