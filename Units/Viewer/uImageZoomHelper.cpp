/*
 * Decides which scroll bars a zoomed view needs, where they lie and what range they cover, and
 * from that where the image shows. AlignScrollBars reads both bars into plain states, lets
 * AlignScrollBarStates change them and writes them back. VisibleImageRect takes the bars'
 * visibility as given, so the bars have to be aligned for the same zoom, image and client before
 * it is asked.
 */
#include "uImageZoomHelper.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

namespace {

void PlaceHorizontal(TScrollBarState& h, const TScrollBarState& v, int clientWidth, int clientHeight,
                     double zw) {
    const int vw = v.Visible ? v.Size : 0;
    // Strictly less: an image that fits exactly gets no bar. A hidden bar is placed just past the
    // client's edge. In an 800 x 600 client with both bars 16 thick, the shown one lies at (0,
    // 584), 784 wide.
    h.Visible = clientWidth - vw < zw;
    h.Bounds = QRect(0, h.Visible ? clientHeight - h.Size : clientHeight, clientWidth - vw, h.Size);
}

void PlaceVertical(TScrollBarState& v, const TScrollBarState& h, int clientWidth, int clientHeight,
                   double zh) {
    const int hh = h.Visible ? h.Size : 0;
    v.Visible = clientHeight - hh < zh;
    v.Bounds = QRect(v.Visible ? clientWidth - v.Size : clientWidth, 0, v.Size, clientHeight - hh);
}

// The range of a visible bar for the zoomed length, keeping the view's relative place.
void SizeBar(TScrollBarState& bar, double zoomedLength, int clientLength, int otherThickness) {
    const int m = RoundEven(zoomedLength);
    int p = clientLength - otherThickness;
    // A page longer than the image counts as 0.
    if (p > m)
        p = 0;
    int position = bar.Position;
    // Scales the position by the new scroll range over the old one; the test avoids a division by
    // zero when there was no range. A new bar (page 0, maximum 100, position 50) for a length of
    // 2000 in a client of 800 gets 1200 / 100 * 50 = 600, the middle of 0 to 1200.
    if (bar.PageSize != bar.Maximum)
        position = RoundEven(double(m - p) / double(bar.Maximum - bar.PageSize) * bar.Position);
    if (bar.PageSize > m)
        bar.PageSize = p;
    bar.Maximum = m;
    bar.PageSize = p;
    bar.LargeChange = p / 10;
    bar.Position = std::min(bar.Maximum, position);
}

} // namespace

void AlignScrollBarStates(TScrollBarState& horizontal, TScrollBarState& vertical, TCornerState* corner,
                          QSize image, QSize client, double zoom, bool zoomed) {
    if (corner)
        corner->Visible = false;
    if (!zoomed) {
        horizontal.Position = 0;
        horizontal.Visible = false;
        vertical.Position = 0;
        vertical.Visible = false;
        return;
    }
    const double zw = image.width() * zoom;
    const double zh = image.height() * zoom;
    const int cw = client.width();
    const int ch = client.height();
    // Remembered before the placing below overwrites the flags, to tell later which bars have just
    // appeared.
    const bool wasHorizontal = horizontal.Visible;
    const bool wasVertical = vertical.Visible;
    // With no earlier state to start from, a first guess gives the first placing a vertical bar to
    // reckon with.
    if (!wasHorizontal && !wasVertical) {
        horizontal.Visible = cw < zw;
        vertical.Visible = ch - (horizontal.Visible ? horizontal.Size : 0) < zh;
    }
    // Each bar takes room from the other, so the horizontal one is placed again once the vertical
    // one is settled. Take an 800 x 600 client, bars 16 thick and a vertical bar left over from
    // before, with the image now 790 x 500: the first call shows the horizontal bar (784 < 790),
    // the second hides the vertical one, and the third hides the horizontal one too (800 is not
    // below 790).
    PlaceHorizontal(horizontal, vertical, cw, ch, zw);
    PlaceVertical(vertical, horizontal, cw, ch, zh);
    PlaceHorizontal(horizontal, vertical, cw, ch, zw);
    if (!horizontal.Visible)
        horizontal.Position = 0;
    if (!vertical.Visible)
        vertical.Position = 0;
    for (auto [bar, was] : {std::pair{&horizontal, wasHorizontal}, std::pair{&vertical, wasVertical}}) {
        if (bar->Visible && !was) {
            bar->PageSize = 0;
            bar->Position = 0;
            bar->Maximum = 100;
            bar->Position = 50;
        }
    }
    if (corner) {
        corner->Bounds = QRect(cw - vertical.Size, ch - horizontal.Size, vertical.Size, horizontal.Size);
        corner->Visible = horizontal.Visible && vertical.Visible;
    }
    const int vw = vertical.Visible ? vertical.Size : 0;
    const int hh = horizontal.Visible ? horizontal.Size : 0;
    if (horizontal.Visible)
        SizeBar(horizontal, zw, cw, vw);
    if (vertical.Visible)
        SizeBar(vertical, zh, ch, hh);
    // SizeBar limits the position only to Maximum; this cuts it to the last place where the whole
    // page still lies inside the image.
    for (TScrollBarState* bar : {&horizontal, &vertical})
        if (bar->Maximum - bar->PageSize < bar->Position)
            bar->Position = bar->Maximum - bar->PageSize;
}

