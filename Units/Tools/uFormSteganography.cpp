#include "uFormSteganography.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "uFrmSteganographyLanding.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uResources.h"
#include "uSteganographyNames.h"
#include "uThemesUtils.h"
#include "uWizards.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 621;
constexpr int ClientHeight = 364;

QImage StenoLogo() {
    QImage logo;
    if (const auto stream = GetRCDATAResourceStream(QStringLiteral("STENO_LOGO")))
        logo.loadFromData(stream->data());
    return logo;
}

QPushButton* Button(QWidget* parent, const QString& name, int left) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(left, 330, 75, 25);
    return button;
}

} // namespace

TFormInterfaces& SteganographyFormRegistry(const QWidget* widget) {
    if (auto* form = widget ? dynamic_cast<TFormSteganography*>(widget->window()) : nullptr)
        return form->FormRegistry();
    return FormInterfaces();
}

// A visual style gives the wizard its window colour; the plain look keeps it white.
QColor SteganographyWindowColor() {
    return Zarvik::StyleServices().Enabled() ? Zarvik::ToQColor(Theme().GetWindowColor()) : QColor(Qt::white);
}

TFormSteganography::TFormSteganography() : FRegistry(&FormInterfaces()) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    SetPosition(TPosition::poScreenCenter);
}

TFormSteganography::~TFormSteganography() {
    FManager.reset();
}

QString TFormSteganography::GetFormID() const {
    return SteganographyNames::Scope;
}

void TFormSteganography::FormCreate() {
    using namespace SteganographyNames;
    QPalette back = palette();
    back.setColor(QPalette::Window, SteganographyWindowColor());
    setPalette(back);
    setAutoFillBackground(true);

    FImStenoLogo = new QLabel(this);
    FImStenoLogo->setObjectName(Logo);
    FImStenoLogo->setGeometry(8, 8, 97, 121);
    FImStenoLogo->setPixmap(QPixmap::fromImage(StenoLogo()));
    FLbStepInfo = new QLabel(this);
    FLbStepInfo->setObjectName(StepInfo);
    FLbStepInfo->setGeometry(8, 135, 97, 182);
    FLbStepInfo->setWordWrap(true);
    FLbStepInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 323, 605, 2);
    FLsWorking = new Zarvik::TLoadingSign(this);
    FLsWorking->setObjectName(Working);
    FLsWorking->setGeometry(343, 330, 24, 24);
    FLsWorking->setVisible(false);
    FBtnCancel = Button(this, Cancel, 374);
    FBtnPrevious = Button(this, Previous, 455);
    FBtnNext = Button(this, Next, 536);
    FBtnFinish = Button(this, Finish, 536);
    FBtnFinish->setVisible(false);
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(FBtnPrevious, &QPushButton::clicked, this, [this] {
        if (FManager->CanGoBack())
            FManager->PrevStep();
    });
    connect(FBtnNext, &QPushButton::clicked, this, [this] {
        if (FManager->CanGoNext())
            FManager->NextStep();
    });
    connect(FBtnFinish, &QPushButton::clicked, this, [this] { FManager->Execute(); });
    LoadLanguage();

    FManager = std::make_unique<TWizardManager>(this);
    FManager->OnChange = [this](QObject*) { WizardChanged(); };
    FManager->AddStep(SteganographyLandingStep());
    FManager->Start(this, FImStenoLogo->x() + FImStenoLogo->width() + 5, 8);
}

void TFormSteganography::LoadLanguage() {
    BeginTranslate();
    FBtnCancel->setText(L(QStringLiteral("Close")));
    FBtnPrevious->setText(L(QStringLiteral("Previous")));
    FBtnNext->setText(L(QStringLiteral("Next")));
    FBtnFinish->setText(L(QStringLiteral("Finish")));
    setWindowTitle(L(QStringLiteral("Data hiding")));
    FLbStepInfo->setText(L(QStringLiteral("The advantage of steganography, over cryptography alone, is that "
                                          "messages do not attract attention to themselves.")));
    EndTranslate();
}

TFrmSteganographyLanding* TFormSteganography::Landing() const {
    return FManager
               ? dynamic_cast<TFrmSteganographyLanding*>(FManager->GetStepByType(SteganographyLandingStep()))
               : nullptr;
}

void TFormSteganography::WizardChanged() {
    if (!FManager || FClosing)
        return;
    const bool busy = FManager->GetIsBusy();
    const bool final = FManager->IsFinalStep();
    TFrameWizardBase* current = FManager->Current();
    FBtnCancel->setEnabled(!busy);
    FBtnNext->setEnabled(FManager->CanGoNext());
    FBtnPrevious->setEnabled(FManager->CanGoBack());
    // A hiding step with incomplete input (differing passwords among them) keeps Finish off.
    FBtnFinish->setEnabled(final && !busy && !FManager->IsPaused() && current && current->ValidateStep(true));
    FBtnFinish->setVisible(final);
    FBtnNext->setVisible(!final);
    FLsWorking->setVisible(busy);
    FLsWorking->SetActive(busy);
    if (FManager->IsFinished())
        close();
}

void TFormSteganography::HideData(const QString& fileName) {
    if (TFrmSteganographyLanding* landing = Landing())
        landing->SetImageFileName(fileName);
    ShowModal();
}

void TFormSteganography::ExtractData(const QString& fileName) {
    TFrmSteganographyLanding* landing = Landing();
    if (!landing)
        return;
    landing->SetImageFileName(fileName);
    if (!landing->ExtractData(fileName)) {
        WizardChanged();
        ShowModal();
    }
}

void TFormSteganography::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TFormSteganography::closeEvent(QCloseEvent* event) {
    TDBForm::closeEvent(event);
    hide();
}

void TFormSteganography::InterfaceDestroyed() {
    FClosing = true;
    deleteLater();
}
