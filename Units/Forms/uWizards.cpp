/*
 * Keeps two parallel lists, the step classes and the widgets made from them, plus the index of the
 * current step. Classes added before Start are only noted; Start creates their widgets on the host
 * and shows the first, and from then on AddStep creates a widget at once. NextStep and PrevStep
 * move the index, and ShowCurrentStep makes the host match it. Current() is null before Start, so
 * navigation is refused until then. The owner follows all this through OnChange.
 */
#include "uWizards.h"

#include <QScopeGuard>

namespace {

void FreeStep(TFrameWizardBase* step) {
    if (!step)
        return;
    step->Unload();
    delete step;
}

} // namespace

TWizardManager::TWizardManager(TDBForm* owner) : TWizardManagerBase(owner) {}

TWizardManager::~TWizardManager() {
    for (const QPointer<TFrameWizardBase>& step : FFrames)
        FreeStep(step.data());
    FFrames.clear();
    FClasses.clear();
}

void TWizardManager::AddStep(const TWizardStepClass& stepClass) {
    if (Count() == FCurrentStep + 1) {
        FClasses.push_back(stepClass);
        if (FHost)
            CreateStep(stepClass);
        return;
    }
    // PrevStep leaves the later steps in place, so a step that asks for the same successor again
    // keeps the existing widget.
    const size_t next = static_cast<size_t>(FCurrentStep + 1);
    if (next < FClasses.size() && FClasses[next] == stepClass)
        return;
    DropStepsAfterCurrent();
    FClasses.push_back(stepClass);
    CreateStep(stepClass);
}

void TWizardManager::DropStepsAfterCurrent() {
    // With current step 1 of five, keep is 2 and widgets 4, 3 and 2 go. Both lists are cut to the
    // same length because GetStepByType pairs them by index.
    const size_t keep = static_cast<size_t>(FCurrentStep + 1);
    while (FFrames.size() > keep) {
        FreeStep(FFrames.back());
        FFrames.pop_back();
    }
    if (FClasses.size() > keep)
        FClasses.resize(keep);
}

void TWizardManager::CreateStep(const TWizardStepClass& stepClass) {
    // GetIsBusy answers true while this is set, so a listener that queries the manager from
    // OnChange finds both directions blocked.
    FCreating = true;
    Changed();
    // The owner enables its buttons again also when the step could not be made.
    const auto done = qScopeGuard([this] {
        FCreating = false;
        Changed();
    });
    TFrameWizardBase* step = stepClass.Create(FHost);
    step->hide();
    step->setGeometry(FLeft, FTop, FHost->contentsRect().width() - FLeft - 5, step->height());
    try {
        step->Init(this, true);
    } catch (...) {
        // The step is not in FFrames yet, so nothing else would free it before the host goes.
        delete step;
        throw;
    }
    // Connected only after the first Init, so changes the step reports while being set up are not
    // forwarded.
    step->OnChange = [this](TFrameWizardBase* sender) { StepChanged(sender); };
    FFrames.emplace_back(step);
}

void TWizardManager::Start(QWidget* host, int left, int top) {
    FHost = host;
    FLeft = left;
    FTop = top;
    // Init receives this manager and may add steps; the copy keeps the loop valid when FClasses
    // grows.
    for (const TWizardStepClass& stepClass : std::vector<TWizardStepClass>(FClasses))
        CreateStep(stepClass);
    FCurrentStep = 0;
    Changed();
    ShowCurrentStep();
}

void TWizardManager::ShowCurrentStep() {
    TFrameWizardBase* current = Current();
    for (const QPointer<TFrameWizardBase>& step : FFrames)
        if (step && step != current && !step->isHidden())
            step->hide();
    if (!current)
        return;
    current->SetBusy(false);
    // Runs at every showing, also on the way back, with false where CreateStep passed true.
    current->Init(this, false);
    current->show();
}

void TWizardManager::NextStep() {
    // Never past the last step: there would be no current step left.
    if (FCurrentStep + 1 >= Count() || !CanGoNext())
        return;
    TFrameWizardBase* current = Current();
    // CanGoNext has validated with true, the quiet form; this call may tell the user what is
    // missing. InitNextStep comes last and can still refuse the move or change the following steps
    // through AddStep.
    if (!current->ValidateStep(false) || !current->InitNextStep())
        return;
    ++FCurrentStep;
    ShowCurrentStep();
    Changed();
}

void TWizardManager::PrevStep() {
    if (!CanGoBack())
        return;
    --FCurrentStep;
    ShowCurrentStep();
    Changed();
}

void TWizardManager::Execute() {
    if (TFrameWizardBase* current = Current(); current && current->ValidateStep(false))
        current->Execute();
}

bool TWizardManager::CanGoBack() {
    return FCurrentStep > 0 && !GetIsBusy() && !IsPaused();
}

bool TWizardManager::CanGoNext() {
    TFrameWizardBase* current = Current();
    return current && current->CanGoNextStep() && current->ValidateStep(true) && !GetIsBusy() && !IsPaused();
}

bool TWizardManager::IsFinished() {
    TFrameWizardBase* current = Current();
    return current && current->IsFinal() && current->Completed();
}

bool TWizardManager::IsPaused() {
    TFrameWizardBase* current = Current();
    return current && current->IsPaused();
}

void TWizardManager::Pause(bool value) {
    if (TFrameWizardBase* current = Current())
        current->Pause(value);
}

void TWizardManager::DoStepAction() {
    if (TFrameWizardBase* current = Current())
        current->DoStepAction();
}

bool TWizardManager::IsFinalStep() {
    TFrameWizardBase* current = Current();
    return current && current->IsFinal();
}

TFrameWizardBase* TWizardManager::GetStepByIndex(int index) const {
    return index >= 0 && index < Count() ? FFrames[static_cast<size_t>(index)].data() : nullptr;
}

TFrameWizardBase* TWizardManager::GetStepByType(const TWizardStepClass& stepClass) {
    // FClasses is longer than FFrames while Start is still creating widgets, hence both limits. Of
    // duplicate classes the first one wins.
    for (size_t i = 0; i < FFrames.size() && i < FClasses.size(); ++i)
        if (FClasses[i] == stepClass)
            return FFrames[i].data();
    return nullptr;
}

bool TWizardManager::GetIsBusy() {
    TFrameWizardBase* current = Current();
    return !current || FCreating || current->Busy();
}

void TWizardManager::Changed() {
    // A null sender marks a change of the manager itself; StepChanged passes the step instead.
    if (OnChange)
        OnChange(nullptr);
}

void TWizardManager::StepChanged(TFrameWizardBase* sender) {
    if (OnChange)
        OnChange(sender);
}
