/*
 * Builds and runs a fixed-size progress window with two bars, from its creation to its delayed
 * deletion. Most setters store a number and let RedrawBars carry the state to both bars. Closing
 * has two paths: a close by the user goes through the checks in closeEvent and may do no more than
 * raise FClosed for the owner to read, while Release closes without asking and deletes the form
 * later. Each form is listed with the shared manager while it exists, and the factory's shared
 * pointer ends in Release.
 */
#include "ProgressActionUnit.h"

#include "Zarvik.Controls.ZvProgress.h"
#include "uMessageBoxDB.h"
#include "uShellIntegration.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include <algorithm>

using Zarvik::TZvProgress;

namespace {

constexpr int FontPixelSize = 11;
constexpr TColor BarColor = 0;
// Red is the low byte, green the next, blue the third: 38400 is 150 * 256.
constexpr TColor BarFillColor = 38400;    // green 150
constexpr TColor BarTextColor = 16711808; // red 128, blue 255
const QString BarTextTemplate = QStringLiteral("Processing... (&%%)");

TZvProgress* MakeBar(QWidget* parent, const QString& name, const QRect& bounds) {
    auto* bar = new TZvProgress(parent);
    bar->setObjectName(name);
    bar->setGeometry(bounds);
    bar->SetMinValue(0);
    bar->SetMaxValue(100);
    bar->SetColor(BarColor);
    bar->SetBorderColor(BarFillColor);
    bar->SetCoolColor(BarFillColor);
    bar->SetFontColor(BarTextColor);
    bar->SetView(Zarvik::TZvPforress_view::zv_pr_cool);
    bar->SetInverse(false);
    return bar;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& bounds) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(bounds);
    return label;
}

} // namespace

TProgressActionForm::TProgressActionForm(bool background) : FBackground(background) {
    // Stays on top, with a taskbar entry: a tool window would have none.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ActionProgressClientSize);
    QFont small = QApplication::font();
    small.setPixelSize(FontPixelSize);
    setFont(small);
    auto* icon = new QLabel(this);
    icon->setGeometry(8, 8, 34, 33);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    QLabel* info = MakeLabel(this, ActionProgressInfoName, QRect(48, 8, 249, 46));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MakeLabel(this, ActionProgressTasksName, QRect(8, 56, 297, 14));
    FOperationCounter = MakeBar(this, ActionProgressCounterName, QRect(8, 72, 297, 18));
    MakeLabel(this, ActionProgressActiveTaskName, QRect(8, 96, 297, 14));
    FOperationProgress = MakeBar(this, ActionProgressBarName, QRect(8, 112, 297, 18));
    if (FBackground)
        setWindowOpacity(BackgroundProgressOpacity / 255.0);
    ManagerProgresses().AddProgress(this);
}

TProgressActionForm::~TProgressActionForm() {
    ManagerProgresses().RemoveProgress(this);
}

// Finds the labels by the object names the constructor gave them. A name that matched no label
// would give a null pointer here, so both places must use the same constants.
void TProgressActionForm::FormCreate() {
    findChild<QLabel*>(ActionProgressInfoName)
        ->setText(L(QStringLiteral(
            "Please wait while the program performs the current operation and updates the collection.")));
    findChild<QLabel*>(ActionProgressTasksName)->setText(L(QStringLiteral("Tasks")) + u':');
    findChild<QLabel*>(ActionProgressActiveTaskName)->setText(L(QStringLiteral("Current action")) + u':');
    setWindowTitle(L(QStringLiteral("Action is performed")));
    FOperationCounter->SetText(L(BarTextTemplate));
    FOperationProgress->SetText(L(BarTextTemplate));
}

void TProgressActionForm::SetOneOperation(bool value) {
    FOneOperation = value;
    RedrawBars();
}

void TProgressActionForm::SetXPosition(qint64 value) {
    FXPosition = value;
    RedrawBars();
}

void TProgressActionForm::SetOperationCount(qint64 value) {
    FOperationCount = value;
    RedrawBars();
}

