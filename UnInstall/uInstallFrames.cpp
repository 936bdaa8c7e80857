#include "uInstallFrames.h"

#include "uFileAssociations.h"
#include "uInstallScope.h"
#include "uMessageBoxService.h"
#include "uTranslate.h"
#include "uUninstallActions.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {

const QString SetupScope = QStringLiteral("Setup");
const QString YesUninstallText = QStringLiteral("Yes, I want to uninstall this program");
const QString OptionsText = QStringLiteral("Uninstall options");
const QString AllUserSettingsText = QStringLiteral("Delete all user settings");
const QString AllCollectionsText = QStringLiteral("Delete all registered collections");
const QString WarningCaption = QStringLiteral("Warning");

} // namespace

TInstallFrame::TInstallFrame(QWidget* parent) : QWidget(parent) {}

void TInstallFrame::Init() {
    FOnChange = nullptr;
    LoadLanguage();
}

void TInstallFrame::Changed() {
    if (FOnChange)
        FOnChange();
}

QString TInstallFrame::L(const QString& text) {
    return TranslateText(text, SetupScope);
}

void TInstallSteps::CreateSteps(QWidget* owner, int left, int top) {
    for (const TInstallFrameFactory& factory : FClasses) {
        TInstallFrame* frame = factory(owner);
        frame->move(left, top);
        frame->hide();
        frame->Init();
        frame->SetOnChange([this] { Changed(); });
        FSteps.push_back(frame);
    }
    Changed();
    ShowCurrentStep();
}

void TInstallSteps::ShowCurrentStep() {
    for (int i = 0; i < int(FSteps.size()); ++i)
        if (i != FCurrentStep && FSteps[i]->isVisible())
            FSteps[i]->hide();
    if (FCurrentStep < int(FSteps.size()))
        FSteps[FCurrentStep]->show();
}

bool TInstallSteps::CanNext() const {
    return FCurrentStep < int(FSteps.size()) - 1 && FSteps[FCurrentStep]->ValidateFrame();
}

bool TInstallSteps::CanPrevious() const {
    return FCurrentStep > 0;
}

void TInstallSteps::NextStep() {
    if (!CanNext())
        return;
    ++FCurrentStep;
    ShowCurrentStep();
    Changed();
}

void TInstallSteps::PreviousStep() {
    if (!CanPrevious())
        return;
    --FCurrentStep;
    ShowCurrentStep();
    Changed();
}

bool TInstallSteps::IsAllValid() const {
    for (TInstallFrame* frame : FSteps)
        if (!frame->ValidateFrame())
            return false;
    return true;
}

void TInstallSteps::ApplyAll() {
    for (TInstallFrame* frame : FSteps)
        frame->InitInstall();
}

void TInstallSteps::Changed() {
    if (FOnChange)
        FOnChange();
}

TUninstall_V3_X::TUninstall_V3_X() {
    FClasses.push_back([](QWidget* owner) { return new TFrUninstall(owner); });
}

TFrUninstall::TFrUninstall(QWidget* parent)
    : TInstallFrame(parent), FYesUninstall(new QCheckBox(this)), FOptions(new QGroupBox(this)),
      FAllUserSettings(new QCheckBox(FOptions)), FAllCollections(new QCheckBox(FOptions)) {
    resize(430, 330);
    FYesUninstall->setObjectName(UninstallPageControls::YesUninstall);
    FYesUninstall->move(3, 27);
    FOptions->setObjectName(UninstallPageControls::Options);
    FOptions->setGeometry(3, 72, 424, 169);
    FAllUserSettings->setObjectName(UninstallPageControls::AllUserSettings);
    FAllUserSettings->move(10, 26);
    FAllUserSettings->setChecked(true);
    FAllUserSettings->setEnabled(false);
    FAllCollections->setObjectName(UninstallPageControls::AllCollections);
    FAllCollections->move(10, 97);
    FAllCollections->setEnabled(false);
    connect(FAllCollections, &QCheckBox::clicked, this, [this] { CbDeleteAllRegisteredCollectionClick(); });
}

void TFrUninstall::Init() {
    TInstallFrame::Init();
    FIsInternalUpdate = false;
    connect(FYesUninstall, &QCheckBox::clicked, this, [this] { YesUninstallClick(); });
    InstallScope().UninstallMode = true;
}

void TFrUninstall::LoadLanguage() {
    FYesUninstall->setText(L(YesUninstallText));
    FYesUninstall->adjustSize();
    FOptions->setTitle(L(OptionsText));
    FAllUserSettings->setText(L(AllUserSettingsText));
    FAllUserSettings->adjustSize();
    FAllCollections->setText(L(AllCollectionsText));
    FAllCollections->adjustSize();
}

void TFrUninstall::YesUninstallClick() {
    const bool checked = FYesUninstall->isChecked();
    FAllUserSettings->setEnabled(checked);
    FAllCollections->setEnabled(checked);
    Changed();
}

void TFrUninstall::CbDeleteAllRegisteredCollectionClick() {
    if (FIsInternalUpdate)
        return;
    FIsInternalUpdate = true;
    TMessageBoxRequest request;
    request.Content = L(DeleteCollectionsQuestion);
    request.Title = L(WarningCaption);
    request.Icon = TD_ICON_WARNING;
    request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    if (AskMessageBox(request) != ID_YES)
        FAllCollections->setChecked(false);
    FIsInternalUpdate = false;
}

bool TFrUninstall::ValidateFrame() {
    return FYesUninstall->isChecked();
}

void TFrUninstall::InitInstall() {
    TFileAssociations& associations = TFileAssociations::Instance();
    for (int i = 0; i < associations.GetCount(); ++i)
        if (TFileAssociation* row = associations.GetAssociations(i))
            row->State = UninstallAssociationState;
    TInstall& scope = InstallScope();
    scope.SetInstallation(CurrentInstallation());
    scope.Options.DeleteUserSettings = FAllUserSettings->isChecked();
    scope.Options.DeleteRegisteredCollections = FAllCollections->isChecked();
}
