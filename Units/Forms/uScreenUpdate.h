#pragma once
// Brackets a burst of changes to a window so that it is drawn once at the end. GUI thread only.

class QWidget;

// Stops drawing the window (the main window when none is given; nothing without one).
void BeginScreenUpdate(QWidget* window);
// Draws again and schedules a repaint of the window and every child. Qt fills the background on each
// repaint, so `erase` asks for nothing more.
void EndScreenUpdate(QWidget* window, bool erase);
