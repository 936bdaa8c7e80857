/*
 * Carries a top-level window through registration, creation steps, placement, modal runs and
 * interface references. The constructor enters the window in the shared lists and the destructor
 * takes it out; the creation steps run between, once the derived object exists. A modal run spins
 * a local event loop that FModalLoop points to, and a modal result, an accepted close or the
 * destructor ends it through that pointer. Placement code that has moved the window sets FPosition
 * to poDesigned, which keeps later shows from centring it again. Shading is counted, so nested
 * modal runs can overlap.
 */
#include "uDBForm.h"
#include "uWindowInterfaces.h"

#include "Zarvik.Controls.StyleServices.h"

#include "uExceptions.h"
#include "uFormCollection.h"
#include "uFormInterfaces.h"
#include "uFormShade.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uStartupLoaders.h"
#include "uThemesUtils.h"
#include "uThreadBridge.h"
#include "uTranslate.h"
#include "uVistaFuncs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>

#include <vector>

namespace {

const QString NonMainThreadMessage = QStringLiteral("Can't create form from non-main thread!");
// The hidden main window waits for nothing: the style loader may itself need the GUI thread.
const QLatin1String FormManagerClassName("TFormManager");
constexpr int CascadeStep = 20;

// Runs before the QWidget base: a widget begun off the GUI thread is undefined in Qt already.
QWidget* ParentOnMainThread(QWidget* parent) {
    if (!IsMainThread())
        throw Exception(NonMainThreadMessage);
    return parent;
}

// Half the free space, truncated toward zero.
QRect CentredIn(const QRect& window, const QRect& area) {
    // An 800 pixel wide window in an area 1921 wide starts 560 from the area's left edge; one 1001
    // wide in an area of 800 starts 100 to the left of it.
    QRect result = window;
    result.moveTopLeft(QPoint(area.x() + (area.width() - window.width()) / 2,
                              area.y() + (area.height() - window.height()) / 2));
    return result;
}

// One past the last pixel, unlike QRect::right(): a rectangle at 0 with width 100 gives 100 here
// and 99 there.
int RightEdge(const QRect& rect) {
    return rect.x() + rect.width();
}

int BottomEdge(const QRect& rect) {
    return rect.y() + rect.height();
}

// The left and top of the window's frame, as move() takes them; the frame's size.
QRect FrameBounds(const QWidget& window) {
    return QRect(window.pos(), window.frameGeometry().size());
}

} // namespace

TDBForm::TDBForm(QWidget* parent)
    : QWidget(ParentOnMainThread(parent), Qt::Window), FWindowID(GUIDToString(GetGUID())) {
    // The window is listed before its derived constructor and creation steps have run, so code
    // walking the collection can meet one that is still being built.
    TFormCollection::Instance().AddForm(this);
    GOM().AddObj(static_cast<QObject*>(this));
}

TDBForm::~TDBForm() {
    // A modal run still waits in loop.exec further up the stack. Exit marks the loop to end, and
    // RunModalLoop then finds its QPointer null and leaves the members alone.
    if (FModalLoop)
        FModalLoop->exit(mrCancel);
    FormInterfaces().RemoveSingleForm(this);
    GOM().RemoveObj(static_cast<QObject*>(this));
    TFormCollection::Instance().RemoveForm(this);
}

void TDBForm::DoCreate() {
    // Comes first because it may build the controls and the layout that the steps below read, hold
    // still, and restyle.
    FormCreate();
    if (QLatin1String(metaObject()->className()) != FormManagerClassName)
        TLoad::Instance().RequaredStyle();
    // The font changes with layouts held still, so that the controls move once.
    QLayout* const layout = this->layout();
    setUpdatesEnabled(false);
    if (layout)
        layout->setEnabled(false);
    SetVistaFont(*this);
    if (layout)
        layout->setEnabled(true);
    setUpdatesEnabled(true);
    FixFormSizeForStyle();
    ApplyStyle();
    ApplySettings();
}

