#pragma once
// The base of every step of a multi-step window, and the operations of the manager that runs the
// steps. A step class is a value: a name and a factory, two being the same class when their names
// are. GUI thread only.

#include <QString>
#include <QWidget>

#include <functional>

class TDBForm;
class TWizardManagerBase;
class TFrameWizardBase;

// A step class: made on the host window by its factory.
struct TWizardStepClass {
    QString Name;
    std::function<TFrameWizardBase*(QWidget* parent)> Create;
    bool operator==(const TWizardStepClass& other) const { return Name == other.Name; }
};

// The step class of T, named by the caller (usually the class's own name).
template <class T> TWizardStepClass WizardStep(const QString& name) {
    return TWizardStepClass{name, [](QWidget* parent) -> TFrameWizardBase* { return new T(parent); }};
}

class TFrameWizardBase : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWizardBase(QWidget* parent = nullptr);
    ~TFrameWizardBase() override;

    // Steps translate their captions here.
    virtual void LoadLanguage() {}
    virtual bool CanGoNextStep() { return true; }
    virtual bool IsPaused() { return false; }
    // The owner window's translation scope.
    virtual QString GetFormID() const;
    // The step's work.
    virtual void Execute() {}
    // Preparation before moving on; false refuses the move.
    virtual bool InitNextStep() { return true; }
    // Every time the step is shown; the first call (firstInitialization) sets the step up once.
    virtual void Init(TWizardManagerBase* manager, bool firstInitialization);
    virtual void Unload();
    virtual void Pause(bool value) { (void)value; }
    virtual bool IsFinal() { return false; }
    virtual bool IsBusy() { return false; }
    // Whether the step's input is complete; silent: without telling the user why not.
    virtual bool ValidateStep(bool silent) {
        (void)silent;
        return true;
    }
    virtual void DoStepAction() {}

    // Raises OnChange with this step.
    void Changed();
    // The text translated in the step's scope.
    QString L(const QString& text) const;

    std::function<void(TFrameWizardBase* sender)> OnChange;
    TWizardManagerBase* Manager() const { return FManager; }
    bool Busy() const { return FBusy; }
    void SetBusy(bool value) { FBusy = value; }
    bool Completed() const { return FCompleted; }
    void SetCompleted(bool value) { FCompleted = value; }

private:
    TWizardManagerBase* FManager = nullptr;
    bool FBusy = false;
    bool FCompleted = false;
    bool FInitialized = false;
};

class TWizardManagerBase {
public:
    virtual bool IsFinished() = 0;
    virtual bool IsPaused() = 0;
    explicit TWizardManagerBase(TDBForm* owner) : FOwner(owner) {}
    virtual ~TWizardManagerBase() = default;
    virtual void NextStep() = 0;
    virtual void PrevStep() = 0;
    virtual void Changed() = 0;
    virtual void Pause(bool value) = 0;
    virtual TFrameWizardBase* GetStepByType(const TWizardStepClass& stepClass) = 0;
    virtual void AddStep(const TWizardStepClass& stepClass) = 0;
    virtual void DoStepAction() = 0;

    TDBForm* Owner() const { return FOwner; }

private:
    TDBForm* FOwner;
};
