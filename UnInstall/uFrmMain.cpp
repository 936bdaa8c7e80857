/*
 * Builds the uninstaller's main window and starts the run from it. FormCreate checks for a running
 * instance, creates the widgets and connects them to the steps in FInstall, whose change callback
 * returns to StepsChanged to set the buttons. BtnInstallClick applies the pages' choices, puts the
 * progress window in this window's place and starts the worker with this form as its argument.
 * Progress then arrives in SetProgress, and closing this window closes the progress window too.
 */
#include "uFrmMain.h"

#include "uFrmProgress.h"
#include "uInstallActions.h"
#include "uInstallScope.h"
#include "uInstallThread.h"
#include "uMessageBoxService.h"
#include "uSetupPictures.h"
#include "uSingleInstanceHandOver.h"
#include "uUninstallProgram.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

const QString FormID = QStringLiteral("Setup");
const QString CaptionText = QStringLiteral("Lumoria 4.5 Uninstall");
const QString WelcomeText = QStringLiteral("Welcome to the Lumoria 4.5");
const QString CancelText = QStringLiteral("Cancel");
const QString NextText = QStringLiteral("Next");
const QString PreviousText = QStringLiteral("Previous");
const QString InstallText = QStringLiteral("Uninstall");
const QString WarningCaption = QStringLiteral("Warning");
constexpr int PagesLeft = 190;
constexpr int PagesTop = 5;

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(left, top, 75, 25);
    return button;
}

} // namespace

struct TFrmMain::TWidgets {
    QLabel* Image = nullptr;
    QLabel* Welcome = nullptr;
    QFrame* Bevel = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* Next = nullptr;
    QPushButton* Previous = nullptr;
    QPushButton* Install = nullptr;
};

TFrmMain::TFrmMain() : W(std::make_unique<TWidgets>()) {}

// FProgress is a QPointer and turns null when the window is deleted elsewhere, so neither step can
// touch a dead window; deleting null does nothing.
TFrmMain::~TFrmMain() {
    if (FProgress)
        FProgress->close();
    delete FProgress.data();
}

QString TFrmMain::GetFormID() const {
    return FormID;
}

void TFrmMain::FormCreate() {
    setFixedSize(624, 379);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    SetPosition(TPosition::poScreenCenter);

    const QString folder = PrivateRuntimeFolder();
    // An existing semaphore only leads to a warning: after OK the window is built as usual.
    // Without a private runtime folder the check is skipped. FSemaphore is a member, so it lives
    // as long as the window.
    if (!folder.isEmpty() && FSemaphore.Create(folder, SingleInstanceSemaphoreName) ==
                                 TSingleInstanceSemaphore::TResult::AlreadyExisted) {
        TMessageBoxRequest request;
        request.Content = L(ProgramStartedWarning);
        request.Title = L(WarningCaption);
        request.Icon = TD_ICON_WARNING;
        request.Buttons = TD_BUTTON_OK;
        AskMessageBox(request);
    }

    W->Image = new QLabel(this);
    W->Image->setObjectName(MainWindowControls::Image);
    W->Image->setGeometry(1, 8, 185, 161);
    W->Image->setPixmap(QPixmap::fromImage(SetupImagePicture()));
    W->Welcome = new QLabel(WithProgramVersion(L(WelcomeText)), this);
    W->Welcome->setObjectName(MainWindowControls::Welcome);
    W->Welcome->setWordWrap(true);
    W->Welcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    W->Welcome->setGeometry(8, 176, 178, 139);
    W->Bevel = new QFrame(this);
    W->Bevel->setFrameShape(QFrame::HLine);
    W->Bevel->setFrameShadow(QFrame::Sunken);
    W->Bevel->setGeometry(8, 339, 608, 2);
    W->Cancel = Button(this, MainWindowControls::Cancel, L(CancelText), 381, 346);
    W->Next = Button(this, MainWindowControls::Next, L(NextText), 462, 346);
    // Previous lies exactly on top of Next, so StepsChanged must never show both; it decides by
    // CanPrevious.
    W->Previous = Button(this, MainWindowControls::Previous, L(PreviousText), 462, 346);
    W->Install = Button(this, MainWindowControls::Install, L(InstallText), 542, 346);
    setWindowTitle(WithProgramVersion(L(CaptionText)));

    connect(W->Cancel, &QPushButton::clicked, this, &QWidget::close);
    // The lambdas read FInstall at the click, so they can be connected before it is created.
    connect(W->Next, &QPushButton::clicked, this, [this] { FInstall->NextStep(); });
    connect(W->Previous, &QPushButton::clicked, this, [this] { FInstall->PreviousStep(); });
    connect(W->Install, &QPushButton::clicked, this, [this] { BtnInstallClick(); });

    FInstall = std::make_unique<TUninstall_V3_X>();
    // The callback has to be set before CreateSteps, which ends by reporting a change and so gives
    // the buttons their first state. The buttons must exist by then, as StepsChanged uses them
    // unchecked.
    FInstall->SetOnChange([this] { StepsChanged(); });
    FInstall->CreateSteps(this, PagesLeft, PagesTop);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    FClosed = true;
    if (FProgress)
        FProgress->close();
    TDBForm::closeEvent(event);
}

// With the single page of TUninstall_V3_X both navigation buttons stay hidden, and only Uninstall
// changes, following that page's confirmation.
void TFrmMain::StepsChanged() {
    // A wizard of one page has no next one: no Next button that can never be pressed.
    W->Next->setVisible(!FInstall->CanPrevious() && FInstall->Steps().size() > 1);
    W->Next->setEnabled(FInstall->CanNext());
    W->Previous->setVisible(FInstall->CanPrevious());
    W->Install->setEnabled(FInstall->IsAllValid());
}

void TFrmMain::BtnInstallClick() {
    if (!FInstall->IsAllValid())
        return;
    // Copies the choices into the install scope before the worker starts; the pages are not read
    // again here.
    FInstall->ApplyAll();
    FProgress = CreateForm<TFrmProgress>();
    FProgress->SetUninstallMode(InstallScope().UninstallMode);
    // Hidden rather than closed: closeEvent would set FClosed and close the progress window just
    // made.
    hide();
    FProgress->SetProgress(0);
    FProgress->show();
    // Started last, because SetProgress drops reports while there is no progress window.
    StartFreeOnTerminate(CreateSuspendedThread<TInstallThread>(this));
}

// For example, 200 of 800 gives 63.75, which is shown as level 64.
void TFrmMain::SetProgress(qint64 total, qint64 position) {
    if (FProgress)
        FProgress->SetProgress(ProgressLevel(total, position));
}