void TProgressActionForm::SetOperationPosition(qint64 value) {
    FOperationPosition = value;
    RedrawBars();
}

// With FOneOperation both bars show the current operation; otherwise the upper one counts
// operations. At operation 3 of 4 and item 50 of 200 the upper bar stands at 75% and the lower at
// 25%. SetMaxPosCurrentOperation does not call this, so a new maximum shows with the next setter
// that does.
void TProgressActionForm::RedrawBars() {
    FOperationProgress->SetMaxValue(FMaxPosCurrentOperation);
    FOperationProgress->SetPosition(FXPosition);
    FOperationCounter->SetMaxValue(FOneOperation ? FMaxPosCurrentOperation : FOperationCount);
    FOperationCounter->SetPosition(FOneOperation ? FXPosition : FOperationPosition);
}

void TProgressActionForm::DoFormShow() {
    // Comes before the visibility test, so a window already on show is handled too.
    if (!FCanClosedByUser)
        DisableWindowCloseButton(*this);
    if (isVisible())
        return;
    show();
    activateWindow();
    // Paints at once instead of waiting for the event loop, which a busy caller may not reach
    // soon.
    repaint();
}

void TProgressActionForm::Release() {
    FAllowClose.store(true);
    FReleasing = true;
    close();
    // Deletion waits for the event loop, so code still running on the form can finish first.
    deleteLater();
}

void TProgressActionForm::closeEvent(QCloseEvent* event) {
    TDBForm::closeEvent(event);
    // Only a close the user starts (close button, Alt+F4) is asked about; the program's own closes go.
    if (event->spontaneous() && !FReleasing) {
        if (!FCanClosedByUser) {
            event->ignore();
            return;
        }
        const int answer =
            ShowMessageBoxDB(this, L(QStringLiteral("Do you really want to abort the operation?")),
                             L(QStringLiteral("Question")), TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO);
        if (answer == ID_YES)
            FClosed.store(true);
        // Read after the answer, since the owner may set it while the question is open. While it
        // is false, even Yes only raises FClosed and the window stays until the owner releases it;
        // once it is true, either answer lets the window close.
        if (!FAllowClose.load()) {
            event->ignore();
            return;
        }
    }
    FClosed.store(true);
    event->accept();
}

void TProgressActionForm::showEvent(QShowEvent* event) {
    TDBForm::showEvent(event);
    QScreen* const screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Includes the title bar and borders, so they fit the area too: a 328 x 175 frame in a 1920 x
    // 1040 area at (0, 0) goes to (1592, 865) in the background, else to (796, 432).
    const QSize frame = frameGeometry().size();
    if (FBackground)
        move(area.x() + area.width() - frame.width(), area.y() + area.height() - frame.height());
    else
        move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

TProgressActionForm* GetProgressWindow(bool background) {
    return CreateForm<TProgressActionForm>(background);
}

std::shared_ptr<IActionProgress> CreateProgressWindowInterface(bool background) {
    TProgressActionForm* form = GetProgressWindow(background);
    QPointer<TProgressActionForm> guard(form);
    // The last holder may be a worker: the window goes on the GUI thread.
    return std::shared_ptr<IActionProgress>(form, [guard](IActionProgress*) {
        // Runs at once when called on the application's thread and is queued from another; the
        // guard turns null once the form is destroyed, so a late call does nothing.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard] {
            if (guard)
                guard->Release();
        });
    });
}

void TManagerProgresses::AddProgress(TProgressActionForm* form) {
    if (!IsProgress(form))
        FForms.push_back(form);
}

void TManagerProgresses::RemoveProgress(TProgressActionForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
}

// Compares addresses without reading the form, so even a pointer to a destroyed form can be asked
// about.
bool TManagerProgresses::IsProgress(const TProgressActionForm* form) const {
    return std::find(FForms.begin(), FForms.end(), form) != FForms.end();
}

TManagerProgresses& ManagerProgresses() {
    static TManagerProgresses manager;
    return manager;
}
