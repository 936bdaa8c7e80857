/*
 * Drives a TWizardManager through adding, starting, moving, running and freeing its steps. Steps
 * are handed over as class values; widgets are made from them at Start, and after that as soon as
 * a class is added. The test steps count what the manager asks of them, and a counter shared by
 * them all shows whether the ones made are freed again. The fixture swaps in a recording message
 * box service and checks that counter after freeing the manager.
 */
#include "FormsTestSupport.h"
#include "ScreenshotSupport.h"
#include "uMessageBoxService.h"
#include "uWizards.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A step that counts what the manager asks of it.
class TTestStep : public TFrameWizardBase {
public:
    explicit TTestStep(QWidget* parent) : TFrameWizardBase(parent) {
        ++Alive;
        auto* layout = new QVBoxLayout(this);
        FCaption = new QLabel(this);
        layout->addWidget(FCaption);
        // Just a starting size: the manager sets the width itself, as the first test checks.
        resize(300, 80);
    }
    ~TTestStep() override { --Alive; }

    void LoadLanguage() override { FCaption->setText(L(QStringLiteral("A step of the test wizard"))); }
    void Execute() override { ++Executed; }
    // A step may complain to the user only when it is not asked silently, so refusals are counted
    // for loud calls alone.
    bool ValidateStep(bool silent) override {
        if (!Valid && !silent)
            ++LoudRefusals;
        return Valid;
    }
    // Counts first and repeated initialisations alike, so tests compare with an earlier count. The
    // base call stays in, since this override would otherwise cut off the base's own work.
    void Init(TWizardManagerBase* manager, bool firstInitialization) override {
        TFrameWizardBase::Init(manager, firstInitialization);
        ++Inits;
    }

    // Shared by all test steps, derived ones included, and carried over from test to test, so each
    // test must bring it back to 0.
    static inline int Alive = 0;
    bool Valid = true;
    int Executed = 0;
    int LoudRefusals = 0;
    int Inits = 0;

private:
    QLabel* FCaption;
};

// A type of its own, so a dynamic_cast can tell it from the other steps, and the one that declares
// itself final.
class TOtherStep : public TTestStep {
public:
    using TTestStep::TTestStep;
    bool IsFinal() override { return true; }
};

// First, Second and Third make the same C++ type, so the manager can tell them apart only by these
// values, not by the type of the widget.
const TWizardStepClass First = WizardStep<TTestStep>(QStringLiteral("First"));
const TWizardStepClass Second = WizardStep<TTestStep>(QStringLiteral("Second"));
const TWizardStepClass Third = WizardStep<TTestStep>(QStringLiteral("Third"));
const TWizardStepClass Other = WizardStep<TOtherStep>(QStringLiteral("Other"));

class Wizard : public testing::Test {
protected:
    void SetUp() override {
        // Messages are recorded instead of shown, so a test can prove that none was asked for and
        // no box can block the run.
        FPreviousBoxes = SetMessageBoxService(FBoxes);
        FOwner->resize(400, 200);
        FManager = std::make_unique<TWizardManager>(FOwner.get());
        FManager->OnChange = [this](QObject*) { ++FChanges; };
    }
    void TearDown() override {
        // The manager goes while the owner form is still alive, so a count of 0 shows that the
        // manager's end frees the steps and not the form's.
        FManager.reset();
        EXPECT_EQ(TTestStep::Alive, 0);
        SetMessageBoxService(FPreviousBoxes);
    }
    // The cast holds because the classes used here all make a TTestStep or a type derived from it;
    // the index must belong to an existing step.
    TTestStep* Step(int index) const { return static_cast<TTestStep*>(FManager->GetStepByIndex(index)); }

    TFormPtr<TTestForm> FOwner = MakeForm<TTestForm>();
    std::unique_ptr<TWizardManager> FManager;
    std::shared_ptr<TRecordingMessageBoxService> FBoxes = std::make_shared<TRecordingMessageBoxService>(0);
    std::shared_ptr<IMessageBoxService> FPreviousBoxes;
    int FChanges = 0;
};