QString TDBForm::L(const QString& text) const {
    return TranslateText(text, GetFormID());
}

QString TDBForm::LF(const QString& text, const QList<TFormatArg>& args) const {
    // The pattern is translated before the arguments go in, so "{0} files" is looked up under one
    // key whatever the number is.
    return FormatEx(L(text), args);
}

QString TDBForm::TA(const QString& text, const QString& scope) const {
    return TranslateText(text, scope);
}

void TDBForm::BeginTranslate() {
    TTranslateManager::Instance().BeginTranslate();
}

void TDBForm::EndTranslate() {
    TTranslateManager::Instance().EndTranslate();
}

void TDBForm::Show() {
    show();
}

void TDBForm::RestoreFromMinimized() {
    if (!isMinimized())
        return;
    // Clears the minimised bit alone, so a maximised bit beside it survives the restore.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

QScreen* TDBForm::DefaultMonitorScreen() const {
    const TDBForm* const mainForm = TFormCollection::Instance().MainForm();
    switch (FDefaultMonitor) {
    case TDefaultMonitor::dmMainForm:
        return mainForm ? mainForm->screen() : nullptr;
    case TDefaultMonitor::dmActiveForm:
        // The active window may be any Qt window of the program, not just a TDBForm.
        if (const QWidget* active = QApplication::activeWindow())
            return active->screen();
        return nullptr;
    case TDefaultMonitor::dmPrimary:
        return QGuiApplication::primaryScreen();
    case TDefaultMonitor::dmDesktop:
        break;
    }
    return nullptr;
}

void TDBForm::CentreOnFirstShow() {
    // A window its own code placed (a restored position, FixFormPosition) stays where it was put.
    if (FPosition != TPosition::poScreenCenter || testAttribute(Qt::WA_Moved) || isMaximized())
        return;
    QScreen* monitor = DefaultMonitorScreen();
    if (!monitor)
        monitor = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!monitor)
        return;
    move(CentredIn(FrameBounds(*this), monitor->availableGeometry()).topLeft());
    // RunModalLoop can hide and show the window again; without this the second show would centre
    // it afresh.
    FPosition = TPosition::poDesigned;
}

