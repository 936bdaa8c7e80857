#pragma once
// What the scenarios on private photos share: a picture made private from its menu with "Show private
// photos" ticked after.
#include "PropertiesScenarioSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uExplorerFrame.h"

namespace Scenario {

// The note above the explorer's list, empty while none shows.
inline QString NoteAboveTheList(TExplorer& explorer) {
    const TExplorerFrame& frame = explorer.Form().Frame();
    return frame.PnInfo->isVisible() ? frame.WlLearnMoreLink->Text() : QString();
}

// Makes the first of the folder's pictures private from its menu (it leaves the list), then ticks
// "Show private photos" (it comes back); the folder is shown and its pictures collected. `leftOut`
// gets the note above the list while the picture is left out.
inline void MakeTheFirstPrivateThenShowPrivatePhotos(TExplorer& explorer, const QString& folder,
                                                     const QStringList& photos, QString* leftOut = nullptr) {
    explorer.Open(folder);
    // The picture folder is the collection's: the program takes its pictures in by itself.
    ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photos[0]) == 1; }))
        << "the picture never reached the collection";
    // Listed again, the item carries its record.
    explorer.Key(Qt::Key_F5);
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
    explorer.Select(QStringLiteral("IMG_0001.jpg"));
    const auto hide = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                              QStringLiteral("Collection Item/Private"));
    ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u", ").toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return CurrentCollection()
                   .Value(QStringLiteral("SELECT Access FROM ImageTable WHERE FFileName = ?"), {photos[0]})
                   .toInt() == 1;
    })) << "the picture did not become private";
    explorer.Key(Qt::Key_F5);
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
    EXPECT_EQ(explorer.Names(), QStringList{"IMG_0002.jpg"});
    if (leftOut) {
        WaitFor([&] { return !NoteAboveTheList(explorer).isEmpty(); }, 5000);
        *leftOut = NoteAboveTheList(explorer);
    }

    const auto show =
        explorer.ChooseFromItemMenu(QString(), QStringLiteral("View settings/Show private photos"));
    ASSERT_TRUE(show->Enabled) << show->Captions.join(u", ").toStdString();
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
}

} // namespace Scenario