TEST_F(Wizard, StepsExistOnlyAsClassesBeforeStart) {
    FManager->AddStep(First);
    FManager->AddStep(Second);
    EXPECT_EQ(FManager->Count(), 0);
    // Without any step the manager reports itself busy, which keeps callers from moving on too
    // early.
    EXPECT_TRUE(FManager->GetIsBusy());
    EXPECT_FALSE(FManager->CanGoNext());
    FManager->Start(FOwner.get(), 10, 20);
    ASSERT_EQ(FManager->Count(), 2);
    EXPECT_EQ(FManager->CurrentStep(), 0);
    // The form is never shown here, so isVisible() would be false for both steps; isVisibleTo()
    // ignores that and tells them apart.
    EXPECT_TRUE(Step(0)->isVisibleTo(FOwner.get()));
    EXPECT_FALSE(Step(1)->isVisibleTo(FOwner.get()));
    EXPECT_EQ(Step(0)->geometry().topLeft(), QPoint(10, 20));
    // The left offset of 10 and a right margin of 5 come off the form's contents: a width of 400
    // leaves 385.
    EXPECT_EQ(Step(0)->width(), FOwner->contentsRect().width() - 10 - 5);
    EXPECT_EQ(Step(0)->Manager(), FManager.get());
    EXPECT_GT(FChanges, 0);
}

TEST_F(Wizard, AddingTheSameNextClassTwiceKeepsOneStep) {
    FManager->AddStep(First);
    FManager->Start(FOwner.get(), 0, 0);
    FManager->AddStep(Second);
    TFrameWizardBase* second = FManager->GetStepByIndex(1);
    FManager->AddStep(Second);
    EXPECT_EQ(FManager->Count(), 2);
    // The same pointer, not just the same count: the existing step is kept with its state and not
    // made anew.
    EXPECT_EQ(FManager->GetStepByIndex(1), second);
    EXPECT_EQ(FManager->GetStepByType(Second), second);
}

TEST_F(Wizard, AnotherNextClassDropsTheTailAndFreesItsSteps) {
    FManager->AddStep(First);
    FManager->Start(FOwner.get(), 0, 0);
    FManager->AddStep(Second);
    // Not the class that follows the current step: it replaces that step.
    FManager->AddStep(Third);
    EXPECT_EQ(FManager->Count(), 2);
    EXPECT_EQ(FManager->GetStepByType(Second), nullptr);
    EXPECT_NE(FManager->GetStepByType(Third), nullptr);
    // The dropped step is gone at once and not just at the manager's end: three were made, two are
    // alive.
    EXPECT_EQ(TTestStep::Alive, 2);

    // The current step is still the first, so the new class again takes the place right behind it,
    // this time instead of Third.
    FManager->AddStep(Other);
    EXPECT_EQ(FManager->Count(), 2);
    EXPECT_EQ(TTestStep::Alive, 2);
    EXPECT_EQ(FManager->GetStepByType(Third), nullptr);
    EXPECT_NE(dynamic_cast<TOtherStep*>(FManager->GetStepByIndex(1)), nullptr);
}

TEST_F(Wizard, ASilentRefusalBlocksNextStepWithoutAMessage) {
    FManager->AddStep(First);
    FManager->AddStep(Second);
    FManager->Start(FOwner.get(), 0, 0);
    Step(0)->Valid = false;
    EXPECT_FALSE(FManager->CanGoNext());
    FManager->NextStep();
    EXPECT_EQ(FManager->CurrentStep(), 0);
    // The manager asked silently; a loud question would have been counted here.
    EXPECT_EQ(Step(0)->LoudRefusals, 0);
    EXPECT_TRUE(FBoxes->Requests().empty());
}

