#pragma once
// The common part of the small borderless please-wait windows: a 484 × 66 layered window painted
// from a 32-bit picture (a rounded panel in the theme's gradient, a turning loading ring and a text),
// redrawn every 50 ms while shown. Their modal run shades no other window. GUI thread only.

#include "uDBForm.h"

#include <QImage>
#include <QRect>

class QLabel;
class QTimer;

class TPleaseWaitForm : public TDBForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 484;
    static constexpr int ClientHeight = 66;
    static constexpr int RedrawIntervalMs = 50;
    // Where the loading ring turns (the place of the hidden sign control).
    static constexpr QRect SignRect{8, 8, 49, 49};
    static constexpr int PanelOpacity = 240;
    static constexpr int WindowOpacity = 220;

    bool DisableMasking() override { return true; }
    // The picture of the window now, its ring turned one step on.
    QImage DrawPicture();
    // Draws the picture and puts it on the window.
    void Redraw();
    QTimer* TmrRedraw() const { return FTmrRedraw; }

protected:
    TPleaseWaitForm() = default;
    void FormCreate() override;
    // The text the window shows.
    virtual QString MessageText() const = 0;

private:
    QTimer* FTmrRedraw = nullptr;
    long double FAngle = 0;
    bool FLayered = false;
};
