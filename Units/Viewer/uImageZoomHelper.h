#pragma once
// The two scroll bars of a zoomed image view and where the zoomed image lies in the client area. The
// rules work on plain bar states (pure, tested by tables); TImageZoomHelper reads them from the
// QScrollBars, applies the rules and writes them back. A bar's maximum is its whole range with the
// page inside it (a position runs from 0 to maximum − page). Rounding is to the nearest, halves to
// even. GUI thread for the widget forms.

#include <QRect>
#include <QSize>

class QScrollBar;
class QWidget;

struct TScrollBarState {
    bool Visible = false;
    int Size = 0; // thickness: the height of the horizontal bar, the width of the vertical one
    QRect Bounds; // its place in the client area
    int Position = 0;
    int PageSize = 0;
    int Maximum = 100;
    int LargeChange = 1;
};

// The control in the corner between the two bars.
struct TCornerState {
    bool Visible = false;
    QRect Bounds;
};

// Shows, places and sizes the bars for the image (image size × zoom) in the client; hides them both
// at position 0 when not zoomed. A bar that has just appeared keeps the view's relative place (it
// starts at 50 of 100 before it is sized).
void AlignScrollBarStates(TScrollBarState& horizontal, TScrollBarState& vertical, TCornerState* corner,
                          QSize image, QSize client, double zoom, bool zoomed);
// Where the zoomed image shows in the client: centred where it is smaller than the client (minus the
// other bar), from the edge where a bar scrolls it.
QRect VisibleImageRect(const TScrollBarState& horizontal, const TScrollBarState& vertical, double zoom,
                       QSize client, QSize image);

class TImageZoomHelper {
public:
    static void AlignScrollBars(QScrollBar* horizontal, QScrollBar* vertical, QWidget* corner, QSize image,
                                QSize client, double zoom, bool zoomed);
    static QRect GetVisibleImageRect(const QScrollBar* horizontal, const QScrollBar* vertical, double zoom,
                                     QSize client, QSize image);
    // The state the rules see of a bar, and back.
    static TScrollBarState ReadBar(const QScrollBar* bar);
    static void WriteBar(QScrollBar* bar, const TScrollBarState& state);
};

// Halves to even, as the view's geometry rounds.
int RoundEven(double value);
