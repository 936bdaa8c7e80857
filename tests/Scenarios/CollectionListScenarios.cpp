// The collection's entry edited in the list of collections and in the window its panel's title opens,
// its preview options, and what the explorer lists once another collection is chosen.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"
#include "ExplorerSearchSupport.h"

#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uFormDBPreviewSize.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"

#include <QComboBox>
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

class CollectionListScenario : public TScenario {};

// The two number boxes of the preview options take digits only, as the program's other number boxes
// do, and show the value they store once the user leaves them.
TEST_F(CollectionListScenario, ThePreviewOptionsNumberBoxesTakeDigitsOnly) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    struct TStep {
        const char* Box;
        QString Typed;
        QString Shown; // once the box is left; empty: as it was before the typing
    };
    const TStep steps[] = {
        {"size", QStringLiteral("abc"), QString()},
        {"size", QStringLiteral("1000"), QStringLiteral("500")},
        {"size", QStringLiteral("7"), QStringLiteral("50")},
        {"size", QStringLiteral("3x0"), QStringLiteral("300")},
        {"quality", QStringLiteral("0"), QStringLiteral("1")},
        {"quality", QStringLiteral("9-5"), QStringLiteral("95")},
    };
    QStringList shown;
    QStringList expected;
    bool stored = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            Zarvik::TWebLink* preview =
                OpenTheRow(dialog, FirstTitle(), TLinkListEditorDatabases::PreviewLinkName);
            ASSERT_NE(preview, nullptr);
            const auto options = WhenWindowOpens(QStringLiteral("Preview settings"), [&](QWidget* window) {
                auto* size = window->findChild<QComboBox*>(PreviewSizeControls::CbDBImageSize);
                auto* quality = window->findChild<QComboBox*>(PreviewSizeControls::CbDBJpegquality);
                ASSERT_TRUE(size && quality && size->lineEdit() && quality->lineEdit());
                for (const TStep& step : steps) {
                    QComboBox* box = QString::fromLatin1(step.Box) == u"size" ? size : quality;
                    const QString before = box->currentText();
                    Retype(box->lineEdit(), step.Typed);
                    Key(box->lineEdit(), Qt::Key_Tab);
                    Pause(100);
                    shown << QStringLiteral("%1 %2: %3")
                                 .arg(QString::fromLatin1(step.Box), step.Typed, box->currentText());
                    expected << QStringLiteral("%1 %2: %3")
                                    .arg(QString::fromLatin1(step.Box), step.Typed,
                                         step.Shown.isEmpty() ? before : step.Shown);
                }
                Click(Child(window, PreviewSizeControls::BtnOk));
                stored = true;
            });
            Click(preview);
            EXPECT_TRUE(WaitFor([&] { return *options; }, 20000)) << "the preview options did not open";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, expected);
    ASSERT_TRUE(stored);
    const TCollectionFile collection(DocumentsCollection());
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT ThImageSize FROM DBSettings")).toInt(), 300);
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT DBJpegCompressionQuality FROM DBSettings")).toInt(),
              95);
}

// The place the explorer shows when the user chooses another collection.
struct TShownPlace {
    const char* Name;
    bool Search;   // a search in the collection for the pictures' names; else the calendar
    bool Selected; // all its items selected (Ctrl+A)
};

void PrintTo(const TShownPlace& place, std::ostream* out) {
    *out << place.Name;
}

class PlaceShownAtASwitch : public TScenario, public testing::WithParamInterface<TShownPlace> {};

// The place is listed again from the chosen collection, which holds none of the pictures.
TEST_P(PlaceShownAtASwitch, IsListedFromTheChosenCollection) {
    const TShownPlace& place = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        if (HasFailure())
            return;
        if (place.Search) {
            ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
            SearchFor(explorer, QStringLiteral("IMG"));
        } else {
            explorer.Open(QStringLiteral("Date"));
        }
        ASSERT_TRUE(
            WaitFor([&] { return explorer.WaitUntilListed() && explorer.Names().size() >= 1; }, 20000))
            << explorer.Names().join(u',').toStdString();
        const QString shown = explorer.CurrentPath();
        if (place.Selected) {
            explorer.Select(explorer.Names().front());
            explorer.Key(Qt::Key_A, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor(
                [&] { return explorer.Form().ItemList().SelectedRows().size() == explorer.Names().size(); },
                5000));
        }
        SwitchToCollection(explorer, TripsTitle);
        ASSERT_TRUE(WaitFor([&] { return IsCurrent(TripsCollection()); }, 10000)) << "no switch";
        EXPECT_TRUE(WaitFor([&] { return explorer.WaitUntilListed() && explorer.Names().isEmpty(); }, 20000))
            << "the list still shows " << explorer.Names().join(u',').toStdString();
        EXPECT_EQ(explorer.CurrentPath(), shown);
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(CollectionList, PlaceShownAtASwitch,
                         testing::Values(TShownPlace{"ASearchResult", true, false},
                                         TShownPlace{"ASearchResultAllSelected", true, true},
                                         TShownPlace{"TheCalendar", false, false},
                                         TShownPlace{"TheCalendarAllSelected", false, true}),
                         [](const testing::TestParamInfo<TShownPlace>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
