/*
 * Checks the panel that shows a collection's icon, title and number of pictures, first through
 * plain layout functions, then as a live widget. The widget tests use a collection file, while
 * fake managers replace synchronisation and the explorer and write down calls. Load hands the
 * panel a collection and starts a count on a database thread, whose result arrives once events are
 * processed. Tests then raise collection events, set the fake's Running and call the status
 * timer's handler, or send mouse events to a child. The fixture waits for the count threads before
 * the collection goes.
 */
#include "PlacesTestSupport.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCollectionEvents.h"
#include "uCollectionManager.h"
#include "uDBManager.h"
#include "uDBThreadManager.h"
#include "uDatabaseInfoControl.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uFormLinkItemEditor.h"
#include "uResources.h"
#include "uSettings.h"
#include "uTextFormats.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the step inside the modal run that starts next.
void Inside(std::function<void()> step) {
    // A zero timer fires as soon as an event loop runs, so the step is queued right before the
    // call that blocks in its own loop. Queued after that call, it would run only once the window
    // is closed.
    QTimer::singleShot(0, std::move(step));
}

// Parts stand 3 pixels apart. In the first case the icon ends at 1 + 38 = 39, so sign and title
// start at 42 and the count at 42 + 16 + 3 = 61. The separator follows the longer row: the title
// ends at 122, the count at 91, so it stands at 125. With a title 20 wide and a count 60 wide, the
// count ends at 121 and the separator stands at 124.
TEST(InfoControlLayout, PlacesTheChildrenInOneOrTwoRows) {
    const struct {
        const char* Name;
        TInfoControlSizes Sizes;
        // The arrow follows the 2 pixel separator, and Width adds 2 to its right edge: 127 + 20 +
        // 2 = 149. A hidden sign still gets a place, 42 - 19 = 23, while the text moves up to the
        // icon. In one row the count is hidden at the title's left edge, so the title alone places
        // the separator: 45 + 80 + 3 = 128.
        TInfoControlLayout Expected;
    } cases[] = {
        {"TwoRowsWithSign",
         {40, {80, 20}, {16, 16}, {30, 14}, false, true},
         {{1, 1, 38, 38},
          {42, 24, 16, 16},
          {42, 1, 80, 20},
          {61, 25, 30, 14},
          {125, 0, 2, 40},
          {127, 0, 20, 40},
          true,
          true,
          149}},
        {"TwoRowsSignHidden",
         {40, {80, 20}, {16, 16}, {30, 14}, false, false},
         {{1, 1, 38, 38},
          {23, 24, 16, 16},
          {42, 1, 80, 20},
          {42, 25, 30, 14},
          {125, 0, 2, 40},
          {127, 0, 20, 40},
          false,
          true,
          149}},
        {"WideCountPushesTheSeparator",
         {40, {20, 20}, {16, 16}, {60, 14}, false, true},
         {{1, 1, 38, 38},
          {42, 24, 16, 16},
          {42, 1, 20, 20},
          {61, 25, 60, 14},
          {124, 0, 2, 40},
          {126, 0, 20, 40},
          true,
          true,
          148}},
        {"OneRowWithSign",
         {24, {80, 20}, {16, 16}, {30, 14}, true, true},
         {{1, 1, 22, 22},
          {26, 4, 16, 16},
          {45, 2, 80, 20},
          {45, 5, 30, 14},
          {128, 0, 2, 24},
          {130, 0, 20, 24},
          true,
          false,
          152}},
        {"OneRowSignHidden",
         {24, {80, 20}, {16, 16}, {30, 14}, true, false},
         {{1, 1, 22, 22},
          {7, 4, 16, 16},
          {26, 2, 80, 20},
          {26, 5, 30, 14},
          {109, 0, 2, 24},
          {111, 0, 20, 24},
          false,
          false,
          133}},
    };
    for (const auto& c : cases) {
        const TInfoControlLayout layout = InfoControlLayout(c.Sizes);
        EXPECT_EQ(layout.Icon, c.Expected.Icon) << c.Name;
        EXPECT_EQ(layout.Sign, c.Expected.Sign) << c.Name;
        EXPECT_EQ(layout.Link, c.Expected.Link) << c.Name;
        EXPECT_EQ(layout.Label, c.Expected.Label) << c.Name;
        EXPECT_EQ(layout.Separator, c.Expected.Separator) << c.Name;
        EXPECT_EQ(layout.Arrow, c.Expected.Arrow) << c.Name;
        EXPECT_EQ(layout.SignVisible, c.Expected.SignVisible) << c.Name;
        EXPECT_EQ(layout.LabelVisible, c.Expected.LabelVisible) << c.Name;
        EXPECT_EQ(layout.Width, c.Expected.Width) << c.Name;
    }
}

