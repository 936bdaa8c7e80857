#pragma once
// The uninstaller's pages: the page base, the list of pages that a wizard steps through, and the one
// page of choices of this version. GUI thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;

class TInstallFrame : public QWidget {
    Q_OBJECT
public:
    explicit TInstallFrame(QWidget* parent);

    // Clears the change handler, then LoadLanguage.
    virtual void Init();
    virtual void LoadLanguage() {}
    // Hands the page's choices to the install scope.
    virtual void InitInstall() {}
    // Whether one may go on.
    virtual bool ValidateFrame() { return false; }

    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    void Changed();
    // The text translated in the scope "Setup".
    static QString L(const QString& text);

private:
    std::function<void()> FOnChange;
};

using TInstallFrameFactory = std::function<TInstallFrame*(QWidget* owner)>;

class TInstallSteps {
public:
    virtual ~TInstallSteps() = default;

    // One page of each class on the owner at left/top, hidden and initialised; then a change notice and
    // the current page shown.
    void CreateSteps(QWidget* owner, int left, int top);
    void ShowCurrentStep();
    bool CanNext() const;
    bool CanPrevious() const;
    void NextStep();
    void PreviousStep();
    bool IsAllValid() const;
    void ApplyAll();

    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    const std::vector<TInstallFrame*>& Steps() const { return FSteps; }
    int CurrentStep() const { return FCurrentStep; }

protected:
    std::vector<TInstallFrameFactory> FClasses;

private:
    void Changed();

    std::vector<TInstallFrame*> FSteps; // children of the owner
    int FCurrentStep = 0;
    std::function<void()> FOnChange;
};

// The uninstaller of this version: the page of choices alone.
class TUninstall_V3_X : public TInstallSteps {
public:
    TUninstall_V3_X();
};

namespace UninstallPageControls {
inline const QString YesUninstall = QStringLiteral("cbYesUninstall");
inline const QString Options = QStringLiteral("GbUninstallOptions");
inline const QString AllUserSettings = QStringLiteral("CbUnInstallAllUserSettings");
inline const QString AllCollections = QStringLiteral("CbDeleteAllRegisteredCollection");
inline const QString WhatGoes = QStringLiteral("LbWhatGoes");
} // namespace UninstallPageControls

inline const QString DeleteCollectionsQuestion =
    QStringLiteral("Do you really want to delete all collection files (*.lumoria)?");

class TFrUninstall : public TInstallFrame {
    Q_OBJECT
public:
    explicit TFrUninstall(QWidget* parent);
    void Init() override;
    void LoadLanguage() override;
    void InitInstall() override;
    bool ValidateFrame() override;

    void YesUninstallClick();
    void CbDeleteAllRegisteredCollectionClick();

private:
    // Says what the run will remove and what it keeps, as the boxes stand now.
    void ShowWhatGoes();

    QCheckBox* FYesUninstall;
    QGroupBox* FOptions;
    QCheckBox* FAllUserSettings;
    QCheckBox* FAllCollections;
    QLabel* FWhatGoes;
    bool FIsInternalUpdate = false;
};
