// Every command of the main windows has its handler once the program has assembled them.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uExplorerListView.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMetaMethod>
#include <QPointer>
#include <QToolButton>
#include <QWidgetAction>

using namespace Scenario;

namespace {

// Whether anything receives the signal; Qt keeps the question to the object itself, so it is asked
// through a member pointer taken where it is public.
struct TSignalPeek : QObject {
    using QObject::isSignalConnected;
};
bool Connected(const QObject* object, const QMetaMethod& signal) {
    // The using-declaration changes only the access, not the member's class, so the pointer still
    // has the type of a QObject member and can be applied to any object without casting it to
    // TSignalPeek.
    bool (QObject::*connected)(const QMetaMethod&) const = &TSignalPeek::isSignalConnected;
    return (object->*connected)(signal);
}

// The buttons and menu entries of a window that nothing answers: no receiver of their click or
// trigger and no menu of their own. Hidden and disabled ones are left out (the window says no there).
QStringList Unanswered(QWidget* window, int& examined) {
    QStringList names;
    // The count starts afresh on each call, so a caller may pass the same variable for several
    // windows. It lets the caller tell a window where everything answers from one where nothing
    // was found, as both give an empty list.
    examined = 0;
    // Gives the object's own name, or else a description pieced together from its class, text and
    // parent: an unnamed QToolButton reading Next inside Bar becomes QToolButton "Next" in Bar.
    // Without a parent the last part stays empty.
    const auto name = [](const QObject* object, const QString& text) {
        if (!object->objectName().isEmpty())
            return object->objectName();
        const QString parent = object->parent() ? object->parent()->objectName() : QString();
        return QStringLiteral("%1 \"%2\" in %3").arg(QString::fromLatin1(object->metaObject()->className()), text, parent);
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // isVisibleTo asks whether the button would show if the window did, so a button inside a
        // hidden panel is left out even when it is not hidden itself.
        if (!button->isVisibleTo(window) || !button->isEnabled())
            continue;
        ++examined;
        const auto* tool = qobject_cast<QToolButton*>(button);
        // One receiver on any of these signals is enough. stateChanged is declared by QCheckBox,
        // hence the cast before asking for it. A tool button with a menu or a default action
        // passes on that alone; the action is examined in the loop below if it belongs to the
        // window's object tree.
        const bool answered =
            Connected(button, QMetaMethod::fromSignal(&QAbstractButton::clicked)) ||
            Connected(button, QMetaMethod::fromSignal(&QAbstractButton::pressed)) ||
            Connected(button, QMetaMethod::fromSignal(&QAbstractButton::released)) ||
            Connected(button, QMetaMethod::fromSignal(&QAbstractButton::toggled)) ||
            (qobject_cast<QCheckBox*>(button) &&
             Connected(button, QMetaMethod::fromSignal(&QCheckBox::stateChanged))) ||
            (tool && (tool->menu() || tool->defaultAction()));
        if (!answered)
            names << name(button, button->text());
    }
    // Actions with a submenu only open it, and those associated with no widget or menu cannot be
    // reached by the user, so neither kind is expected to have a receiver.
    for (QAction* action : window->findChildren<QAction*>()) {
        // A tool bar's widget entries are the widgets themselves.
        if (action->isSeparator() || action->menu() || qobject_cast<QWidgetAction*>(action) ||
            !action->isEnabled() || !action->isVisible() ||
            action->associatedObjects().isEmpty())
            continue;
        ++examined;
        if (!Connected(action, QMetaMethod::fromSignal(&QAction::triggered)) &&
            !Connected(action, QMetaMethod::fromSignal(&QAction::toggled)))
            names << name(action, action->text());
    }
    names.sort();
    // Controls with the same name or description are reported once, though each of them was
    // counted in examined.
    names.removeDuplicates();
    return names;
}

class WiringGuard : public TScenario {};

TEST_F(WiringGuard, TheExplorerLeavesNoCommandWithoutItsHandler) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        TExplorerForm& form = explorer.Form();
        const QStringList unhandled = form.ToolBars().UnhandledCommands();
        EXPECT_TRUE(unhandled.isEmpty()) << "commands without a handler: " << unhandled.join(u' ').toStdString();
        // The links between the window's parts that the window assembles.
        QStringList unlinked;
        // Collects the names of the missing links instead of stopping at the first, so one run
        // reports them all.
        const auto need = [&unlinked](bool linked, const char* name) {
            if (!linked)
                unlinked << QString::fromLatin1(name);
        };
        // The members are only tested for being set, not called. The string is just what the
        // failure prints, so a new link needs its own line here to be covered.
        need(bool(form.ListView().PreviewPicture), "TExplorerListView::PreviewPicture");
        need(bool(form.ListView().SetPreviewRating), "TExplorerListView::SetPreviewRating");
        need(bool(form.ListView().QueueFileForAdding), "TExplorerListView::QueueFileForAdding");
        need(bool(form.ListView().RenameItem), "TExplorerListView::RenameItem");
        need(bool(form.ListView().CloseHints), "TExplorerListView::CloseHints");
        need(bool(form.ListView().CursorOnHintWindow), "TExplorerListView::CursorOnHintWindow");
        need(bool(form.TaskCommands().ShowHelpBar), "TExplorerTaskCommands::ShowHelpBar");
        need(bool(form.TaskCommands().SelectionKind), "TExplorerTaskCommands::SelectionKind");
        need(bool(form.TaskCommands().ShowPrivate), "TExplorerTaskCommands::ShowPrivate");
        need(bool(form.PreviewTab().PersonIDsOf), "TExplorerPreviewTab::PersonIDsOf");
        EXPECT_TRUE(unlinked.isEmpty()) << "parts left unlinked: " << unlinked.join(u' ').toStdString();
        // And every button or entry it shows answers.
        int examined = 0;
        const QStringList unanswered = Unanswered(&form, examined);
        // An empty list also results when no control was examined, so the minimum count keeps the
        // next check from passing for nothing.
        EXPECT_GT(examined, 20);
        EXPECT_TRUE(unanswered.isEmpty()) << "the explorer's unanswered controls: " << unanswered.join(u' ').toStdString();
    });
}

