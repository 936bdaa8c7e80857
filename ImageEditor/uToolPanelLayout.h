#pragma once
// Placing the controls of the editor's tool panels: gaps below and right of a control, and the
// selection base's three links moved below a tool's own controls. GUI thread only.

class QWidget;

// The top of a control `gap` pixels below `widget`, and the left of one `gap` pixels right of it.
int Below(const QWidget* widget, int gap);
int RightOf(const QWidget* widget, int gap);
// "Save settings" at `saveTop`, "Apply" and "Close tool" each 5 pixels below the one before.
void PlaceToolLinks(QWidget* panel, int saveTop);
