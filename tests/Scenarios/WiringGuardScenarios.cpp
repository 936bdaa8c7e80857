// Every command of the main windows has its handler once the program has assembled them.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerListView.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"

using namespace Scenario;

namespace {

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
        const auto need = [&unlinked](bool linked, const char* name) {
            if (!linked)
                unlinked << QString::fromLatin1(name);
        };
        need(bool(form.ListView().PreviewPicture), "TExplorerListView::PreviewPicture");
        need(bool(form.ListView().SetPreviewRating), "TExplorerListView::SetPreviewRating");
        need(bool(form.ListView().QueueFileForAdding), "TExplorerListView::QueueFileForAdding");
        need(bool(form.TaskCommands().SelectionKind), "TExplorerTaskCommands::SelectionKind");
        need(bool(form.TaskCommands().ShowPrivate), "TExplorerTaskCommands::ShowPrivate");
        need(bool(form.PreviewTab().PersonIDsOf), "TExplorerPreviewTab::PersonIDsOf");
        EXPECT_TRUE(unlinked.isEmpty()) << "parts left unlinked: " << unlinked.join(u' ').toStdString();
    });
}

} // namespace
