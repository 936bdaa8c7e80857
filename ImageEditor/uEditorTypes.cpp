/*
 * Gives the tools their small geometry helpers and the base window its hold on worker threads.
 * StartWorker puts each running worker in a list, and the destructor ends what is left there.
 */
#include "uEditorTypes.h"

#include "uMath.h"
#include "uPixelBudget.h"
#include "uSettings.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <numbers>

void MakeBrushOutline(TVBrushType& points, int radius) {
    // The number of points grows with the radius: radius 10 gives 40 / 1.414 = 28.28, so 28
    // points.
    const int n = RoundToInt(radius * 4 / std::sqrt(2.0));
    points.assign(std::max(0, n), QPoint());
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        points[i] = QPoint(RoundToInt(radius * std::cos(angle)), RoundToInt(radius * std::sin(angle)));
    }
}

void ClearBrushOutline(TVBrushType& points) {
    points.clear();
}

QRect NormalizeRect(QPoint first, QPoint second) {
    QRect rect;
    // The edges are set directly because QRect counts both as inside: corners at 2 and 5 give a
    // width of 4.
    rect.setLeft(std::min(first.x(), second.x()));
    rect.setRight(std::max(first.x(), second.x()));
    rect.setTop(std::min(first.y(), second.y()));
    rect.setBottom(std::max(first.y(), second.y()));
    return rect;
}

TImageEditorForm::TImageEditorForm(QWidget* parent) : TDBForm(parent) {
    FVirtualCursor = AppSettings().ReadBool(QStringLiteral("Editor"), QStringLiteral("VirtualCursor"), false);
}

TImageEditorForm::~TImageEditorForm() {
    // All workers are told to end before the clear lets go of the first, so they can wind down
    // side by side.
    for (TThreadPtr<TDBCustomThread>& worker : FWorkers)
        if (worker)
            worker->Terminate();
    FWorkers.clear();
}

void TImageEditorForm::StartWorker(TThreadPtr<TDBCustomThread> worker) {
    std::erase_if(FWorkers, [](const TThreadPtr<TDBCustomThread>& w) { return !w || w->HasRunEnded(); });
    worker->start();
    FWorkers.push_back(std::move(worker));
}

QString SizeOverBudgetMessage(qint64 width, qint64 height) {
    return QStringLiteral("%1 x %2 pixels is too large: the most is %3 megapixels. Choose a smaller size.")
        .arg(width)
        .arg(height)
        .arg(PixelBudget() / 1'000'000.0, 0, 'g', 6);
}
