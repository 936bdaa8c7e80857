// A picture's collection information edited from the file list's menu, the properties window and the
// groups place, and read back where the user sees it.
#include "PropertiesScenarioSupport.h"

using namespace Scenario;

namespace {

class PropertiesEditScenario : public TScenario {};

TEST_F(PropertiesEditScenario, CollectionItemMenuOfTheListRatesThePicture) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);

        const auto choice = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                    QStringLiteral("Collection Item/Rating/3"));
        ASSERT_TRUE(choice->Opened) << "no item menu opened";
        ASSERT_TRUE(choice->Enabled) << "not offered; the menu showed: "
                                     << choice->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?"), {photo})
                       .toInt() == 3;
        })) << "the collection does not hold the rating";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