TEST_F(Wizard, NextStepMovesOnWithoutRunningTheStep) {
    FManager->AddStep(First);
    FManager->AddStep(Other);
    FManager->Start(FOwner.get(), 0, 0);
    const int initsBefore = Step(1)->Inits;
    FManager->NextStep();
    EXPECT_EQ(FManager->CurrentStep(), 1);
    EXPECT_EQ(Step(0)->Executed, 0);
    EXPECT_FALSE(Step(0)->isVisibleTo(FOwner.get()));
    EXPECT_TRUE(Step(1)->isVisibleTo(FOwner.get()));
    // Shown again means initialised again, not set up again.
    EXPECT_EQ(Step(1)->Inits, initsBefore + 1);
    EXPECT_TRUE(FManager->IsFinalStep());
    EXPECT_FALSE(FManager->IsFinished());
    // Standing on the final step is not enough to be finished; that step must also be marked as
    // completed.
    Step(1)->SetCompleted(true);
    EXPECT_TRUE(FManager->IsFinished());
    // There is no step after the last.
    FManager->NextStep();
    EXPECT_EQ(FManager->CurrentStep(), 1);

    FManager->Execute();
    EXPECT_EQ(Step(1)->Executed, 1);
    // Execute runs the current step only if it validates, so the count stays at 1 after the
    // refusal.
    Step(1)->Valid = false;
    FManager->Execute();
    EXPECT_EQ(Step(1)->Executed, 1);
}

TEST_F(Wizard, PrevStepOnTheFirstStepDoesNothing) {
    FManager->AddStep(First);
    FManager->AddStep(Second);
    FManager->Start(FOwner.get(), 0, 0);
    FManager->PrevStep();
    EXPECT_EQ(FManager->CurrentStep(), 0);
    // Goes forward and back once, to show that PrevStep does move when there is a step to return
    // to.
    FManager->NextStep();
    FManager->PrevStep();
    EXPECT_EQ(FManager->CurrentStep(), 0);
}

TEST_F(Wizard, ABusyStepHoldsTheWizard) {
    FManager->AddStep(First);
    FManager->AddStep(Second);
    FManager->Start(FOwner.get(), 0, 0);
    FManager->NextStep();
    // A busy current step blocks the way back too, so PrevStep has to leave the index at 1.
    Step(1)->SetBusy(true);
    EXPECT_TRUE(FManager->GetIsBusy());
    EXPECT_FALSE(FManager->CanGoBack());
    FManager->PrevStep();
    EXPECT_EQ(FManager->CurrentStep(), 1);
}

TEST_F(Wizard, AStepsChangeReachesTheManagersListener) {
    QObject* sender = nullptr;
    // Replaces the fixture's counting listener. Start may report changes as well, but the last
    // sender stored is the one from Changed().
    FManager->OnChange = [&sender](QObject* from) { sender = from; };
    FManager->AddStep(First);
    FManager->Start(FOwner.get(), 0, 0);
    Step(0)->Changed();
    EXPECT_EQ(sender, Step(0));
}

TEST_F(Wizard, TwoStepScreenshot) {
    FManager->AddStep(First);
    FManager->AddStep(Other);
    FManager->Start(FOwner.get(), 8, 8);
    FOwner->show();
    SaveScreenshot(*FOwner, QStringLiteral("wizard_first_step"));
    FManager->NextStep();
    SaveScreenshot(*FOwner, QStringLiteral("wizard_second_step"));
}

} // namespace

namespace {

TEST(WizardHost, AHostFreedBeforeTheManagerTakesItsStepsAlong) {
    auto owner = MakeForm<TTestForm>();
    auto host = std::make_unique<QWidget>(owner.get());
    // Declared last and so destroyed first, while the owner it was given still exists.
    TWizardManager manager(owner.get());
    manager.AddStep(First);
    manager.AddStep(Second);
    // The host is a separate child widget here, so the steps can disappear with it while owner and
    // manager live on.
    manager.Start(host.get(), 0, 0);
    EXPECT_EQ(TTestStep::Alive, 2);
    host.reset();
    EXPECT_EQ(TTestStep::Alive, 0);
    // The manager must notice that its steps are gone: it gives null instead of a dangling pointer
    // and is busy again, as before a start.
    EXPECT_EQ(manager.Current(), nullptr);
    EXPECT_TRUE(manager.GetIsBusy());
}

} // namespace
