#pragma once
// The uninstaller's main window: its picture, welcome text and the page of choices with Cancel,
// Next/Previous and Uninstall. Uninstall hands the choices to the install scope, hides the window behind
// the progress window and starts the worker, which closes this window when it ends. GUI thread only.

#include "uDBForm.h"
#include "uFrmProgress.h"
#include "uInstallFrames.h"
#include "uSingleInstance.h"

#include <QPointer>

namespace MainWindowControls {
inline const QString Image = QStringLiteral("ImMain");
inline const QString Welcome = QStringLiteral("LbWelcome");
inline const QString Cancel = QStringLiteral("BtnCancel");
inline const QString Next = QStringLiteral("BtnNext");
inline const QString Previous = QStringLiteral("BtnPrevious");
inline const QString Install = QStringLiteral("BtnInstall");
} // namespace MainWindowControls

inline const QString ProgramStartedWarning =
    QStringLiteral("Program is started! Install will close the program during installation process!");

class TFrmMain : public TDBForm {
    Q_OBJECT
public:
    TFrmMain();
    ~TFrmMain() override;
    QString GetFormID() const override;

    // Worker's progress, on the GUI thread: the progress window's level.
    void SetProgress(qint64 total, qint64 position);
    void StepsChanged();
    void BtnInstallClick();
    TFrmProgress* ProgressWindow() const { return FProgress; }
    TInstallSteps& Steps() { return *FInstall; }
    // Whether the window was closed (by Cancel, or by the worker at its end).
    bool IsClosed() const { return FClosed; }

protected:
    void FormCreate() override;
    // The progress window goes with it: the program ends when the last window has closed.
    void closeEvent(QCloseEvent* event) override;

private:
    struct TWidgets;
    std::unique_ptr<TWidgets> W;
    std::unique_ptr<TInstallSteps> FInstall;
    TSingleInstanceSemaphore FSemaphore;
    QPointer<TFrmProgress> FProgress;
    bool FClosed = false;
};