// The answer depends on the new count alone. Here 10, 100 and 1000, the first numbers with one
// digit more, ask for a new layout; 99, 101 and 12345 do not.
TEST(InfoControlLayout, OnlyANewNumberOfDigitsAboveTwoLaysOutAgain) {
    const struct {
        int Count;
        bool Expected;
    } cases[] = {{2, false},  {3, false},   {10, true},   {99, false},
                 {100, true}, {101, false}, {1000, true}, {12345, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CountChangesWidth(c.Count), c.Expected) << c.Count;
}

TEST(InfoControlLayout, WithoutAnIconTheProgramsOwnStands) {
    EXPECT_TRUE(CollectionIconLocation(QString()).endsWith(QStringLiteral(",0")));
    EXPECT_EQ(CollectionIconLocation(QStringLiteral("/icons/a.ico,0")), QStringLiteral("/icons/a.ico,0"));
}

// Running is the number of synchronisations the panel is told of, and Calls keeps the rescan calls
// in the order they came. The other methods do nothing or return a fixed or empty value, so no
// watcher or synchronisation starts.
class TFakeCollectionManager : public ICollectionManager {
public:
    QString CurrentCollectionFile() override { return QStringLiteral("/data/Photos.lumoria"); }
    int ActiveRecordCount() override { return 0; }
    void EditCollectionSyncDirectories(const QString&) override {}
    void CheckForBackUp() override {}
    void FreeIdleConnections(const QString&) override {}
    std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() override { return nullptr; }
    void RecheckUserDirectories() override { Calls << QStringLiteral("Recheck"); }
    void ResetCollectionSync(const QString& file) override { Calls << QStringLiteral("Reset ") + file; }
    int RunningSyncCount() override { return Running; }
    void CollectionSwitched() override {}
    void SubscribeChanges(std::function<void(const TCollectionChange&)>) override {}
    void QueueExifWriteBack(const TCollectionChange&) override {}

    int Running = 0;
    QStringList Calls;
};

// Writes into the list of the manager that made it, so calls on the manager and on its explorers
// form one sequence. The list is held by reference, so the manager has to outlive the form.
class TFakeExplorer : public IExplorerForm {
public:
    explicit TFakeExplorer(QStringList& calls) : FCalls(calls) {}
    void SetPath(const QString& path) override { FCalls << QStringLiteral("SetPath ") + path; }
    void LoadLastPath() override { FCalls << QStringLiteral("LoadLastPath"); }
    void NavigateToFile(const QString& file) override { FCalls << QStringLiteral("NavigateToFile ") + file; }
    void Show() override { FCalls << QStringLiteral("Show"); }
    void RestoreFromMinimized() override {}

private:
    QStringList& FCalls;
};

class TFakeExplorerManager : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool goToLastPath) override {
        Calls << QStringLiteral("NewExplorer %1").arg(goToLastPath);
        return std::make_shared<TFakeExplorer>(Calls);
    }
    QStringList Calls;
};

class TOwnerForm : public TThreadForm {
public:
    QString GetFormID() const override { return QStringLiteral("Explorer"); }
};

class DatabaseInfoControl : public TPlacesTest {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    void SetUp() override {
        TPlacesTest::SetUp();
        // The manager is shared by the whole program, so the previous one is kept for TearDown.
        // The fake is in place before the panel is built.
        FPreviousManager = CollectionManager();
        SetCollectionManager(FManager);
        FOwner.reset(CreateForm<TOwnerForm>());
        FOwner->NewFormState();
        // Taken before the panel exists, so it leaves out the panel's own count threads; TearDown
        // waits until the number is back at or below it.
        FThreads = DBThreadManager().ThreadCount();
        FControl = std::make_unique<TDatabaseInfoControl>(nullptr, FOwner.get());
        FControl->resize(200, 40);
    }
    void TearDown() override {
        // The count tasks read the collection: they end before it goes.
        EXPECT_TRUE(ProcessEventsUntil([this] { return DBThreadManager().ThreadCount() <= FThreads; }));
        // The panel was given the owner as a raw pointer, so it is destroyed first. The manager is
        // put back once the panel is gone.
        FControl.reset();
        FOwner.reset();
        SetCollectionManager(FPreviousManager);
        TPlacesTest::TearDown();
    }
    void Load(const QString& icon = QString()) {
        FControl->LoadControl(TDatabaseInfo(QStringLiteral("Family"), FFile, icon, QString(), 0));
    }
    // The event carries ID 1 whatever record a test changed, so the panel cannot tell from it
    // which record is meant. The picture is passed as a bare pointer and stays the caller's, which
    // keeps it alive over the call.
    void Raise(TChangedFields fields, const QString& fileName, const TJPEGImage* jpeg = nullptr) {
        TEventValues values;
        values.FileName = fileName;
        values.JPEGImage = jpeg;
        CollectionEvents().DoIDEvent(nullptr, 1, fields, values);
    }
    QLabel* CountLabel() { return FControl->findChild<QLabel*>(TDatabaseInfoControl::LabelName); }
    QString WriteJpeg(const QString& name, int width, int height) {
        QFile file(Path(name));
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The file is
        // closed, and its data written out, when the QFile goes out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PictureBytes(width, height));
        return file.fileName();
    }

