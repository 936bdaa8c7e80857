#pragma once
// Animates busy progress bars (range 0 to 0) under a style: a chunk a tenth of the bar wide
// travels across it in 100 steps, one per tick, painted through the bar's own style. Without a
// style, or for a bar that is not busy, the bar paints itself as usual. A hidden bar stands still.
// GUI thread.

#include <QObject>
#include <QTimer>

class QProgressBar;

class TProgressBarStyleHookMarquee : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 10;
    // The bar owns the hook; the timer runs from now on.
    static TProgressBarStyleHookMarquee* Attach(QProgressBar* bar, int intervalMs = DefaultIntervalMs);
    int Counter() const { return FCounter; }

public slots:
    void Tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TProgressBarStyleHookMarquee(QProgressBar* bar, int intervalMs);
    bool IsAnimated() const;
    void Paint();

    QProgressBar* FBar;
    QTimer FTimer;
    int FCounter = 0;
};
