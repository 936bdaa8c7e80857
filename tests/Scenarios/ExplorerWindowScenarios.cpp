// The explorer window as a user meets it beside other programs: renaming in place, files that vanish
// or change under the window, pasting, opening what nothing opens, and the window's own settings.
#include "ExplorerWindowSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

using namespace Scenario;

namespace {

class ExplorerWindowScenario : public TScenario {};

TEST_F(ExplorerWindowScenario, RenamingToATakenNameSaysSoAndKeepsTheCaption) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    const QString sand = MakePhoto(folder + QStringLiteral("/sand.jpg"));
    const QString elarun = MakePhoto(folder + QStringLiteral("/Elarun.jpg"));
    const QByteArray sandBytes = FileBytes(sand);
    const QByteArray elarunBytes = FileBytes(elarun);
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("Elarun.jpg"));
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 5000)) << "the taken name was not refused";
        EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("Elarun.jpg")))
            << Asked().front().Request.Content.toStdString();
        Pause(500);
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("sand.jpg")), QStringLiteral("sand.jpg"));
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("Elarun.jpg")), QStringLiteral("Elarun.jpg"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(sand), sandBytes);
    EXPECT_EQ(FileBytes(elarun), elarunBytes);
}

TEST_F(ExplorerWindowScenario, ARefusedRenameTellsWhy) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    const QString sand = MakePhoto(folder + QStringLiteral("/sand.jpg"));
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("a/b.jpg"));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "a name with \"/\" was taken";
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("\"/\"")))
            << Asked().back().Request.Content.toStdString();
        Pause(300);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QString());
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000)) << "an empty name was taken";
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("empty")))
            << Asked().back().Request.Content.toStdString();
        Pause(300);
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("sand.jpg")), QStringLiteral("sand.jpg"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(sand));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"sand.jpg"});
}

} // namespace