void TDBForm::FixFormPosition() {
    if (isMaximized())
        return;
    QRect target = FrameBounds(*this);
    QScreen* const current = screen();
    const TDBForm* const mainForm = TFormCollection::Instance().MainForm();
    // Without a main form, as for the first windows of a run, the monitor is left alone and only
    // the cascade below applies.
    if (FDefaultMonitor != TDefaultMonitor::dmDesktop && mainForm && current) {
        // No active window for dmActiveForm (the opener hid itself first): a window asking for the
        // middle takes its own screen's, rather than staying at the corner it was made at; others stay.
        QScreen* monitor = DefaultMonitorScreen();
        if (!monitor && FDefaultMonitor == TDefaultMonitor::dmActiveForm &&
            FPosition == TPosition::poScreenCenter)
            monitor = current;
        if (monitor && monitor != current) {
            if (FPosition == TPosition::poScreenCenter) {
                target = CentredIn(target, monitor->availableGeometry());
            } else if (FPosition == TPosition::poMainFormCenter) {
                target = CentredIn(target, monitor->geometry());
            } else {
                const QRect bounds = monitor->geometry();
                // Keeps the offset from the screen's corner: a window at 2020,100 on a screen
                // starting at 1920,0 goes to 100,100 on one starting at 0,0.
                target.translate(bounds.topLeft() - current->geometry().topLeft());
                // Pulled back when the new screen is smaller: an 800 wide window at 1500 on a
                // screen ending at 1920 would end at 2300, so it moves to 1120.
                if (RightEdge(target) > RightEdge(bounds))
                    target.moveLeft(RightEdge(bounds) - target.width());
                if (BottomEdge(target) > BottomEdge(bounds))
                    target.moveTop(BottomEdge(bounds) - target.height());
            }
        } else if (monitor && FPosition == TPosition::poScreenCenter) {
            target = CentredIn(target, current->availableGeometry());
        }
    }

    // Off every window already at our corner, as long as the step keeps us inside its monitor.
    bool moved = true;
    // A step can land on the corner of a window earlier in the list, so passes repeat until one
    // moves nothing. Each move goes further right and down inside a bounded screen, so the loop
    // ends.
    while (moved) {
        moved = false;
        for (int i = 0; i < TFormCollection::Instance().Count(); ++i) {
            const TDBForm* other = TFormCollection::Instance().GetFormByIndex(i);
            if (other == this || !other->isVisible() || other->pos() != target.topLeft())
                continue;
            const QScreen* otherMonitor = other->screen();
            if (!otherMonitor)
                continue;
            const QPoint corner = target.topLeft() + QPoint(CascadeStep, CascadeStep);
            const QRect bounds = otherMonitor->geometry();
            // An 800 x 600 window at 100,100 on a 1920 x 1080 screen steps to 120,120, since 920
            // and 720 are inside. At 1100,100 its right edge would reach 1920, the comparison is
            // strict, and it stays put.
            if (target.width() + corner.x() < RightEdge(bounds) &&
                target.height() + corner.y() < BottomEdge(bounds)) {
                FPosition = TPosition::poDesigned;
                move(corner);
                target.moveTopLeft(corner);
                moved = true;
            }
        }
    }
    // A cascade step has already moved the window and set poDesigned; this serves a window that no
    // step touched.
    if (FPosition != TPosition::poDesigned) {
        move(target.topLeft());
        FPosition = TPosition::poDesigned;
    }
}

int TDBForm::ShowModal() {
    if (DisableMasking())
        return RunModalLoop();
    // Remembers exactly the windows shaded here, so that each Shade gets one Unshade even if other
    // windows open, hide or change their answer during the run.
    std::vector<QPointer<TDBForm>> shaded;
    for (int i = 0; i < TFormCollection::Instance().Count(); ++i) {
        TDBForm* form = TFormCollection::Instance().GetFormByIndex(i);
        if (form != this && form->isVisible() && form->CanUseMaskingForModal())
            shaded.emplace_back(form);
    }
    for (const QPointer<TDBForm>& form : shaded)
        form->Shade();
    for (const QPointer<TDBForm>& form : shaded)
        form->ShowShade();
    // Also when the run raised; a shaded window closed meanwhile has nothing left to clear.
    const auto unshade = qScopeGuard([&shaded] {
        for (const QPointer<TDBForm>& form : shaded)
            if (form)
                form->Unshade();
    });
    return RunModalLoop();
}

int TDBForm::RunModalLoop() {
    if (FModalLoop) {
        EventLog(QStringLiteral(":TDBForm::ShowModal() the window runs modally already"));
        return mrNone;
    }
    // Drops the result of an earlier run; closeEvent would otherwise return it in place of
    // mrCancel.
    FModalResult = mrNone;
    // Qt takes a new modality only when the window is shown again.
    if (isVisible())
        hide();
    const Qt::WindowModality previousModality = windowModality();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // The loop lives in this stack frame, so the pointer is good only while exec runs and is
    // cleared below before anyone can use it again.
    FModalLoop = &loop;
    const QPointer<TDBForm> alive(this);
    const int result = loop.exec(QEventLoop::DialogExec);
    // A window destroyed during its run has ended the loop from its destructor.
    if (alive) {
        FModalLoop = nullptr;
        hide();
        setWindowModality(previousModality);
    }
    return result;
}

void TDBForm::SetModalResult(int result) {
    FModalResult = result;
    // The result is stored in either case and stays readable through ModalResult() after the run;
    // JpegOptionsAccepted relies on that.
    if (FModalLoop && result != mrNone)
        FModalLoop->exit(result);
}

