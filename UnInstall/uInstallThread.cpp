/*
 * Runs the uninstall actions on a worker thread and passes progress and the final close to the
 * main window through SynchronizeEx. However the run ends, by success, abort or a caught
 * exception, control reaches the close.
 */
#include "uInstallThread.h"

#include "uFrmMain.h"
#include "uInstallActions.h"
#include "uMessageBoxService.h"
#include "uTranslate.h"

namespace {

const QString SetupScope = QStringLiteral("Setup");
const QString ErrorCaption = QStringLiteral("Error");
const QString ErrorPrefix = QStringLiteral("Error: ");

void ShowError(const QString& text) {
    TMessageBoxRequest request;
    request.Content = text;
    request.Title = TranslateTextAnyScope(ErrorCaption);
    request.Icon = TD_ICON_ERROR;
    request.Buttons = TD_BUTTON_OK;
    AskMessageBox(request);
}

} // namespace

TInstallThread::TInstallThread(TFrmMain* owner) : TDBThread(owner), FOwner(owner) {}

void TInstallThread::Execute() {
    DisableThreadIME();
    try {
        // A false result gets the fixed abort text, an exception its own message. Both are handled
        // here so that the closing step below still runs.
        if (!InstallManager().Execute(
                [this](qint64 total, qint64 position) { InstallCallBack(total, position); }))
            ShowError(TranslateText(InstallationAbortedText, SetupScope));
    } catch (const std::exception& e) {
        ShowError(ErrorPrefix + QString::fromUtf8(e.what()));
    }
    // A local copy lets the lambda hold the window pointer without capturing the thread object.
    TFrmMain* owner = FOwner;
    SynchronizeEx([owner] { owner->close(); });
}

void TInstallThread::InstallCallBack(qint64 total, qint64 position) {
    FTotal = total;
    FPosition = position;
    TFrmMain* owner = FOwner;
    SynchronizeEx([owner, total, position] { owner->SetProgress(total, position); });
}
