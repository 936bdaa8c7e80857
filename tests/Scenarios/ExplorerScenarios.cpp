// The explorer as a user meets it: folders, the list, copying and deleting.
#include "ScenarioSupport.h"

#include <QDir>
#include <QFile>

using namespace Scenario;

namespace {

class ExplorerScenario : public TScenario {};

TEST_F(ExplorerScenario, OpensAFolderAndShowsOnlyItsPictures) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    MakePhotos(HomePath(QStringLiteral("Pictures/Other")), 2, 10);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QStringList names = explorer.Names();
        names.sort();
        EXPECT_EQ(names, (QStringList{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}));
    });
    EXPECT_EQ(code, 0);
    // Once the window closed the program ended, without the minute's wait on its threads it once had
    // (the bound tells that wait from an orderly end; it measures no speed).
    EXPECT_LT(QuitMs(), 10000);
}

} // namespace