TEST_F(WiringGuard, TheViewerTheEditorAndThePropertiesAnswerEveryButtonTheyShow) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // The first picture serves the viewer and the editor, the second the properties, which is
        // why the folder gets two.
        const QString first = explorer.Names().value(0);
        explorer.Select(first);
        explorer.Key(Qt::Key_Return);
        // QPointer turns null when the window is destroyed, so the waits below test it before
        // using it and end whether closing hides the window or deletes it.
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        // A failed ASSERT_TRUE returns from the lambda, so the steps that use the pointer are not
        // reached.
        ASSERT_TRUE(viewer) << "no viewer window opened";
        WaitFor([&] { return viewer && viewer->windowTitle().contains(first); });
        int examined = 0;
        const QStringList viewerUnanswered = Unanswered(viewer, examined);
        EXPECT_GT(examined, 5) << "the viewer showed no controls to look at";
        EXPECT_TRUE(viewerUnanswered.isEmpty())
            << "the viewer's unanswered controls: " << viewerUnanswered.join(u' ').toStdString();
        Key(viewer, Qt::Key_Escape);
        WaitFor([&] { return !viewer || !viewer->isVisible(); });

        explorer.ChooseFromItemMenu(first, QStringLiteral("Image editor"));
        QPointer<QWidget> editor = WaitForWindow(QStringLiteral("TImageEditor"));
        ASSERT_TRUE(editor) << "no editor window opened";
        // Unanswered skips hidden and disabled controls, so looking before the editor has settled
        // could lower the count and miss some of them.
        Pause(500);
        const QStringList editorUnanswered = Unanswered(editor, examined);
        EXPECT_GT(examined, 5) << "the editor showed no controls to look at";
        EXPECT_TRUE(editorUnanswered.isEmpty())
            << "the editor's unanswered controls: " << editorUnanswered.join(u' ').toStdString();
        editor->close();
        WaitFor([&] { return !editor || !editor->isVisible(); });

        // A right click on a picture not yet selected, and its properties at once.
        const QString second = explorer.Names().value(1);
        explorer.ChooseFromItemMenu(second, QStringLiteral("Properties"));
        QPointer<QWidget> properties = WaitForWindow(QStringLiteral("PropertiesForm"), 10000);
        ASSERT_TRUE(properties) << "no properties window opened";
        // The first picture was selected earlier, so the title must name the second to show that
        // the menu acted on the picture under the click and not on the old selection.
        EXPECT_TRUE(properties->windowTitle().contains(second)) << properties->windowTitle().toStdString();
        Pause(500);
        const QStringList propertiesUnanswered = Unanswered(properties, examined);
        EXPECT_GT(examined, 3) << "the properties window showed no controls to look at";
        EXPECT_TRUE(propertiesUnanswered.isEmpty())
            << "the properties window's unanswered controls: " << propertiesUnanswered.join(u' ').toStdString();
    });
}

} // namespace
