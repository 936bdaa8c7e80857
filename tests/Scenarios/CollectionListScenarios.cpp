// The collection's entry edited in the list of collections and in the window its panel's title opens.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"

#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"

#include <QLineEdit>

using namespace Scenario;

namespace {

const QString EmptyNameText = QStringLiteral("Enter collection name!");

QString FirstTitle() {
    return QStringLiteral("Photos - %1").arg(LoginName());
}

// The way the user applies the edit of the collection's entry.
enum class TApplyWay { ApplyLink, EnterInTheName, SaveTheList, SaveTheCollectionWindow };

struct TApply {
    const char* Name;
    TApplyWay Way;
};

void PrintTo(const TApply& apply, std::ostream* out) {
    *out << apply.Name;
}

class EmptyCollectionName : public TScenario, public testing::WithParamInterface<TApply> {};

// A name of blanks is refused with a message; the entry stays open with all that was typed, and the
// name typed then is stored with the description typed before.
TEST_P(EmptyCollectionName, IsRefusedAndWhatWasTypedStays) {
    const TApply& apply = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(EmptyNameText, ID_OK);
    bool stillOpen = false;
    QString nameLeft;
    QString descriptionLeft;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto edit = [&](QWidget* window) {
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("EdTitle"));
            auto* description = window->findChild<QLineEdit*>(QStringLiteral("EdDescription"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(description, nullptr);
            Retype(description, QStringLiteral("Family pictures"));
            Retype(name, QStringLiteral("   "));
            switch (apply.Way) {
            case TApplyWay::ApplyLink:
                Click(Child(window, TFormLinkItemSelector::ApplyName));
                break;
            case TApplyWay::EnterInTheName:
                Key(name, Qt::Key_Return);
                break;
            case TApplyWay::SaveTheList:
            case TApplyWay::SaveTheCollectionWindow:
                Click(Child(window, TFormLinkItemSelector::SaveName));
                break;
            }
            const bool told = WaitFor([&] { return !Asked().empty(); }, 10000);
            EXPECT_TRUE(told) << "the empty name was taken";
            Pause(300);
            stillOpen = window->isVisible() && name->isVisible();
            nameLeft = name->text();
            descriptionLeft = description->text();
            if (!told || !stillOpen) {
                if (window->isVisible())
                    Click(Child(window, TFormLinkItemSelector::CloseName));
                return;
            }
            Retype(name, QStringLiteral("My Photos"));
            Click(Child(window, TFormLinkItemSelector::SaveName));
        };
        if (apply.Way == TApplyWay::SaveTheCollectionWindow) {
            const auto opened = WhenWindowOpens(QStringLiteral("Edit collection"), edit);
            Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::TitleName));
            ASSERT_TRUE(WaitFor([&] { return *opened; }, 20000)) << "the collection's window did not open";
            return;
        }
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            ASSERT_NE(OpenTheRow(dialog, FirstTitle(), TLinkListEditorDatabases::CompactLinkName), nullptr);
            edit(dialog);
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Request.Content, EmptyNameText);
    EXPECT_TRUE(stillOpen) << "the entry closed";
    EXPECT_EQ(nameLeft, QStringLiteral("   "));
    EXPECT_EQ(descriptionLeft, QStringLiteral("Family pictures"));
    TDatabaseInfoList list;
    TDBManager::ReadUserCollections(list);
    QStringList titles;
    for (const auto& info : list) {
        titles << info->Title;
        if (QFileInfo(info->Path).absoluteFilePath() == DocumentsCollection()) {
            EXPECT_EQ(info->Title, QStringLiteral("My Photos"));
            EXPECT_EQ(info->Description, QStringLiteral("Family pictures"));
        }
    }
    EXPECT_FALSE(titles.contains(QString())) << titles.join(u',').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("   "))) << titles.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CollectionList, EmptyCollectionName,
    testing::Values(TApply{"TheApplyLink", TApplyWay::ApplyLink},
                    TApply{"EnterInTheName", TApplyWay::EnterInTheName},
                    TApply{"SaveOfTheList", TApplyWay::SaveTheList},
                    TApply{"SaveOfTheCollectionWindow", TApplyWay::SaveTheCollectionWindow}),
    [](const testing::TestParamInfo<TApply>& info) { return std::string(info.param.Name); });

} // namespace
