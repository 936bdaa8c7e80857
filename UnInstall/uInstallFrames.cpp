/*
 * Holds the wizard's steps and its one page, where the user confirms the uninstallation and
 * chooses what else is deleted. TInstallSteps creates the pages from factories, shows one at a
 * time and passes their changes on to its own listener. The page enables its options once
 * confirmed, keeps a summary of what goes and what stays, and writes the choices to the shared
 * install scope in InitInstall. The caller must check IsAllValid before ApplyAll, which does not
 * validate.
 */
#include "uInstallFrames.h"

#include "uFileAssociations.h"
#include "uInstallScope.h"
#include "uMessageBoxService.h"
#include "uTranslate.h"
#include "uSpecialFolders.h"
#include "uUninstallActions.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>

namespace {

const QString SetupScope = QStringLiteral("Setup");
const QString YesUninstallText = QStringLiteral("Yes, I want to uninstall this program");
const QString OptionsText = QStringLiteral("Uninstall options");
const QString AllUserSettingsText = QStringLiteral("Delete all user settings");
const QString AllCollectionsText = QStringLiteral("Delete all registered collections");
const QString WarningCaption = QStringLiteral("Warning");
const QString RemovedText = QStringLiteral("Will be removed: the program's files, its menu entry and its file associations");
// The %1 here and in SettingsKeptText is replaced by the data folder after translation, so a
// translation has to keep it.
const QString SettingsGoText =
    QStringLiteral("your settings, saved passwords, caches and themes (%1)");
const QString CollectionsGoText =
    QStringLiteral("your collection files (moved to the trash) and their backups (DBBackUp)");
const QString KeptText = QStringLiteral("Kept: ");
const QString SettingsKeptText =
    QStringLiteral("your settings, caches and themes in %1");
const QString CollectionsKeptText = QStringLiteral("your collection files and their backups (DBBackUp)");

} // namespace

TInstallFrame::TInstallFrame(QWidget* parent) : QWidget(parent) {}

// Drops the listener, so SetOnChange has to come after Init, as it does in CreateSteps.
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
        // The page becomes a child of owner, which deletes it; FSteps only refers to it.
        TInstallFrame* frame = factory(owner);
        frame->move(left, top);
        frame->hide();
        frame->Init();
        frame->SetOnChange([this] { Changed(); });
        FSteps.push_back(frame);
    }
    // Reports once although nothing was changed by the user, so that the listener can set its
    // first state.
    Changed();
    ShowCurrentStep();
}

void TInstallSteps::ShowCurrentStep() {
    for (int i = 0; i < int(FSteps.size()); ++i)
        if (i != FCurrentStep && FSteps[i]->isVisible())
            FSteps[i]->hide();
    // The bound keeps an empty list of steps from being indexed.
    if (FCurrentStep < int(FSteps.size()))
        FSteps[FCurrentStep]->show();
}

// The size is cast to int before 1 is subtracted: for an empty list 0 < -1 is false, whereas an
// unsigned size would wrap round and let the index through.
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

// Asks all the pages, not just the one shown; with no pages the answer is true.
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

// Only the factory is stored here; the page itself is made in CreateSteps, when its owner is
// known.
TUninstall_V3_X::TUninstall_V3_X() {
    FClasses.push_back([](QWidget* owner) { return new TFrUninstall(owner); });
}