void TDBForm::Shade() {
    // Only the step from 0 to 1 takes a picture; a nested modal run would otherwise dim the
    // already dimmed copy.
    if (++FShadeCount != 1)
        return;
    // Grabbed while the panel is absent or hidden, so the picture holds the window's own contents.
    const QImage shade = MakeShadeImage(grab(rect()).toImage(), ShadeColour());
    if (!FShadePanel) {
        FShadePanel = new QLabel(this);
        FShadePanel->hide();
        FShadePanel->setFrameShape(QFrame::NoFrame);
        FShadePanel->setAutoFillBackground(true);
    }
    FShadePanel->setGeometry(rect());
    FShadePanel->setPixmap(QPixmap::fromImage(shade));
    FShadePanel->raise();
    FShadePanel->show();
}

void TDBForm::ShowShade() {
    if (FShadePanel)
        FShadePanel->show();
}

void TDBForm::Unshade() {
    if (FShadeCount == 0)
        return;
    // After two Shade calls the first Unshade takes the count from 2 to 1 and leaves the panel;
    // the second takes it to 0 and hides it.
    if (FShadeCount-- != 1)
        return;
    // One repaint for hiding and clearing together.
    setUpdatesEnabled(false);
    FShadePanel->hide();
    FShadePanel->clear();
    setUpdatesEnabled(true);
    update();
}

bool TDBForm::IsShadeShown() const {
    return FShadePanel && FShadePanel->isVisible();
}

QColor TDBForm::ShadeColour() const {
    return Zarvik::ToQColor(ColorToRGB(Theme().GetWindowColor()));
}

void TDBForm::ReleaseInterfaceRef() {
    // fetch_sub returns the count before the subtraction: 1 means the last reference went, 0 or
    // less means there was none, and the count is put back.
    const int previous = FInterfaceRefCount.fetch_sub(1);
    if (previous == 1) {
        // An override may close the window here, so no member is touched after this call.
        InterfaceDestroyed();
    } else if (previous <= 0) {
        FInterfaceRefCount.fetch_add(1);
        EventLog(QStringLiteral(":TDBForm::ReleaseInterfaceRef() no reference to release"));
    }
}

bool TDBForm::event(QEvent* event) {
    // Sent before the window is mapped, with its layout applied: the move lands before it appears.
    if (event->type() == QEvent::Show && isWindow())
        CentreOnFirstShow();
    if (event->type() != QEvent::Resize && event->type() != QEvent::WindowStateChange)
        return QWidget::event(event);
    // The flags are set before the base class dispatches the event, so resizeEvent and changeEvent
    // overrides can read them; the guard clears them even when a handler raises.
    const Qt::WindowStates state = windowState();
    FRestoring = !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    FMinimizing = state.testFlag(Qt::WindowMinimized);
    const auto clearFlags = qScopeGuard([this] {
        FRestoring = false;
        FMinimizing = false;
    });
    return QWidget::event(event);
}

void TDBForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!FModalLoop || !event->isAccepted())
        return;
    // A result set earlier survives the close: after SetModalResult(mrOk), closing the window
    // still gives mrOk.
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    FModalLoop->exit(FModalResult);
}

bool JpegOptionsAccepted(const QString& section, TFormInterfaces& registry) {
    if (!registry.IsRegistered<IJpegOptionsForm>())
        return true;
    const std::shared_ptr<IJpegOptionsForm> options = JpegOptionsForm(registry);
    if (!options)
        return true;
    options->Execute(section);
    // The interface tells nothing; the window keeps how it was closed.
    const auto* window = dynamic_cast<const TDBForm*>(options.get());
    // An options form that is not a TDBForm keeps no result to read and counts as accepted, as
    // does having no form at all.
    return !window || window->ModalResult() == TDBForm::mrOk;
}
