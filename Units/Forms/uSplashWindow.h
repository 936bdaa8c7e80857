#pragma once
// The "loading" picture shown in the middle of the screen while the program starts, and the
// painting of a picture with per-pixel transparency onto a window, shared with other see-through
// windows. The splash lives on the GUI thread (no window may live on another), so it repaints and
// can be dragged only while that thread runs events.

#include <QPoint>
#include <QSize>
#include <QStringList>

class QImage;
class QWidget;

constexpr QSize SplashSize{645, 450};
constexpr int SplashOpacity = 220; // of 255

// Top-left corner of the splash on a screen of the given size.
QPoint SplashPosition(const QSize& screen);

// GUI thread, once the application object exists: makes the splash unless params (the process's
// arguments) hold "/NoLogo", shows it without activating it unless they hold "/cmd", and installs
// how CloseSplashWindow (uRuntime.h) closes it.
void StartSplash(const QStringList& params);
// The splash while it exists; nullptr before, without one and once closed. For tests.
QWidget* SplashWidget();
// Any thread, any number of times: the splash goes (on the GUI thread) and never comes back.
void CloseSplash();

// Paints bitmap with its own transparency times opacity (0-255) over the whole window from now on;
// makeLayered first makes the window's background see-through. GUI thread.
void RenderToLayeredWindow(QWidget* window, const QImage& bitmap, int opacity, bool makeLayered);