    std::shared_ptr<TFakeCollectionManager> FManager = std::make_shared<TFakeCollectionManager>();
    std::shared_ptr<ICollectionManager> FPreviousManager;
    std::unique_ptr<TOwnerForm> FOwner;
    std::unique_ptr<TDatabaseInfoControl> FControl;
    int FThreads = 0;
};

TEST_F(DatabaseInfoControl, CountsTheActiveRecordsOfTheCurrentCollection) {
    AddRecord(QString());
    AddRecord(QString());
    AddRecord(QString());
    Load();
    // The result of the count is taken in while events are processed, so it cannot be there
    // straight after Load.
    EXPECT_FALSE(FControl->IsCountLoaded());
    ASSERT_TRUE(ProcessEventsUntil([this] { return FControl->IsCountLoaded(); }));
    EXPECT_EQ(FControl->ImagesCount(), 3);
    EXPECT_EQ(CountLabel()->text(), QStringLiteral("3"));
    // isVisible is false for a child while its window is not shown, so the label has to be visible
    // only if the panel is.
    EXPECT_TRUE(CountLabel()->isVisible() || !FControl->isVisible());
}

// The explorer starts a new state at every navigation; a count begun before still arrives.
TEST_F(DatabaseInfoControl, TheCountArrivesAfterTheWindowMovedToANewState) {
    AddRecord(QString());
    AddRecord(QString());
    Load();
    // Load began the count under the state made in SetUp; this replaces that state before a result
    // was processed.
    FOwner->NewFormState();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FControl->IsCountLoaded(); }));
    EXPECT_EQ(FControl->ImagesCount(), 2);
}

// The numbers are handed in directly, whatever the collection holds. The new count decides: 100
// lays out again when reached from 99 and also from 101, though both have three digits, while
// going from 100 to 99 changes the text and leaves the layout.
TEST_F(DatabaseInfoControl, LaysOutAgainOnlyWhenTheCountGainsOrLosesADigit) {
    Load();
    FControl->CountLoaded(99);
    int relayouts = FControl->RelayoutCount();
    FControl->CountLoaded(100);
    EXPECT_EQ(FControl->ImagesCount(), 100);
    EXPECT_EQ(FControl->RelayoutCount(), relayouts + 1) << "99 -> 100";

    FControl->CountLoaded(101);
    relayouts = FControl->RelayoutCount();
    FControl->CountLoaded(100);
    EXPECT_EQ(FControl->ImagesCount(), 100);
    EXPECT_EQ(FControl->RelayoutCount(), relayouts + 1) << "101 -> 100";

    relayouts = FControl->RelayoutCount();
    FControl->CountLoaded(99);
    EXPECT_EQ(FControl->ImagesCount(), 99);
    EXPECT_EQ(CountLabel()->text(), QStringLiteral("99"));
    EXPECT_EQ(FControl->RelayoutCount(), relayouts) << "100 -> 99 only updates the label";
}

