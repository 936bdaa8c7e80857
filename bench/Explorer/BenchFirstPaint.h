#pragma once
// What the first-paint benches share: waiting until a list has painted with every visible picture
// showing its thumbnail (the explorer) or has painted at all (the plain lists).

#include "ExplorerUnit.h"
#include "Zarvik.Controls.PathEditor.h"
#include "uDBListView.h"
#include "uExplorerItemList.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QListView>
#include <QPixmap>
#include <QTimer>

#include <sqlite3.h>

// An explorer window of its default size, and a plain icon view of its list's size with uniform
// cells of `cell` pixels, both shown.
inline TExplorerForm* ShowExplorerAndPlainView(QListView& view, int cell) {
    TExplorerForm* window = CreateForm<TExplorerForm>();
    window->resize(1032, 782);
    window->show();
    QCoreApplication::processEvents();
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(cell, cell));
    view.setGridSize(QSize(cell + 8, cell + 8));
    view.resize(window->Frame().ElvMain->size());
    view.show();
    QCoreApplication::processEvents();
    return window;
}

// Opens the place and runs the events until its listing has ended (the address bar's stop button is
// gone). The window's thread count does not serve: the thumbnail pool's workers stay registered.
inline void OpenAndWaitUntilLoaded(TExplorerForm& window, const QString& place) {
    window.SetNewPathW(ExplorerPath(place, EXPLORER_ITEM_FOLDER), false);
    QElapsedTimer timer;
    timer.start();
    while (window.Frame().PePath->CanBreakLoading() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// A stored thumbnail of a result column.
inline QIcon ThumbnailOfColumn(sqlite3_stmt* statement, int column) {
    QImage thumbnail;
    thumbnail.loadFromData(static_cast<const uchar*>(sqlite3_column_blob(statement, column)),
                           sqlite3_column_bytes(statement, column), "JPEG");
    return QIcon(QPixmap::fromImage(thumbnail));
}

// Notes the paints of a list's viewport; for the explorer, whether the paint showed every visible
// picture's thumbnail.
class TPaintWatch : public QObject {
public:
    TPaintWatch(QAbstractItemView& view, TExplorerForm* explorer) : FView(view), FExplorer(explorer) {
        view.viewport()->installEventFilter(this);
    }
    ~TPaintWatch() override { FView.viewport()->removeEventFilter(this); }
    void Reset() { FDone = false; }
    // The awaited paint is timed on `clock` as it begins, not when Wait returns after the events that
    // follow it.
    void TimeWith(const QElapsedTimer& clock) { FClock = &clock; }
    double PaintedSeconds() const { return FPaintedSeconds; }
    // Runs the events until the awaited paint has happened; false when it did not within the time.
    bool Wait(int giveUpMs) {
        // Sleeps while no event comes, as the program's own event loop does: processEvents with a time
        // limit does not wait for events, and a loop around it keeps the GUI thread busy with empty
        // passes of the event loop between the window threads' calls.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        giveUp.start(giveUpMs);
        while (!FDone && giveUp.isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return FDone;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == FView.viewport())
            if (!FDone && (!FExplorer || FExplorer->ItemList().VisibleItemsHaveThumbnails())) {
                FDone = true;
                if (FClock)
                    FPaintedSeconds = FClock->nsecsElapsed() / 1e9;
            }
        return QObject::eventFilter(watched, event);
    }

public:
    // Shows the model in a plain view and waits for its first paint: the seconds since the timer
    // started, -1 when no paint came. The view lets the model go again.
    static double ShowUntilPainted(QAbstractItemView& view, QAbstractItemModel& model,
                                   const QElapsedTimer& timer, int giveUpMs) {
        TPaintWatch watch(view, nullptr);
        view.setModel(&model);
        const double seconds = watch.Wait(giveUpMs) ? timer.nsecsElapsed() / 1e9 : -1;
        view.setModel(nullptr);
        return seconds;
    }

private:
    QAbstractItemView& FView;
    TExplorerForm* FExplorer;
    bool FDone = false;
    const QElapsedTimer* FClock = nullptr;
    double FPaintedSeconds = -1;
};