// Members are initialised in the order the class declares them, so FOptions has to be declared
// before the two boxes that take it as parent. Those boxes are placed relative to the group.
TFrUninstall::TFrUninstall(QWidget* parent)
    : TInstallFrame(parent), FYesUninstall(new QCheckBox(this)), FOptions(new QGroupBox(this)),
      FAllUserSettings(new QCheckBox(FOptions)), FAllCollections(new QCheckBox(FOptions)),
      FWhatGoes(new QLabel(this)) {
    resize(430, 330);
    FYesUninstall->setObjectName(UninstallPageControls::YesUninstall);
    FYesUninstall->move(3, 27);
    FOptions->setObjectName(UninstallPageControls::Options);
    FOptions->setGeometry(3, 72, 424, 169);
    FAllUserSettings->setObjectName(UninstallPageControls::AllUserSettings);
    FAllUserSettings->move(10, 26);
    // Ticked from the start but locked until the user confirms. The toggled signal is connected
    // further down, so this line does not yet build the summary; LoadLanguage does.
    FAllUserSettings->setChecked(true);
    FAllUserSettings->setEnabled(false);
    FAllCollections->setObjectName(UninstallPageControls::AllCollections);
    FAllCollections->move(10, 97);
    FAllCollections->setEnabled(false);
    // The clicked signal comes only from the user, so setChecked in the handler does not ask
    // again. The summary below uses toggled, which also follows changes made by code.
    connect(FAllCollections, &QCheckBox::clicked, this, [this] { CbDeleteAllRegisteredCollectionClick(); });
    FWhatGoes->setObjectName(UninstallPageControls::WhatGoes);
    FWhatGoes->setGeometry(3, 247, 424, 80);
    FWhatGoes->setWordWrap(true);
    FWhatGoes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(FAllUserSettings, &QCheckBox::toggled, this, [this] { ShowWhatGoes(); });
    connect(FAllCollections, &QCheckBox::toggled, this, [this] { ShowWhatGoes(); });
}

void TFrUninstall::Init() {
    TInstallFrame::Init();
    FIsInternalUpdate = false;
    // Each call of Init adds another connection, so it must run once per page or a click would be
    // handled twice.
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
    ShowWhatGoes();
}

namespace {

// The data folder as the user knows it, the home written "~".
QString DataFolderForUser() {
    QString folder = GetSpecialFolderPath(CSIDL_APPDATA) + QStringLiteral("/Lumoria");
    const QString home = QDir::homePath();
    // The slash keeps a neighbour from matching: with the home /home/user,
    // /home/user/.config/Lumoria becomes ~/.config/Lumoria, while /home/user2/.config/Lumoria
    // stays as it is.
    if (folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return folder;
}

} // namespace

// Each option lands in exactly one of the two lists. The removed list starts with the program's
// own files and so is never empty; the kept line is left out when both options are ticked.
void TFrUninstall::ShowWhatGoes() {
    QStringList removed{L(RemovedText)};
    QStringList kept;
    (FAllUserSettings->isChecked() ? removed : kept)
        << L(FAllUserSettings->isChecked() ? SettingsGoText : SettingsKeptText).arg(DataFolderForUser());
    (FAllCollections->isChecked() ? removed : kept)
        << L(FAllCollections->isChecked() ? CollectionsGoText : CollectionsKeptText);
    QString text = removed.join(QStringLiteral(", ")) + u'.';
    if (!kept.isEmpty())
        text += u'\n' + L(KeptText) + kept.join(QStringLiteral(", ")) + u'.';
    FWhatGoes->setText(text);
}

// Taking the confirmation back locks the options but leaves their ticks; the run is then held back
// by ValidateFrame alone. Changed lets the main window update its Uninstall button.
void TFrUninstall::YesUninstallClick() {
    const bool checked = FYesUninstall->isChecked();
    FAllUserSettings->setEnabled(checked);
    FAllCollections->setEnabled(checked);
    Changed();
}

void TFrUninstall::CbDeleteAllRegisteredCollectionClick() {
    // Set while the question is open, so a click arriving meanwhile does not open a second one.
    if (FIsInternalUpdate)
        return;
    FIsInternalUpdate = true;
    TMessageBoxRequest request;
    request.Content = L(DeleteCollectionsQuestion);
    request.Title = L(WarningCaption);
    request.Icon = TD_ICON_WARNING;
    request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    // Any answer but Yes, including a box closed without one, clears the tick, and the summary
    // follows through toggled.
    if (AskMessageBox(request) != ID_YES)
        FAllCollections->setChecked(false);
    FIsInternalUpdate = false;
}

// Only the confirmation is required; both options may be left unticked.
bool TFrUninstall::ValidateFrame() {
    return FYesUninstall->isChecked();
}

// Writes to two shared objects: every association row found gets the same state, whatever the
// options say, and the install scope receives the installation and the two choices. Null rows are
// skipped.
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