// An event does not tell whether its record was counted before: the panel counts the collection again
// and shows what it holds, whatever the events said.
TEST_F(DatabaseInfoControl, CountsAgainAfterEveryChangeOfTheRecords) {
    const qint32 first = AddRecord(QString());
    const qint32 second = AddRecord(QString());
    // Changes the table by SQL; the event raised afterwards is what tells the panel. Records with
    // Attr 0 are counted, those with 1 or 4 are not.
    const auto setAttr = [this](qint32 id, int attr) {
        Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Attr = %1 WHERE ID = %2").arg(attr).arg(id)});
    };
    Load();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FControl->IsCountLoaded(); }));
    ASSERT_EQ(FControl->ImagesCount(), 2);
    // The cases build on each other and have to stay in this order. Two records become 3, then 2
    // when the first gets Attr 4, and stay 2 when that deletion is announced again, where
    // subtracting one per event would give 1. Attr 1 on the second leaves 1, and Attr 0 on the
    // first brings back 2.
    const struct {
        const char* Name;
        TChangedFields Fields;
        std::function<void()> Change;
        int Expected;
    } cases[] = {
        {"a record added", {cfAdded}, [this] { AddRecord(QString()); }, 3},
        {"a record announced deleted twice", {cfDeleted},
         [&] { setAttr(first, 4); }, 2},
        {"the same deletion announced again", {cfDeleted}, [] {}, 2},
        {"a file found missing", {cfAttr},
         [&] { setAttr(second, 1); }, 1},
        {"a deleted record taken over by a file put back", {cfAdded},
         [&] { setAttr(first, 0); }, 2},
    };
    for (const auto& c : cases) {
        c.Change();
        Raise(c.Fields, QString());
        EXPECT_TRUE(ProcessEventsUntil([&] { return FControl->ImagesCount() == c.Expected; })) << c.Name;
        EXPECT_EQ(FControl->ImagesCount(), c.Expected) << c.Name;
        EXPECT_EQ(CountLabel()->text(), QString::number(c.Expected)) << c.Name;
    }
}

TEST_F(DatabaseInfoControl, LargeCountsShowShortened) {
    Load();
    FControl->CountLoaded(12345);
    EXPECT_EQ(CountLabel()->text(), FormatCountShort(12345));
    EXPECT_NE(CountLabel()->text(), QStringLiteral("12345"));
    FControl->CountLoaded(9999);
    EXPECT_EQ(CountLabel()->text(), QStringLiteral("9999"));
}

TEST_F(DatabaseInfoControl, RescanIsGreyedWhileASynchronisationRuns) {
    Load();
    QMenu* menu = FControl->PopupMenu();
    ASSERT_NE(menu, nullptr);
    QList<QAction*> entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action;
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Navigate to collection file"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Rescan"));

    // Running is a plain number that notifies nobody, so PreparePopupMenu is called after each
    // change to bring the entry up to date. Qt ignores trigger on a disabled action, so the entry
    // has to be enabled first.
    FManager->Running = 1;
    FControl->PreparePopupMenu();
    EXPECT_FALSE(entries[1]->isEnabled());
    FManager->Running = 0;
    FControl->PreparePopupMenu();
    EXPECT_TRUE(entries[1]->isEnabled());
    entries[1]->trigger();
    // The reset comes before the directories are checked again. The file is the one the manager
    // calls current, not the FFile the panel was loaded with.
    EXPECT_EQ(FManager->Calls,
              (QStringList{QStringLiteral("Reset /data/Photos.lumoria"), QStringLiteral("Recheck")}));
}

TEST_F(DatabaseInfoControl, NavigateOpensANewExplorerAtTheCollectionFile) {
    auto explorers = std::make_shared<TFakeExplorerManager>();
    SetExplorerManager(explorers);
    Load();
    QAction* navigate = FControl->PopupMenu()->actions().first();
    navigate->trigger();
    // Taken out before the checks so that the fake does not stay set for later tests; the local
    // pointer keeps its list of calls.
    SetExplorerManager(nullptr);
    EXPECT_EQ(explorers->Calls,
              (QStringList{QStringLiteral("NewExplorer 0"), QStringLiteral("NavigateToFile ") + FFile,
                           QStringLiteral("Show")}));
}

TEST_F(DatabaseInfoControl, LargeJpegIconShrinksToTheButtonSize) {
    const QString picture = WriteJpeg(QStringLiteral("icon.jpg"), 300, 300);
    Load(picture);
    EXPECT_EQ(FControl->CollectionIcon().size(), QSize(32, 32));
    EXPECT_EQ(FControl->ShownIcon().size(), QSize(32, 32));
    // The size is chosen when the icon is set, so the changed setting takes effect with the next
    // SetCollectionIcon, here 16 instead of 32 pixels.
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("UseSmallToolBarButtons"), true);
    FControl->SetCollectionIcon();
    EXPECT_EQ(FControl->CollectionIcon().size(), QSize(16, 16));
}

