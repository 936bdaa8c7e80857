// A picture's rating and groups, set in its properties window as the user sets them.
#include "PropertiesScenarioSupport.h"

#include <QAbstractButton>
#include <QListWidget>

using namespace Scenario;

namespace {

class PropertiesScenario : public TScenario {};

TEST_F(PropertiesScenario, RatingAndGroupSetInThePropertiesWindowReachTheCollection) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);

        const auto choice =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Properties"));
        ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        QWidget* window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        auto* save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtSave")));
        ASSERT_NE(save, nullptr);
        QWidget* rating = Child(window, QStringLiteral("RatingEdit"));
        ASSERT_NE(rating, nullptr);
        ASSERT_TRUE(WaitFor([&] { return rating->isEnabled() && rating->isVisible(); }))
            << "the rating cannot be edited";
        EXPECT_FALSE(save->isEnabled()) << "Save is offered before anything changed";

        // The fourth of the five stars after the "no rating" cell.
        Click(rating, QPoint(4 * 16 + 8, 8));
        EXPECT_TRUE(save->isEnabled()) << "a new rating does not offer Save";

        AddToGroupOnThePage(window, QStringLiteral("Family"));
        auto* current = qobject_cast<QListWidget*>(Child(window, QStringLiteral("lstCurrentGroups")));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->findItems(QStringLiteral("Family"), Qt::MatchExactly).size(), 1)
            << "the picture's groups do not show the group added";

        ASSERT_TRUE(save->isEnabled());
        Click(save);
        EXPECT_TRUE(WaitFor([&] { return !save->isEnabled(); })) << "Save is still offered after saving";
        Click(Child(window, QStringLiteral("BtDone")));
        EXPECT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("PropertiesForm"), 0); }))
            << "the properties window did not close";
    });
    EXPECT_EQ(code, 0);

    const TCollectionFile collection = CurrentCollection();
    const auto rows =
        collection.Rows(QStringLiteral("SELECT Rating, Groups FROM ImageTable WHERE FFileName = ?"), {photo});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 4);
    const QString familyCode =
        collection.Value(QStringLiteral("SELECT GroupCode FROM Groups WHERE GroupName = 'Family'"))
            .toString();
    ASSERT_FALSE(familyCode.isEmpty());
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("${%1}[#Family#]").arg(familyCode));
}

} // namespace
