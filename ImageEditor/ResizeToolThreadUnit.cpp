/*
 * Resizes a picture on a worker thread and delivers the result to the panel. A given routine means
 * a plain method; an empty one means the resampling filter at filterIndex.
 */
#include "ResizeToolThreadUnit.h"

#include "ResizeToolUnit.h"
#include "uBitmapResample.h"
#include "uLogger.h"
#include "uStretch.h"

QImage ResizeWithMethod(QImage& source, QSize target, const TResizeRoutine& routine, int filterIndex,
                        const TResizeProgress& progress) {
    // Converts the caller's picture in place, so pass a copy if its format matters.
    if (source.format() != QImage::Format_BGR888)
        source = source.convertToFormat(QImage::Format_BGR888);
    QImage result;
    if (routine) {
        result = QImage(1, 1, QImage::Format_BGR888);
        // One larger side is enough: 200x100 to 100x150 is interpolated too.
        if (target.width() > source.width() || target.height() > source.height())
            // Enlarging: the interpolating stretch, whatever the method.
            StretchInterpolateProgress(0, 0, target.width(), target.height(), source.rect(), source, result,
                                       progress);
        else
            routine(target.width(), target.height(), source, result, progress);
        return result;
    }
    const auto& filters = ResampleFilters();
    const TResampleFilter& filter = filters.at(std::clamp(filterIndex, 0, int(filters.size()) - 1));
    // Stretch takes its size from the destination, whereas the routines above get theirs as
    // numbers.
    result = QImage(target, QImage::Format_BGR888);
    Stretch(source, result, filter.Filter, filter.Support, progress);
    return result;
}

TResizeToolThread::TResizeToolThread(TResizeToolPanelClass* panel, TImageEditorForm* editor, int request,
                                     QSize target, QImage source, TResizeRoutine routine, int filterIndex)
    : TToolWorkerThread(panel, editor, request), FTarget(target), FSource(std::move(source)),
      FRoutine(std::move(routine)), FFilterIndex(filterIndex) {}

void TResizeToolThread::Execute() {
    QImage result;
    try {
        result = ResizeWithMethod(FSource, FTarget, FRoutine, FFilterIndex, Progress());
    } catch (const std::exception& e) {
        EventLogException(e);
        result = QImage();
    }
    // Gives up the worker's share of the source before the result is handed over.
    FSource = QImage();
    Deliver(result);
}
