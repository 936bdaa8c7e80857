/*
 * Draws a moving chunk in place of a busy progress bar's own painting. The timer advances a
 * counter and repaints the bar, the paint event comes back through the event filter, and the
 * counter sets where the chunk is drawn. The timer keeps running while there is nothing to
 * animate, and the tick then does nothing.
 */
#include "uProgressBarStyleHookMarquee.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.ZvProgress.h"

#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>

TProgressBarStyleHookMarquee* TProgressBarStyleHookMarquee::Attach(QProgressBar* bar, int intervalMs) {
    return bar ? new TProgressBarStyleHookMarquee(bar, intervalMs) : nullptr;
}

TProgressBarStyleHookMarquee::TProgressBarStyleHookMarquee(QProgressBar* bar, int intervalMs)
    : QObject(bar), FBar(bar) {
    bar->installEventFilter(this);
    FTimer.setInterval(intervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TProgressBarStyleHookMarquee::Tick);
    FTimer.start();
}

bool TProgressBarStyleHookMarquee::IsAnimated() const {
    return Zarvik::StyleServices().Enabled() && FBar->minimum() == 0 && FBar->maximum() == 0;
}

void TProgressBarStyleHookMarquee::Tick() {
    if (!IsAnimated() || !FBar->isVisible())
        return;
    // Runs 0 to 99 and wraps, so at the default 10 ms one pass takes about a second.
    FCounter = (FCounter + 1) % 100;
    FBar->repaint();
}

bool TProgressBarStyleHookMarquee::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FBar || event->type() != QEvent::Paint || !IsAnimated())
        return false;
    Paint();
    // True stops the event here; otherwise the bar would paint itself over the chunk.
    return true;
}

void TProgressBarStyleHookMarquee::Paint() {
    QPainter painter(FBar);
    QStyleOptionProgressBar option;
    option.initFrom(FBar);
    option.state |= FBar->orientation() == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None;
    // One of one describes a full bar, so the style fills the whole rectangle it is given and
    // option.rect alone sets the chunk's size and place. The bar's real range of 0 to 0 would ask
    // the style for its own busy look.
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 1;
    option.textVisible = false;
    FBar->style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, FBar);
    option.rect =
        Zarvik::MarqueeChunkRect(FBar->rect().adjusted(1, 1, -1, -1), FCounter, FBar->orientation());
    FBar->style()->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, FBar);
}
