// How the explorer's list and Info tab look to the user: what its boxes show for an item.
#include "ExplorerSearchSupport.h"

#include "ExplorerUnit.h"

#include <QDateEdit>
#include <QFile>

using namespace Scenario;

namespace {

class ExplorerCosmeticsScenario : public TScenario {};

TEST_F(ExplorerCosmeticsScenario, AnUnreadablePictureShowsABlankDateNotTheZeroDate) {
    const QString folder = HomePath(QStringLiteral("Pictures/Broken"));
    MakePhotos(folder, 1);
    QFile broken(folder + QStringLiteral("/corrupt.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a picture at all");
    broken.close();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("corrupt.jpg"));
        ShowLeftTab(explorer, QStringLiteral("Info"));
        auto* date = explorer.Form().findChild<QDateEdit*>(QStringLiteral("DteDate"));
        ASSERT_NE(date, nullptr);
        ASSERT_TRUE(WaitFor([&] { return date->isVisible(); }, 5000)) << "the Info tab's date box is not shown";
        EXPECT_FALSE(date->isEnabled());
        EXPECT_TRUE(date->text().trimmed().isEmpty()) << "the date box shows \"" << date->text().toStdString() << '"';
    });
    EXPECT_EQ(code, 0);
}

} // namespace