QRect VisibleImageRect(const TScrollBarState& horizontal, const TScrollBarState& vertical, double zoom,
                       QSize client, QSize image) {
    const int vw = vertical.Visible ? vertical.Size : 0;
    const int hh = horizontal.Visible ? horizontal.Size : 0;
    const double zw = image.width() * zoom;
    const double zh = image.height() * zoom;
    const int left = horizontal.Visible ? 0 : std::max(0, RoundEven(client.width() / 2.0 - vw - zw / 2));
    const int top = vertical.Visible ? 0 : std::max(0, RoundEven(client.height() / 2.0 - hh - zh / 2));
    // The part on screen is the zoomed size, cut to what the other bar leaves of the client.
    const int width = RoundEven(std::min(zw, double(client.width() - vw)));
    const int height = RoundEven(std::min(zh, double(client.height() - hh)));
    return QRect(left, top, width, height);
}

TScrollBarState TImageZoomHelper::ReadBar(const QScrollBar* bar) {
    TScrollBarState state;
    // Asks whether the bar would show once its parent does, so the answer holds while the window
    // itself is still hidden.
    state.Visible = bar->isVisibleTo(bar->parentWidget()) || (!bar->parentWidget() && bar->isVisible());
    state.Size = bar->orientation() == Qt::Horizontal ? bar->sizeHint().height() : bar->sizeHint().width();
    state.Bounds = bar->geometry();
    state.Position = bar->value();
    state.PageSize = bar->pageStep();
    // Qt's maximum is the last position, without the page: 1200 with a page of 800 becomes 2000
    // here. WriteBar subtracts the page again.
    state.Maximum = bar->maximum() + bar->pageStep();
    state.LargeChange = bar->pageStep();
    return state;
}

void TImageZoomHelper::WriteBar(QScrollBar* bar, const TScrollBarState& state) {
    bar->setGeometry(state.Bounds);
    // The page steps the view; a large change of a tenth reads as a page here.
    bar->setPageStep(state.PageSize);
    bar->setSingleStep(std::max(1, state.LargeChange / 10));
    bar->setRange(0, std::max(0, state.Maximum - state.PageSize));
    // Comes after setRange, since Qt clamps a value to the range in force at that moment.
    bar->setValue(state.Position);
    bar->setVisible(state.Visible);
}

void TImageZoomHelper::AlignScrollBars(QScrollBar* horizontal, QScrollBar* vertical, QWidget* corner,
                                       QSize image, QSize client, double zoom, bool zoomed) {
    TScrollBarState h = ReadBar(horizontal);
    TScrollBarState v = ReadBar(vertical);
    TCornerState cornerState;
    AlignScrollBarStates(h, v, corner ? &cornerState : nullptr, image, client, zoom, zoomed);
    // Writing range and value would emit the bars' signals halfway through the alignment; both
    // stay blocked until the method returns.
    const QSignalBlocker blockH(horizontal);
    const QSignalBlocker blockV(vertical);
    WriteBar(horizontal, h);
    WriteBar(vertical, v);
    if (corner) {
        corner->setGeometry(cornerState.Bounds);
        corner->setVisible(cornerState.Visible);
    }
}

QRect TImageZoomHelper::GetVisibleImageRect(const QScrollBar* horizontal, const QScrollBar* vertical,
                                            double zoom, QSize client, QSize image) {
    return VisibleImageRect(ReadBar(horizontal), ReadBar(vertical), zoom, client, image);
}