TEST_F(DatabaseInfoControl, UnreadableIconKeepsThePreviousOne) {
    Load();
    const QImage program = FControl->CollectionIcon();
    EXPECT_EQ(program.size(), QSize(32, 32)) << "the program's own icon";
    const struct {
        const char* Name;
        QString Icon;
    } cases[] = {
        {"LibraryIcon", QStringLiteral("/usr/lib/some.dll,3")},
        {"MissingPicture", Path(QStringLiteral("missing.jpg"))},
        {"NoPictureClass", Path(QStringLiteral("notes.txt"))},
    };
    for (const auto& c : cases) {
        Load(c.Icon);
        EXPECT_EQ(FControl->CollectionIcon(), program) << c.Name;
    }
}

TEST_F(DatabaseInfoControl, AddedPicturesShowDuringTheSynchronisationAndTheIconReturnsAfter) {
    Load();
    // The timer's handler is called directly, so the test need not wait for a tick. It asks the
    // manager for running synchronisations and switches the panel to updating.
    FManager->Running = 1;
    FControl->StatusTimerTimer();
    EXPECT_TRUE(FControl->IsUpdating());
    const QImage collectionIcon = FControl->ShownIcon();

    TJPEGImage first(PictureBytes(100, 50));
    Raise({cfAdded}, QStringLiteral("/p/first.jpg"), &first);
    EXPECT_TRUE(FControl->IsAddedImageShown());
    const QImage shownFirst = FControl->ShownIcon();
    EXPECT_NE(shownFirst, collectionIcon);
    // 38 is the icon area of a panel 40 high, one pixel less on each side, as in the layout cases.
    EXPECT_LE(shownFirst.width(), 38);

    TJPEGImage second(PictureBytes(40, 80));
    Raise({cfFullRecord}, QStringLiteral("/p/second.jpg"), &second);
    EXPECT_NE(FControl->ShownIcon(), shownFirst);

    FControl->StatusTimerTimer();
    EXPECT_TRUE(FControl->IsAddedImageShown()) << "still synchronising";

    // The end of the synchronisation is noticed at the next tick, which ends the update and puts
    // back the icon shown before the first picture.
    FManager->Running = 0;
    FControl->StatusTimerTimer();
    EXPECT_FALSE(FControl->IsUpdating());
    EXPECT_FALSE(FControl->IsAddedImageShown());
    EXPECT_EQ(FControl->ShownIcon(), collectionIcon);
}

TEST_F(DatabaseInfoControl, ArrowClickIsTheControlsClick) {
    Load();
    int clicks = 0;
    QObject::connect(FControl.get(), &TDatabaseInfoControl::OnClick, [&](QObject* sender) {
        EXPECT_EQ(sender, FControl.get());
        ++clicks;
    });
    QWidget* arrow = FControl->findChild<QWidget*>(TDatabaseInfoControl::ArrowName);
    ASSERT_NE(arrow, nullptr);
    // Sent straight to the arrow, the events need neither a shown window nor a running event loop.
    // The fourth value is the button that changed, the fifth the buttons held afterwards, hence
    // none on release. The pair has to give one click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(arrow, &press);
    QApplication::sendEvent(arrow, &release);
    EXPECT_EQ(clicks, 1);
}

// Has to stay before EditCollectionWritesTheEditedEntry, which registers the link editor: gtest by
// default runs the tests of a suite in the order they are declared, so this suite has not
// registered an editor yet.
TEST_F(DatabaseInfoControl, TitleAndIconClicksLogWhileTheirWindowsAreMissing) {
    Load();
    TLogCapture log;
    QWidget* title = FControl->findChild<QWidget*>(TDatabaseInfoControl::TitleName);
    ASSERT_NE(title, nullptr);
    QMetaObject::invokeMethod(title, "OnClick", Q_ARG(QObject*, title));
    EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("EditCollection")))
        << log.Lines().join(u'\n').toStdString();

    FManager->Running = 1;
    FControl->StatusTimerTimer();
    TJPEGImage added(PictureBytes(60, 40));
    Raise({cfAdded}, QStringLiteral("/p/new.jpg"), &added);
    QWidget* icon = FControl->findChild<QWidget*>(TDatabaseInfoControl::IconName);
    // While an added picture is shown, a click on the icon is about that picture. The message can
    // name /p/new.jpg only if the panel kept the file name from the event.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), icon->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &release);
    EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("no viewer to show /p/new.jpg")))
        << log.Lines().join(u'\n').toStdString();
}

