#pragma once
// The rotate tool's worker: waits 50 ms, computes only when its request is still the panel's latest,
// turns, flips or rotates a copy of the picture and hands the result to the panel. A replayed step has
// one start only, so nothing can replace it: it computes during the pause and still hands its result
// over only after the pause, and only when its request is still current. Everything it does
// to the panel and the editor runs inside a bridge call that first checks the panel is the editor's
// open tool. A routine that fails hands over no result (a null picture).

#include "ToolsUnit.h"
#include "uColor.h"
#include "uEffectTypes.h"

#include <QImage>

#include <atomic>
#include <functional>

class TImageEditorForm;
class TRotateToolPanelClass;

// A turn or flip: source, destination, progress.
using TRotateRoutine = std::function<void(QImage& source, QImage& dest, const TEffectProgressCallback&)>;

class TRotateEffectThread : public TToolWorkerThread {
public:
    // Without a routine the free rotation by `angle` on `background` runs.
    TRotateEffectThread(TRotateToolPanelClass* panel, TImageEditorForm* editor, int request,
                        TColor background, double angle, QImage source, TRotateRoutine routine,
                        bool replayed = false);

    // How many workers passed the first check and computed (tests).
    static inline std::atomic<int> Computations{0};

protected:
    void Execute() override;

private:
    TColor FBackground;
    double FAngle;
    QImage FSource;
    TRotateRoutine FRoutine;
    bool FReplayed;
};
