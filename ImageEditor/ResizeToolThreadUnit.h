#pragma once
// The resize tool's worker: one of the three plain methods (enlarging always through the
// interpolating stretch) or a resampling filter into the target size, handed to the panel in a
// bridge call that first checks the panel is the editor's open tool. A failure hands over no result
// (a null picture); a stale request stops at its next progress report.

#include "ToolsUnit.h"
#include "uEffectTypes.h"

#include <QImage>
#include <QSize>

#include <functional>

class TImageEditorForm;
class TResizeToolPanelClass;

// A plain method: target width and height, source, destination, progress.
using TResizeRoutine =
    std::function<void(int width, int height, QImage& source, QImage& dest, const TResizeProgress&)>;

// The picture resized as the worker does it (any thread).
QImage ResizeWithMethod(QImage& source, QSize target, const TResizeRoutine& routine, int filterIndex,
                        const TResizeProgress& progress = {});

class TResizeToolThread : public TToolWorkerThread {
public:
    TResizeToolThread(TResizeToolPanelClass* panel, TImageEditorForm* editor, int request, QSize target,
                      QImage source, TResizeRoutine routine, int filterIndex);

protected:
    void Execute() override;

private:
    QSize FTarget;
    QImage FSource;
    TResizeRoutine FRoutine;
    int FFilterIndex;
};
