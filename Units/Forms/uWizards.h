#pragma once
// Runs the steps of a multi-step window: creates them on a host window, shows one at a time, moves
// forward and back as the steps allow, and lets the current step choose which step follows.
// GUI thread only.

#include "uFrameWizardBase.h"

#include <QPointer>

#include <functional>
#include <vector>

class TWizardManager : public TWizardManagerBase {
public:
    explicit TWizardManager(TDBForm* owner);
    // Unloads and frees every step.
    ~TWizardManager() override;

    // Appended while the steps end at the current one (and before Start); otherwise the same class
    // as the next step changes nothing, and another class replaces every step after the current one.
    void AddStep(const TWizardStepClass& stepClass) override;
    // Creates a step for every class on the host, at the offsets, and shows the first.
    void Start(QWidget* host, int left, int top);
    // When the current step allows it, validates (telling why not) and prepares it, then moves on.
    void NextStep() override;
    void PrevStep() override;
    // The current step's work, when its input is complete.
    void Execute();
    bool CanGoBack();
    bool CanGoNext();
    bool IsFinished() override;
    bool IsPaused() override;
    void Pause(bool value) override;
    void DoStepAction() override;
    bool IsFinalStep();
    int Count() const { return static_cast<int>(FFrames.size()); }
    TFrameWizardBase* GetStepByIndex(int index) const;
    TFrameWizardBase* GetStepByType(const TWizardStepClass& stepClass) override;
    // No current step, a step being created, or the current step's Busy flag.
    bool GetIsBusy();
    void Changed() override;

    int CurrentStep() const { return FCurrentStep; }
    TFrameWizardBase* Current() const { return GetStepByIndex(FCurrentStep); }
    std::function<void(QObject* sender)> OnChange;

private:
    void CreateStep(const TWizardStepClass& stepClass);
    void ShowCurrentStep();
    void DropStepsAfterCurrent();
    void StepChanged(TFrameWizardBase* sender);

    std::vector<TWizardStepClass> FClasses;
    // Children of the host, freed here; a host freed first has taken them along.
    std::vector<QPointer<TFrameWizardBase>> FFrames;
    QWidget* FHost = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FCurrentStep = -1;
    bool FCreating = false;
};
