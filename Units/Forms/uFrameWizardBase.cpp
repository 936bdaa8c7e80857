/*
 * Gives a wizard step its one-time set-up and its translation through the window that owns the
 * manager. Init stores the manager, which GetFormID and L then use to reach that window; before
 * that the form ID is empty and texts come back untranslated.
 */
#include "uFrameWizardBase.h"

#include "uDBForm.h"
#include "uManagerObjects.h"

TFrameWizardBase::TFrameWizardBase(QWidget* parent) : QWidget(parent) {}

TFrameWizardBase::~TFrameWizardBase() {
    GOM().RemoveObj(this);
}

QString TFrameWizardBase::GetFormID() const {
    return FManager && FManager->Owner() ? FManager->Owner()->GetFormID() : QString();
}

void TFrameWizardBase::Init(TWizardManagerBase* manager, bool firstInitialization) {
    // Later calls change nothing, not even the manager, whatever flag they pass.
    if (!firstInitialization || FInitialized)
        return;
    FInitialized = true;
    GOM().AddObj(this);
    if (QWidget* parent = parentWidget()) {
        setPalette(parent->palette());
        setBackgroundRole(parent->backgroundRole());
        setAutoFillBackground(parent->autoFillBackground());
    }
    FBusy = false;
    FCompleted = false;
    // Set before LoadLanguage, whose calls to L need the manager to find the owner.
    FManager = manager;
    TDBForm* owner = manager ? manager->Owner() : nullptr;
    if (owner)
        owner->BeginTranslate();
    try {
        LoadLanguage();
    } catch (...) {
        // Keeps BeginTranslate and EndTranslate paired when a step's LoadLanguage throws.
        if (owner)
            owner->EndTranslate();
        throw;
    }
    if (owner)
        owner->EndTranslate();
}

void TFrameWizardBase::Unload() {
    GOM().RemoveObj(this);
}

void TFrameWizardBase::Changed() {
    if (OnChange)
        OnChange(this);
}

QString TFrameWizardBase::L(const QString& text) const {
    TDBForm* owner = FManager ? FManager->Owner() : nullptr;
    return owner ? owner->TA(text, GetFormID()) : text;
}
