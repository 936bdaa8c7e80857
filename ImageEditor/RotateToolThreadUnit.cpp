#include "RotateToolThreadUnit.h"

#include "EffectsGeometry.h"
#include "RotateToolUnit.h"
#include "uLogger.h"

namespace {

constexpr unsigned long StartPauseMs = 50;

} // namespace

TRotateEffectThread::TRotateEffectThread(TRotateToolPanelClass* panel, TImageEditorForm* editor, int request,
                                         TColor background, double angle, QImage source,
                                         TRotateRoutine routine)
    : TToolWorkerThread(panel, editor, request), FBackground(background), FAngle(angle),
      FSource(std::move(source)), FRoutine(std::move(routine)) {}

void TRotateEffectThread::Execute() {
    // Of several starts in quick succession only the last one computes.
    QThread::msleep(StartPauseMs);
    if (!IsCurrent()) {
        FSource = QImage();
        return;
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
    Deliver(result);
}
