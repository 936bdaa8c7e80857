// A picture whose file is gone, as "Missed items" lists it: its menus offer what acts on its record, and
// nothing that needs the file.
#include "CollectionSupport.h"

#include "ExplorerUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

using namespace Scenario;

namespace {

// Checks this listing in two states, with a picture gone and with nothing to show. The menu
// scenario deletes a picture while the program runs, waits until its record says so, opens the
// listing and gathers what the toolbar and the item menu offer. The other opens the listings while
// they are empty, then deletes a picture with the missed items on screen. Work on the windows
// happens inside the function given to RunProgram, and the gathered menus are judged once it has
// returned.
const QString MissedPlace = QStringLiteral("Collection\\Missed");

class CollectionMissedScenario : public TScenario {};

TEST_F(CollectionMissedScenario, AMissingPictureOffersNoCommandThatNeedsItsFile) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString gone = QFileInfo(photos[0]).fileName();
    // Filled during the run and read after it. An ASSERT that fails inside the function passed to
    // RunProgram leaves just that function, so the pointer can still be null and the list short
    // when the checks below are reached.
    std::shared_ptr<TMenuChoice> menu;
    QList<std::shared_ptr<TMenuChoice>> entries;
    const QStringList fileCommands = {
        QStringLiteral("Collection Item/Convert image"), QStringLiteral("Collection Item/Update info"),
        QStringLiteral("Collection Item/Image editor"),  QStringLiteral("Collection Item/Print"),
        QStringLiteral("Collection Item/Copy"),
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(QFile::remove(photos[0]));
        // A list of exactly one 4 means that the path still has its single record, now marked
        // deleted. Opening the listing before this holds would test a picture that is not yet
        // missed.
        ASSERT_TRUE(WaitFor([&] { return AttrsOf(CurrentCollection(), photos[0]) == QList<qlonglong>{4}; }))
            << "the deletion was not recorded";
        explorer.Open(MissedPlace);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(gone); }))
            << explorer.Names().join(u',').toStdString();
        explorer.Select(gone);
        Pause(1000);
        for (const char* name :
             {"TbbResize", "TbbConvert", "TbbCrop", "TbbPrint", "TbbEditor", "TbbEncrypt", "TbbRename"}) {
            // A button that is not there passes as well as a disabled one; an enabled one fails.
            QWidget* button = explorer.Button(QString::fromUtf8(name));
            EXPECT_TRUE(button == nullptr || !button->isEnabled()) << name << " is offered";
        }
        menu = explorer.LookAtItemMenu(gone);
        // One result is added per command in the order of the list, so entries[i] belongs to
        // fileCommands[i].
        for (const QString& command : fileCommands) {
            Pause(300);
            entries << explorer.ChooseFromItemMenu(gone, command);
        }
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(menu && menu->Opened);
    for (const QString& caption :
         {QStringLiteral("Image editor"), QStringLiteral("Print"), QStringLiteral("Resize"),
          QStringLiteral("Rotate"), QStringLiteral("Encrypt file"), QStringLiteral("Make portable viewer"),
          QStringLiteral("Convert"), QStringLiteral("Rename"), QStringLiteral("Copy"), QStringLiteral("Cut")})
        EXPECT_FALSE(menu->Captions.contains(caption))
            << caption.toStdString() << " offered: " << menu->Captions.join(u',').toStdString();
    EXPECT_TRUE(menu->Captions.contains(QStringLiteral("Collection Item")))
        << menu->Captions.join(u',').toStdString();
    EXPECT_TRUE(menu->Captions.contains(QStringLiteral("Properties")))
        << menu->Captions.join(u',').toStdString();
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(entries.size(), fileCommands.size());
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(entries[i]->Opened);
        // A command may be absent or greyed out. Opened is checked separately, since a menu that
        // did not open could otherwise pass as one without the command.
        EXPECT_FALSE(entries[i]->Found && entries[i]->Enabled) << fileCommands[i].toStdString() << " offered";
    }
}

// Matches the beginning of a label's text and skips hidden labels, so words kept in a label that
// is no longer on screen do not count.
bool ShowsText(TExplorer& explorer, const QString& start) {
    for (QLabel* label : explorer.Form().findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(start))
            return true;
    return false;
}

// With every file there and no picture twice, "Missed items" and "Duplicate items" say so instead of a
// blank list; a missing picture takes the words away.
TEST_F(CollectionMissedScenario, EmptyMissedItemsAndDuplicatesSaySo) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString noneMissed = QStringLiteral("No missed items");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Collection\\Duplicates"));
        EXPECT_TRUE(explorer.Names().isEmpty()) << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return ShowsText(explorer, QStringLiteral("No duplicates")); }, 5000))
            << "the empty duplicates say nothing";
        explorer.Open(MissedPlace);
        EXPECT_TRUE(explorer.Names().isEmpty()) << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return ShowsText(explorer, noneMissed); }, 5000))
            << "the empty missed items say nothing";
        // The listing stays open here and is not opened again, so it has to pick up the deletion
        // by itself.
        ASSERT_TRUE(QFile::remove(photos[0]));
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QFileInfo(photos[0]).fileName()); }))
            << explorer.Names().join(u',').toStdString();
        EXPECT_FALSE(ShowsText(explorer, noneMissed));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