TEST_F(DatabaseInfoControl, EditCollectionWritesTheEditedEntry) {
    FormInterfaces().RegisterFormInterface<IFormLinkItemEditor, TFormLinkItemEditor>();
    Load();
    // Queued first, because EditCollection comes back only after its window is closed. The step
    // finds the open editor among the top level widgets and ends the modal run by saving.
    Inside([] {
        TFormLinkItemEditor* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* editor = dynamic_cast<TFormLinkItemEditor*>(widget); editor && editor->isVisible())
                window = editor;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Edit collection"));
        auto* title = window->GetEditorPanel()->findChild<QLineEdit*>(QStringLiteral("EdTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Family"));
        title->setText(QStringLiteral("Family 2024"));
        window->BtnSave()->click();
    });
    FControl->EditCollection();
    EXPECT_EQ(FControl->Info()->Title, QStringLiteral("Family 2024"));
    TDatabaseInfoList stored;
    TDBManager::ReadUserCollections(stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Title, QStringLiteral("Family 2024"));
    EXPECT_EQ(stored[0]->Path, FFile);
}

// Whether the picture's opaque pixels show centred in the area, as a label shows its picture.
testing::AssertionResult ShowsCentred(const QImage& shot, const QRect& area, const QImage& picture) {
    // Half of the space left over goes to the left and the top, rounded down: a picture of 32 by
    // 32 in an area of 38 by 38 at (1, 1) starts at 1 + 3 = 4 both ways.
    return ShowsOpaquePixels(
        shot,
        area.topLeft() + QPoint((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2),
        picture);
}

TEST_F(DatabaseInfoControl, Screenshot) {
    Load();
    FControl->CountLoaded(12345);
    FManager->Running = 0;
    FControl->StatusTimerTimer();
    // The panel was not shown before, so its style is applied here, ahead of drawing it.
    FControl->ensurePolished();
    const QImage shot = FControl->grab().toImage();
    SaveScreenshot(shot, QStringLiteral("collection-info"));

    // Icon, title over count, no sign (the count is in and nothing synchronises), separator, arrow.
    auto* icon = FControl->findChild<QLabel*>(TDatabaseInfoControl::IconName);
    auto* title = FControl->findChild<Zarvik::TWebLink*>(TDatabaseInfoControl::TitleName);
    auto* sign = FControl->findChild<QWidget*>(TDatabaseInfoControl::SignName);
    auto* arrow = FControl->findChild<QLabel*>(TDatabaseInfoControl::ArrowName);
    ASSERT_TRUE(icon && title && sign && CountLabel() && arrow);
    // The children's geometry serves below as pixel positions in the picture, which needs one
    // image pixel per widget unit.
    EXPECT_EQ(shot.size(), FControl->size());
    // isHidden, like isVisibleTo below, tells what was decided for the child itself; isVisible
    // would be false as long as the panel is not shown.
    EXPECT_TRUE(sign->isHidden());
    EXPECT_TRUE(ShowsCentred(shot, icon->geometry(), FControl->CollectionIcon())) << "the collection icon";
    EXPECT_TRUE(ShowsCentred(shot, arrow->geometry(), GetNavigateDownImage())) << "the arrow";
    EXPECT_EQ(title->Text(), QStringLiteral("Family"));
    EXPECT_GT(StrokesIn(shot, title->geometry()), 20) << "the title";
    EXPECT_EQ(CountLabel()->text(), FormatCountShort(12345));
    EXPECT_TRUE(CountLabel()->isVisibleTo(FControl.get()));
    EXPECT_GT(StrokesIn(shot, CountLabel()->geometry()), 10) << "the count";
    // Everything inside the panel, the title and the count beside the icon, the arrow last.
    for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title),
                          static_cast<QWidget*>(CountLabel()), static_cast<QWidget*>(arrow)})
        EXPECT_TRUE(FControl->rect().contains(part->geometry())) << part->objectName().toStdString();
    // right() and bottom() of a QRect name the last pixel inside: an icon at 1 with width 38 ends
    // at 38, so a title beside it starts at 39 or later.
    EXPECT_GT(title->geometry().left(), icon->geometry().right());
    EXPECT_GT(CountLabel()->geometry().left(), icon->geometry().right());
    EXPECT_GE(CountLabel()->geometry().top(), title->geometry().bottom());
    EXPECT_GT(arrow->geometry().left(),
              std::max(title->geometry().right(), CountLabel()->geometry().right()));
}

} // namespace
