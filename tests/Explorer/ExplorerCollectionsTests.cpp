/*
 * Checks the menu that lists the registered collections and switches between them. A test writes
 * the stored list, opens a window with a switcher and fills the menu. The fill reads the list,
 * looks for the current collection by path, registers it if it is absent, and starts the timer
 * that later creates the panel. Chosen entries go to a switch handler, while Edit goes to a list
 * editor taken from the form registry, here a fake one. The stored list is read back separately,
 * to tell what was written from what the switcher only holds in memory.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerFrameTestSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uExplorerCollections.h"
#include "uFormInterfaces.h"
#include "uIconUtils.h"
#include "uProgramInfo.h"
#include "uRuntime.h"
#include "uWindowInterfaces.h"

#include <QDir>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The list editor: answers as the test says and renames the first collection when confirming.
class TFakeListEditor : public TDBForm, public ILinkItemSelectForm {
public:
    QString GetFormID() const override { return QStringLiteral("FakeListEditor"); }
    bool Execute(int listWidth, const QString& title, std::shared_ptr<ILinkEditor> editor,
                 std::vector<std::unique_ptr<TDataObject>>& data) override {
        Width = listWidth;
        Title = title;
        HadEditor = editor != nullptr;
        // The title changes whatever Answer says. A cancelled edit thus also leaves changed data
        // behind, and the switcher must keep it out of both its own list and the stored one.
        if (!data.empty())
            static_cast<TDatabaseInfo&>(*data.front()).Title = QStringLiteral("Renamed");
        return Answer;
    }
    std::vector<std::unique_ptr<TDataObject>>& GetDataList() override { return FList; }
    void Show() override {}
    void RestoreFromMinimized() override {}
    void InterfaceDestroyed() override { deleteLater(); }

    // Static, because the form is created through the registry and the test has no pointer to it.
    // The values last from one test to the next, so a test sets Answer before it relies on it.
    static inline bool Answer = true;
    static inline int Width = 0;
    static inline QString Title;
    static inline bool HadEditor = false;

private:
    std::vector<std::unique_ptr<TDataObject>> FList;
};

// Gives each test a registry that knows the fake editor, and helpers to write and read the stored
// list. Register has to run before the fill that is to see its entries.
class ExplorerCollections : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        // The icons are shared by the program and are loaded only if no earlier test has done so.
        if (Icons().GetIconByIndex(0).isNull())
            Icons().LoadIcons();
        FRegistry.RegisterFormInterface(ILinkItemSelectForm::IID, [] {
            TFakeListEditor* form = CreateForm<TFakeListEditor>();
            // The std::any has to hold exactly a pointer to the interface, since reading it back
            // asks for that very type; a pointer to the fake form would not match.
            return TFormInstance{form, std::any(static_cast<ILinkItemSelectForm*>(form))};
        });
    }
    void TearDown() override {
        FWindow.reset();
        // Objects released with deleteLater go only when their event is processed. This is forced
        // here, before the base fixture takes down what they may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetFolderView(false);
        TPlacesTest::TearDown();
    }
    void Open(TFormInterfaces& registry) {
        // A second call replaces the window and points FSwitcher to a new switcher, so pointers
        // taken from the old ones must not be used after it.
        FWindow = MakeForm<TFrameTestWindow>();
        FSwitcher = new TExplorerCollectionSwitcher(
            *FWindow, *FWindow->Bars, [this] { return FContext; }, registry);
    }
    // Writes the whole list anew, so a second call has to name the earlier entries again. An empty
    // icon stands for the program's own.
    static void Register(const QList<std::tuple<QString, QString, QString>>& collections) {
        TDatabaseInfoList list;
        // The list keeps only entries with an icon.
        for (const auto& [title, path, icon] : collections)
            list.push_back(std::make_unique<TDatabaseInfo>(
                title, path, icon.isEmpty() ? GetProgramFilePath() + QStringLiteral(",0") : icon, QString(),
                0));
        TDBManager::WriteCollectionList(list);
    }
    // Reads the stored list afresh instead of asking the switcher, so it shows what was really
    // written.
    static QStringList Registered() {
        TDatabaseInfoList list;
        TDBManager::ReadUserCollections(list);
        QStringList titles;
        for (const auto& info : list)
            titles << info->Title;
        return titles;
    }
    QString MakePicture() {
        const QString path = QDir::home().filePath(QStringLiteral("icon.jpg"));
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        EXPECT_TRUE(picture.save(path, "JPEG"));
        return path;
    }
    QStringList Captions() const {
        QStringList captions;
        for (QAction* action : FSwitcher->PmDBList()->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }

    TFormInterfaces FRegistry;
    TFormPtr<TFrameTestWindow> FWindow;
    TExplorerCollectionSwitcher* FSwitcher = nullptr;
};

// The four entries cover a good icon, a picture, a file that is no icon and a path that does not
// exist. Each still has to get an image, or the image numbers of the entries after it would shift.
TEST_F(ExplorerCollections, EntriesInOrderWithImagesTheCurrentOneDefaultAndEditAfterThem) {
    const QString program = GetProgramFilePath() + QStringLiteral(",0");
    Register({{QStringLiteral("Family"), QDir::home().filePath(QStringLiteral("family.lumoria")), program},
              {QStringLiteral("Holidays"), QDir::home().filePath(QStringLiteral("holidays.lumoria")),
               MakePicture()},
              {QStringLiteral("Mine"), FFile, QDir::home().filePath(QStringLiteral("broken.xyz"))},
              {QStringLiteral("Work"), QDir::home().filePath(QStringLiteral("work.lumoria")),
               QStringLiteral("/no/such.ico,3")}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();

    EXPECT_EQ(Captions(), (QStringList{"Family", "Holidays", "Mine", "Work", "-", "Edit"}));
    const QList<QAction*> actions = FSwitcher->PmDBList()->actions();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->property("Tag").toInt(), i);
        EXPECT_EQ(actions[i]->property("ImageIndex").toInt(), i);
        // A broken icon gets the program's icon and the menu goes on.
        EXPECT_FALSE(FSwitcher->ImDBList().Image(i).isNull()) << i;
        EXPECT_FALSE(actions[i]->icon().isNull()) << i;
    }
    EXPECT_EQ(FSwitcher->PmDBList()->defaultAction(), actions[2]);
    ASSERT_NE(FSwitcher->CollectionInfo(), nullptr);
    EXPECT_EQ(FSwitcher->CollectionInfo()->Title, QStringLiteral("Mine"));
    // Edit is action 5, because the separator takes position 4, but its image is number 4, because
    // the separator has none. Four entries and Edit make five images.
    EXPECT_EQ(actions[5]->property("ImageIndex").toInt(), 4);
    EXPECT_EQ(FSwitcher->ImDBList().Count(), 5);
    EXPECT_EQ(FSwitcher->ImDBList().Width(), 16);
    // The picture is drawn into its square: its red reaches the middle.
    const QImage picture = FSwitcher->ImDBList().Image(1);
    // Pixel 8,8 is the middle of the 16x16 image. The dark red of the picture has a red value of
    // 128, so a limit of 100 leaves room for losses from JPEG and scaling.
    EXPECT_GT(qRed(picture.pixel(8, 8)), 100);
    EXPECT_EQ(Registered().size(), 4);
}

// An entry hands its position in the list to the handler. Setting the handler enables the entries
// that are already in the menu, without another fill.
TEST_F(ExplorerCollections, EntriesSwitchThroughTheHungCommandAndShowDisabledWithoutIt) {
    Register({{QStringLiteral("Other"), QDir::home().filePath(QStringLiteral("other.lumoria")), QString()},
              {QStringLiteral("Mine"), FFile, QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    QAction* other = FSwitcher->PmDBList()->actions().first();
    EXPECT_FALSE(other->isEnabled());
    QList<int> chosen;
    FSwitcher->SetSwitchHandler([&chosen](int index) { chosen << index; });
    EXPECT_TRUE(other->isEnabled());
    other->trigger();
    FSwitcher->FillCollectionsMenu();
    // The actions are fetched again, because the fill has built the menu anew. Together with the
    // first choice this gives 0 and 1.
    FSwitcher->PmDBList()->actions()[1]->trigger();
    EXPECT_EQ(chosen, (QList<int>{0, 1}));
}

TEST_F(ExplorerCollections, ASwitchOfTheCurrentCollectionFillsTheMenuAgain) {
    Register({{QStringLiteral("Mine"), FFile, QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    Register({{QStringLiteral("Mine"), FFile, QString()},
              {QStringLiteral("Added"), QDir::home().filePath(QStringLiteral("added.lumoria")), QString()}});
    // Only a switch refills it.
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfCollectionList}, TEventValues());
    EXPECT_EQ(Captions(), (QStringList{"Mine", "-", "Edit"}));
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfCollection}, TEventValues());
    EXPECT_EQ(Captions(), (QStringList{"Mine", "Added", "-", "Edit"}));
}

// The stored path differs from the current one in letter case only. It does not count as a match,
// so the fill adds a second entry.
TEST_F(ExplorerCollections, PathsCompareExactly) {
    Register({{QStringLiteral("Upper"), FFile.toUpper(), QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    // Another letter case is another file: the current one is registered anew.
    EXPECT_EQ(Registered().size(), 2);
}

// The fill that registers the current collection leaves it out of the menu it builds, together
// with the separator and Edit. The new entry appears only in the lists, at the end, until the next
// fill.
TEST_F(ExplorerCollections, AnUnregisteredCurrentCollectionIsWrittenOnceWithTheProgramIcon) {
    Register({{QStringLiteral("Other"), QDir::home().filePath(QStringLiteral("other.lumoria")), QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    EXPECT_EQ(Captions(), (QStringList{"Other"}));
    EXPECT_EQ(FSwitcher->CollectionInfo(), nullptr);
    ASSERT_EQ(FSwitcher->CollectionList().size(), 2u);
    const TDatabaseInfo& added = *FSwitcher->CollectionList().back();
    EXPECT_EQ(added.Path, FFile);
    EXPECT_EQ(added.Order, 0);
    EXPECT_EQ(added.Icon, GetProgramFilePath() + QStringLiteral(",0"));
    EXPECT_FALSE(added.Title.isEmpty());
    EXPECT_EQ(Registered().size(), 2);

    // Registered now: the next fill marks it and offers Edit, and writes nothing more.
    FSwitcher->FillCollectionsMenu();
    EXPECT_EQ(Registered().size(), 2);
    ASSERT_NE(FSwitcher->CollectionInfo(), nullptr);
    EXPECT_EQ(Captions().last(), QStringLiteral("Edit"));
}

// The fill itself creates no panel; it only starts the timer, which stops once it has fired.
TEST_F(ExplorerCollections, TheCollectionPanelComesAfterTheTimerButNotWhenPortable) {
    Register({{QStringLiteral("Mine"), FFile, QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    EXPECT_EQ(FSwitcher->TmrStartDatabases()->interval(), 200);
    EXPECT_TRUE(FSwitcher->TmrStartDatabases()->isActive());
    ASSERT_TRUE(ProcessEventsUntil([this] { return FSwitcher->CollectionPanel() != nullptr; }));
    EXPECT_FALSE(FSwitcher->TmrStartDatabases()->isActive());
    EXPECT_EQ(FSwitcher->CollectionPanel()->parentWidget(), FWindow->Frame().PnTopMenu);
    ASSERT_NE(FSwitcher->CollectionPanel()->Info(), nullptr);
    EXPECT_EQ(FSwitcher->CollectionPanel()->Info()->Title, QStringLiteral("Mine"));

    SetFolderView(true);
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    // Called directly instead of waiting 200 ms, so the missing panel is due to the mode and not
    // to a timer that has yet to fire.
    FSwitcher->TmrStartDatabasesTimer();
    EXPECT_EQ(FSwitcher->CollectionPanel(), nullptr);
    EXPECT_FALSE(FSwitcher->PmDBList()->actions().isEmpty());
}

// Right after registering, the switcher has no current entry set, yet the panel has to show the
// new one, found here by its path.
TEST_F(ExplorerCollections, APanelOfAJustRegisteredCollectionShowsItsEntry) {
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    ASSERT_EQ(FSwitcher->CollectionInfo(), nullptr);
    FSwitcher->TmrStartDatabasesTimer();
    ASSERT_NE(FSwitcher->CollectionPanel(), nullptr);
    ASSERT_NE(FSwitcher->CollectionPanel()->Info(), nullptr);
    EXPECT_EQ(FSwitcher->CollectionPanel()->Info()->Path, FFile);
}

TEST_F(ExplorerCollections, AConfirmedEditWritesTheListACancelledOneNothing) {
    Register({{QStringLiteral("Mine"), FFile, QString()},
              {QStringLiteral("Other"), QDir::home().filePath(QStringLiteral("other.lumoria")), QString()}});
    Open(FRegistry);
    FSwitcher->FillCollectionsMenu();
    QAction* edit = FSwitcher->PmDBList()->actions().last();
    ASSERT_TRUE(edit->isEnabled());

    // Cancelling comes first, while both lists still hold "Mine"; after a confirmed edit there
    // would be no old title left to compare with.
    TFakeListEditor::Answer = false;
    edit->trigger();
    EXPECT_EQ(Registered(), (QStringList{"Mine", "Other"}));
    EXPECT_EQ(FSwitcher->CollectionList().front()->Title, QStringLiteral("Mine"));

    TFakeListEditor::Answer = true;
    edit->trigger();
    EXPECT_EQ(TFakeListEditor::Width, 450);
    EXPECT_EQ(TFakeListEditor::Title, QStringLiteral("List of collections"));
    EXPECT_TRUE(TFakeListEditor::HadEditor);
    EXPECT_EQ(Registered(), (QStringList{"Renamed", "Other"}));
}

// With no editor in the registry, Edit keeps its place at the end of the menu but cannot be
// chosen.
TEST_F(ExplorerCollections, EditShowsDisabledWithoutTheListEditor) {
    Register({{QStringLiteral("Mine"), FFile, QString()}});
    TFormInterfaces empty;
    Open(empty);
    FSwitcher->FillCollectionsMenu();
    EXPECT_FALSE(FSwitcher->PmDBList()->actions().last()->isEnabled());
}

} // namespace
