#pragma once
// The data-hiding wizard's window: a logo, a side text, the steps (choice and picture; hiding in the
// raster; hiding after the JPEG data) and the wizard's buttons. A new window for every request;
// closing hides it and the release of its last interface frees it. GUI thread only; HideData and a
// failed ExtractData block while the window is shown modally.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include <QColor>

#include <memory>

class QLabel;
class QPushButton;
class TFrmSteganographyLanding;
class TWizardManager;
namespace Zarvik {
class TLoadingSign;
}

// The wizard's background, which its steps share.
QColor SteganographyWindowColor();

class TFormSteganography : public TDBForm, public ISteganographyForm {
    Q_OBJECT
public:
    TFormSteganography();
    ~TFormSteganography() override;
    QString GetFormID() const override;

    void HideData(const QString& fileName) override;
    void ExtractData(const QString& fileName) override;

    // The registry the steps open the password and JPEG options windows from; the program's by default.
    void SetFormRegistry(TFormInterfaces& registry) { FRegistry = &registry; }
    TFormInterfaces& FormRegistry() const { return *FRegistry; }
    TWizardManager& Manager() const { return *FManager; }
    TFrmSteganographyLanding* Landing() const;

    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadLanguage();
    void WizardChanged();

    TFormInterfaces* FRegistry;
    std::unique_ptr<TWizardManager> FManager;
    QLabel* FImStenoLogo = nullptr;
    QLabel* FLbStepInfo = nullptr;
    Zarvik::TLoadingSign* FLsWorking = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnPrevious = nullptr;
    QPushButton* FBtnNext = nullptr;
    QPushButton* FBtnFinish = nullptr;
    bool FClosing = false;
};

// The registry of the wizard window the widget sits in; the program's outside one.
TFormInterfaces& SteganographyFormRegistry(const QWidget* widget);
