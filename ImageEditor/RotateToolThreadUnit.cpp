/*
 * Runs one rotation from the starting pause to delivery. Execute leaves early once a newer request
 * has replaced its own; otherwise it fills a result through the routine it was given or through
 * RotateImage, and passes that to Deliver. An exception is logged and leaves a null result, which
 * is still delivered.
 */
#include "RotateToolThreadUnit.h"

#include "EffectsGeometry.h"
#include "RotateToolUnit.h"
#include "uLogger.h"

#include <QElapsedTimer>

namespace {

constexpr unsigned long StartPauseMs = 50;

} // namespace

TRotateEffectThread::TRotateEffectThread(TRotateToolPanelClass* panel, TImageEditorForm* editor, int request,
                                         TColor background, double angle, QImage source,
                                         TRotateRoutine routine, bool replayed)
    : TToolWorkerThread(panel, editor, request), FBackground(background), FAngle(angle),
      FSource(std::move(source)), FRoutine(std::move(routine)), FReplayed(replayed) {}

void TRotateEffectThread::Execute() {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Of several starts in quick succession only the last one computes.
    if (!FReplayed) {
        QThread::msleep(StartPauseMs);
        if (!IsCurrent()) {
            FSource = QImage();
            return;
        }
    }
    ++Computations;
    const TEffectProgressCallback progress = Progress();
    QImage result;
    try {
        if (FRoutine)
            FRoutine(FSource, result, progress);
        else
            RotateImage(FSource, result, FBackground, FAngle, progress);
    } catch (const std::exception& e) {
        EventLogException(e);
        result = QImage();
    }
    FSource = QImage();
    if (FReplayed) {
        // Only the rest of the pause is slept: a computation of 20 ms leaves 30, one of 70 ms
        // leaves -20 and no sleep. The signed type matters, as an unsigned difference would wrap
        // into a huge wait.
        if (const qint64 left = qint64(StartPauseMs) - sinceStart.elapsed(); left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        if (!IsCurrent())
            return;
    }
    Deliver(result);
}
