/*
 * Runs one effect routine on a worker thread and takes its progress and result to the GUI thread
 * through SynchronizeEx. Each of those calls looks the panel up again, since it or the editor may
 * have gone meanwhile, and the token tells whether this run is still the panel's latest.
 */
#include "EffectsToolThreadUnit.h"

#include "EffectsToolUnit.h"
#include "uEditorManager.h"
#include "uEditorTypes.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uMessageBoxService.h"

#include <atomic>

namespace {
std::atomic<int> Stopped{0};
}

int StoppedEffectWorkers() {
    return Stopped.load();
}

TBaseEffectThread::TBaseEffectThread(TEffectsToolPanelClass* panel, TImageEditorForm* editor, int token,
                                     QImage source, TBaseEffectProc proc)
    : TDBThread(editor), FPanel(panel), FEditor(editor), FToken(token), FSource(std::move(source)),
      FProc(std::move(proc)) {}

TEffectsToolPanelClass* TBaseEffectThread::LivePanel() const {
    // The open tool is alive: asking its type is safe, and an effects panel made at a freed one's
    // address still fails the token test.
    if (!EditorsManager().IsEditor(FEditor))
        return nullptr;
    auto* panel = dynamic_cast<TEffectsToolPanelClass*>(FEditor->OpenTool());
    return panel == FPanel ? panel : nullptr;
}

void TBaseEffectThread::Execute() {
    QImage dest;
    bool failed = false;
    try {
        FProc(FSource, dest, [this](int percent, bool& stop) { Progress(percent, stop); });
    } catch (const std::exception& e) {
        EventLogException(e);
        failed = true;
    }
    // A failed or ended run still delivers, with a null picture, so that the panel can finish a
    // replay or a waiting apply.
    if (failed || Terminated())
        dest = QImage();
    SynchronizeEx([&] {
        // The editor's replay panel counts as its open tool too.
        if (TEffectsToolPanelClass* panel = LivePanel()) {
            FEditor->SetStatusText(QString());
            panel->OnEffectDone(dest, FToken);
        }
    });
    FSource = QImage();
    SetProgress(0);
}

void TBaseEffectThread::Progress(int percent, bool& stop) {
    // With no live panel this stays true, and only Terminated ends the run. The lambda writes this
    // local, so SynchronizeEx must have run it before returning.
    bool current = true;
    SynchronizeEx([&] {
        SetProgress(percent);
        if (TEffectsToolPanelClass* panel = LivePanel())
            current = panel->RequestToken() == FToken;
    });
    // A routine may report again after it was told to stop; the flag counts each worker once.
    if (!current && !FStopped) {
        FStopped = true;
        ++Stopped;
    }
    if (!current || Terminated())
        stop = true;
}

void TBaseEffectThread::SetProgress(int percent) {
    const auto report = [&] {
        try {
            if (TEffectsToolPanelClass* panel = LivePanel())
                panel->OnEffectProgress(percent, FToken);
        } catch (const std::exception& e) {
            const QString text = QStringLiteral("TBaseEffectThread.SetProgress() exception!");
            EventLog(text + QLatin1Char(' ') + ExceptionMessage(e));
            if (LivePanel())
                ShowMessageBoxDB(FEditor, text, text, TD_ICON_ERROR, TD_BUTTON_OK);
        }
    };
    // Progress calls this when already on the GUI thread, Execute from the worker.
    if (QThread::currentThread() == this)
        SynchronizeEx(report);
    else
        report();
}
